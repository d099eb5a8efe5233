// Script virtual machine benchmark: small scripts on the normal (debugger)
// path with the main loop's budget of 500 and on the fast path.
// bench/lua/script_vm.lua runs the same algorithms in Lua 5.4 for comparison.
#include <benchmark/benchmark.h>

#include <string>

#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
const char* const kWhile = "i = 0\nwhile i < 10000000\ni = i + 1\nendwhile\nend_script\n";
const char* const kForMod = "s = 0\nfor i = 1 to 1000000\ns = s + i % 7\nnext i\nend_script\n";
const char* const kFib =
    "func fib(int n)\nif n < 2 then\nreturn n\nendif\nreturn fib(n - 1) + fib(n - 2)\nendfunc\nr = fib(24)\nend_script\n";
const char* const kArray =
    "var\nint a[1000];\nendvar\nfor i = 0 to 999\na[i] = i\nnext i\ns = 0\nfor i = 0 to 999\ns = s + a[i]\nnext i\n"
    "end_script\n";
const char* const kSelect =
    "s = 0\nfor i = 0 to 999999\nselect i % 8\ncase 0\ns = s + 1\ncase 1\ns = s + 2\ncase 2\ns = s + 3\ncase 3\n"
    "s = s + 4\ncase 4\ns = s + 5\ncase 5\ns = s + 6\ncase 6\ns = s + 7\ndefault\ns = s + 8\nendselect\nnext i\n"
    "end_script\n";
const char* const kSqrt =
    "var\nfloat s;\nendvar\ns = 0\nfor i = 1 to 1000000\ns = s + Math.sqrt(i)\nnext i\nend_script\n";
// The library call alone, without the float sum.
const char* const kSqrtCall =
    "var\nfloat s;\nendvar\ns = 0\nfor i = 1 to 1000000\ns = Math.sqrt(i)\nnext i\nend_script\n";

void RunScript(benchmark::State& state, const char* source, bool debuggerPath) {
  for (auto _ : state) {
    state.PauseTiming();
    Script_SetPersistenceMarker(0);
    Script_ResetRuntime();
    ScriptHost* host = Script_Host();
    ScriptContext* ctx = Script_HostContext();
    std::string src = source;
    if (Script_Compile(host, ctx, src.c_str(), nullptr, 2, int(src.size()))) {
      state.SkipWithError(ctx->errorText);
      return;
    }
    ctx->goFlag = 1;
    ctx->debuggerActive = debuggerPath ? 1 : 0;
    state.ResumeTiming();
    int r = 0;
    while (!(r = Script_RunSlice(host, 500, 1)) && !ctx->run.mainEnded) {
    }
    if (r) {
      state.SkipWithError("run-time error");
      return;
    }
  }
}

void BM_While(benchmark::State& s) { RunScript(s, kWhile, s.range(0)); }
void BM_ForMod(benchmark::State& s) { RunScript(s, kForMod, s.range(0)); }
void BM_Fib24(benchmark::State& s) { RunScript(s, kFib, s.range(0)); }
void BM_ArrayFillSum(benchmark::State& s) { RunScript(s, kArray, s.range(0)); }
void BM_Select8(benchmark::State& s) { RunScript(s, kSelect, s.range(0)); }
void BM_MathSqrt(benchmark::State& s) { RunScript(s, kSqrt, s.range(0)); }
void BM_MathSqrtCall(benchmark::State& s) { RunScript(s, kSqrtCall, s.range(0)); }
}  // namespace

// Argument 1: the debugger path of the running terminal; 0: the fast path.
BENCHMARK(BM_While)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForMod)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fib24)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayFillSum)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Select8)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MathSqrt)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MathSqrtCall)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

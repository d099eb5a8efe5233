// The script debugger's views: the disassembly of a full code area loaded into
// the pane (offscreen), the watch list with a 10,000-element array among 20
// entries, and the checksum of all 512 globals. Beside each, the anchor: a
// memcpy of the bytes the view or checksum reads, measured in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/tool_settings.h"
#include "script/cli_script_debug_texts.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_vm.h"
#include "scripteditor/debug_views.h"
#include "scripteditor/script_debug_pane.h"

namespace {

// Generates script sources, compiles them in the host's one script context and times what the
// debugger builds from the result: disassembly, watch list and globals checksum. Each setup goes
// through Compile, which replaces the script before it; those that need variable values then call
// RunToEnd. Context, symbols, globals and watch entries are shared by the benchmarks, so each one
// sets up its own script before its loop, and the anchors copy data of the same size.
ScriptContext* Ctx() { return Script_HostContext(); }

// Resets the runtime, the error code and the symbols first, so that nothing of the preceding
// benchmark's script counts in the next one. A compile error ends the whole program, because the
// timings after it would be of no use.
void Compile(const std::string& src) {
  ScriptContext* c = Ctx();
  c->depth = 0;
  Script_ResetRuntime();
  Script_Host()->errorCode = 0;
  Script_ClearSymbols();
  if (Script_Compile(Script_Host(), c, src.c_str(), nullptr, 2, int(src.size())) != 0) {
    std::fprintf(stderr, "compile failed: %s\n", c->errorText);
    std::exit(1);
  }
}

// Runs the compiled script in slices until its main part has ended. The limit of 100,000 slices
// keeps a script that does not end from hanging the benchmark.
void RunToEnd() {
  ScriptContext* c = Ctx();
  c->goFlag = 1;
  for (int i = 0; i < 100000 && !c->run.mainEnded; ++i) Script_RunSlice(Script_Host(), 5000, 1);
}

// The code area filled with short statements: about 40,000 instructions fill
// its 128 KB (65,536 would need 2 bytes each).
void FullCodeArea() {
  std::string src = "var\nint i;\nendvar\n";
  for (int n = 0; n < 16000; ++n) src += "i := i + 1;\n";
  Compile(src);
}

void BM_DisassemblyIntoPane(benchmark::State& state) {
  FullCodeArea();
  ScriptDebugPane pane(nullptr);
  pane.resize(480, 600);
  int lines = 0;
  for (auto _ : state) {
    DbgView_SetCurrentView(DBGV_DISASSEMBLY);
    // Set again in every pass: flags set once before the loop would request the work for the first
    // pass only.
    DbgView.disasmRebuild = DbgView.disasmSelection = 1;
    pane.ShowDisassembly();
    lines = DbgView_DisasmLineCount();
  }
  state.counters["instructions"] = lines;
  state.SetLabel("target 500 ms (please-wait threshold)");
}
BENCHMARK(BM_DisassemblyIntoPane)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DisassemblyRtfOnly(benchmark::State& state) {
  FullCodeArea();
  std::string rtf;
  for (auto _ : state) benchmark::DoNotOptimize(DbgView_BuildDisassembly(Ctx(), 60, &rtf));
  state.counters["rtf_bytes"] = double(rtf.size());
}
BENCHMARK(BM_DisassemblyRtfOnly)->Unit(benchmark::kMillisecond);

// The RTF is built once before the loop, so only the conversion is timed; with the RTF-only
// benchmark this shows how the two steps share the cost.
void BM_DisassemblyRtfToHtml(benchmark::State& state) {
  FullCodeArea();
  std::string rtf;
  DbgView_BuildDisassembly(Ctx(), 60, &rtf);
  for (auto _ : state) benchmark::DoNotOptimize(RtfToHtml(rtf).size());
}
BENCHMARK(BM_DisassemblyRtfToHtml)->Unit(benchmark::kMillisecond);


void BM_MemcpyDisassemblyRtf(benchmark::State& state) {
  FullCodeArea();
  std::string rtf;
  DbgView_BuildDisassembly(Ctx(), 60, &rtf);
  std::vector<char> copy(rtf.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), rtf.data(), rtf.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetLabel("anchor: memcpy of the disassembly's RTF");
}
BENCHMARK(BM_MemcpyDisassemblyRtf)->Unit(benchmark::kMillisecond);

// Fills the array with values of one to four digits, big[i][j] = i * 100 + j, so big[12][34] is
// 1234 and the last is 9999. The script has to end before the watches are built, or the array
// would be only partly filled.
void WatchScript() {
  std::string src = "var\nint big[100][100];\n";
  for (int n = 0; n < 19; ++n) src += "int v" + std::to_string(n) + ";\n";
  src += "int i, j;\nendvar\nfor i:=0 to 99\nfor j:=0 to 99\nbig[i][j] := i*100+j;\nnext j\nnext i\n";
  Compile(src);
  RunToEnd();
  // Empties the list first, so that it holds just the array and the 19 integers, 20 entries,
  // however often the setup runs.
  for (ScriptWatch& w : ToolSet.Watch) w = {};
  ScriptEd_AddWatch("big");
  for (int n = 0; n < 19; ++n) ScriptEd_AddWatch(("v" + std::to_string(n)).c_str());
}

void BM_Watches20With10kArray(benchmark::State& state) {
  WatchScript();
  std::string rtf;
  for (auto _ : state) DbgView_BuildWatches(Ctx(), &rtf);
  state.counters["rtf_bytes"] = double(rtf.size());
  state.SetLabel("target 5 ms");
}
BENCHMARK(BM_Watches20With10kArray)->Unit(benchmark::kMillisecond);

void BM_MemcpyArray10k(benchmark::State& state) {
  std::vector<int32_t> from(10000, 7), to(10000);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(int32_t));
    benchmark::DoNotOptimize(to.data());
  }
  state.SetLabel("anchor: memcpy of the array's 40,000 bytes");
}
BENCHMARK(BM_MemcpyArray10k)->Unit(benchmark::kMicrosecond);

// Declares 511 integers and one string, 512 globals in all. Every seventh integer is assigned, g0
// to g504, so 73 of them get a value from the script.
void GlobalsScript() {
  std::string src = "var\n";
  for (int n = 0; n < 511; ++n) src += "int g" + std::to_string(n) + ";\n";
  src += "string s;\nendvar\ns := \"ab\";\n";
  for (int n = 0; n < 511; n += 7) src += "g" + std::to_string(n) + " := " + std::to_string(n) + ";\n";
  Compile(src);
  RunToEnd();
}

void BM_GlobalsChecksum512(benchmark::State& state) {
  GlobalsScript();
  for (auto _ : state) benchmark::DoNotOptimize(Script_GlobalsChecksum());
  int used = 0, maximum = 0;
  Script_CountGlobals(&used, &maximum);
  state.counters["globals"] = used;
  state.SetLabel("target 1 ms");
}
BENCHMARK(BM_GlobalsChecksum512)->Unit(benchmark::kMicrosecond);

void BM_MemcpyGlobals512(benchmark::State& state) {
  GlobalsScript();
  const size_t bytes = sizeof(ScriptVariable) * SCRIPT_MAX_GLOBALS;
  std::vector<char> copy(bytes);
  for (auto _ : state) {
    std::memcpy(copy.data(), Script_Globals(), bytes);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetLabel("anchor: memcpy of the 512 global records");
}
BENCHMARK(BM_MemcpyGlobals512)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  static char platform[] = "QT_QPA_PLATFORM=offscreen";
  // A platform already chosen in the environment wins. This must come before QApplication, which
  // reads the variable when it is built; putenv keeps the pointer itself, hence the static array.
  if (!std::getenv("QT_QPA_PLATFORM")) putenv(platform);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

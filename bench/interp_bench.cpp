// Evaluates typical display-line expressions and event conditions with
// CalcSum; each benchmark reports the time of one evaluation.
#include <benchmark/benchmark.h>

#include "appl_test_hooks.h"
#include "runtime/appl_mainloop.h"
#include "devices/sys_services.h"
#include "display/disp_state.h"
#include "model/appl_data.h"
#include "runtime/interp/interp_condtext.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_format.h"

namespace {
// Gives SPEED, a and kc fixed values, so that the conditions below come out the same way in each
// benchmark.
void Setup() {
  Interp_Reset();
  Eval_ResetModule();
  Interp_SetContext(IC_SILENT);
  TestAppl_DefineVariable("SPEED", 3);
  // Index 3 is the one SPEED was just defined with; change both together.
  APPL_VarValues()[3].scaled_int = 1234;
  // With a = 7, both sides of (a>5)&&(a<100) hold, so the right side matters too.
  Interp_LetterVars[0] = 7;
  ApplLoop.last_key = 13;
}

// Setup runs once, before the timed loop, so its cost stays out of the result.
void Evaluate(benchmark::State& state, const char* text) {
  Setup();
  int64_t sink = 0;
  for (auto _ : state) {
    // ErrorCode and ScanPtr are shared interpreter state, so each pass clears the error and starts
    // again at the beginning of the text.
    Intp->ErrorCode = 0;
    Intp->ScanPtr = text;
    sink += CalcSum(0);
  }
  // Using the sum keeps the compiler from dropping the evaluations.
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations());
}
}  // namespace

BENCHMARK_CAPTURE(Evaluate, literal, "42");
BENCHMARK_CAPTURE(Evaluate, condition_letter, "a>5");
BENCHMARK_CAPTURE(Evaluate, condition_and, "(a>5)&&(a<100)");
BENCHMARK_CAPTURE(Evaluate, condition_key, "kc=13");
BENCHMARK_CAPTURE(Evaluate, condition_variable, "(SPEED>1000)&&(a=7)");
BENCHMARK_CAPTURE(Evaluate, arithmetic, "SPEED*10/4+a%3");
BENCHMARK_CAPTURE(Evaluate, float_scale, "SPEED*0.25+1.5");
// With SPEED at 1234 ($04D2), the mask leaves $0400 and the shift gives 4.
BENCHMARK_CAPTURE(Evaluate, hex_mask, "($FF00&SPEED)>>8");
BENCHMARK_CAPTURE(Evaluate, ternary, "(a>5)?10:20");
BENCHMARK_CAPTURE(Evaluate, string_compare, "\"on\"=\"on\"");
BENCHMARK_CAPTURE(Evaluate, builtin_lim, "lim(SPEED,0,1000)");
BENCHMARK_CAPTURE(Evaluate, builtin_isin, "isin(a*16)");
BENCHMARK_CAPTURE(Evaluate, str_picture, "str(\"T=###.#C\",SPEED*0.1)");
BENCHMARK_CAPTURE(Evaluate, cond_text_val, "val((a>5)?\"1\":\"2\")");

BENCHMARK_MAIN();

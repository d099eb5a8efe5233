// The script editor's load of a 10,000-line script (offscreen): coloured by the
// classifier into the editor, beside the plain load of the same text. The
// coloured load should stay well under 0.5 s (2.0 s counts as too slow).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <string>

#include "base/tool_settings.h"
#include "devices/storage.h"
#include "project/script_control.h"
#include "runtime/appl_clear.h"
#include "runtime/interp/interp_state.h"
#include "scripteditor/script_ed_frame.h"
#include "scripteditor/script_ed_frame_widget.h"

namespace {

// 10,000 lines of declarations, procedures, loops, comments and strings,
// short enough to stay under the script's size limit (0x3FFFF characters).
void StoreLongScript() {
  std::string s = "var\r\n  int c, total;\r\n  float v;\r\n  string t;\r\nendvar\r\n";
  s += "const\r\n  int L = 100;\r\nendconst\r\n";
  int lines = 8;
  for (int p = 0; lines < 9990; ++p) {
    s += "proc W" + std::to_string(p) + "\r\n";
    s += "  // < && " + std::to_string(p) + "\r\n";
    s += "  c := c + 1;\r\n";
    s += "  if c > L then\r\n";
    s += "    c := 0;\r\n";
    s += "  endif\r\n";
    s += "  v := Math.sin(c);\r\n";
    s += "  t := \"ab\";\r\n";
    s += "endproc\r\n";
    lines += 9;
  }
  while (lines++ < 10000) s += "// end\r\n";
  STOR_BeginScriptSource();
  STOR_AppendScriptSource(s.data(), int(s.size()));
  STOR_EndScriptSource();
  char message[256];
  ScriptControl(SC_COMPILE, 0, nullptr, message, sizeof message);
}

void Load(benchmark::State& state, int highlight) {
  APPL_Clear(1);
  Interp_Reset();
  StoreLongScript();
  ToolSet.ScriptEditorFontSize = 10;
  TScriptEdFrame frame(nullptr);
  frame.resize(1000, 700);
  for (auto _ : state) {
    frame.ShowScriptSource(highlight);
    benchmark::DoNotOptimize(frame.Editor->blockCount());
  }
  state.counters["lines"] = double(frame.Editor->blockCount());
}

void BM_ShowScriptSourceColoured10000(benchmark::State& state) { Load(state, 1); }
BENCHMARK(BM_ShowScriptSourceColoured10000)->Unit(benchmark::kMillisecond);

void BM_ShowScriptSourcePlain10000(benchmark::State& state) { Load(state, 0); }
BENCHMARK(BM_ShowScriptSourcePlain10000)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

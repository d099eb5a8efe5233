// Display elements that draw on every redraw, on an 800 x 480 x 16 display: a
// 10 x 15 table with its cells from a script array and from the script's
// OnGetCellText handler (a nested script call per cell), a default meter, and a
// display flush with a 10-line info box shown. Beside them, the anchor: one
// memset of the whole 16-bit frame buffer, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_lcd_screen.h"
#include "devices/gui.h"
#include "display/disp_boxes.h"
#include "display/disp_line.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/disp_table.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "base/msg_log.h"
#include "runtime/appl_clear.h"

namespace {

constexpr const char* kScript =
    "var\n"
    "int grid[15][10];\n"
    "tTable tab;\n"
    "int r, c, asked;\n"
    "endvar\n"
    "func Cell(tTable *t, int row, int column, string *s)\n"
    "asked = asked + 1\n"
    "s = \"cell\"\n"
    "return 1\n"
    "endfunc\n"
    "for r = 0 to 14\n"
    "for c = 0 to 9\n"
    "grid[r][c] = r * 100 + c\n"
    "next c\n"
    "next r\n"
    "end_script\n";

// The page with one display line, the script compiled and its main flow run.
void Setup(const char* line, int w, int h) {
  MsgQueue_Enable(true);
  SetDefaultTerminalConstants();
  Screen800x480();
  APPL_Clear(1);
  GUI_ResetModule();
  GUI_Init();
  DISP_ResetPageModule();
  Script_SetPersistenceMarker(0);
  Script_ResetRuntime();
  *Script_HostContext() = ScriptContext{};
  ScriptContext* ctx = Script_HostContext();
  Script_Compile(Script_Host(), ctx, kScript, nullptr, 2, int(std::strlen(kScript)));
  ctx->goFlag = 1;
  ctx->running = 1;
  ctx->run.handlersEnabled = 1;
  APPL_RunMode = 1;
  APPL_RunScriptMain(40000);
  general_settings.nr_display_pages = 1;
  EEP_PageDef& page = eep_pages[0];
  StrCopyBounded(page.hdr.pn, "Bench", sizeof page.hdr.pn);
  page.hdr.dw = 800, page.hdr.dh = 480;
  page.hdr.fc = page.hdr.fn = 7;
  EEP_Command& c = page.cmd[0];
  c.kind = CMD_DISPLAY_LINE;
  EEP_DisplDef& d = c.def.displ;
  d.xp = 10, d.yp = 10, d.wp = int16_t(w), d.hp = int16_t(h);
  d.fn = 5;
  d.fc = d.bc = d.b2 = 0x400000FF;
  d.zx = d.zy = 16;
  d.ba = 10;
  StrCopyBounded(d.fs, line, sizeof d.fs);
  DISP_SwitchPage(1, 0);
}

// Draws the display line of the page on every iteration.
void DrawLoop(benchmark::State& state, const char* line, int w, int h, const char* label) {
  Setup(line, w, h);
  for (auto _ : state) {
    DISP_CurLine = display_page.line[0];
    DISP_WorkValue = DISP_LineValues[0];
    DISP_DrawDisplayLine(0);
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
  state.SetLabel(label);
}

void BM_TableFromArray(benchmark::State& state) {
  DrawLoop(state, "\\table(tab,ds=grid,rc=15,cc=10,lw=1)", 780, 460, "10 x 15 cells from a script array");
}
BENCHMARK(BM_TableFromArray)->Unit(benchmark::kMicrosecond);

void BM_TableFromHandler(benchmark::State& state) {
  DrawLoop(state, "\\table(tab,rc=15,cc=10,lw=1,ogc=Cell)", 780, 460, "10 x 15 cells from OnGetCellText");
  ScriptVariable* asked = Script_FindVariable(Script_HostContext(), 0, "asked");
  state.counters["calls"] = asked ? double(Script_ValueToInt(&asked->value)) / double(state.iterations()) : 0;
}
BENCHMARK(BM_TableFromHandler)->Unit(benchmark::kMicrosecond);

void BM_DefaultMeter(benchmark::State& state) {
  DrawLoop(state, "\\meter()", 200, 200, "200 x 200, every key at its default");
}
BENCHMARK(BM_DefaultMeter)->Unit(benchmark::kMicrosecond);

void BM_FlushWithInfoBox(benchmark::State& state) {
  Setup("", 0, 0);
  const char* text = "\\OLine 1\\nLine 2\\nLine 3\\nLine 4\\nLine 5\\nLine 6\\nLine 7\\nLine 8\\nLine 9\\nLine 10";
  DISP_InfoBoxWrite(text, int(std::strlen(text)));
  for (auto _ : state) {
    LCD_Update();
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
  state.SetLabel("LCD_Update with a 10-line info box");
}
BENCHMARK(BM_FlushWithInfoBox)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_MemsetFrame800x480x16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The graphic page editor's refresh: RebuildObjectList renders its page copy
// through the display engine and builds the picture (every 200 ms and after
// every change, one render per event-loop pass while dragging). The demo's
// page 0 and a page of 100 display lines on an 800 x 480 display at 16 bits
// per pixel, in a drawing area of 1000 x 600; beside a memset of the frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_lcd_screen.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "project/appl_file.h"
#include "model/device_types.h"
#include "project/project_editing.h"
#include "pageeditor/page_editor_model.h"
#include "platform/clock.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_state.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "runtime/appl_clear.h"

namespace {
BENCHMARK(BM_MemsetFrame800x480x16)->Unit(benchmark::kMicrosecond);

void Prepare() {
  Clock_SetManual(true);
  ToolState_Reset();
  WindowState_Reset();
  ToolSettings_Reset();
  SetDefaultTerminalConstants();
  Screen800x480();
  LCD_MarkResized();
  APPL_Clear(1);
  Interp_Reset();
  DISP_ResetPageModule();
  terminal_constants.display_width = 800;
  terminal_constants.display_height = 480;
  ToolSet.EditorShowGrid = 1;
}

// 100 lines: texts with value fields, buttons, bargraphs and a few multi-line texts.
void HundredLinePage(EEP_PageDef* page) {
  std::memset(page, 0, sizeof *page);
  StrCopyBounded(page->hdr.pn, "Hundred", sizeof page->hdr.pn);
  page->hdr.dw = 800;
  page->hdr.dh = 480;
  page->hdr.fc = 0;
  page->hdr.bc = 7;
  for (int i = 0; i < 100; ++i) {
    EEP_Command& c = page->cmd[i];
    const int x = (i % 4) * 200, y = (i / 4) * 19;
    switch (i % 5) {
      case 0: InitDisplayLineWithText(&c, ("Line " + std::to_string(i) + ": ###0.00").c_str()); break;
      case 1: InitDisplayLineWithText(&c, "\\btn(90,16,1,\"Go\",0,g\"Main\")"); break;
      case 2: InitDisplayLineWithText(&c, "\\bar(120,14,1,10,$FFFF,$1144)"); break;
      default: InitDisplayLineWithText(&c, ("Text line number " + std::to_string(i)).c_str()); break;
    }
    c.def.displ.xp = int16_t(x);
    c.def.displ.yp = int16_t(y);
    StrCopyBounded(c.def.displ.vn, "#123", sizeof c.def.displ.vn);
  }
}

void Rebuild(benchmark::State& state, const EEP_PageDef& page) {
  PageEditorModel model;
  model.SetImageSize(1000, 600);
  model.LoadPage(0, &page);
  model.SelectObject(2, 0);
  MemsetRatio ratio(state);
  for (auto _ : state) {
    model.RebuildObjectList(1);
    benchmark::DoNotOptimize(model.Picture().data());
  }
}

void BM_RebuildObjectList_DemoPage(benchmark::State& state) {
  Prepare();
  if (LoadPages(LOAD_SRC_PC_FILE, XUT_SOURCE_DIR "/data/programs/default.xut", nullptr, 0) <= 0) {
    state.SkipWithError("the demo application cannot be read");
    return;
  }
  Rebuild(state, eep_pages[0]);
}
BENCHMARK(BM_RebuildObjectList_DemoPage)->Unit(benchmark::kMicrosecond);

void BM_RebuildObjectList_100Lines(benchmark::State& state) {
  Prepare();
  static EEP_PageDef page;
  HundredLinePage(&page);
  Rebuild(state, page);
}
BENCHMARK(BM_RebuildObjectList_100Lines)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();

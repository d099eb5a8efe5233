// The "All Pages" overview: each request with bit 7 renders every defined page
// through the display engine into its thumbnail. 100 pages of 20 lines (texts
// with values, buttons, bargraphs) on an 800 x 480 display at 16 bits per
// pixel, in the stretch view; beside a memset of one frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_lcd_screen.h"
#include "base/common_text.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "pageeditor/page_overview.h"
#include "platform/clock.h"
#include "project/project_editing.h"
#include "runtime/appl_clear.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_state.h"

namespace {
BENCHMARK(BM_MemsetFrame800x480x16)->Unit(benchmark::kMicrosecond);

// The library may call a benchmark function several times while it settles the iteration count, so
// this rebuilds the whole state from scratch on each call. It runs before the timed loop and stays
// out of the measurement.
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
  // Size and page count are assigned after the resets above, so none of those calls can replace
  // them. The count matches the loop below, which fills entries 0 to 99.
  terminal_constants.display_width = 800;
  terminal_constants.display_height = 480;
  general_settings.nr_display_pages = 100;
  EditorStartupPending = 0;
  for (int p = 0; p < 100; ++p) {
    EEP_PageDef& page = eep_pages[p];
    // Clearing comes first: it zeroes the header fields not set below and the command entries
    // after the first 20.
    std::memset(&page, 0, sizeof page);
    StrCopyBounded(page.hdr.pn, ("page" + std::to_string(p)).c_str(), sizeof page.hdr.pn);
    page.hdr.page_nr = p;
    page.hdr.dw = 800;
    page.hdr.dh = 480;
    page.hdr.bc = 7;
    for (int i = 0; i < 20; ++i) {
      EEP_Command& c = page.cmd[i];
      switch (i % 4) {
        case 0: InitDisplayLineWithText(&c, ("Value " + std::to_string(i) + ": ###0.00").c_str()); break;
        case 1: InitDisplayLineWithText(&c, "\\btn(90,16,1,\"Go\",0,g\"page1\")"); break;
        case 2: InitDisplayLineWithText(&c, "\\bar(120,14,1,10,$FFFF,$1144)"); break;
        default: InitDisplayLineWithText(&c, ("Text line on page " + std::to_string(p)).c_str()); break;
      }
      c.def.displ.xp = int16_t((i % 2) * 400);
      c.def.displ.yp = int16_t((i / 2) * 40);
      StrCopyBounded(c.def.displ.vn, "#123", sizeof c.def.displ.vn);
    }
  }
}

void BM_RenderPagesOverview_100Pages_Stretch(benchmark::State& state) {
  Prepare();
  OverviewRequest request;
  request.stretch = true;
  request.viewWidth = 1000;
  OverviewImage image;
  OverviewCursor cursor;
  int drawn = 0;
  MemsetRatio ratio(state);
  for (auto _ : state) {
    // 0x84 includes bit 7 (0x80), so no iteration gets by with the thumbnails of the one before.
    drawn = Overview_Render(0x84, request, &image, &cursor);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  // The page index counts from zero, so a last page of 99 is reported as 100.
  state.counters["pages_drawn"] = double(OverviewLastDrawnPage + 1);
  // Only the last iteration's result is tested here.
  if (!drawn) state.SkipWithError("nothing drawn");
}
BENCHMARK(BM_RenderPagesOverview_100Pages_Stretch)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();

// One repaint of every visible window of the terminal (what each display update
// does) on an 800 x 480 x 16 display: the landscape letter keyboard with its edit
// line, the four soft keys and a scroll bar. Beside it, the anchor: one memset of
// the whole 16-bit frame buffer, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_lcd_screen.h"
#include "devices/gui.h"
#include "devices/gui_scrollbar.h"
#include "devices/vkbd.h"
#include "runtime/appl_startup.h"

namespace {

char g_name[32] = "Pump 3";
ScrollBarInfo g_scroll{};
GuiWindow g_bar{};

void Windows() {
  Screen800x480();
  GUI_ResetModule();
  GUI_Init();
  VKBD_EditText(&VKBD_Keyboard, "Name", g_name, sizeof g_name, nullptr);
  VKBD_Show(&VKBD_Keyboard, VKBD_MODE_LETTERS);
  APPL_CreateMainWindow();
  const char* labels[4] = {"F1 Menu", "F2 Trend", "F3 Setup", "F4 Exit"};
  for (int i = 0; i < 4; ++i) APPL_ShowSoftkeyButton(i, -4, -1, labels[i], 59 + i, 0, -1);
  g_scroll = ScrollBarInfo{};
  g_scroll.range = 100;
  g_scroll.page = 10;
  g_scroll.position = 30;
  GUI_CreateWindow(&g_bar, "Scrollbar", "", GUI_WS_VISIBLE | GUI_WS_POPUP, &g_scroll, 20, 20, 20, 300, nullptr, 0);
}

void BM_RedrawAllWindows(benchmark::State& state) {
  Windows();
  for (auto _ : state) {
    benchmark::DoNotOptimize(GUI_RedrawAll());
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
  state.SetLabel("keyboard, 4 soft keys, scroll bar");
}
BENCHMARK(BM_RedrawAllWindows)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_MemsetFrame800x480x16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

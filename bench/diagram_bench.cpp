// The page diagram on an 800 x 480 x 16 screen: a full redraw with four full
// channels, and one sampling tick of twelve channels with the update that
// follows it. Anchor: a memset of the whole frame buffer in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "bench_lcd_screen.h"
#include "devices/tim_timebase.h"
#include "display/disp_diagram.h"
#include "display/disp_page.h"
#include "platform/clock.h"
#include "runtime/interp/interp_state.h"

namespace {
double g_value = 0.0;

// A diagram over the whole screen with four scales, a grid and channels
// 0..last, each sampling g_value every 10 ms.
void SetUpDiagram(int last, const char* time) {
  Screen800x480();
  Clock_SetManual(true);
  TIM_ResetModule();
  Clock_AdvanceMs(60000);
  DIA_ResetModule();
  DIA_InitDiagram(&DISP_Diagram);
  char main[160];
  std::snprintf(main, sizeof main,
                "\\dia2(0,%d,0x1B,0,%s,l(1,60,u=V,0,10),b(3,24),r(3,60),t(1,20,u=Hz,0,5000))", last, time);
  Intp->ScanPtr = main;
  DIA_ParseDefinition(&DISP_Diagram, DIA_Channels, 0, 3, &g_value, "", 480, 800, 0);
  for (int c = 0; c <= last; ++c) {
    char line[64];
    std::snprintf(line, sizeof line, "\\dia.ch%d(0x%X,0,%s,-100,100)", c, c % 2 ? 0x11 : 0x01, time);
    Intp->ScanPtr = line;
    DIA_ParseDefinition(&DISP_Diagram, DIA_Channels, 0, 3, &g_value, "", 0, 0, 0);
  }
}

void BM_AnchorFrameMemset(benchmark::State& state) {
  Screen800x480();
  for (auto _ : state) {
    std::memset(LCD_Screen.bufferA, int(state.iterations() & 0xFF), 800 * 480 * 2);
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
}
BENCHMARK(BM_AnchorFrameMemset)->Unit(benchmark::kMicrosecond);

void BM_DiagramFullRedrawFourFullChannels(benchmark::State& state) {
  SetUpDiagram(3, "1");
  for (int i = 0; i < 1100; ++i) {
    g_value = 90.0 * std::sin(i / 30.0);
    Clock_AdvanceMs(10);
    DAQ_SampleTick();
  }
  for (auto _ : state) {
    DISP_Diagram.redraw_all = 1;
    DIA_Draw(&DISP_Diagram, DIA_Channels);
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
  Clock_SetManual(false);
}
BENCHMARK(BM_DiagramFullRedrawFourFullChannels)->Unit(benchmark::kMicrosecond);

// One new sample per channel and the update that shows it: a sweep (0.1 s per
// pixel) draws the new column, a scrolling diagram (10 ms) is drawn anew.
void TickAndUpdate(benchmark::State& state, const char* time, uint32_t ms) {
  SetUpDiagram(11, time);
  int i = 0;
  for (; i < 1100; ++i) {
    g_value = 90.0 * std::sin(i / 30.0);
    Clock_AdvanceMs(ms);
    DAQ_SampleTick();
  }
  DISP_Diagram.redraw_all = 1;
  DIA_Draw(&DISP_Diagram, DIA_Channels);
  for (auto _ : state) {
    g_value = 90.0 * std::sin(++i / 30.0);
    Clock_AdvanceMs(ms);
    DAQ_SampleTick();
    if (DIA_NeedsRedraw(&DISP_Diagram)) DIA_Draw(&DISP_Diagram, DIA_Channels);
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
  Clock_SetManual(false);
}

void BM_SampleTickAndUpdateTwelveChannelsSweep(benchmark::State& state) { TickAndUpdate(state, "10", 100); }
BENCHMARK(BM_SampleTickAndUpdateTwelveChannelsSweep)->Unit(benchmark::kMicrosecond);

void BM_SampleTickAndUpdateTwelveChannelsScrolling(benchmark::State& state) { TickAndUpdate(state, "1", 10); }
BENCHMARK(BM_SampleTickAndUpdateTwelveChannelsScrolling)->Unit(benchmark::kMicrosecond);

}  // namespace

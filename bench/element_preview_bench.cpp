// The previews of the bargraph and diagram dialogs, each redrawn every 100 ms
// while its dialog is shown: one DrawPreview (clear, BAR_Draw through the page
// preview and the frame-buffer-to-image conversion) and one UpdatePreview of a
// diagram over the whole display with four full channels, on an 800 x 480
// display at 16 bits per pixel, offscreen, beside a memset of the frame (x_memset).
// Both must stay under 5 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench_lcd_screen.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "project/project_editing.h"
#include "devices/tim_timebase.h"
#include "display/disp_diagram.h"
#include "pageeditor/bargraph_dialog.h"
#include "pageeditor/diagram_dialog.h"
#include "platform/clock.h"
#include "runtime/interp/interp_state.h"

namespace {
BENCHMARK(BM_MemsetFrame800x480x16)->Unit(benchmark::kMicrosecond);

void BM_BargraphDrawPreview(benchmark::State& state) {
  SetDefaultTerminalConstants();
  Screen800x480();
  EEP_Command line{};
  InitDisplayLineWithText(&line, "\\bar($049,10,$FFFF,$1144,pc(),0,100)");
  line.def.displ.wp = 300;
  line.def.displ.hp = 60;
  TBargraphDlgForm dialog;
  dialog.LoadFromBargraph(line.def.displ);
  dialog.Colours[0] = 7;  // white on the page's background: the bar's pixels change
  dialog.resize(900, 600);
  MemsetRatio ratio(state);
  for (auto _ : state) {
    dialog.DrawPreview();
    benchmark::DoNotOptimize(dialog.PreviewImage.constBits());
  }
}
BENCHMARK(BM_BargraphDrawPreview)->Unit(benchmark::kMicrosecond);

double g_value = 0.0;

void BM_DiagramUpdatePreviewFourFullChannels(benchmark::State& state) {
  SetDefaultTerminalConstants();
  Screen800x480();
  Clock_SetManual(true);
  TIM_ResetModule();
  Clock_AdvanceMs(60000);
  DIA_ResetModule();
  DIA_InitDiagram(&DISP_Diagram);
  char main[160];
  std::snprintf(main, sizeof main, "\\dia2(0,3,0x1B,0,1,l(1,60,u=V,0,10),b(3,24),r(3,60),t(1,20,u=Hz,0,5000))");
  Intp->ScanPtr = main;
  DIA_ParseDefinition(&DISP_Diagram, DIA_Channels, 0, 3, &g_value, "", 480, 800, 0);
  for (int c = 0; c <= 3; ++c) {
    char line[64];
    std::snprintf(line, sizeof line, "\\dia.ch%d(0x%X,0,1,-100,100)", c, c % 2 ? 0x11 : 0x01);
    Intp->ScanPtr = line;
    DIA_ParseDefinition(&DISP_Diagram, DIA_Channels, 0, 3, &g_value, "", 0, 0, 0);
  }
  for (int i = 0; i < 1100; ++i) {
    g_value = 90.0 * std::sin(i / 30.0);
    Clock_AdvanceMs(10);
    DAQ_SampleTick();
  }
  TDiagDlgForm dialog;
  dialog.LoadDiagram(&DISP_Diagram);
  MemsetRatio ratio(state);
  for (auto _ : state) {
    dialog.UpdatePreview();
    benchmark::DoNotOptimize(dialog.PreviewImage.constBits());
  }
  Clock_SetManual(false);
}
BENCHMARK(BM_DiagramUpdatePreviewFourFullChannels)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

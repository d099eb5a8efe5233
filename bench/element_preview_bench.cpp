// The bargraph dialog's animated preview, redrawn every 100 ms while the dialog
// is shown: one DrawPreview (clear, BAR_Draw through the page preview and the
// frame-buffer-to-image conversion) on an 800 x 480 display at 16 bits per
// pixel, offscreen, beside a memset of the frame (x_memset).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "bench_lcd_screen.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "model/project_editing.h"
#include "pageeditor/bargraph_dialog.h"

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
  dialog.resize(900, 600);
  MemsetRatio ratio(state);
  for (auto _ : state) {
    dialog.DrawPreview();
    benchmark::DoNotOptimize(dialog.PreviewImage.constBits());
  }
}
BENCHMARK(BM_BargraphDrawPreview)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

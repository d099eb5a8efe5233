// The simulator window's 50 ms refresh on an 800 x 480 x 16 display: converting
// the frame buffer into the window's 32-bit image (whole scanlines), and that
// conversion followed by the one scaled draw onto a larger window.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "display/lcd_bitmap_qt.h"
#include "display/lcd_draw.h"
#include "display/lcd_driver.h"
#include "model/project_editing.h"
#include "bench_lcd_screen.h"

namespace {

void Screen800x480x16() {
  Screen800x480();
  // Something other than one colour, so no scanline is trivially uniform.
  LCD_SetFgColor(0xF800);
  LCD_FillRectPattern(0, 0, 799, 479, 0x55, 0xAA);
}

void BM_FrameBufferToImage(benchmark::State& state) {
  Screen800x480x16();
  QImage image;
  for (auto _ : state) {
    LCD_FrameBufferToBitmap(GetLcdViewBuffer(), &image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetBytesProcessed(state.iterations() * 800 * 480 * 2);
}
BENCHMARK(BM_FrameBufferToImage)->Unit(benchmark::kMicrosecond);

void BM_FrameBufferToImageAndScaledDraw(benchmark::State& state) {
  Screen800x480x16();
  QImage image, window(1200, 720, QImage::Format_RGB32);
  for (auto _ : state) {
    LCD_FrameBufferToBitmap(GetLcdViewBuffer(), &image);
    QPainter painter(&window);
    painter.drawImage(window.rect(), image);
    painter.end();
    benchmark::DoNotOptimize(window.constBits());
  }
}
BENCHMARK(BM_FrameBufferToImageAndScaledDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

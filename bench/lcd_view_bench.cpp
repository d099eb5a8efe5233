// The simulator window's 50 ms refresh on an 800 x 480 x 16 display: converting
// the whole frame buffer into the window's 32-bit image, that conversion followed
// by the one scaled draw onto a larger window, and the refresh after one line of
// text changed (the copy into the view buffer that finds the change, the
// conversion of the changed rectangle, and that with the scaled draw of the
// changed part). Each row shows its time as a multiple of a memset of the
// frame's 768,000 bytes (x_memset).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>

#include "toolbase/lcd_bitmap_qt.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "project/project_editing.h"
#include "bench_lcd_screen.h"

namespace {

BENCHMARK(BM_MemsetFrame800x480x16)->Unit(benchmark::kMicrosecond);

void Screen800x480x16() {
  Screen800x480();
  // Something other than one colour, so no scanline is trivially uniform.
  LCD_SetFgColor(0xF800);
  LCD_FillRectPattern(0, 0, 799, 479, 0x55, 0xAA);
  SaveLcdFrameBufferForView();
}

void BM_FrameBufferToImage(benchmark::State& state) {
  Screen800x480x16();
  QImage image;
  MemsetRatio ratio(state);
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
  MemsetRatio ratio(state);
  for (auto _ : state) {
    LCD_FrameBufferToBitmap(GetLcdViewBuffer(), &image);
    QPainter painter(&window);
    painter.drawImage(window.rect(), image);
    painter.end();
    benchmark::DoNotOptimize(window.constBits());
  }
}
BENCHMARK(BM_FrameBufferToImageAndScaledDraw)->Unit(benchmark::kMicrosecond);

// One text line across the screen changes between refreshes.
void ChangeOneLine(int i) {
  LCD_SetCursorPos(0, 200);
  LCD_PutString(i & 1 ? "Pressure  12.5 bar   Temperature  81.3 C   Speed 1450 rpm   Level 87 %   Pump on   "
                      : "Pressure  12.6 bar   Temperature  81.4 C   Speed 1460 rpm   Level 88 %   Pump off  ");
}

// The display update's copy into the view buffer, which finds what changed.
void BM_OneLineChangedCopyToView(benchmark::State& state) {
  Screen800x480x16();
  int i = 0;
  MemsetRatio ratio(state);
  for (auto _ : state) {
    ChangeOneLine(++i);
    const auto t0 = std::chrono::steady_clock::now();
    SaveLcdFrameBufferForView();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    ratio.Add(seconds);
  }
}
BENCHMARK(BM_OneLineChangedCopyToView)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The window's refresh of that change: only the changed rectangle is converted,
// and, with scaledDraw, the part of a 1200 x 720 window that shows it drawn.
void OneLineChangedRefresh(benchmark::State& state, bool scaledDraw) {
  Screen800x480x16();
  QImage image, window(1200, 720, QImage::Format_RGB32);
  LCD_ViewToBitmap(GetLcdViewBuffer(), &image);
  int i = 0;
  MemsetRatio ratio(state);
  for (auto _ : state) {
    ChangeOneLine(++i);
    SaveLcdFrameBufferForView();
    const auto t0 = std::chrono::steady_clock::now();
    const QRect changed = LCD_ViewToBitmap(GetLcdViewBuffer(), &image);
    if (scaledDraw) {
      QPainter painter(&window);
      painter.setClipRect(LCD_ScaledPictureRect(changed, 1.5, 1.5));
      painter.drawImage(window.rect(), image);
      painter.end();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    ratio.Add(seconds);
    benchmark::DoNotOptimize(window.constBits());
    benchmark::DoNotOptimize(image.constBits());
  }
}
void BM_OneLineChangedWindowRefresh(benchmark::State& state) { OneLineChangedRefresh(state, false); }
BENCHMARK(BM_OneLineChangedWindowRefresh)->UseManualTime()->Unit(benchmark::kMicrosecond);
void BM_OneLineChangedRefreshAndScaledDraw(benchmark::State& state) { OneLineChangedRefresh(state, true); }
BENCHMARK(BM_OneLineChangedRefreshAndScaledDraw)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

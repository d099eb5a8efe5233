// Drawing speed of the LCD on an 800 x 480 screen at 16 bits per pixel (clear,
// fill and text also at the depth given as argument); each row shows its time as
// a multiple of a memset of the 768,000 bytes of the 16-bit frame (x_memset).
#include <benchmark/benchmark.h>

#include <string>

#include "display/lcd_draw.h"
#include "display/lcd_driver.h"
#include "display/lcd_text.h"
#include "bench_lcd_screen.h"

namespace {

BENCHMARK(BM_MemsetFrame800x480x16)->Unit(benchmark::kMicrosecond);

void BM_ClearScreen(benchmark::State& state) {
  Screen800x480(int(state.range(0)));
  MemsetRatio ratio(state);
  for (auto _ : state) {
    LCD_ClearScreen();
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
}
BENCHMARK(BM_ClearScreen)->Arg(16)->Arg(8)->Arg(4)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FillScreenPattern(benchmark::State& state) {
  Screen800x480(int(state.range(0)));
  LCD_SetFgColor(0xF800);
  MemsetRatio ratio(state);
  for (auto _ : state) {
    LCD_FillRectPattern(0, 0, 799, 479, 0x55, 0xAA);
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
}
BENCHMARK(BM_FillScreenPattern)->Arg(16)->Arg(8)->Arg(4)->Arg(1)->Unit(benchmark::kMicrosecond);

// Characters of the default 8 x 16 font fill the screen: 100 x 30 of them, or 50 x 15
// at zoom 2 x 2.
void ScreenOfText(benchmark::State& state, int depth, int zoom, bool transparent) {
  Screen800x480(depth);
  LCD_SetZoom(uint8_t(zoom), uint8_t(zoom));
  if (transparent) LCD_Screen.transparentKey = LCD_Screen.bg;   // only the glyphs' own pixels are drawn
  std::string line;
  for (int i = 0; i < 100 / zoom; ++i) line += char('!' + i % 90);
  MemsetRatio ratio(state);
  for (auto _ : state) {
    LCD_SetCursorPos(0, 0);
    for (int row = 0; row < 30 / zoom; ++row) LCD_PutString(line.c_str());
    benchmark::DoNotOptimize(LCD_Screen.cursorY);
  }
}
void BM_ScreenOfText(benchmark::State& state) { ScreenOfText(state, int(state.range(0)), 1, false); }
BENCHMARK(BM_ScreenOfText)->Arg(16)->Arg(8)->Arg(4)->Arg(1)->Unit(benchmark::kMicrosecond);
void BM_ScreenOfTextZoomed2x2(benchmark::State& state) { ScreenOfText(state, 16, 2, false); }
BENCHMARK(BM_ScreenOfTextZoomed2x2)->Unit(benchmark::kMicrosecond);
void BM_ScreenOfTextTransparent(benchmark::State& state) { ScreenOfText(state, 16, 1, true); }
BENCHMARK(BM_ScreenOfTextTransparent)->Unit(benchmark::kMicrosecond);

// A filled shape made of horizontal runs (the scan-line kernel of area fills) and a
// closed polygon outline of 64 thick segments.
void BM_FilledEllipseAndPolygonOutline(benchmark::State& state) {
  Screen800x480();
  MemsetRatio ratio(state);
  for (auto _ : state) {
    LCD_FillEllipse(400, 240, 380, 230, 0, 0, 799, 479, 0x07E0);
    LCD_DrawEllipse(20, 10, 780, 470, 3);
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
}
BENCHMARK(BM_FilledEllipseAndPolygonOutline)->Unit(benchmark::kMicrosecond);

// A typical page: background, a dozen boxes and frames, 25 text lines, a gradient bar.
void BM_TypicalPage(benchmark::State& state) {
  Screen800x480();
  MemsetRatio ratio(state);
  for (auto _ : state) {
    LCD_SetBgColor(0x0010);
    LCD_ClearScreen();
    for (int i = 0; i < 12; ++i) {
      LCD_SetFgColor(uint16_t(0x1111 * i));
      LCD_FillRectPattern(20 + i * 60, 300, 70 + i * 60, 360, 0xFF, 0xFF);
      LCD_DrawLineAbs(20 + i * 60, 370, 70 + i * 60, 370, 2, 0xFFFF, 0);
    }
    LCD_FillGradientRect(20, 400, 780, 460, 0, 0xF800, 0x001F);
    LCD_SetFgColor(0xFFFF);
    for (int row = 0; row < 25; ++row) {
      LCD_SetCursorPos(10, 10 + row * 11);
      LCD_PutString("Pressure  12.5 bar   Temperature  81.3 C   Speed 1450 rpm");
    }
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
}
BENCHMARK(BM_TypicalPage)->Unit(benchmark::kMicrosecond);

}  // namespace

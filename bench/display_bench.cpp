// Drawing speed of the LCD and of display elements on an 800 x 480 screen at 16
// bits per pixel (clear, fill and text also at the depth given as argument); each
// row shows its time as a multiple of a memset of the 768,000 bytes of the 16-bit
// frame (x_memset).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "display/disp_polygon.h"
#include "display/disp_text_panel.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "bench_lcd_screen.h"
#include "model/appl_data.h"
#include "runtime/appl_reset.h"
#include "project/polygon_presets.h"
#include "runtime/interp/interp_state.h"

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

// A polygon preset built into a line of the given size, parsed for drawing.
PolygonElement PresetElement(int preset, int width, int height) {
  Interp_Reset();
  static EEP_Command line;
  BuildPolygonPreset(&line, preset, 0, 0, width, height, 1, nullptr);
  PolygonElement e{};
  e.box_w = width, e.box_h = height;
  DISP_ParsePolygonArgs(line.def.displ.fs, nullptr, &e, 1);
  return e;
}

// The filled part of a preset: its corners scan-line filled in the element box.
void FillPreset(benchmark::State& state, int preset, int width, int height) {
  Screen800x480();
  const PolygonElement e = PresetElement(preset, width, height);
  int last = 0;
  while (last < e.count - 1 && !(e.points[last].flags & POLY_GROUP_END)) ++last;
  for (auto _ : state) {
    DISP_FillPolygon(&e, 0, last, 0, 0, width - 1, height - 1, 0x07E0);
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
}
void BM_FillCircle400(benchmark::State& state) { FillPreset(state, 5, 400, 400); }
BENCHMARK(BM_FillCircle400)->Unit(benchmark::kMicrosecond);
void BM_FillPreset8FullScreen(benchmark::State& state) { FillPreset(state, 8, 800, 480); }
BENCHMARK(BM_FillPreset8FullScreen)->Unit(benchmark::kMicrosecond);

// A text panel of 80 x 30 cells of 8 x 16 over the whole screen.
TextPanel& FullPanel() {
  Screen800x480();
  APPL_SetRunMode(1);
  DISP_ResetTextPanels();
  for (int i = 0; i < 80 * 30; ++i) DISP_TextScreenCells[i].ch = uint8_t('A' + i % 26);
  DISP_TextScreen.script_wrote = 1;
  TextPanel& p = DISP_TextPanels[0];
  p.x1 = 0, p.y1 = 0, p.x2 = 639, p.y2 = 479;
  return p;
}

void BM_TextPanelFullRedraw(benchmark::State& state) {
  TextPanel& p = FullPanel();
  for (auto _ : state) {
    p.full_redraw = 1;
    DISP_DrawTextPanel(&p);
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
}
BENCHMARK(BM_TextPanelFullRedraw)->Unit(benchmark::kMicrosecond);

void BM_TextPanelOneCell(benchmark::State& state) {
  TextPanel& p = FullPanel();
  DISP_DrawTextPanel(&p);
  int i = 0;
  for (auto _ : state) {
    TextScreenCell& c = DISP_TextScreenCells[(i++ * 37) % (80 * 30)];
    c.ch = uint8_t(c.ch == 'x' ? 'y' : 'x');
    c.attr |= TEXTSCR_CHANGED;
    p.full_redraw = 0;
    DISP_DrawTextPanel(&p);
    benchmark::DoNotOptimize(LCD_Screen.bufferA[1000]);
  }
}
BENCHMARK(BM_TextPanelOneCell)->Unit(benchmark::kMicrosecond);

}  // namespace

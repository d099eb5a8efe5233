// The 800 x 480 x 16 screen that the display benchmarks draw on.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>

#include "display/lcd_driver.h"

inline void Screen800x480() {
  LCD_ResetModule();
  LCD_Screen.width = 800;
  LCD_Screen.height = 480;
  LCD_Screen.bitsPerPixel = 16;
  LCD_Screen.secondBuffer = 0;
  LCD_Init();
}

// The anchor the display benchmarks print beside their figures: one memset of
// the whole 800 x 480 x 16 frame buffer.
inline void AnchorMemsetFrameBuffer(benchmark::State& state) {
  Screen800x480();
  const size_t bytes = size_t(800) * 480 * 2;
  int value = 0;
  for (auto _ : state) {
    std::memset(LCD_Screen.bufferA, ++value & 0xFF, bytes);
    benchmark::ClobberMemory();
  }
  state.SetLabel("anchor: memset of 800 x 480 x 16");
}

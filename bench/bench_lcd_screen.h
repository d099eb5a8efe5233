// The 800 x 480 x 16 screen that the display benchmarks draw on.
#pragma once

#include "display/lcd_driver.h"

inline void Screen800x480() {
  LCD_ResetModule();
  LCD_Screen.width = 800;
  LCD_Screen.height = 480;
  LCD_Screen.bitsPerPixel = 16;
  LCD_Screen.secondBuffer = 0;
  LCD_Init();
}

// A 320 x 240 display at 16 bits per pixel over static frame buffers, for
// tests that draw.
#pragma once
#include <cstdint>

#include "display/lcd/lcd_driver.h"

inline void UseTestScreen() {
  static uint8_t frameA[LCD_FRAME_BYTES], frameB[LCD_FRAME_BYTES];
  LCD_ResetModule();
  LCD_Screen.width = 320;
  LCD_Screen.height = 240;
  LCD_Screen.bitsPerPixel = 16;
  LCD_Screen.bufferA = frameA;
  LCD_Screen.bufferB = frameB;
  LCD_Init();
}

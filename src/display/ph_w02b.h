// Stand-ins for the LCD driver state that the application model writes before
// the driver exists.
#pragma once
#include <cstdint>

struct LcdScreenState {
  uint16_t width;
  uint16_t height;
  int32_t bits_per_pixel;
  int32_t palette_mode;  // set below 8 bits per pixel
};
extern LcdScreenState LcdScreen;
extern int32_t LcdInitCount;  // how often the driver was initialised

// Initialises the driver with the geometry in LcdScreen.
void LCD_Init();

// While set the display engine renders the working page without showing it.
extern int32_t DISP_OfflineRendering;

// Set when the display engine has completed a page update.
extern int32_t DISP_PageUpdateDone;

// Stand-ins for the LCD driver's blink countdown, service step and the link to
// the simulator window (view size, view buffer, change flag).
#pragma once
#include <cstdint>

// Decremented by the 10 ms system tick while non-zero.
extern uint16_t LcdBlinkCountdown;

// Service step of the driver; 1 when it flagged a display update.
int LCD_Service();

// Size of the display as the simulator window shows it.
struct LcdViewSizeRec {
  int32_t width;
  int32_t height;
};
extern LcdViewSizeRec LcdViewSize;

// View size := configured size; clears the pending redraw request.
void LCD_MarkResized();

// Set by the driver's initialisation; the simulator window lays out only when set.
extern int32_t LcdDriverReady;
// Set when the frame buffer changed; the simulator window's timer converts and clears it.
extern int32_t FrameBufferChanged;

// The buffer the simulator window shows (1,280,000 bytes) and its format.
constexpr uint32_t LCD_VIEW_BUFFER_SIZE = 1280000;
uint8_t* GetLcdViewBuffer();
struct LcdViewFormat {
  int32_t bits_per_pixel;  // 1, 4, 8 or 16
  int32_t bytes_per_line;
  int32_t pixels_per_line;
  uint8_t palette[16][3];  // 4-bit components
  uint8_t inverse;         // whole-display inversion (1 bpp only)
};
// Format of the view buffer for the driver's current geometry.
LcdViewFormat LCD_GetViewFormat();

/*
 * Holds the display state shared with the simulator window and describes how the view buffer is
 * laid out. The format is derived from the configured screen on each call, whereas the view size
 * is a copy that changes when LCD_MarkResized runs.
 */
#include "display/ph_w12.h"

#include "display/ph_w02b.h"

uint16_t LcdBlinkCountdown = 0;
LcdViewSizeRec LcdViewSize = {0, 0};
int32_t LcdDriverReady = 0;
int32_t FrameBufferChanged = 0;

namespace {
uint8_t g_viewBuffer[LCD_VIEW_BUFFER_SIZE];
}

int LCD_Service() { return 0; }

void LCD_MarkResized() {
  LcdViewSize.width = LcdScreen.width;
  LcdViewSize.height = LcdScreen.height;
  FrameBufferChanged = 0;
}

uint8_t* GetLcdViewBuffer() { return g_viewBuffer; }

LcdViewFormat LCD_GetViewFormat() {
  LcdViewFormat f{};
  int bpp = LcdScreen.bits_per_pixel;
  // Any other depth is treated as 1 bpp.
  if (bpp != 4 && bpp != 8 && bpp != 16) bpp = 1;
  f.bits_per_pixel = bpp;
  int w = LcdScreen.width;
  switch (bpp) {
    // Rounds up to whole bytes: width 130 gives 17 bytes, hence 136 pixels.
    case 1: f.bytes_per_line = (w + 7) / 8; f.pixels_per_line = f.bytes_per_line * 8; break;
    case 4: f.bytes_per_line = (w + 1) / 2; f.pixels_per_line = f.bytes_per_line * 2; break;
    case 8: f.bytes_per_line = w; f.pixels_per_line = w; break;
    default: f.bytes_per_line = 2 * w; f.pixels_per_line = w; break;
  }
  static const uint8_t kBase[8][3] = {{0, 0, 0}, {0, 0, 15}, {0, 15, 0}, {0, 15, 15},
                                      {15, 0, 0}, {15, 0, 15}, {15, 15, 0}, {15, 15, 15}};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) f.palette[i][c] = kBase[i % 8][c];
  return f;
}

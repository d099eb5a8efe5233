/*
 * Turns the packed view buffer into a 32-bit QImage, row by row. The image takes its size from
 * LcdViewSize and its row layout from LCD_GetViewFormat, so the two can differ and each row is
 * clamped to the shorter width. Rows without buffer data get a colour gradient instead.
 */
#include "display/ph_w12_image.h"

#include <QImage>

#include "display/ph_w12.h"

namespace {
// One scanline of the frame buffer into 0xFFRRGGBB pixels.
void ConvertLine(const LcdViewFormat& f, const uint8_t* row, int width, uint32_t* out, const uint32_t* palette) {
  switch (f.bits_per_pixel) {
    case 1: {
      bool narrow = width <= 128;
      uint32_t off = narrow ? 0xFFC0FFC0u : 0xFFFFFFFFu, on = 0xFF000000u;
      if (f.inverse) { uint32_t t = off; off = on; on = t; }
      // The leftmost pixel is the top bit: x = 10 reads row[1] with mask 0x20.
      for (int x = 0; x < width; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? on : off;
      break;
    }
    case 4:
      for (int x = 0; x < width; ++x) {
        uint8_t b = row[x >> 1];
        out[x] = palette[(x & 1) ? (b & 15) : (b >> 4)];
      }
      break;
    case 8:
      for (int x = 0; x < width; ++x) out[x] = palette[row[x]];
      break;
    default:
      for (int x = 0; x < width; ++x) {
        // Low byte first, 5-6-5 bits for red, green and blue; 0xFFFF becomes 0xFFF8FCF8 because
        // the low bits stay zero.
        uint32_t w = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
        out[x] = 0xFF000000u | (w & 0xF800u) << 8 | (w & 0x07E0u) << 5 | (w & 0x1Fu) << 3;
      }
      break;
  }
}
}  // namespace

void LCD_FrameBufferToBitmap(const uint8_t* frameBuffer, QImage* bitmap) {
  if (!bitmap) return;
  int w = LcdViewSize.width > 0 ? LcdViewSize.width : 1;
  int h = LcdViewSize.height > 0 ? LcdViewSize.height : 1;
  if (bitmap->width() != w || bitmap->height() != h || bitmap->format() != QImage::Format_RGB32)
    *bitmap = QImage(w, h, QImage::Format_RGB32);
  LcdViewFormat f = LCD_GetViewFormat();
  uint32_t palette[256];
  if (f.bits_per_pixel == 4)
    for (int i = 0; i < 16; ++i)
      palette[i] = 0xFF000000u | uint32_t(f.palette[i][0] << 4) << 16 | uint32_t(f.palette[i][1] << 4) << 8 | uint32_t(f.palette[i][2] << 4);
  // Red is bits 0-2, green bits 3-5, blue bits 6-7: 0xC7 gives red 255, green 0, blue 255.
  if (f.bits_per_pixel == 8)
    for (uint32_t v = 0; v < 256; ++v)
      palette[v] = 0xFF000000u | ((v & 7) * 255 / 7) << 16 | (((v >> 3) & 7) * 255 / 7) << 8 | ((v >> 6) & 3) * 255 / 3;
  for (int y = 0; y < h; ++y) {
    uint32_t* out = reinterpret_cast<uint32_t*>(bitmap->scanLine(y));
    uint64_t start = uint64_t(y) * uint32_t(f.bytes_per_line);
    // The whole row must fit in the buffer, otherwise ConvertLine would read past its end.
    if (!frameBuffer || start + uint32_t(f.bytes_per_line) > LCD_VIEW_BUFFER_SIZE) {
      for (int x = 0; x < w; ++x) {
        int r = x * 255 / w, g = y * 255 / h, b = 255 - r - g;
        out[x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b < 0 ? 0 : b);
      }
      continue;
    }
    int lineWidth = w < f.pixels_per_line ? w : f.pixels_per_line;
    ConvertLine(f, frameBuffer + start, lineWidth, out, palette);
    // Pixels beyond the stored row are painted black.
    for (int x = lineWidth; x < w; ++x) out[x] = 0xFF000000u;
  }
}

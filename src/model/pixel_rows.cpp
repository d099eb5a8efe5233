/*
 * Packs four-byte pixels into 16-bit or 8-bit ones by dropping the low bits of each colour.
 */
#include "model/pixel_rows.h"

void Rgb888ToRgb565Row(const uint8_t* source, int count, uint16_t* destination) {
  if (!source || !destination) return;
  for (int i = 0; i < count; ++i, source += 4) {
    uint32_t b = source[0], g = source[1], r = source[2];
    destination[i] = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
  }
}

void Rgb888ToRgb332Row(const uint8_t* source, int count, uint8_t* destination) {
  if (!source || !destination) return;
  for (int i = 0; i < count; ++i, source += 4) {
    uint32_t b = source[0], g = source[1], r = source[2];
    // Blue takes the top two bits and red the lowest three: full red gives 0x07, full blue 0xC0.
    destination[i] = uint8_t((b >> 6) << 6 | (g >> 5) << 3 | (r >> 5));
  }
}

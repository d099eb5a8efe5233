/*
 * Converts colour texts to values and back. A '#' text becomes an 8-bit colour marked with
 * 0x10000; on the way back, codes found in the standard table are printed as plain indices
 * instead.
 */
#include "model/ph_w14.h"

#include <cstdlib>

uint32_t TextToColour(const char* text, const char** end, uint32_t defaultColour) {
  const char* p = text ? text : "";
  while (*p == ' ') ++p;
  uint32_t colour = defaultColour;
  if (*p == '#') {
    ++p;
    uint32_t digits[3] = {0, 0, 0};
    for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i, ++p) digits[i] = uint32_t(*p - '0') > 7 ? 7 : uint32_t(*p - '0');
    // Blue has only two bits, so 0..7 is scaled to 0..3: "#704" has blue (12 + 3) / 7 = 2 and
    // gives 0x10087.
    colour = 0x10000 | digits[0] | (digits[1] << 3) | (((3 * digits[2] + 3) / 7) << 6);
  } else {
    char* stop = nullptr;
    long n = std::strtol(p, &stop, 10);
    if (stop != p) {
      // A number outside the accepted range is still consumed, though the default colour stays.
      p = stop;
      if (n == -2) colour = 0x400000FE;
      else if (n == -1) colour = 0x400000FF;
      else if (n >= 0 && n <= 255) colour = uint32_t(n);
    }
  }
  if (end) *end = p;
  return colour;
}

#include <cstdio>

namespace {
// The 8-bit code each standard colour is recognised by.
const uint8_t kRecognisedCodes[16] = {0x00, 0xC0, 0x38, 0xF8, 0x07, 0xC7, 0x3F, 0xFF,
                                      0x5B, 0xDB, 0x7B, 0xFB, 0x5F, 0xDF, 0x1F, 0xA4};
}  // namespace

void ColourToNearestPaletteIndex(uint32_t* colour) {
  // Only values marked 0x10000 are translated; indices and the special colours pass unchanged.
  if (!colour || (*colour & 0xFFFF0000u) != 0x10000) return;
  for (uint32_t i = 0; i < 16; ++i)
    if (kRecognisedCodes[i] == (*colour & 0xFF)) {
      *colour = i;
      return;
    }
}

const char* ColourToText(uint32_t colour) {
  // The shared buffer is overwritten by a later call, so a caller must use or copy the text first.
  static char text[16];
  if (colour == 0x400000FF) return "-1";
  if (colour == 0x400000FE) return "-2";
  ColourToNearestPaletteIndex(&colour);
  if ((colour & 0xFFFF0000u) == 0x10000)
    std::snprintf(text, sizeof text, "#%u%u%u", colour & 7, (colour >> 3) & 7, ((colour >> 6) & 3) * 7 / 3);
  else
    std::snprintf(text, sizeof text, "%u", colour & 0xFF);
  return text;
}

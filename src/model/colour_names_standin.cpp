/*
 * Converts between colour texts, 8-bit codes and palette indexes, and works out an LED's colour at
 * the present tick. The upper bits tell the kind of a colour: 0x10000 marks an 8-bit code,
 * 0x400000FF and 0x400000FE stand for default and transparent, and a plain 0..255 passes through
 * as a number.
 */
#include "model/colour_names.h"

#include <cstdio>
#include <cstdlib>

#include "devices/lcd_sim_hotspots.h"
#include "model/common_bytes.h"
#include "devices/tim_timebase.h"
#include "script/script_sys.h"

uint32_t TextToColour(const char* text, const char** end, uint32_t defaultColour) {
  const char* p = text ? text : "";
  while (*p == ' ') ++p;
  uint32_t colour = defaultColour;
  if (*p == '#') {
    ++p;
    // Missing digits stay 0, and 8 or 9 counts as 7.
    uint32_t digits[3] = {0, 0, 0};
    for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i, ++p) digits[i] = uint32_t(*p - '0') > 7 ? 7 : uint32_t(*p - '0');
    // Blue has only two bits, so its digits 0..7 shrink in pairs to 0..3: "#704" gives 7 + 0 + (2
    // << 6), that is 0x10087.
    colour = 0x10000 | digits[0] | (digits[1] << 3) | (((3 * digits[2] + 3) / 7) << 6);
  } else {
    char* stop = nullptr;
    long n = std::strtol(p, &stop, 10);
    // A number outside the accepted range is still read past, but leaves the default colour.
    if (stop != p) {
      p = stop;
      if (n == -2) colour = 0x400000FE;
      else if (n == -1) colour = 0x400000FF;
      else if (n >= 0 && n <= 255) colour = uint32_t(n);
    }
  }
  if (end) *end = p;
  return colour;
}


namespace {
// The 8-bit code each standard colour is recognised by.
const uint8_t kRecognisedCodes[16] = {0x00, 0xC0, 0x38, 0xF8, 0x07, 0xC7, 0x3F, 0xFF,
                                      0x5B, 0xDB, 0x7B, 0xFB, 0x5F, 0xDF, 0x1F, 0xA4};
}  // namespace

void ColourToNearestPaletteIndex(uint32_t* colour) {
  if (!colour || (*colour & 0xFFFF0000u) != 0x10000) return;
  for (uint32_t i = 0; i < 16; ++i)
    if (kRecognisedCodes[i] == (*colour & 0xFF)) {
      *colour = i;
      return;
    }
}

const char* ColourToText(uint32_t colour) {
  static char text[16];
  if (colour == 0x400000FF) return "-1";
  if (colour == 0x400000FE) return "-2";
  ColourToNearestPaletteIndex(&colour);
  // Two-bit blue spreads back to 0, 2, 4 or 7, digits that TextToColour turns into the same code
  // again.
  if ((colour & 0xFFFF0000u) == 0x10000)
    std::snprintf(text, sizeof text, "#%u%u%u", colour & 7, (colour >> 3) & 7, ((colour >> 6) & 3) * 7 / 3);
  else
    std::snprintf(text, sizeof text, "%u", colour & 0xFF);
  return text;
}

uint32_t GetLedColour(int led, uint32_t defaultColour) {
  constexpr uint32_t kLedOff = 0x00303030;
  if (led < 0 || led > 15) return defaultColour;
  // The phase steps every 10 ticks through the eight bits of the LED's first table byte, so that
  // byte is a repeating blink pattern.
  int phase = (uint16_t(TIM_Ticks16) / 10) % 8;
  const uint8_t* s = SIM_LedTable[led];
  bool on = (s[0] >> phase) & 1;
  const LedArea& a = LcdSim_LedAreas[led];
  // Equal low bytes (red and green) in colours[1] select the colour from the LED table; otherwise
  // the area's own pair is used.
  if ((a.colours[1] & 0xFF) == ((a.colours[1] >> 8) & 0xFF))
    return on ? GetLE24(s + 1) : kLedOff;
  return on ? a.colours[1] : a.colours[0];
}

/*
 * Converts display colours between palette indices 0..15, marked 8-bit codes, texts, names and
 * Windows colours. One table serves the index, name and Windows conversions, and
 * ColourToNearestPaletteIndex searches it to bring an 8-bit code back to an index. The name
 * functions fall back on the text functions for a colour without a name. The two functions that
 * return text each keep a static buffer, so a result must be used or copied before the same
 * function is called again.
 */
#include "project/colour_names.h"

#include <cstdio>
#include <cstdlib>

#include "devices/lcd_sim_hotspots.h"
#include "devices/tim_timebase.h"
#include "display/disp_colors.h"
#include "model/appl_data.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "script/script_sys.h"

namespace {

struct StandardColour {
  const char* name;
  uint8_t given;       // the 8-bit code an index turns into
  uint8_t recognised;  // the 8-bit code that turns back into the index
  uint32_t windows;    // 0x00BBGGRR
};

// The row number is the palette index. Rows 14 and 15 hold a different code for each direction: 14
// turns into 0x1B, which no row recognises, while 0x1F is read as 14.
const StandardColour kStandard[16] = {
    {"Black", 0x00, 0x00, 0x000000},     {"Blue", 0xC0, 0xC0, 0xFF0000},
    {"Green", 0x38, 0x38, 0x00FF00},     {"Cyan", 0xF8, 0xF8, 0xFFFF00},
    {"Red", 0x07, 0x07, 0x0000FF},       {"Magenta", 0xC7, 0xC7, 0xFF00FF},
    {"Yellow", 0x3F, 0x3F, 0x00FFFF},    {"White", 0xFF, 0xFF, 0xFFFFFF},
    {"Darkgray", 0x5B, 0x5B, 0x7F7F7F},  {"Lightblue", 0xDB, 0xDB, 0xFF7F7F},
    {"Lightgreen", 0x7B, 0x7B, 0x7FFF7F}, {"Lightcyan", 0xFB, 0xFB, 0xFFFF7F},
    {"Lightred", 0x5F, 0x5F, 0x7F7FFF},  {"Lightmagenta", 0xDF, 0xDF, 0xFF7FFF},
    {"Brown", 0x1B, 0x1F, 0x007FFF},     {"Lightgray", 0xAD, 0xA4, 0xCFCFCF},
};

bool IsEightBit(uint32_t colour) { return (colour & 0xFFFF0000u) == DCOL_8BIT; }

int CompareStart(const char* text, const char* name, int n) { return CompareNoCaseN(text, name, n) == 0; }

}  // namespace

uint32_t PaletteIndexToRgbCode(uint32_t index) { return index < 16 ? DCOL_8BIT | kStandard[index].given : index; }

void ColourToNearestPaletteIndex(uint32_t* colour) {
  if (!colour || !IsEightBit(*colour)) return;
  for (uint32_t i = 0; i < 16; ++i)
    if (kStandard[i].recognised == (*colour & 0xFF)) {
      *colour = i;
      return;
    }
}

const char* ColourToText(uint32_t colour) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char text[16];
  if (colour == DCOL_CURRENT) return "-1";
  if (colour == DCOL_TRANSPARENT) return "-2";
  // Standard colours become an index first, so 0x1003F is written as "6" and only the other 8-bit
  // colours get the "#" form.
  ColourToNearestPaletteIndex(&colour);
  // The two blue bits are spread to 0, 2, 4 or 7, which TextToColour folds back to the same 0..3.
  if (IsEightBit(colour))
    std::snprintf(text, sizeof text, "#%u%u%u", colour & 7, (colour >> 3) & 7, ((colour >> 6) & 3) * 7 / 3);
  else
    std::snprintf(text, sizeof text, "%u", colour & 0xFF);
  return text;
}

uint32_t TextToColour(const char* text, const char** end, uint32_t defaultColour) {
  const char* p = text ? text : "";
  while (*p == ' ') ++p;
  uint32_t colour = defaultColour;
  if (*p == '#') {
    ++p;
    uint32_t digits[3] = {0, 0, 0};
    // The digits 8 and 9 count as 7, and missing digits stay 0, so "#7" is pure red.
    for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i, ++p) digits[i] = uint32_t(*p - '0') > 7 ? 7 : uint32_t(*p - '0');
    // Rounds the third digit to two bits: 4 gives 15 / 7 = 2 and 7 gives 24 / 7 = 3.
    colour = DCOL_8BIT | digits[0] | (digits[1] << 3) | (((3 * digits[2] + 3) / 7) << 6);
  } else {
    char* stop = nullptr;
    const long n = std::strtol(p, &stop, 10);
    // A number outside -2..255 keeps the default colour, but the cursor still moves behind it.
    if (stop != p) {
      p = stop;
      if (n == -2) colour = DCOL_TRANSPARENT;
      else if (n == -1) colour = DCOL_CURRENT;
      else if (n >= 0 && n <= 255) colour = uint32_t(n);
    }
  }
  if (end) *end = p;
  return colour;
}

const char* PaletteIndexToName(uint32_t colour) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char name[16];
  if (colour < 16) return kStandard[colour].name;
  if (colour == DCOL_TRANSPARENT) return "Transparent";
  if (colour == DCOL_CURRENT) return "Default";
  // The copy keeps this name intact when ColourToText is called again.
  StrCopyBounded(name, ColourToText(colour), sizeof name);
  return name;
}

uint32_t ColourNameToPaletteIndex(const char* text, uint32_t defaultColour) {
  if (!text) return defaultColour;
  for (uint32_t i = 0; i < 16; ++i)
    if (CompareStart(text, kStandard[i].name, StrLenBounded(kStandard[i].name, 16))) return i;
  if (CompareStart(text, "Default", 7)) return DCOL_CURRENT;
  if (CompareStart(text, "Transparent", 11)) return DCOL_TRANSPARENT;
  return TextToColour(text, nullptr, defaultColour);
}

uint32_t PaletteIndexToWindowsColour(uint32_t colour) {
  if (colour < 16) return kStandard[colour].windows;
  if (IsEightBit(colour)) {
    // Stretches each part to 0..255. 0x1005B has red 3, green 3 and blue 1, which gives 109, 109
    // and 85, not the 0x7F7F7F of index 8.
    const uint32_t red = (colour & 7) * 255 / 7, green = ((colour >> 3) & 7) * 255 / 7, blue = ((colour >> 6) & 3) * 255 / 3;
    return red | (green << 8) | (blue << 16);
  }
  return 0xFFFFFF;
}

uint32_t EventStateToColour(int state) {
  switch (state) {
    case 0: return 0xFFFFFF;
    case 1: return 0x00FF00;
    case 2: return 0xFF0000;
    default: return 0x0000FF;
  }
}

void SetElementColoursFromPage(const uint32_t colours[3], EEP_DisplDef* line) {
  if (!colours || !line) return;
  line->fc = colours[0] == DISP_PageTextColor() ? DCOL_CURRENT : colours[0];
  line->bc = colours[1] == DISP_PageBackColor() ? DCOL_CURRENT : colours[1];
  // Compared with the background passed in, because line->bc may already hold DCOL_CURRENT.
  line->b2 = colours[2] == colours[1] ? DCOL_CURRENT : colours[2];
}

uint32_t GetLedColour(int led, uint32_t defaultColour) {
  if (led < 0 || led > 15) return defaultColour;
  // Each bit of the pattern byte lasts ten ticks, so a pattern repeats after 80 ticks.
  const int phase = int((TIM_GetUptimeTicks() / 10) % 8);
  const uint8_t* state = SIM_LedTable[led];
  const bool lit = (state[0] >> phase) & 1;
  const LedArea& area = LcdSim_LedAreas[led];
  // Equal red and green in the lit colour select the LED table instead of the area's colours: a
  // lit LED takes the bytes behind its own pattern byte, a dark one those of row 16, which follows
  // the 16 LED rows.
  if ((area.colours[1] & 0xFF) == ((area.colours[1] >> 8) & 0xFF))
    return GetLE24(lit ? state + 1 : SIM_LedTable[16] + 1);
  return lit ? area.colours[1] : area.colours[0];
}

/*
 * Translates display colour codes to and from RGB565, resolves the page's day and night colours,
 * and picks the draw modes and font for the LCD. DISP_SetColors passes translated colours to the
 * LCD and works out its single transparent key anew on each call. DISP_SelectFont remembers the
 * font number, with which DISP_AdvanceChar later measures, so the LCD font and this number have to
 * change together. Text widths come from DISP_NextTextChar, which turns each character into the
 * code used to look up its glyph.
 */
#include "display/disp_colors.h"

#include <algorithm>
#include <cstring>

#include "devices/storage.h"
#include "devices/sys_services.h"
#include "display/lcd/color_tables.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "base/code_pages.h"


namespace {

int g_nightMode = 0;
uint8_t g_attrNormal = 0, g_attrHighlight = 6;
int g_fontNumber = 5;
int g_baseline = 0;

// The entries pair up (2 gives 4 and 4 gives 2), so inverting twice restores the index; a change
// to one entry needs the matching change in its partner.
constexpr uint8_t kInverseIndex[16] = {7, 6, 4, 5, 2, 3, 1, 0, 15, 14, 12, 13, 10, 11, 9, 8};

// Draw-mode pairs by attribute code 0..10: with a second buffer, without one.
struct AttrRow {
  uint8_t with[2], without[2];
};
constexpr AttrRow kAttrModes[11] = {
    {{0, 6}, {0, 6}},   {{1, 7}, {0, 6}},   {{2, 8}, {0, 6}},   {{5, 6}, {5, 6}},
    {{4, 8}, {5, 6}},   {{6, 12}, {6, 12}}, {{7, 12}, {6, 12}}, {{8, 13}, {6, 12}},
    {{12, 13}, {12, 0}}, {{13, 12}, {12, 6}}, {{9, 0}, {9, 0}},
};

struct FontRow {
  int number;
  int builtin;    // index into FONT_BuiltinBitmap, -1 none
  int cw, ch;     // reported cell size
};
// Numbers 1 to 9 must all stay here with nonzero cells, because DISP_ChooseFontForCell divides by
// the cell size of each.
constexpr FontRow kFonts[] = {
    {1, FONT_4x6, 4, 6},      {2, FONT_6x8, 6, 8},      {3, FONT_7x12, 7, 12},   {4, FONT_8x8, 8, 8},
    {5, FONT_8x16, 8, 16},    {6, FONT_16x16, 16, 16},  {7, FONT_16x32, 16, 32}, {8, FONT_32x32, 32, 32},
    {9, FONT_12x24, 12, 24},  {19, FONT_12x16, 12, 16},
};

const FontRow* FindFont(int number) {
  for (const FontRow& r : kFonts)
    if (r.number == number) return &r;
  return nullptr;
}

int AutomaticFont() {
  // The page's design size decides, and both sides must fit: 320 by 240 gives font 2, 480 by 272
  // font 5, 800 by 480 font 6.
  const int w = display_page.hdr.dw, h = display_page.hdr.dh;
  if (w <= 320 && h <= 320) return 2;
  if (w <= 480 && h <= 480) return 5;
  return 6;
}

const LcdFont* UserFont(int number) {
  // Font numbers 10 to 15 map to slots 0 to 5; a slot without data gives null.
  const UserFontSlot* slot = STOR_GetFontSlot(number - 10);
  return slot && slot->data ? reinterpret_cast<const LcdFont*>(slot->data) : nullptr;
}

}  // namespace

uint16_t DISP_ColorCodeToRGB565(uint32_t code) {
  // The two special codes carry neither the direct nor the 8-bit flag, so they are tested first;
  // otherwise they would end as standard colours 14 and 15.
  if (code == DCOL_TRANSPARENT) return uint16_t(LCD_Screen.transparentKey);
  if (code == DCOL_CURRENT) return LCD_Screen.fg;
  // Keeps the top 5, 6 and 5 bits of red, green and blue and swaps their order: 0x80FF8040 becomes
  // 0x441F.
  if (code & DCOL_DIRECT) return uint16_t(((code << 8) & 0xF800) | ((code >> 5) & 0x07E0) | ((code >> 19) & 0x001F));
  if (code & DCOL_8BIT) return DISP_ColorTable256[code & 0xFF];
  return DISP_StandardColors[code & 0x0F];
}

uint32_t DISP_RGB565ToColorCode(int32_t value) {
  // A standard colour comes back as its short index, the lowest one if the table holds the value
  // twice.
  for (uint32_t i = 0; i < 16; ++i)
    if (int32_t(DISP_StandardColors[i]) == value) return i;
  if (uint32_t(value) == DCOL_TRANSPARENT) return DCOL_TRANSPARENT;
  const uint32_t v = uint32_t(value);
  // The dropped low bits become 0, so converting back gives the same value: 0x1234, unless it is a
  // standard colour, becomes 0x80A04410 and returns as 0x1234.
  return DCOL_DIRECT | ((v & 0xF800) >> 8) | ((v & 0x07E0) << 5) | ((v & 0x001F) << 19);
}

uint32_t DISP_InvertColorCode(uint32_t code) {
  if (code == DCOL_TRANSPARENT || code == DCOL_CURRENT) return code;
  // Only the colour bits flip and the flag is put back: 0x800000FF becomes 0x80FFFF00.
  if (code & DCOL_DIRECT) return (~code & 0xFFFFFF) | DCOL_DIRECT;
  if (code & DCOL_8BIT) return (~code & 0xFF) | DCOL_8BIT;
  if (code < 16) return kInverseIndex[code];
  return code;
}

void DISP_ColorCodeToRGB(uint32_t code, int* red, int* green, int* blue) {
  int r = 0, g = 0, b = 0;
  if (code == DCOL_TRANSPARENT || code == DCOL_CURRENT) {
  } else if (code & DCOL_DIRECT) {
    r = code & 0xFF, g = (code >> 8) & 0xFF, b = (code >> 16) & 0xFF;
  } else if (code & DCOL_8BIT) {
    r = int(code & 7) * 255 / 7, g = int((code >> 3) & 7) * 255 / 7, b = int((code >> 6) & 3) * 255 / 3;
  } else if (code < 16) {
    const int w = DISP_StandardColors[code];
    // Adding half the divisor rounds to nearest, so 16 of 31 gives 132, and the largest part still
    // gives 255.
    r = ((w >> 11) * 255 + 16) / 31, g = (((w >> 5) & 63) * 255 + 32) / 63, b = ((w & 31) * 255 + 16) / 31;
  }
  if (red) *red = r;
  if (green) *green = g;
  if (blue) *blue = b;
}

uint32_t DISP_RGBToColorCode(int red, int green, int blue) {
  return DCOL_DIRECT | (uint32_t(blue & 0xFF) << 16) | (uint32_t(green & 0xFF) << 8) | uint32_t(red & 0xFF);
}

uint32_t DISP_ContrastColorCode(uint32_t code) {
  int c[3];
  DISP_ColorCodeToRGB(code, &c[0], &c[1], &c[2]);
  // 382 is about half of the largest sum, 765. Black is raised to 127 in each part and white
  // lowered to 170; the clamp catches brightened parts above 255.
  const bool dark = c[0] + c[1] + c[2] < 382;
  for (int& v : c) v = std::clamp(dark ? v + v / 4 + 127 : v - v / 3, 0, 255);
  return DISP_RGBToColorCode(c[0], c[1], c[2]);
}

uint32_t DISP_PageTextColor() { return g_nightMode ? display_page.hdr.fn : display_page.hdr.fc; }
uint32_t DISP_PageBackColor() { return g_nightMode ? display_page.hdr.bn : display_page.hdr.bc; }

void DISP_ResolveLineColors(const EEP_DisplDef* def, uint32_t colours[3]) {
  colours[0] = def->fc == DCOL_CURRENT ? DISP_PageTextColor() : def->fc;
  colours[1] = def->bc == DCOL_CURRENT ? DISP_PageBackColor() : def->bc;
  // Needs colours[1] already resolved, so that a second background left at the default follows the
  // line's actual background.
  colours[2] = def->b2 == DCOL_CURRENT ? colours[1] : def->b2;
}

void DISP_SetTransparentColor(uint32_t colour) { LCD_Screen.transparentKey = colour; }

void DISP_SetColors(uint32_t foreground, uint32_t background) {
  LcdScreen& s = LCD_Screen;
  // Both flags are taken before the colours change: they tell whether a colour passed as
  // DCOL_CURRENT was transparent until now.
  const bool fgWasKey = s.fg == s.transparentKey;
  const bool bgWasKey = s.bg == s.transparentKey;
  if (foreground != DCOL_CURRENT && foreground != DCOL_TRANSPARENT) LCD_SetFgColor(DISP_ColorCodeToRGB565(foreground));
  if (background != DCOL_CURRENT && background != DCOL_TRANSPARENT) LCD_SetBgColor(DISP_ColorCodeToRGB565(background));
  s.transparentKey = LCD_NO_KEY;
  bool fgTransparent = false;
  if (foreground == DCOL_TRANSPARENT || (foreground == DCOL_CURRENT && fgWasKey)) {
    s.transparentKey = s.fg;
    fgTransparent = true;
  }
  if (background == DCOL_TRANSPARENT || (background == DCOL_CURRENT && bgWasKey)) {
    // With equal colours the key would hide an opaque foreground too, so the background moves one
    // step: both 0x0000 gives background and key 0x0001.
    if (s.bg == s.fg) {
      s.bg = uint16_t(s.bg + 1);
      s.transparentKey = s.bg;
    } else if (fgTransparent) {
      // There is just one key, so two transparent colours have to share it; the background takes
      // over the foreground's value.
      s.bg = uint16_t(s.transparentKey);
    } else {
      s.transparentKey = s.bg;
    }
  }
}

int DISP_SetNightMode(int mode) {
  const int old = g_nightMode;
  mode &= 1;
  // Only a real change requests a full redraw; setting the same mode again costs nothing.
  if (mode != g_nightMode) {
    g_nightMode = mode;
    DISP_RedrawAllRequest = 1;
  }
  return old;
}

int DISP_GetNightMode() { return g_nightMode; }

uint8_t DISP_SetLineAttrModes(uint8_t code) {
  const bool second = LCD_Screen.secondBuffer != 0;
  // Codes above 10 have no table row and serve directly as the normal mode. Code 4 gives modes 4
  // and 8 with a second buffer, 5 and 6 without.
  if (code > 10) {
    g_attrNormal = code, g_attrHighlight = 6;
  } else {
    const uint8_t* pair = second ? kAttrModes[code].with : kAttrModes[code].without;
    g_attrNormal = pair[0], g_attrHighlight = pair[1];
  }
  return g_attrNormal;
}

uint8_t DISP_NormalDrawMode() { return g_attrNormal; }
uint8_t DISP_HighlightDrawMode() { return g_attrHighlight; }

const LcdFont* DISP_GetFontRecord(int number) {
  if (number >= 10 && number <= 15) return UserFont(number);
  if (number >= 23 && number <= 25) number = 9;
  if (number == 21) return &FONT_StrokeUnicode.header;
  if (number == 22) return &FONT_StrokeDuplex.header;
  const FontRow* r = FindFont(number);
  return r ? FONT_BuiltinBitmap[r->builtin] : nullptr;
}

void DISP_SelectFont(uint8_t number) {
  int n = number == 0 ? AutomaticFont() : number;
  g_fontNumber = n;
  const LcdFont* f = DISP_GetFontRecord(n);
  LCD_SetFont(f ? f : FONT_Default());
}

int DISP_CurrentFontNumber() { return g_fontNumber; }

void DISP_GetFontCellSize(int number, int* width, int* height) {
  // Numbers outside the table and empty user slots report 0 by 0, so a caller must check before
  // dividing.
  int w = 0, h = 0;
  if (number >= 10 && number <= 15) {
    if (const LcdFont* f = UserFont(number)) w = f->cellWidth, h = f->cellHeight;
  } else if (const FontRow* r = FindFont(number)) {
    w = r->cw, h = r->ch;
  }
  if (width) *width = w;
  if (height) *height = h;
}

int DISP_ChooseFontForCell(int width, int height, int* font, int* zoomY, int* zoomX) {
  int best = 0, bestScore = -1;
  for (int n = 1; n <= 9; ++n) {
    int cw = 0, ch = 0;
    DISP_GetFontCellSize(n, &cw, &ch);
    const int zx = width / cw, zy = height / ch;
    if (zx < 1 || zy < 1) continue;
    // Favours small zooms and little unused space. A 16 by 32 cell scores 100 with font 7 at zoom
    // 1, but 94 with font 5 at zoom 2. On a tie the higher number wins, and a negative score rules
    // a font out.
    const int score = 106 - 3 * (zx + zy) - (width - zx * cw) - (height - zy * ch);
    if (score >= 0 && score >= bestScore) best = n, bestScore = score;
  }
  if (!best) return 0;
  int cw = 0, ch = 0;
  DISP_GetFontCellSize(best, &cw, &ch);
  if (font) *font = best;
  if (zoomY) *zoomY = height / ch;
  if (zoomX) *zoomX = width / cw;
  return 1;
}

uint8_t DISP_CodePointToCp850(uint32_t codePoint) {
  if (codePoint < 0x80) return uint8_t(codePoint);
  char out[4] = {0, 0, 0, 0};
  uint32_t back[2] = {0, 0};
  int used = 0;
  if (codePoint == 0xFFFD || EncodeText(&codePoint, 1, ENC_CP850, out, sizeof out) < 1) return 168;
  // Decoding the byte again exposes a replacement character from the encoder, which would
  // otherwise pass for a real match.
  if (DecodeText(out, ENC_CP850, back, &used, 1) < 1 || back[0] != codePoint) return 168;
  return uint8_t(out[0]);
}

uint32_t DISP_NextTextChar(const char** p, int encoding) {
  const uint8_t c = uint8_t(**p);
  if (c < 0x80 || encoding == ENC_CP850 || encoding == ENC_CP850_ALT || encoding > ENC_UTF32LE || encoding < 0) {
    ++*p;
    return c;
  }
  if (encoding == ENC_UTF32LE) {
    ++*p;
    return 168;
  }
  uint32_t cp[2] = {0, 0};
  int used = 0;
  // Undecodable input still consumes one byte, so loops over the text advance; 0xFFFD then yields
  // 168.
  if (DecodeText(*p, encoding, cp, &used, 1) < 1 || used <= 0) used = 1, cp[0] = 0xFFFD;
  *p += used;
  return DISP_CodePointToCp850(cp[0]);
}

int DISP_TextWidthInFont(const char* text, int encoding, int scale16, int number) {
  const LcdFont* f = DISP_GetFontRecord(number);
  if (!f || !text) return 0;
  int width = 0;
  for (const char* p = text; *p;) {
    const uint32_t code = DISP_NextTextChar(&p, encoding);
    if (FONT_IsStroke(f)) {
      if (code >= f->firstCode && code <= f->lastCode) {
        const StrokeGlyph* g = LCD_FindGlyph(f, code);
        // The scale is in sixteenths, and each stroke glyph rounds up by itself: width 10 at scale
        // 24 gives 15. Characters without a glyph add nothing.
        if (g) width += (g[1] * scale16 + 15) / 16;
      }
    } else {
      // Bitmap fonts zoom in whole steps, so scale 24 counts as 2.
      width += f->cellWidth * ((scale16 + 15) / 16);
    }
  }
  return width;
}

int DISP_AdvanceChar(int encoding, uint32_t code) {
  LcdScreen& s = LCD_Screen;
  int advance = 0;
  if (FONT_IsStroke(s.font)) {
    char text[8] = {};
    if (encoding == ENC_UTF32LE) {
      std::memcpy(text, &code, 4);
    } else {
      text[0] = char(code & 0xFF);
    }
    advance = DISP_TextWidthInFont(text, encoding, s.textScaleX, g_fontNumber);
  }
  // Bitmap fonts, and stroke characters measured as 0, move by the cell width; a UTF-8 code above
  // 255 takes two cells.
  if (advance <= 0) advance = (encoding == ENC_UTF8 && code > 255) ? 2 * s.zoomedCellWidth : s.zoomedCellWidth;
  s.cursorX = int16_t(s.cursorX + advance);
  return advance;
}

void DISP_UpdateBaseline() {
  const LcdFont* f = LCD_Screen.font ? LCD_Screen.font : FONT_Default();
  // Cursor row 10, cell height 16, descent 3 and scale 32 put the baseline at 10 + 13 * 2 = 36.
  g_baseline = LCD_Screen.cursorY + (int(f->cellHeight) - int(f->descent)) * LCD_Screen.textScaleY / 16;
}

int DISP_GetBaseline() { return g_baseline; }
void DISP_SetBaseline(int baseline) { g_baseline = baseline; }

void DISP_ResetColorState() {
  g_nightMode = 0;
  g_attrNormal = 0, g_attrHighlight = 6;
  g_fontNumber = 5;
  g_baseline = 0;
  DISP_RedrawAllRequest = 0;
}

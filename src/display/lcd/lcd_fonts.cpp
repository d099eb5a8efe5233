/*
 * Sizes and checks bitmap font images, and finds stroke glyphs by character code. The check
 * compares the byte count with the size computed from the header, so it first rejects other font
 * types and reversed code ranges. Glyph lookup tries the font's own table, then the unaccented
 * letter, then a zero-terminated list of extra codes.
 */
#include "display/lcd/lcd_fonts.h"

#include <cstring>

int32_t FONT_GetImageSize(const LcdFont* font) {
  if (!font || (font->type & 0x0F) != 0) return 0;
  // A 12-pixel-wide cell takes 2 bytes per row, so codes 32 to 126 at height 16 give 8 + 95 * 2 *
  // 16 = 3048 bytes.
  return 8 + (int32_t(font->lastCode) - font->firstCode + 1) * ((font->cellWidth + 7) / 8) * font->cellHeight;
}

const char* FONT_ImageProblem(const uint8_t* image, int32_t size) {
  if (!image || size < int32_t(sizeof(LcdFont))) return "shorter than a font header";
  LcdFont h;
  std::memcpy(&h, image, sizeof h);
  // A stroke font holds addresses, never file bytes; other types have no glyphs.
  if ((h.type & 0x0F) != 0) return "not a bitmap font (its type byte is not 0)";
  if (h.firstCode > h.lastCode) return "its first character code lies above its last";
  if (h.cellWidth == 0 || h.cellHeight == 0) return "its character cell is empty";
  const int32_t expected = FONT_GetImageSize(&h);
  if (size < expected) return "shorter than its header says";
  if (size > expected) return "longer than its header says";
  return nullptr;
}

int FONT_MapAccentedChar(int code) {
  switch (code) {
    case 130: case 136: case 137: case 138: return 'e';
    case 131: case 132: case 133: case 134: case 160: return 'a';
    case 135: return 'c';
    case 139: return 'i';
    case 146: return 'o';
    case 150: return 'u';
    default: return code;
  }
}

namespace {
const StrokeGlyph* TableGlyph(const LcdStrokeFont* f, uint32_t code) {
  if (!f->glyphs || code < f->header.firstCode || code > f->header.lastCode) return nullptr;
  const StrokeGlyph* g = f->glyphs[code - f->header.firstCode];
  // An advance of 0 counts as no glyph, so the search goes on to the fallbacks.
  return (g && g[1] != 0) ? g : nullptr;
}
const StrokeGlyph* ExtraGlyph(const LcdFontExtraCode* list, uint32_t code) {
  for (; list && list->code != 0; ++list)
    if (list->code == code && list->glyph) return list->glyph;
  return nullptr;
}
}  // namespace

const StrokeGlyph* LCD_FindGlyph(const LcdFont* font, uint32_t code) {
  if (!FONT_IsStroke(font)) return nullptr;
  const auto* f = reinterpret_cast<const LcdStrokeFont*>(font);
  if (const StrokeGlyph* g = TableGlyph(f, code)) return g;
  if (code < 256) {
    // A code without a mapping comes back unchanged and simply misses the table again.
    if (const StrokeGlyph* g = TableGlyph(f, uint32_t(FONT_MapAccentedChar(int(code))))) return g;
  }
  return ExtraGlyph(f->extra ? f->extra : FONT_UnicodeExtraCodes, code);
}

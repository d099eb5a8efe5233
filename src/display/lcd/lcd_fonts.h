// Font images of the LCD driver and the built-in fonts.
//
// An LcdFont is a byte image: an 8-byte header, then for a bitmap font (type 0)
// the glyphs first..last, each cell-height rows of (cell width + 7) / 8 bytes,
// bit 0x80 leftmost. A stroke font (type 2) exists only in the program: the
// header is followed by its glyph table and its extra-code list.
#pragma once
#include <cstdint>

struct LcdFont {
  uint8_t type;      // 0 bitmap, 2 stroke
  uint8_t format;
  uint8_t ascent;
  uint8_t descent;
  uint8_t firstCode;
  uint8_t lastCode;
  uint8_t cellWidth;
  uint8_t cellHeight;
};
static_assert(sizeof(LcdFont) == 8, "font header is 8 bytes");

// Stroke glyph: point count (int8), advance (int8), then (x, y) pairs; (-1, -1) lifts the pen.
using StrokeGlyph = int8_t;

struct LcdFontExtraCode {
  uint32_t code;              // 0 ends a list
  const StrokeGlyph* glyph;
  const LcdFont* font;
};

struct LcdStrokeFont {
  LcdFont header;
  const StrokeGlyph* const* glyphs;   // one per code first..last, may be null
  const LcdFontExtraCode* extra;      // may be null
};

// Built-in bitmap fonts by canvas font number 0..13; index 14 is the 12 x 24 font.
enum : int {
  FONT_4x6 = 0, FONT_5x7, FONT_6x8, FONT_6x12, FONT_6x16, FONT_6x8B, FONT_7x12, FONT_8x8,
  FONT_8x16, FONT_12x8, FONT_12x16, FONT_16x16, FONT_16x32, FONT_32x32, FONT_12x24,
  FONT_BUILTIN_COUNT
};
extern const LcdFont* const FONT_BuiltinBitmap[FONT_BUILTIN_COUNT];
extern const LcdStrokeFont FONT_StrokeUnicode;   // cell 16 x 33, with extra codes
extern const LcdStrokeFont FONT_StrokeDuplex;    // cell 17 x 33
extern const LcdFontExtraCode FONT_UnicodeExtraCodes[20];

inline const LcdFont* FONT_Default() { return FONT_BuiltinBitmap[FONT_8x16]; }
inline const LcdFont* FONT_Unicode() { return &FONT_StrokeUnicode.header; }

// Image size of a bitmap font; 0 for null or a type whose low four bits are not 0.
int32_t FONT_GetImageSize(const LcdFont* font);
// Why size bytes are no font image the driver can draw from (a user font file or
// slot), or null when they are one: a bitmap font header with first <= last
// code and a cell of at least 1 x 1 pixel, followed by exactly its glyphs.
const char* FONT_ImageProblem(const uint8_t* image, int32_t size);
// Accented code page 850 letters to plain ones for fonts that lack them.
int FONT_MapAccentedChar(int code);
// Stroke glyph of a code in a stroke font (table, accent fallback, extra codes); null when none.
const StrokeGlyph* LCD_FindGlyph(const LcdFont* font, uint32_t code);
inline bool FONT_IsStroke(const LcdFont* f) { return f && (f->type & 0x0F) == 2; }
inline const uint8_t* FONT_BitmapData(const LcdFont* f) { return reinterpret_cast<const uint8_t*>(f) + 8; }

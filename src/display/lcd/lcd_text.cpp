/*
 * Draws text at a cursor inside the clip window, from bitmap or stroke fonts, with zoom, bold,
 * italic and underline. LCD_WriteChar handles control codes and wrapping, then LCD_DrawCharCell
 * has LCD_GetGlyph resolve the font and sends the result to the blitter or to a stroke canvas. All
 * of it shares LCD_Screen: a glyph lookup overwrites the font header fields there and usually the
 * zoomed cell size, which the cursor arithmetic then reads. Code that needs the size of a certain
 * character must therefore look that character up first.
 */
#include "display/lcd/lcd_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"

namespace {

LcdScreen& S() { return LCD_Screen; }

uint8_t g_boldGlyph[FONT_MAX_GLYPH_BYTES];   // one emboldened glyph of any cell size

void CopyHeader(const LcdFont* f) {
  LcdScreen& s = S();
  s.fontType = f->type;
  s.fontFormat = f->format;
  s.ascent = f->ascent;
  s.descent = f->descent;
  s.firstCode = f->firstCode;
  s.lastCode = f->lastCode;
  s.cellWidth = f->cellWidth;
  s.cellHeight = f->cellHeight;
  s.glyphData = FONT_BitmapData(f);
}

// Moves the cursor one cell height down, back to the window's top row past the bottom.
void LineDown() {
  LcdScreen& s = S();
  s.cursorY = int16_t(s.cursorY + s.zoomedCellHeight);
  // There is no scrolling: when a whole cell no longer fits above the bottom border, output
  // continues over the top row.
  if (s.cursorY + s.zoomedCellHeight - 1 > s.window.y2) s.cursorY = s.window.y1;
}

}  // namespace

// Thickens each set pixel by one to the right and one up; a row byte 0x18 becomes 0x1C. The output
// is cleared first, so it must not overlap the source glyph.
void FONT_MakeBold(const uint8_t* glyph, int width, int height, uint8_t* out) {
  const int bpr = (width + 7) / 8;
  std::memset(out, 0, size_t(bpr) * height);
  for (int r = 0; r < height; ++r) {
    const uint8_t* in = glyph + size_t(r) * bpr;
    for (int i = 0; i < bpr; ++i) {
      // a | a >> 1 over the whole row: the pixel right of a byte's last one is
      // the next byte's first.
      const uint8_t b = uint8_t(in[i] | in[i] >> 1 | (i > 0 ? in[i - 1] << 7 : 0));
      out[size_t(r) * bpr + i] |= b;
      if (r > 0) out[size_t(r - 1) * bpr + i] |= b;
    }
  }
}

uint64_t LCD_ZoomTable[256];
uint8_t LCD_ZoomTableFactor = 0;

int LCD_BuildZoomTables(uint8_t x, uint8_t y) {
  LcdScreen& s = S();
  x = std::max<uint8_t>(x, 1), y = std::max<uint8_t>(y, 1);
  if (x > 8 || y > 8) return 0;
  // The table depends only on the horizontal factor, so a change of y alone keeps it; vertical
  // zoom just scales the cell height.
  if (x != LCD_ZoomTableFactor) {
    const uint64_t run = (uint64_t(1) << x) - 1;   // one source pixel
    for (int v = 0; v < 256; ++v) {
      uint64_t e = 0;
      for (int i = 0; i < 8; ++i)
        if (v & (0x80 >> i)) e |= run << (64 - x * (i + 1));
      LCD_ZoomTable[v] = e;
    }
    LCD_ZoomTableFactor = x;
  }
  s.zoomX = x;
  s.zoomY = y;
  s.zoomedCellWidth = uint16_t(s.cellWidth * x);
  s.zoomedCellHeight = uint16_t(s.cellHeight * y);
  return 1;
}

void LCD_ResetZoomTables() {
  // Zero is never stored by LCD_BuildZoomTables, so the next lookup of a code within the font sees
  // a mismatch with a nonzero request and rebuilds.
  S().zoomX = S().zoomY = 0;
  LCD_ZoomTableFactor = 0;
}

int LCD_SetZoom(uint8_t x, uint8_t y) {
  LcdScreen& s = S();
  x = std::max<uint8_t>(x, 1), y = std::max<uint8_t>(y, 1);
  // Requests of 9 to 15 are recorded, but the table build refuses them, returns 0 and leaves the
  // active zoom as it was.
  if (x > 15 || y > 15) return 0;
  s.requestedZoomX = x;
  s.requestedZoomY = y;
  return LCD_BuildZoomTables(x, y);
}

int LCD_SetTextScale(uint8_t x, uint8_t y) {
  LcdScreen& s = S();
  s.textScaleX = x;
  s.textScaleY = y;
  // Scales are in sixteenths. A scale of 24 gives a whole zoom of 1, while an 8-pixel cell becomes
  // 8 * 24 / 16 = 12 wide; the cell size is set after this call because the call writes whole
  // multiples.
  const int r = LCD_SetZoom(uint8_t(x / 16), uint8_t(y / 16));
  s.zoomedCellWidth = uint16_t(s.cellWidth * x / 16);
  s.zoomedCellHeight = uint16_t(s.cellHeight * y / 16);
  if (FONT_IsStroke(s.font)) {
    const int w = s.strokeWidth > 0 ? s.strokeWidth : GFX_DefaultStrokeWidth(x, y);
    s.zoomedCellHeight = uint16_t(s.zoomedCellHeight + w - 1);
  }
  return r;
}

void LCD_ResetTextStyle() {
  S().underline = S().bold = S().italic = 0;
}

// Resolves a code to a font and glyph and loads both into LCD_Screen. It returns the code actually
// used, which may be the capital of a lower-case letter, or 0 when a stroke font has no glyph; the
// zoomed cell size is then left alone.
uint32_t LCD_GetGlyph(uint32_t code, const LcdFont** fontOut, const StrokeGlyph** glyphOut) {
  LcdScreen& s = S();
  const LcdFont* font = code < 256 ? s.font : FONT_Unicode();
  if (!font) font = FONT_Default();
  if (glyphOut) *glyphOut = nullptr;
  const bool inRange = code >= font->firstCode && code <= font->lastCode;
  if (inRange) {
    if (s.requestedZoomX != s.zoomX || s.requestedZoomY != s.zoomY) {
      // The header must be copied first, since the zoom build multiplies the cell size held in the
      // screen state.
      CopyHeader(font);
      LCD_BuildZoomTables(s.requestedZoomX, s.requestedZoomY);
    }
  } else if (font == FONT_BuiltinBitmap[FONT_32x32]) {
    // Codes outside the 32 x 32 font come from the 16 x 32 font at twice the horizontal zoom, so
    // they keep the same cell width.
    font = FONT_BuiltinBitmap[FONT_16x32];
    CopyHeader(font);
    LCD_BuildZoomTables(uint8_t(s.requestedZoomX * 2), s.requestedZoomY);
  }
  if (fontOut) *fontOut = font;
  CopyHeader(font);
  // Fonts that end between 'Z' and code 96 have no lower-case letters, so capitals stand in.
  if (code > font->lastCode && code >= 'a' && code <= 'z' && font->lastCode >= 90 && font->lastCode <= 96)
    code -= 32;
  if (!FONT_IsStroke(font)) {
    const int bpr = (font->cellWidth + 7) / 8;
    // A code still out of range shows the font's first glyph, which keeps the read inside the
    // image.
    const uint32_t index = (code >= font->firstCode && code <= font->lastCode) ? code - font->firstCode : 0;
    const uint8_t* g = FONT_BitmapData(font) + size_t(index) * bpr * font->cellHeight;
    if (s.bold) {
      FONT_MakeBold(g, font->cellWidth, font->cellHeight, g_boldGlyph);
      // The bold glyph lives in one shared buffer and lasts only until the next bold lookup.
      g = g_boldGlyph;
    }
    s.glyphData = g;
    s.zoomedCellWidth = uint16_t(font->cellWidth * s.zoomX);
    s.zoomedCellHeight = uint16_t(font->cellHeight * s.zoomY);
    return code;
  }
  const StrokeGlyph* g = LCD_FindGlyph(font, code);
  if (glyphOut) *glyphOut = g;
  if (!g) return 0;
  // Rounds up: an advance of 9 at scale 24 is 13.5 and becomes 14 pixels.
  s.zoomedCellWidth = uint16_t((g[1] * s.textScaleX + 15) / 16);
  s.zoomedCellHeight = uint16_t((font->cellHeight * s.textScaleY + 15) / 16);
  return code;
}

void LCD_SetFont(const LcdFont* font) {
  S().font = font ? font : FONT_Default();
  // Looking up a space loads the new font's header and cell size at once.
  LCD_GetGlyph(' ', nullptr, nullptr);
}

// Measures without touching the screen state, unlike LCD_GetGlyph, so LCD_WriteChar can test the
// fit before it draws.
int LCD_GetCharAdvance(const LcdFont* font, uint32_t code) {
  if (code >= 256) font = FONT_Unicode();
  if (!FONT_IsStroke(font)) return font ? font->cellWidth * S().zoomX : S().zoomedCellWidth;
  const StrokeGlyph* g = LCD_FindGlyph(font, code);
  return g ? (g[1] * S().textScaleX + 15) / 16 : 0;
}

int LCD_GetCharWidth(uint32_t code) {
  LCD_GetGlyph(code, nullptr, nullptr);
  return S().cellWidth;
}

int LCD_GetCharHeight(uint32_t code) {
  LCD_GetGlyph(code, nullptr, nullptr);
  return S().cellHeight;
}

void LCD_GotoXY(int x, int y) {
  S().cursorX = int16_t(x + S().window.x1);
  S().cursorY = int16_t(y + S().window.y1);
}

void LCD_SetCursorPos(int x, int y) {
  S().cursorX = int16_t(x);
  S().cursorY = int16_t(y);
}

void LCD_GotoCell(int column, int row) {
  LCD_GetGlyph('Q', nullptr, nullptr);
  LCD_SetCursorPos(column * S().zoomedCellWidth + S().window.x1, row * S().zoomedCellHeight + S().window.y1);
}

int LCD_GetCursorX() { return S().cursorX - S().window.x1; }
int LCD_GetCursorY() { return S().cursorY - S().window.y1; }
int LCD_GetWindowWidth() { return S().window.x2 - S().window.x1; }
int LCD_GetWindowHeight() { return S().window.y2 - S().window.y1; }

int LCD_GetCursorColumn() {
  LCD_GetGlyph('M', nullptr, nullptr);
  return S().cellWidth ? LCD_GetCursorX() / S().cellWidth : 0;
}

int LCD_GetCursorRow() {
  LCD_GetGlyph('M', nullptr, nullptr);
  return S().cellHeight ? LCD_GetCursorY() / S().cellHeight : 0;
}

uint8_t LCD_GetLastColumn() {
  const int cw = S().zoomedCellWidth;
  // The window width is x2 - x1, hence the + 1: a window from 0 to 319 with 8-pixel cells gives
  // 320 / 8 - 1 = 39.
  return cw ? uint8_t((LCD_GetWindowWidth() + 1) / cw - 1) : 0;
}

uint8_t LCD_GetLastRow() {
  const int ch = S().zoomedCellHeight;
  return ch ? uint8_t((LCD_GetWindowHeight() + 1) / ch - 1) : 0;
}

void LCD_DrawUnderline(int x, int y) {
  LcdScreen& s = S();
  // The line is zoomY rows thick at the cell's bottom: a 32-pixel cell at zoom 2 uses rows y + 30
  // and y + 31.
  const int top = y + s.zoomedCellHeight - s.zoomY;
  if (top < s.window.y1 || top > s.window.y2) return;
  const int x2 = std::min(x + s.zoomedCellWidth - 1, int(s.window.x2));
  LCD_FillRectPattern(x, top, x2, y + s.zoomedCellHeight - 1, 0xFF, 0xFF);
}

namespace {

void DrawStrokeCell(int x, int y, const LcdFont* font, uint32_t code) {
  LcdScreen& s = S();
  GfxCanvas c;
  GFX_InitScreenCanvas(&c);
  uint32_t fg = s.fg, bg = s.bg;
  if (s.transparentKey == fg) fg = GFX_NO_COLOR;
  if (s.transparentKey == bg) bg = GFX_NO_COLOR;
  // The swap follows the transparency test, so a transparent colour stays transparent in its new
  // role.
  if (s.drawMode == 6 || s.drawMode == 7 || s.drawMode == 8) std::swap(fg, bg);
  GFX_SetColors(&c, fg, bg);
  c.fontState.style = (s.underline ? 2 : 0) | (s.bold ? 1 : 0) | (s.italic ? 4 : 0);
  c.lineWidth = s.strokeWidth > 0 ? s.strokeWidth : GFX_DefaultStrokeWidth(s.textScaleX, s.textScaleY);
  int sx = s.textScaleX, sy = s.textScaleY;
  int w = s.zoomedCellWidth, h = s.zoomedCellHeight;
  const LcdFont* current = s.font ? s.font : FONT_Default();
  // A glyph borrowed from another font is scaled to the current cell. For an 8 x 16 cell, an
  // advance of 16 and a font height of 33, sx is 8 and sy is 7, giving a box of 8 x 15. The clamp
  // keeps the divisor positive, and sx is never below sy, so wide glyphs are not squeezed.
  if (font != current && current->cellWidth >= 8 && current->cellHeight >= 8) {
    const StrokeGlyph* g = LCD_FindGlyph(font, code);
    const int adv = std::clamp(g ? int(g[1]) : 1, 1, 255);
    const int cw = current->cellWidth * s.zoomX, ch = current->cellHeight * s.zoomY;
    sx = 16 * cw / adv;
    sy = 16 * ch / font->cellHeight;
    if (sx < sy) sx = sy;
    w = (adv * sx + 15) / 16;
    h = (font->cellHeight * sy + 15) / 16;
  }
  GFX_SetClip(&c, std::max(x, int(s.window.x1)), std::max(y, int(s.window.y1)),
              std::min(x + w - 1, int(s.window.x2)), std::min(y + h - 1, int(s.window.y2)));
  const int advance = GFX_DrawGlyph(&c, x, y, sx, sy, 0, font, code);
  // LCD_WriteChar moves the cursor by this field, so it must hold the advance really drawn.
  s.zoomedCellWidth = uint16_t(advance);
}

}  // namespace

void LCD_DrawCharCell(int x, int y, uint32_t code) {
  LcdScreen& s = S();
  const LcdFont* font = nullptr;
  const StrokeGlyph* glyph = nullptr;
  LCD_GetGlyph(code, &font, &glyph);
  if (FONT_IsStroke(font)) {
    if (glyph) DrawStrokeCell(x, y, font, code);
  } else {
    s.blit = LcdBlitSource{s.glyphData, s.cellWidth, s.cellHeight, 1, 0, 0, 0, s.blit.palette};
    LCD_BlitBitmapSlanted(x, y, s.bitsPerPixel >= 8 && s.italic);
    if (s.underline) LCD_DrawUnderline(x, y);
  }
  s.displayChanged = 1;
}

uint32_t LCD_WriteChar(uint32_t code) {
  LcdScreen& s = S();
  if (s.textFlags & 2) {
    if (code == 9) {
      LCD_GetGlyph(' ', nullptr, nullptr);
      const int cw = std::max<int>(s.zoomedCellWidth, 1);
      // Tab stops lie every 8 cells in absolute x. With 8-pixel cells and the cursor at 20 the
      // stop is 64, and six spaces carry it to 68; the limit of 9 ends the loop even if a space
      // has no width.
      const int stop = (s.cursorX / (8 * cw) + 1) * 8 * cw;
      for (int n = 0; n < 9 && (n == 0 || s.cursorX < stop); ++n) {
        LCD_DrawCharCell(s.cursorX, s.cursorY, ' ');
        s.cursorX = int16_t(s.cursorX + s.zoomedCellWidth);
      }
      return code;
    }
    if (code == 13) {
      s.cursorX = s.window.x1;
      return code;
    }
    if (code == 10) {
      LineDown();
      return code;
    }
  }
  const int adv = LCD_GetCharAdvance(s.font, code);
  if (s.cursorX > s.window.x2 + 1 - adv) {
    // Without wrapping, a character that does not fit entirely is dropped and the cursor stays.
    if (!(s.textFlags & 1)) return code;
    s.cursorX = s.window.x1;
    LineDown();
  }
  if (LCD_PointInRect(s.cursorX, s.cursorY, &s.window)) {
    LCD_DrawCharCell(s.cursorX, s.cursorY, code);
    s.cursorX = int16_t(s.cursorX + s.zoomedCellWidth);
  } else {
    s.cursorX = int16_t(s.cursorX + adv);
  }
  return code;
}

uint32_t LCD_PutChar(uint32_t code) { return LCD_WriteChar(code); }

void LCD_PutString(const char* text) {
  if (!text) return;
  // The cast keeps bytes above 127 in 128 to 255; a sign-extended value would select the Unicode
  // font.
  for (int i = 0; i < LCD_MAX_STRING && text[i]; ++i) LCD_WriteChar(uint8_t(text[i]));
}

void LCD_Printf(const char* format, ...) {
  char buffer[LCD_PRINTF_BUFFER];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  LCD_PutString(buffer);
}

void LCD_ClearToEndOfLine() {
  LcdScreen& s = S();
  // The lookup sets the cell height that bounds the fill.
  LCD_GetGlyph(' ', nullptr, nullptr);
  LCD_FillRectPattern(s.cursorX, s.cursorY, s.window.x2, s.cursorY + s.zoomedCellHeight - 1, 0, 0);
}

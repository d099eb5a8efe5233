/*
 * Draws text through the LCD driver and compares the shown pixels, the cursor and the driver's
 * state with values worked out here. The fixture gives each of its tests a fresh 96 x 64 screen at
 * 16 bits per pixel, white on black, and afterwards checks that nothing was written outside the
 * buffers. Where whole glyphs are compared, the expectation comes from the raw font bits or from
 * an earlier plain drawing, so the drawing code is not simply checked against itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "lcd_test_util.h"

namespace {

class LcdText : public ::testing::Test {
 protected:
  GuardedFrames frames;
  void SetUp() override {
    InitLcd(frames, 96, 64, 16);
    LCD_SetFgColor(0xFFFF);
    LCD_SetBgColor(0x0000);
  }
  void TearDown() override { EXPECT_TRUE(frames.Intact()); }
  // Reads one bit straight from the font data. Coordinates outside the cell count as unset, which
  // lets the bold checks ask for x - 1 and y + 1 at the cell's edges. The code itself is not
  // checked, so callers must pass one the font contains.
  static bool GlyphBit(const LcdFont* f, int code, int x, int y) {
    if (x < 0 || y < 0 || x >= f->cellWidth || y >= f->cellHeight) return false;
    const int bpr = (f->cellWidth + 7) / 8;
    const uint8_t* g = FONT_BitmapData(f) + (code - f->firstCode) * bpr * f->cellHeight;
    return g[y * bpr + x / 8] & (0x80 >> (x % 8));
  }
};

TEST_F(LcdText, ZoomBoldUnderlineExtentAndPixels) {
  LCD_SetZoom(2, 2);
  LCD_Screen.bold = 1;
  LCD_Screen.underline = 1;
  LCD_SetCursorPos(0, 0);
  LCD_PutString("AB");
  EXPECT_EQ(LCD_GetCursorX(), 32);
  EXPECT_EQ(LCD_GetCursorY(), 0);
  // Underline: the bottom two (zoom y) rows over both cells.
  for (int x = 0; x < 32; ++x) {
    EXPECT_EQ(ShownPixel(x, 30), 0xFFFFu);
    EXPECT_EQ(ShownPixel(x, 31), 0xFFFFu);
  }
  EXPECT_EQ(ShownPixel(32, 31), 0u);
  // Bold: a glyph pixel also sets its right neighbour and the pixel above; zoom doubles both axes.
  const LcdFont* f = FONT_Default();
  int on = 0;
  // Glyph row 15 is left out because the underline covers its screen rows 30 and 31.
  for (int gy = 0; gy < 15; ++gy) {
    for (int gx = 0; gx < 8; ++gx) {
      const bool bold = GlyphBit(f, 'A', gx, gy) || GlyphBit(f, 'A', gx - 1, gy) || GlyphBit(f, 'A', gx, gy + 1) ||
                        GlyphBit(f, 'A', gx - 1, gy + 1);
      on += bold;
      // Samples the diagonal of each 2 x 2 block, which is enough to notice a missing doubling in
      // either direction.
      for (int d = 0; d < 2; ++d) EXPECT_EQ(ShownPixel(2 * gx + d, 2 * gy + d), bold ? 0xFFFFu : 0u) << gx << "," << gy;
    }
  }
  // A blank glyph would satisfy every comparison above, so some lit pixels are required.
  EXPECT_GT(on, 10);
  SaveFramePng("text_zoom_bold_underline");
}

// The upright H at x = 0 is the reference for the slanted one at x = 40. Each group of four rows
// moves one pixel less than the group above it: 3, 2, 1 and 0.
TEST_F(LcdText, ItalicShiftsGroupsOfFourRows) {
  LCD_SetCursorPos(0, 0);
  LCD_WriteChar('H');
  LCD_Screen.italic = 1;
  LCD_SetCursorPos(40, 0);
  LCD_WriteChar('H');
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(ShownPixel(40 + x + 3, 1), ShownPixel(x, 1));     // top group: 16 / 4 - 1
    EXPECT_EQ(ShownPixel(40 + x + 1, 9), ShownPixel(x, 9));     // third group
    EXPECT_EQ(ShownPixel(40 + x, 14), ShownPixel(x, 14));       // last group
  }
}

TEST_F(LcdText, FontImageSizes) {
  // Sizes include the 8-byte header: 8 + 256 glyphs x 16 bytes = 4104. The 12 x 16 font needs two
  // bytes per row, so 8 + 256 x 32 = 8200, and the 32 x 32 font holds 96 glyphs of 128 bytes.
  EXPECT_EQ(FONT_GetImageSize(FONT_Default()), 4104);
  EXPECT_EQ(FONT_GetImageSize(FONT_BuiltinBitmap[FONT_12x16]), 8200);
  EXPECT_EQ(FONT_GetImageSize(FONT_BuiltinBitmap[FONT_32x32]), 12296);
  EXPECT_EQ(FONT_GetImageSize(FONT_Unicode()), 0);
  EXPECT_EQ(FONT_GetImageSize(nullptr), 0);
  for (int i = 0; i < FONT_BUILTIN_COUNT; ++i) EXPECT_EQ(FONT_BuiltinBitmap[i]->type, 0) << i;
}

TEST_F(LcdText, UpperCaseOnlyFontDrawsCapitals) {
  // The last four header bytes are the first code, the last code, the cell width and the cell
  // height. The glyph bitmaps follow directly, here 26 of 8 bytes each.
  std::vector<uint8_t> image = {0, 1, 6, 1, 'A', 'Z', 8, 8};
  image.resize(8 + 26 * 8, 0);
  image[8] = 0x81;   // first row of 'A'
  const LcdFont* font = reinterpret_cast<const LcdFont*>(image.data());
  LCD_SetFont(font);
  EXPECT_EQ(LCD_GetGlyph('a', nullptr, nullptr), uint32_t('A'));
  EXPECT_EQ(LCD_Screen.glyphData, image.data() + 8);
  LCD_DrawCharCell(0, 0, 'a');
  EXPECT_EQ(ShownPixel(0, 0), 0xFFFFu);
  EXPECT_EQ(ShownPixel(7, 0), 0xFFFFu);
  LCD_GetGlyph('!', nullptr, nullptr);   // outside the range: the first glyph
  EXPECT_EQ(LCD_Screen.glyphData, image.data() + 8);
}

TEST_F(LcdText, UnicodeArrowFitsTheBitmapCell) {
  LCD_DrawCharCell(10, 10, 0x2192);
  int inside = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) {
      // The cell is 8 x 16, so it covers x 10 to 17 and y 10 to 25. Everything outside must stay
      // background.
      const bool cell = x >= 10 && x < 18 && y >= 10 && y < 26;
      if (cell) inside += ShownPixel(x, y) != 0;
      else ASSERT_EQ(ShownPixel(x, y), 0u) << x << "," << y;
    }
  }
  EXPECT_GT(inside, 4);
}

TEST_F(LcdText, StrokeGlyphFallbacks) {
  const StrokeGlyph e[] = {2, 10, 0, 0, 8, 8};
  const StrokeGlyph* table[256 - 16] = {};
  // The table is indexed by code minus the font's first code, 16. All other entries stay null, so
  // a lookup succeeds only through a fallback.
  table['e' - 16] = e;
  const LcdStrokeFont font{{2, 1, 25, 7, 16, 255, 16, 33}, table, nullptr};
  // Code 130 has no entry of its own and is found through its base letter 'e', while 'x' has no
  // substitute.
  EXPECT_EQ(LCD_FindGlyph(&font.header, 130), e);
  EXPECT_EQ(LCD_FindGlyph(&font.header, 'x'), nullptr);
  EXPECT_NE(LCD_FindGlyph(&font.header, 0x2190), nullptr);   // the global extra codes
  EXPECT_EQ(LCD_FindGlyph(FONT_Default(), 'e'), nullptr);
  // The Unicode font names its symbols at 16..31 and by their code points.
  for (uint32_t code : {0x25B7u, 0x25C1u, 0x2195u, 0x203Cu, 0x00B6u, 0x00A7u, 0x25ADu, 0x25B3u, 0x25BDu, 0x1F50Du,
                        0x1F50Eu, 0x2610u, 0x2611u, 0x2612u})
    EXPECT_NE(LCD_FindGlyph(FONT_Unicode(), code), nullptr) << std::hex << code;
  EXPECT_EQ(LCD_FindGlyph(FONT_Unicode(), 16), LCD_FindGlyph(FONT_Unicode(), 0x25B7));
  EXPECT_NE(LCD_FindGlyph(FONT_Unicode(), 23), nullptr);
  EXPECT_NE(LCD_FindGlyph(FONT_Unicode(), 28), nullptr);
}

TEST_F(LcdText, StrokeFontTextDraws) {
  LCD_SetFont(FONT_Unicode());
  LCD_SetCursorPos(0, 0);
  LCD_PutString("W");
  // Element 1 of a stroke glyph is its width. The factors cancel at this size: a width of 20 gives
  // 335 / 16 = 20.
  const int advance = (LCD_FindGlyph(FONT_Unicode(), 'W')[1] * 16 + 15) / 16;
  EXPECT_EQ(LCD_Screen.cursorX, advance);
  int on = 0;
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < advance; ++x) on += ShownPixel(x, y) != 0;
  EXPECT_GT(on, 20);
  SaveFramePng("text_stroke");
}

TEST_F(LcdText, CursorControlCharacters) {
  LCD_SetCursorPos(13, 0);
  LCD_WriteChar('\t');
  // The tab moves by whole cells: 13 + 7 x 8 = 69, so the 5-pixel offset inside the column is
  // kept.
  EXPECT_EQ(LCD_Screen.cursorX, 69);
  LCD_WriteChar('\r');
  EXPECT_EQ(LCD_Screen.cursorX, 0);
  LCD_SetCursorPos(5, 48);   // last row of 16 in a 64-pixel window
  // A line feed below the last row goes back to the top instead of scrolling, and it leaves x
  // alone; only the carriage return resets x.
  LCD_WriteChar('\n');
  EXPECT_EQ(LCD_Screen.cursorY, 0);
  EXPECT_EQ(LCD_Screen.cursorX, 5);
}

TEST_F(LcdText, WrapAndDropAtTheRightEdge) {
  LCD_SetCursorPos(93, 0);   // two pixels left of the right edge (95)
  LCD_WriteChar('X');
  // The 8-pixel cell does not fit at 93, so the character is drawn at the start of the next row
  // and the cursor ends behind it. Without wrap it is dropped and the cursor stays.
  EXPECT_EQ(LCD_Screen.cursorX, 8);
  EXPECT_EQ(LCD_Screen.cursorY, 16);
  LCD_Screen.textFlags = 2;   // no wrap
  LCD_SetCursorPos(93, 0);
  LCD_WriteChar('X');
  EXPECT_EQ(LCD_Screen.cursorX, 93);
  EXPECT_EQ(ShownPixel(94, 8), 0u);
}

TEST_F(LcdText, ZoomRequests) {
  EXPECT_EQ(LCD_SetZoom(0, 0), 1);
  EXPECT_EQ(LCD_Screen.zoomX, 1);
  EXPECT_EQ(LCD_SetZoom(9, 1), 0);
  EXPECT_EQ(LCD_Screen.zoomX, 1);
  EXPECT_EQ(LCD_Screen.requestedZoomX, 9);
  // Both 9 and 16 are refused, but 9 is still recorded as the request while 16 leaves the record
  // untouched.
  EXPECT_EQ(LCD_SetZoom(16, 1), 0);
  EXPECT_EQ(LCD_Screen.requestedZoomX, 9);
  EXPECT_EQ(LCD_SetTextScale(40, 16), 1);   // zoom 2 x 1, cell 8 x 40 / 16 = 20 wide
  EXPECT_EQ(LCD_Screen.zoomX, 2);
  EXPECT_EQ(LCD_Screen.zoomedCellWidth, 20);
}

// Every source pixel becomes zoom x pixels, leftmost in bit 63; the table follows the horizontal factor.
TEST_F(LcdText, ZoomTableStretchesEachByte) {
  LCD_SetZoom(3, 2);
  EXPECT_EQ(LCD_ZoomTableFactor, 3);
  EXPECT_EQ(LCD_ZoomTable[0xA0], 0xE38ull << 52);   // 101 -> 111 000 111
  EXPECT_EQ(LCD_ZoomTable[0x01], 0x7ull << 40);     // the eighth pixel: bits 42..40
  LCD_SetZoom(8, 1);
  // At factor 8 one byte fills all 64 bits, so its first and last pixels become the top and bottom
  // bytes. Factor 9 would need 72 bits.
  EXPECT_EQ(LCD_ZoomTable[0x81], 0xFF000000000000FFull);
  LCD_SetZoom(9, 1);   // refused: the table stays
  EXPECT_EQ(LCD_ZoomTableFactor, 8);
}

TEST_F(LcdText, BigFontFallsBackToDoubleWidth) {
  LCD_SetFont(FONT_BuiltinBitmap[FONT_32x32]);
  LCD_GetGlyph('M', nullptr, nullptr);
  EXPECT_EQ(LCD_Screen.zoomedCellWidth, 32);
  const LcdFont* used = nullptr;
  // The 32 x 32 font has no glyph for 200. The 16 x 32 font stands in at double width, so the cell
  // remains 32 wide.
  LCD_GetGlyph(200, &used, nullptr);
  EXPECT_EQ(used, FONT_BuiltinBitmap[FONT_16x32]);
  EXPECT_EQ(LCD_Screen.zoomedCellWidth, 32);
  // Going back to a glyph the big font has must also undo the doubling, or 'M' would come out 64
  // wide.
  LCD_GetGlyph('M', nullptr, nullptr);
  EXPECT_EQ(LCD_Screen.zoomX, 1);
}

TEST_F(LcdText, WindowGeometryInCells) {
  LCD_SetClipWindowXY(10, 20, 14, 40);
  LCD_GetGlyph(' ', nullptr, nullptr);
  // The window is 5 pixels wide, less than one cell, and the last column reads 255, as minus one
  // does in eight bits.
  EXPECT_EQ(LCD_GetLastColumn(), 255);
  LCD_SetClipWindow(nullptr, 0);
  EXPECT_EQ(LCD_GetLastColumn(), 11);
  EXPECT_EQ(LCD_GetLastRow(), 3);
  LCD_GotoCell(2, 1);
  EXPECT_EQ(LCD_Screen.cursorX, 16);
  EXPECT_EQ(LCD_Screen.cursorY, 16);
  EXPECT_EQ(LCD_GetCursorColumn(), 2);
  // In this mode the rectangle counts cells and includes its last ones: x1 = 1 x 8, and y2 = 3 x
  // 16 - 1 = 47.
  const DisplayRect cells{1, 1, 2, 2};
  LCD_SetClipWindow(&cells, 2);
  EXPECT_EQ(LCD_Screen.window.x1, 8);
  EXPECT_EQ(LCD_Screen.window.y2, 47);
}

// Text output is bounded: a formatted text is cut at 1023 characters, a string at 2000.
TEST_F(LcdText, OutputIsBounded) {
  InitLcd(frames, 800, 480, 16);
  LCD_SetFont(FONT_BuiltinBitmap[FONT_4x6]);
  const std::string longText(3000, 'x');
  LCD_SetCursorPos(0, 0);
  LCD_PutString(longText.c_str());
  // The cursor stays at 800 after a full row, because the wrap waits for the next character. The
  // tenth row therefore still counts, at 9 x 6 = 54.
  EXPECT_EQ(LCD_Screen.cursorX, 800);   // 2000 characters: ten full rows of 200
  EXPECT_EQ(LCD_Screen.cursorY, 54);
  LCD_SetCursorPos(0, 0);
  LCD_Printf("%s", longText.c_str());
  EXPECT_EQ(LCD_Screen.cursorX, 23 * 4);   // 1023 = 5 x 200 + 23
  EXPECT_EQ(LCD_Screen.cursorY, 30);
  LCD_SetCursorPos(0, 100);
  LCD_ClearToEndOfLine();
}

TEST(FontBold, OneWiderToTheRightAndOneTallerAtTheTop) {
  const uint8_t glyph[4] = {0x00, 0x10, 0x10, 0x00};   // 8 x 4, one column at x = 3
  uint8_t out[4];
  FONT_MakeBold(glyph, 8, 4, out);
  // 0x10 widened to the right is 0x18. Row 0 takes over the pixels of row 1, while row 3 stays
  // empty because nothing grows downwards.
  EXPECT_EQ(out[0], 0x18);
  EXPECT_EQ(out[1], 0x18);
  EXPECT_EQ(out[2], 0x18);
  EXPECT_EQ(out[3], 0x00);
}

// A user font of 40 x 40 cells drawn bold: the whole cell is thickened, across
// the byte boundaries and past the 32nd column, and nothing is read beyond the
// glyph (AddressSanitizer).
TEST_F(LcdText, BoldCellsWiderThan32Pixels) {
  // Each row takes 5 bytes, so a glyph is 200 bytes and the two glyphs follow the 8-byte header.
  constexpr int kSide = 40, kBpr = (kSide + 7) / 8;
  std::vector<uint8_t> image(8 + 2 * kBpr * kSide, 0);
  const uint8_t header[8] = {0, 0, kSide - 4, 4, 'A', 'B', kSide, kSide};
  std::copy(header, header + 8, image.begin());
  auto set = [&](int glyph, int x, int y) {
    image[8 + (glyph * kSide + y) * kBpr + x / 8] |= uint8_t(0x80 >> (x % 8));
  };
  for (int y = 0; y < kSide; ++y) {
    for (int x : {7, 31, 32, 39}) set(0, x, y);  // columns at byte ends, the old limit and the cell's edge
    set(1, y, y);                                 // a diagonal
  }
  for (int x = 10; x < 20; ++x) set(0, x, 0);  // a top row: nothing above it
  set(0, 35, kSide - 1);
  const LcdFont* font = reinterpret_cast<const LcdFont*>(image.data());
  LCD_SetFont(font);
  LCD_Screen.bold = 1;
  LCD_SetCursorPos(0, 0);
  LCD_PutString("AB");
  EXPECT_EQ(LCD_GetCursorX(), 2 * kSide);
  for (int code : {'A', 'B'})
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const bool on = GlyphBit(font, code, x, y) || GlyphBit(font, code, x - 1, y) ||
                        GlyphBit(font, code, x, y + 1) || GlyphBit(font, code, x - 1, y + 1);
        ASSERT_EQ(ShownPixel((code - 'A') * kSide + x, y), on ? 0xFFFFu : 0u) << char(code) << " " << x << "," << y;
      }
  // The font lies in the local image, so it must not stay selected once the test returns.
  LCD_SetFont(nullptr);
}

TEST(FontMap, AccentedLetters) {
  EXPECT_EQ(FONT_MapAccentedChar(130), 'e');
  EXPECT_EQ(FONT_MapAccentedChar(160), 'a');
  EXPECT_EQ(FONT_MapAccentedChar(135), 'c');
  EXPECT_EQ(FONT_MapAccentedChar(150), 'u');
  // A code without a base letter comes back unchanged.
  EXPECT_EQ(FONT_MapAccentedChar(129), 129);
}

}  // namespace

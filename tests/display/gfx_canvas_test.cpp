/*
 * Checks the canvas drawing functions by counting and probing pixels in small memory buffers, so
 * most expected values can be worked out by hand. The fixture's canvas is 100 x 60 pixels over a
 * zeroed vector, and drawing through it shows directly in that vector. Tests that involve the LCD
 * set it up first, because colour conversion and the screen canvas follow the depth of the global
 * LCD rather than that of a canvas. The last tests cover image canvases and the sine, rotation and
 * line clipping helpers, which need no canvas.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/lcd/color_tables.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_driver.h"
#include "lcd_test_util.h"

namespace {

// A 16-bit canvas over a buffer of its own.
class GfxCanvasTest : public ::testing::Test {
 protected:
  static constexpr int kW = 100, kH = 60;
  std::vector<uint16_t> pixels = std::vector<uint16_t>(kW * kH, 0);
  GfxCanvas c;
  void SetUp() override {
    GFX_InitCanvas(&c, kW, kH, reinterpret_cast<uint8_t*>(pixels.data()), 16, kW);
    c.fg = 0xF800;
    c.lineWidth = 1;
    // A fresh canvas has no dash bits set, and lines drawn with it would leave no pixels.
    c.dashPattern = 0xFFFFFFFFu;
  }
  uint16_t At(int x, int y) const { return pixels[y * kW + x]; }
  int Count(uint16_t v) const {
    int n = 0;
    for (uint16_t p : pixels) n += p == v;
    return n;
  }
};

TEST_F(GfxCanvasTest, RgbToColourByScreenDepth) {
  GuardedFrames frames;
  InitLcd(frames, 64, 64, 16);
  EXPECT_EQ(GFX_RGBToColor(255, 0, 0), 0xF800u);
  // Components are scaled and cut off, not shifted: 128 * 31 / 255 gives 15 and 128 * 63 / 255
  // gives 31, where a shift would give 16 and 32.
  EXPECT_EQ(GFX_RGBToColor(128, 128, 128), 0x7BEFu);
  // Components outside 0 to 255 are limited first: 300 counts as 255 and -4 as 0.
  EXPECT_EQ(GFX_RGBToColor(300, -4, 0), 0xF800u);
  InitLcd(frames, 64, 64, 8);
  EXPECT_EQ(GFX_RGBToColor(255, 0, 0), 0x07u);
  GfxCanvas p;
  GFX_InitCanvas(&p, 4, 4, reinterpret_cast<uint8_t*>(pixels.data()), 16, 4);
  std::vector<uint8_t> data(64, 0xFF);
  GFX_LoadPalette(&p, data.data(), 64);   // 16 entries
  // White is 0xFF here, not 0xFFFF, since entries are converted for the 8-bit LCD although canvas
  // p has 16 bits. The 64 bytes make 16 entries of 4, so entry 16 stays 0.
  EXPECT_EQ(p.palette[15], 0xFFu);
  EXPECT_EQ(p.palette[16], 0u);
  EXPECT_TRUE(frames.Intact());
}

TEST_F(GfxCanvasTest, FillRectWithSwappedCornersAndClip) {
  GFX_FillRect(&c, 20, 10, 10, 5, 0x07E0);
  EXPECT_EQ(At(10, 5), 0x07E0);
  EXPECT_EQ(At(20, 10), 0x07E0);
  // Both corners belong to the rectangle: columns 10 to 20 and rows 5 to 10.
  EXPECT_EQ(Count(0x07E0), 11 * 6);
  ASSERT_EQ(GFX_SetClip(&c, 50, 20, 60, 30), 1);
  GFX_FillRect(&c, -100, -100, 500, 500, 0x001F);
  // The clip edges are inclusive too: 50 to 60 by 20 to 30 leaves 11 x 11 pixels of the huge fill.
  EXPECT_EQ(Count(0x001F), 11 * 11);
  EXPECT_EQ(GFX_SetClip(&c, 5, 5, 5, 9), 0);   // empty: clip unchanged
  EXPECT_EQ(c.clipX1, 50);
}

TEST_F(GfxCanvasTest, NewCanvasHasNoDashUntilSet) {
  GfxCanvas d;
  GFX_InitCanvas(&d, kW, kH, reinterpret_cast<uint8_t*>(pixels.data()), 16, kW);
  d.fg = 0xFFFF;
  GFX_DrawLine(&d, 0, 0, 50, 0);
  EXPECT_EQ(Count(0xFFFF), 0);
  GFX_SetDashPattern(&d, 0xFFFFFFFFu);
  GFX_DrawLine(&d, 0, 0, 50, 0);
  EXPECT_EQ(Count(0xFFFF), 51);
}

TEST_F(GfxCanvasTest, PointWidths) {
  GFX_DrawPoint(&c, 20, 20, 5, 0xFFFF);   // (x - 2, y - 2) .. (x + 3, y + 3)
  EXPECT_EQ(At(18, 18), 0xFFFF);
  EXPECT_EQ(At(23, 23), 0xFFFF);
  EXPECT_EQ(At(17, 18), 0);
  // An odd width covers one pixel more than its number: width 5 fills columns 18 to 23, so 6 x 6
  // pixels, while the even width 4 below fills exactly 4 x 4.
  EXPECT_EQ(Count(0xFFFF), 36);
  GFX_DrawPoint(&c, 40, 40, 4, 0x1111);   // 4 x 4 from (x - 1, y - 1)
  EXPECT_EQ(At(39, 39), 0x1111);
  EXPECT_EQ(At(42, 42), 0x1111);
  EXPECT_EQ(Count(0x1111), 16);
}

TEST_F(GfxCanvasTest, VectorShape) {
  c.fg = 0xFFFF;
  GfxCanvas big;
  std::vector<uint16_t> buf(100 * 50, 0);
  GFX_InitCanvas(&big, 100, 50, reinterpret_cast<uint8_t*>(buf.data()), 16, 100);
  big.fg = 0xFFFF;
  big.dashPattern = 0xFFFFFFFFu;
  // Each digit pair is a point on a 0 to 9 grid, here 5 pixels per step in the 45 pixel square.
  // 2277 therefore starts at 22 + 10 = 32, 10 and ends at 22 + 35 = 57, 35. The /w2 prefix stays
  // in the canvas as its line width.
  GFX_DrawVectorShape(&big, 0, 0, 90, 45, "/w2/c 2277 2772");
  EXPECT_EQ(big.lineWidth, 2);
  // Square box x 22..67: lines (32, 10)..(57, 35) and (32, 35)..(57, 10).
  EXPECT_EQ(buf[10 * 100 + 32], 0xFFFF);
  EXPECT_EQ(buf[35 * 100 + 57], 0xFFFF);
  EXPECT_EQ(buf[35 * 100 + 32], 0xFFFF);
  EXPECT_EQ(buf[10 * 100 + 57], 0xFFFF);
  EXPECT_EQ(buf[22 * 100 + 44], 0xFFFF);   // both cross the middle
  EXPECT_EQ(buf[5 * 100 + 10], 0);
}

TEST_F(GfxCanvasTest, ScrollVerticalKeepsUncoveredRows) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pixels[y * kW + x] = uint16_t(y);
  // A negative amount moves rows up, so row y takes row y + 2 while that source is still within 10
  // to 20. Rows 19 and 20 have no source left and keep their old pixels instead of being cleared.
  GFX_ScrollVertical(&c, 0, 10, 99, 20, -2);
  EXPECT_EQ(At(5, 10), 12);
  EXPECT_EQ(At(5, 18), 20);
  EXPECT_EQ(At(5, 19), 19);
  EXPECT_EQ(At(5, 20), 20);
  EXPECT_EQ(At(5, 9), 9);
}

TEST_F(GfxCanvasTest, RectFrameAndTriangle) {
  GFX_DrawRect(&c, 10, 10, 14, 13, 0x00FF);
  // The corners are counted with the two rows of 5, which leaves rows 11 and 12 for each side.
  EXPECT_EQ(Count(0x00FF), 5 + 5 + 2 + 2);
  GFX_DrawFrame(&c, 30, 30, 34, 34, 0x0F0F);
  // The missing corner pixel is replaced by the one diagonally inside it, which gives the frame a
  // rounded look.
  EXPECT_EQ(At(30, 30), 0);   // cut corner
  EXPECT_EQ(At(31, 31), 0x0F0F);
  EXPECT_EQ(At(31, 30), 0x0F0F);
  // The triangle takes no colour argument and draws in the canvas foreground.
  GFX_DrawTriangle(&c, 60, 10, 80, 10, 70, 30);
  EXPECT_EQ(At(60, 10), 0xF800);
  EXPECT_EQ(At(70, 30), 0xF800);
}

TEST_F(GfxCanvasTest, TextAnsiAndExtent) {
  GFX_SetFont(&c, 8, 0);
  int w = 0, h = 0;
  // Length -1 measures up to the terminating zero: three cells of 8 pixels.
  GFX_TextExtent(&c, "abc", -1, &w, &h);
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 16);
  // ANSI code 0xE4 and character 132 of the font are the same letter, so drawing one each on two
  // equal canvases must give identical buffers.
  EXPECT_EQ(GFX_DrawTextAnsi(&c, 0, 0, 0xFFFF, 0x0000, "\xE4"), 8);
  std::vector<uint16_t> other(kW * kH, 0);
  GfxCanvas d;
  GFX_InitCanvas(&d, kW, kH, reinterpret_cast<uint8_t*>(other.data()), 16, kW);
  GFX_SetFont(&d, 8, 0);
  GFX_DrawChar(&d, 0, 0, 0xFFFF, 0x0000, 132);
  EXPECT_EQ(other, pixels);
  EXPECT_EQ(FONT_ByNumber(99), FONT_Default());
  EXPECT_EQ(FONT_ByNumber(0)->cellWidth, 4);
}

TEST_F(GfxCanvasTest, StrokeGlyphOnCanvas) {
  c.font = FONT_Unicode();
  c.lineWidth = 1;
  c.bg = GFX_NO_COLOR;
  // Both colour arguments are 0, yet the strokes are expected in the canvas foreground 0xF800.
  const int x = GFX_DrawChar(&c, 2, 2, 0, 0, 'L');
  EXPECT_GT(x, 2);
  EXPECT_GT(Count(0xF800), 10);
}

TEST_F(GfxCanvasTest, ImagesAndScaledBlit) {
  const uint8_t mono[] = {0, 3, 1, 0xA0};   // 101
  c.bg = 0x0001;
  EXPECT_EQ(GFX_DrawImage(&c, 5, 5, 10, 10, mono), 1);
  EXPECT_EQ(At(5, 5), 0xF800);
  EXPECT_EQ(At(6, 5), 0x0001);
  // Bytes 2 to 5 hold width and height, low byte first, and bytes 8 and 9 the palette length. With
  // no palette the pixel value 7 is looked up in the standard table.
  const uint8_t img8[] = {1, 8, 2, 0, 1, 0, 1, 9, 0, 0, 0x07, 9};   // index 9 transparent
  EXPECT_EQ(GFX_DrawImage(&c, 0, 20, 10, 10, img8), 1);
  EXPECT_EQ(At(0, 20), DISP_ColorTable256[7]);
  EXPECT_EQ(At(1, 20), 0);
  const uint8_t img4[] = {1, 4, 2, 0, 1, 0, 0, 0, 0, 0, 0x12};
  EXPECT_EQ(GFX_DrawImage(&c, 0, 0, 4, 4, img4), 0);
  int w = 0, h = 0;
  EXPECT_EQ(GFX_GetImageSize(img8, &w, &h), 1);
  EXPECT_EQ(w, 2);
  // Scale a 2 x 1 16-bit source into 4 x 2 pixels.
  uint16_t src16[2] = {0x1111, 0x2222};
  GfxCanvas s;
  GFX_InitCanvas(&s, 2, 1, reinterpret_cast<uint8_t*>(src16), 16, 2);
  // Each source pixel becomes a 2 x 2 block: columns 40 and 41 come from the first, 42 and 43 from
  // the second. Column 43 is the last one written.
  EXPECT_EQ(GFX_BlitScaledImage(&s, &c, nullptr, 0, 0, -1, -1, 40, 40, 43, 41), 1);
  EXPECT_EQ(At(40, 40), 0x1111);
  EXPECT_EQ(At(41, 41), 0x1111);
  EXPECT_EQ(At(42, 40), 0x2222);
  EXPECT_EQ(At(44, 40), 0);
}

TEST_F(GfxCanvasTest, CopyRectBetweenCanvases) {
  uint16_t src16[4] = {1, 2, 3, 4};
  GfxCanvas s;
  GFX_InitCanvas(&s, 2, 2, reinterpret_cast<uint8_t*>(src16), 16, 2);
  // Only 2 x 2 pixels are left between (98, 58) and the canvas corner (99, 59), so the whole
  // source just fits.
  EXPECT_EQ(GFX_CopyRect(&s, &c, 98, 58, 120, 120), 1);
  EXPECT_EQ(At(98, 58), 1);
  EXPECT_EQ(At(99, 59), 4);
  GfxCanvas eight;
  uint8_t b8[4] = {};
  GFX_InitCanvas(&eight, 2, 2, b8, 8, 2);
  // Canvases of different depth are refused, not converted.
  EXPECT_EQ(GFX_CopyRect(&s, &eight, 0, 0, 1, 1), 0);
}

TEST_F(GfxCanvasTest, ScreenCanvasDrawsIntoTheLcd) {
  GuardedFrames frames;
  InitLcd(frames, 64, 48, 16);
  GfxCanvas s;
  GFX_InitScreenCanvas(&s);
  EXPECT_EQ(s.fg, 0u);
  EXPECT_EQ(s.bg, 0xFFFFu);
  s.originX = 60;
  s.originY = 40;
  // The origin shifts the fill to (60, 40), so only columns 60 to 63 and rows 40 to 47 are on the
  // screen.
  GFX_FillRect(&s, 0, 0, 20, 20, 0x07E0);   // runs off the screen's right and bottom
  EXPECT_EQ(ShownPixel(63, 47), 0x07E0u);
  EXPECT_EQ(ShownPixel(59, 47), 0u);
  EXPECT_EQ(ShownPixel(0, 41), 0u);   // nothing wraps into the next row
  EXPECT_TRUE(frames.Intact());
  InitLcd(frames, 64, 48, 4);
  // The canvas has to be set up again after the LCD changes its depth.
  GFX_InitScreenCanvas(&s);
  GFX_FillRect(&s, 0, 0, 10, 10, 0xFFFF);   // 4-bit canvases draw nothing
  EXPECT_EQ(ShownPixel(0, 0), 0u);
}

TEST(GfxImageCanvas, FromIconImage) {
  GuardedFrames frames;
  InitLcd(frames, 16, 16, 16);
  // 8-bit image 3 x 2 with a 2-entry palette and transparent index 5.
  const uint8_t image[] = {1, 8, 3, 0, 2, 0, 1, 5, 8, 0, 255, 0, 0, 0, 0, 0, 255, 0, 1, 2, 3, 4, 5, 6};
  GfxCanvas c;
  ASSERT_EQ(GFX_InitCanvasFromImage(&c, image), 1);
  EXPECT_EQ(c.width, 3);
  EXPECT_EQ(c.height, 2);
  EXPECT_EQ(c.transparentKey, 5u);
  EXPECT_EQ(c.palette[0], 0xF800);
  EXPECT_EQ(c.palette[1], 0x001F);
  // The pixels are used in place, after 10 header and 8 palette bytes, so the image must live as
  // long as the canvas.
  EXPECT_EQ(c.pixels, image + 18);
  EXPECT_EQ(c.external, 1);
  const uint8_t mono[] = {0, 9, 2, 0, 0, 0, 0};
  ASSERT_EQ(GFX_InitCanvasFromImage(&c, mono), 1);
  // Rows are padded to whole bytes: 9 pixels take 2 bytes, which is a row length of 16 pixels.
  EXPECT_EQ(c.rowLength, 16u);
  EXPECT_EQ(c.bytesPerLine, 2);
  EXPECT_EQ(c.palette[1], 0xFFFF);
  const uint8_t odd[] = {1, 3, 1, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(GFX_InitCanvasFromImage(&c, odd), 0);
}

TEST(GfxHelpers, SineAndRotation) {
  // The peak value is 32766 / 32767, just under 1, so an exact comparison with 1 would fail.
  EXPECT_DOUBLE_EQ(GFX_SinDeg(90), 32766.0 / 32767.0);
  double s = 1, co = 0;
  GFX_SinCos(0, &s, &co);
  EXPECT_EQ(s, 0.0);
  EXPECT_DOUBLE_EQ(co, 32766.0 / 32767.0);
  int x = 10, y = 0;
  // Sine 1 and cosine 0 make a quarter turn, which takes (10, 0) to (0, 10).
  GFX_RotatePoint(0, 0, &x, 1.0, 0.0, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 10);
  // Halves round away from zero.
  EXPECT_EQ(GFX_RoundToInt(-2.5), -3);
  EXPECT_EQ(GFX_DefaultStrokeWidth(7, 40), 1);
  EXPECT_EQ(GFX_DefaultStrokeWidth(40, 16), 4);
}

TEST(GfxClip, CohenSutherland) {
  ClipRect r;
  CLIP_SetRect(&r, 0, 0, 5, 10);
  int x1 = -10, y1 = 5, x2 = 10, y2 = 5;
  ASSERT_EQ(CLIP_Line(&r, &x1, &y1, &x2, &y2), 1);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(x2, 5);
  EXPECT_EQ(y1, 5);
  // Both ends lie left of and above the rectangle, so the line is rejected outright.
  x1 = -10, y1 = -10, x2 = -5, y2 = -5;
  EXPECT_EQ(CLIP_Line(&r, &x1, &y1, &x2, &y2), 0);
  // Both ends lie outside, but the line crosses the rectangle. It leaves at (5, 5) because the
  // limit x = 5 is reached before y = 10.
  x1 = -5, y1 = -5, x2 = 15, y2 = 15;   // diagonal through the corner region
  ASSERT_EQ(CLIP_Line(&r, &x1, &y1, &x2, &y2), 1);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(y1, 0);
  EXPECT_EQ(x2, 5);
  EXPECT_EQ(y2, 5);
  CLIP_SetRectSorted(&r, 9, 0, 3, 4);
  EXPECT_EQ(r.xMin, 3);
  // The corners were sorted to x 3 to 9 and y 0 to 4. Point (0, 5) is left of that (1) and past
  // its largest y (8), and the bits add up.
  EXPECT_EQ(CLIP_RegionCode(&r, 0, 5), 1 | 8);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "lcd_test_util.h"

namespace {

class LcdDraw : public ::testing::Test {
 protected:
  GuardedFrames frames;
  void TearDown() override { EXPECT_TRUE(frames.Intact()); }
};

// Red foreground on black, worked out by hand for each depth.
struct DepthCase {
  int depth;
  uint32_t red;     // pixel value of 0xF800
  uint32_t black;
};
const DepthCase kDepths[] = {{1, 1, 0}, {4, 4, 0}, {8, 0x07, 0}, {16, 0xF800, 0}};

TEST_F(LcdDraw, OneSceneAtEveryDepth) {
  for (const DepthCase& d : kDepths) {
    SCOPED_TRACE(d.depth);
    InitLcd(frames, 96, 64, d.depth);
    LCD_SetBgColor(0x0000);
    LCD_SetFgColor(0xF800);
    LCD_ClearScreen();
    // Solid rectangle, corners given in the wrong order.
    EXPECT_EQ(LCD_FillRectPattern(20, 15, 10, 10, 0xFF, 0xFF), 1);
    EXPECT_EQ(ShownPixel(10, 10), d.red);
    EXPECT_EQ(ShownPixel(20, 15), d.red);
    EXPECT_EQ(ShownPixel(9, 10), d.black);
    EXPECT_EQ(ShownPixel(21, 15), d.black);
    EXPECT_EQ(ShownPixel(10, 16), d.black);
    // Pattern 0x55 on row 40: at 1 and 4 bits the leftmost pixel of a byte group is
    // bit 0x80, at 8 and 16 bits pixel x uses bit (x mod 8) from the least significant.
    LCD_FillRectPattern(30, 40, 37, 41, 0x55, 0xAA);
    const bool msbFirst = d.depth < 8;
    EXPECT_EQ(ShownPixel(30, 40), msbFirst ? d.black : d.red);   // x mod 8 = 6
    EXPECT_EQ(ShownPixel(31, 40), msbFirst ? d.red : d.black);   // x mod 8 = 7
    EXPECT_EQ(ShownPixel(32, 40), msbFirst ? d.black : d.red);   // x mod 8 = 0
    EXPECT_EQ(ShownPixel(32, 41), msbFirst ? d.red : d.black);   // odd row: 0xAA
    // Dashed line 0xF0F0: pixels 1..3 gaps, 4..7 drawn, 8..11 gaps, 12..15 drawn, 16 a gap.
    const uint16_t rest = LCD_DrawLineAbs(0, 50, 15, 50, 1, 0xF0F0, 0);
    EXPECT_EQ(rest, 0xF0F0);
    for (int x = 0; x < 16; ++x) {
      const bool drawn = (x >= 3 && x <= 6) || (x >= 11 && x <= 14);
      EXPECT_EQ(ShownPixel(x, 50), drawn ? d.red : d.black) << x;
    }
    // Vertical line, thick point and ellipse outline.
    LCD_DrawLineAbs(60, 5, 60, 20, 1, 0xFFFF, 0);
    EXPECT_EQ(ShownPixel(60, 5), d.red);
    EXPECT_EQ(ShownPixel(60, 20), d.red);
    EXPECT_EQ(ShownPixel(60, 21), d.black);
    LCD_DrawThickPoint(80, 10, 3);
    EXPECT_EQ(ShownPixel(79, 10), d.red);
    EXPECT_EQ(ShownPixel(80, 9), d.red);
    EXPECT_EQ(ShownPixel(79, 9), d.black);
    LCD_DrawEllipse(40, 20, 60, 30, 1);   // centre (50, 25), radii 10 and 5
    EXPECT_EQ(ShownPixel(50, 30), d.red);  // angle 0: (cx, cy + ry)
    EXPECT_EQ(ShownPixel(60, 25), d.red);  // quarter turn: (cx + rx, cy)
    EXPECT_EQ(ShownPixel(50, 25), d.black);
    SaveFramePng(("scene_" + std::to_string(d.depth) + "bpp").c_str());
  }
}

TEST_F(LcdDraw, OneBitFillWritesTheMaskedBits) {
  InitLcd(frames, 64, 8, 1);
  LCD_FillRectPattern(3, 0, 5, 0, 0xFF, 0xFF);
  EXPECT_EQ(LCD_Screen.bufferA[0], 0x1C);
  EXPECT_EQ(LCD_Screen.bufferB[0], 0x1C);
  EXPECT_EQ(LCD_Screen.bufferA[1], 0x00);
}

TEST_F(LcdDraw, FourBitWritesKeepTheOtherNibble) {
  InitLcd(frames, 64, 8, 4);
  LCD_SetFgColor(0x001F);   // blue, index 1
  LCD_FillRectPattern(3, 0, 4, 0, 0xFF, 0xFF);
  EXPECT_EQ(LCD_Screen.bufferA[1], 0x01);   // pixels 2 and 3
  EXPECT_EQ(LCD_Screen.bufferA[2], 0x10);   // pixels 4 and 5
  LCD_SetDrawMode(6);
  LCD_SetPixel(5, 0);                       // inverse: the nibble is inverted
  EXPECT_EQ(LCD_Screen.bufferA[2], 0x1F);
}

TEST_F(LcdDraw, SixteenBitPatternStartsAtTheBitOfX) {
  InitLcd(frames, 64, 8, 16);
  LCD_SetFgColor(0xFFFF);
  LCD_FillRectPattern(3, 0, 10, 1, 0x55, 0xAA);
  EXPECT_EQ(ShownPixel(3, 0), 0u);        // bit 3 of 0x55 is 0
  EXPECT_EQ(ShownPixel(4, 0), 0xFFFFu);   // bit 4 is 1
  EXPECT_EQ(ShownPixel(3, 1), 0xFFFFu);   // bit 3 of 0xAA is 1
}

TEST_F(LcdDraw, BlinkModesOfTheEightBitFill) {
  InitLcd(frames, 32, 8, 8);
  LCD_SetFgColor(0xFFFF);
  LCD_SetDrawMode(12);   // normal in A, inverse in B
  LCD_FillRectPattern(0, 0, 3, 0, 0xFF, 0xFF);
  EXPECT_EQ(LCD_Screen.bufferA[0], 0xFF);
  EXPECT_EQ(LCD_Screen.bufferB[0], 0x00);
  LCD_SetDrawMode(9);    // background where set
  LCD_FillRectPattern(0, 0, 3, 0, 0x01, 0x01);
  EXPECT_EQ(LCD_Screen.bufferA[0], 0x00);
  EXPECT_EQ(LCD_Screen.bufferA[1], 0xFF);
}

TEST_F(LcdDraw, SineTableAndScaling) {
  EXPECT_EQ(LCD_SinTable[255], 32767);
  EXPECT_EQ(LCD_SinTable[256], 32766);
  EXPECT_EQ(LCD_SinScaled(256, 100), 100);
  EXPECT_EQ(LCD_SinScaled(768, 100), -99);
  EXPECT_EQ(LCD_SinScaled(-256, 100), -99);
  EXPECT_EQ(LCD_SinScaled(0, 100), 0);
}

TEST_F(LcdDraw, LineWithFlagOneBetweenEqualPointsDrawsNothing) {
  InitLcd(frames, 32, 32, 16);
  EXPECT_EQ(LCD_DrawLineAbs(5, 5, 5, 5, 1, 0x1234, 1), 0x1234);
  EXPECT_EQ(ShownPixel(5, 5), 0u);
}

TEST_F(LcdDraw, LineGapsInOppositeColours) {
  InitLcd(frames, 32, 8, 16);
  LCD_SetFgColor(0xF800);
  LCD_SetBgColor(0x001F);
  LCD_DrawLineAbs(0, 0, 3, 0, 1, 0x0005, 2);   // bits 1..4: 0, 1, 0, 0
  EXPECT_EQ(ShownPixel(0, 0), 0x001Fu);
  EXPECT_EQ(ShownPixel(1, 0), 0xF800u);
  EXPECT_EQ(ShownPixel(2, 0), 0x001Fu);
  EXPECT_EQ(LCD_Screen.drawMode, 0);
}

TEST_F(LcdDraw, GradientRowsAndDither) {
  InitLcd(frames, 16, 16, 16);
  LCD_FillGradientRect(0, 0, 15, 5, 0, 0x0000, 0x0000);
  // Black: cell 0 stays 0; cell 2 (x even, y odd) adds 8, 4, 8, which rounds to 1, 1, 1.
  EXPECT_EQ(ShownPixel(0, 0), 0u);
  EXPECT_EQ(ShownPixel(0, 1), uint32_t(1 << 11 | 1 << 5 | 1));
  InitLcd(frames, 16, 16, 16);
  LCD_FillGradientRect(0, 5, 15, 5, 0, 0xFFFF, 0xFFFF);   // y1 = y2
  EXPECT_EQ(ShownPixel(0, 5), 0u);
  InitLcd(frames, 16, 16, 1);
  LCD_FillGradientRect(0, 0, 15, 15, 0, 0xFFFF, 0xFFFF);
  EXPECT_EQ(ShownPixel(0, 0), 0u);
}

TEST_F(LcdDraw, FilledEllipseRows) {
  InitLcd(frames, 64, 64, 16);
  LCD_FillEllipse(30, 30, 10, 5, 0, 0, 63, 63, 0x07E0);
  EXPECT_EQ(ShownPixel(30, 30), 0x07E0u);
  EXPECT_EQ(ShownPixel(20, 30), 0x07E0u);
  EXPECT_EQ(ShownPixel(19, 30), 0u);
  EXPECT_EQ(ShownPixel(30, 34), 0x07E0u);
  EXPECT_EQ(ShownPixel(30, 36), 0u);
  LCD_FillEllipse(30, 30, 10, 5, 0, 0, 29, 63, 0xF800);   // box cuts the right half
  EXPECT_EQ(ShownPixel(29, 30), 0xF800u);
  EXPECT_EQ(ShownPixel(31, 30), 0x07E0u);
}

TEST_F(LcdDraw, IconsAtEveryDepthPair) {
  // A 4 x 2 format-0 icon: 1001 / 0110.
  const uint8_t mono[] = {0, 4, 2, 0x90, 0x60};
  for (const DepthCase& d : kDepths) {
    SCOPED_TRACE(d.depth);
    InitLcd(frames, 32, 16, d.depth);
    LCD_SetFgColor(0xF800);
    LCD_DrawIcon(4, 4, 0, mono);
    EXPECT_EQ(ShownPixel(4, 4), d.red);
    EXPECT_EQ(ShownPixel(5, 4), d.black);
    EXPECT_EQ(ShownPixel(5, 5), d.red);
    EXPECT_EQ(ShownPixel(7, 5), d.black);
  }
  // 16-bit image, 2 x 1, on a 16-bit screen; mode 6 writes the complement.
  alignas(2) uint8_t img16[] = {1, 16, 2, 0, 1, 0, 0, 0, 0, 0, 0x34, 0x12, 0x00, 0xF8};
  InitLcd(frames, 32, 16, 16);
  LCD_DrawIcon(1, 1, 0, img16);
  EXPECT_EQ(ShownPixel(1, 1), 0x1234u);
  EXPECT_EQ(ShownPixel(2, 1), 0xF800u);
  LCD_Screen.transparentKey = 0xF800;
  LCD_SetDrawMode(6);
  LCD_DrawIcon(1, 2, 0, img16);
  EXPECT_EQ(ShownPixel(1, 2), 0xEDCBu);
  EXPECT_EQ(ShownPixel(2, 2), 0u);
  // 8-bit image with the standard table on a 16-bit screen: 0x07 is full red.
  const uint8_t img8[] = {1, 8, 1, 0, 1, 0, 0, 0, 0, 0, 0x07};
  LCD_SetDrawMode(0);
  LCD_Screen.transparentKey = LCD_NO_KEY;
  LCD_DrawIcon(5, 5, 0, img8);
  EXPECT_EQ(ShownPixel(5, 5), 0xF800u);
  // 4-bit image: standard colours 2 (green) and 4 (red).
  const uint8_t img4[] = {1, 4, 2, 0, 1, 0, 0, 0, 0, 0, 0x24};
  LCD_DrawIcon(8, 8, 0, img4);
  EXPECT_EQ(ShownPixel(8, 8), 0x07E0u);
  EXPECT_EQ(ShownPixel(9, 8), 0xF800u);
}

TEST_F(LcdDraw, ImagesThatMustNotDraw) {
  InitLcd(frames, 32, 16, 16);
  alignas(2) uint8_t raw[16] = {0, 1, 16, 1, 0, 1, 0, 0, 0, 0, 0, 0x34, 0x12};
  LCD_DrawIcon(0, 0, 0, raw + 1);   // 16-bit data at an odd address
  EXPECT_EQ(ShownPixel(0, 0), 0u);
  const uint8_t bad[] = {2, 4, 4, 0xFF, 0xFF, 0xFF, 0xFF};
  LCD_DrawIcon(0, 0, 0, bad);
  LCD_DrawIcon(0, 0, 0, nullptr);
  EXPECT_EQ(ShownPixel(0, 0), 0u);
}

// 1-bit sources at 8 bits per pixel: buffer A and B values per draw mode, and zoom blocks.
TEST_F(LcdDraw, MonoBlitModesAtEightBits) {
  const uint8_t icon[] = {0, 2, 1, 0x80};   // pixel 0 on, pixel 1 off
  struct Case {
    uint8_t mode;
    uint8_t a0, a1, b0, b1;   // buffer A and B at pixels 0 and 1 (white 0xFF, black 0x00)
  };
  const Case cases[] = {
      {0, 0xFF, 0x00, 0xFF, 0x00},  {6, 0x00, 0xFF, 0x00, 0xFF},  {7, 0xFF, 0x00, 0x00, 0xFF},
      {9, 0x00, 0x00, 0x00, 0x00},  {12, 0xFF, 0x00, 0x00, 0xFF}, {13, 0x00, 0xFF, 0xFF, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    InitLcd(frames, 16, 8, 8);
    LCD_SetFgColor(0xFFFF);
    LCD_SetBgColor(0x0000);
    LCD_SetDrawMode(c.mode);
    LCD_SetZoom(1, 2);   // not plain: every mode goes through the block path
    LCD_DrawIcon(0, 0, 0, icon);
    EXPECT_EQ(LCD_Screen.bufferA[0], c.a0);
    EXPECT_EQ(LCD_Screen.bufferA[1], c.a1);
    EXPECT_EQ(LCD_Screen.bufferB[0], c.b0);
    EXPECT_EQ(LCD_Screen.bufferB[1], c.b1);
    EXPECT_EQ(LCD_Screen.bufferA[16], c.a0);   // second row of the zoomed block
  }
}

TEST_F(LcdDraw, ZoomedMonoBlitAtOneBit) {
  InitLcd(frames, 32, 8, 1);
  LCD_SetZoom(3, 2);
  const uint8_t icon[] = {0, 3, 1, 0xA0};   // 101
  LCD_DrawIcon(1, 1, 0, icon);
  // Row 1 and 2: pixels 1..3 on, 4..6 off, 7..9 on.
  EXPECT_EQ(LCD_Screen.bufferA[4], 0x71);
  EXPECT_EQ(LCD_Screen.bufferA[5], 0xC0);
  EXPECT_EQ(LCD_Screen.bufferA[8], 0x71);
  EXPECT_EQ(LCD_Screen.bufferA[12], 0x00);
}

// Everything that runs off the window or the screen leaves the rest untouched.
TEST_F(LcdDraw, ClippingAtEveryEdge) {
  static const uint8_t big[] = {0, 16, 16, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  auto drawEverything = [] {
    const DisplayRect& w = LCD_Screen.window;
    LCD_FillRectPattern(-50, -50, 2000, 2000, 0xAA, 0x55);
    LCD_DrawLineAbs(-100, -100, 1500, 900, 7, 0xFFFF, 0);
    LCD_DrawLineAbs(1500, -30, -30, 1500, 16, 0xF0F0, 2);
    LCD_DrawEllipse(-200, -100, 1200, 1100, 5);
    LCD_FillEllipse(w.x1, w.y1, 400, 300, -1000, -1000, 1000, 1000, 0x07E0);
    LCD_FillHRun(-20, w.y1 + 1, 5000, 0x001F);
    LCD_FillHRun(-20, -1, 5000, 0x001F);
    LCD_FillRectSolid8(-30, -30, 3000, 3000, 0x1234);
    LCD_FillGradientRect(-40, -40, 900, 900, 0, 0xF800, 0x001F);
    for (int x : {w.x1 - 8, w.x2 - 8}) {
      for (int y : {w.y1 - 8, w.y2 - 8}) {
        LCD_DrawIcon(x, y, 0, big);
        LCD_SetCursorPos(x, y);
        LCD_PutString("Wg\tX\r\nY");
      }
    }
    LCD_SetPixel(-1, -1);
    LCD_SetPixel(w.x2 + 1, w.y2 + 1);
    LCD_SetPixelClipped(-5, 3);
  };
  for (const DepthCase& d : kDepths) {
    SCOPED_TRACE(d.depth);
    // The whole screen (800 x 800 fills the frame, so overruns reach the guards).
    InitLcd(frames, 800, 800, d.depth);
    LCD_SetZoom(3, 2);
    LCD_SetFgColor(0xF800);
    drawEverything();
    EXPECT_TRUE(frames.Intact());
    // A small window inside: the pixels around it keep their pattern.
    InitLcd(frames, 96, 64, d.depth);
    std::memset(LCD_Screen.bufferA, 0x5A, LCD_FRAME_BYTES);
    std::memset(LCD_Screen.bufferB, 0x5A, LCD_FRAME_BYTES);
    std::vector<uint8_t> before(LCD_ShownBuffer(), LCD_ShownBuffer() + LCD_FRAME_BYTES);
    LCD_SetClipWindowXY(21, 13, 70, 50);
    LCD_SetFgColor(0xF800);
    LCD_SetZoom(2, 2);
    drawEverything();
    int changedInside = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 96; ++x) {
        const uint32_t was = ReadPixel(before.data(), 96, d.depth, x, y);
        const bool inside = x >= 21 && x <= 70 && y >= 13 && y <= 50;
        if (inside) changedInside += ShownPixel(x, y) != was;
        else ASSERT_EQ(ShownPixel(x, y), was) << x << "," << y;
      }
    }
    EXPECT_GT(changedInside, 0);
    SaveFramePng(("clipped_" + std::to_string(d.depth) + "bpp").c_str());
  }
}

}  // namespace

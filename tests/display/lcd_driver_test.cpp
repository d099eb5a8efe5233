/*
 * Exercises the LCD driver through its global state LCD_Screen: geometry, clip window, colours,
 * blinking, palettes and the conversion of a frame to a picture. Fixture tests that draw call
 * InitLcd first, since it sets the size and depth that later calls work with. Drawing goes to the
 * two frame buffers; SaveLcdFrameBufferForView then copies the shown one and records the changed
 * rectangle, and LCD_ViewToBitmap converts that rectangle into the picture. After every fixture
 * test the guards around the frames are checked, so a write past a buffer fails even a test that
 * looks at other things.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <string>

#include "devices/tim_timebase.h"
#include "toolbase/lcd_bitmap_qt.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "lcd_test_util.h"
#include "project/project_editing.h"

namespace {

class LcdDriver : public ::testing::Test {
 protected:
  GuardedFrames frames;
  void TearDown() override { EXPECT_TRUE(frames.Intact()); }
};

TEST_F(LcdDriver, GeometryPerDepth) {
  InitLcd(frames, 801, 100, 1);
  // Lines are rounded up to whole bytes: 801 pixels need 100 full bytes and one more.
  EXPECT_EQ(LCD_Screen.bytesPerLine, 101);
  InitLcd(frames, 801, 100, 4);
  EXPECT_EQ(LCD_Screen.bytesPerLine, 401);
  // 401 bytes hold 802 pixels at two per byte, one more than the visible width.
  EXPECT_EQ(LCD_Screen.pixelsPerLine, 802);
  InitLcd(frames, 800, 800, 16);
  EXPECT_EQ(LCD_Screen.frameSize, 1280000);
  InitLcd(frames, 800, 900, 16);
  // 900 lines would need 1440000 bytes, but the frame size stays at the 800 x 800 x 2 bytes
  // available.
  EXPECT_EQ(LCD_Screen.frameSize, 1280000);
  InitLcd(frames, 320, 240, 3);   // unknown depth becomes 1
  EXPECT_EQ(LCD_Screen.bitsPerPixel, 1);
}

TEST_F(LcdDriver, PixelsBeyondTheFrameAreNotDrawn) {
  InitLcd(frames, 800, 900, 16);
  LCD_SetFgColor(0x1234);
  for (int x = 0; x < 800; ++x) LCD_SetPixel(x, 850);
  LCD_DrawLineAbs(0, 899, 799, 801, 3, 0xFFFF, 0);
  LCD_FillRectPattern(0, 790, 799, 899, 0xFF, 0xFF);
  EXPECT_EQ(ShownPixel(799, 799), 0x1234u);
}

// Before LCD_Init there is no frame: every drawing call does nothing.
TEST(LcdDriverWithoutFrame, DrawingBeforeTheFrameExistsDoesNothing) {
  // The test works on the global screen without the fixture's frames, so it keeps a copy and puts
  // it back at the end for the tests that follow.
  LcdScreen saved = LCD_Screen;
  LCD_ResetModule();
  LCD_Screen.bufferA = LCD_Screen.bufferB = nullptr;
  // Null buffers go together with a frame size of 0, the state in which drawing must find nothing
  // it may write to.
  LCD_Screen.frameSize = 0;
  for (int depth : {1, 4, 8, 16}) {
    LCD_Screen.bitsPerPixel = uint16_t(depth);
    LCD_ClearScreen();
    EXPECT_EQ(LCD_FillRectPattern(0, 0, 50, 50, 0x55, 0xAA), 0) << depth;
    LCD_FillHRun(0, 0, 40, 0xFFFF);
    LCD_FillGradientRect(0, 0, 30, 30, 0, 0x001F, 0xF800);
    LCD_DrawLineAbs(0, 0, 60, 60, 1, 0xFFFF, 0);
  }
  LCD_Screen = saved;
}

TEST_F(LcdDriver, ClipWindowCorrections) {
  InitLcd(frames, 320, 240, 16);
  DisplayRect r{-5, 10, -3, 20};
  // The return value 0 says that the window had to be corrected. Both x values are raised to 0,
  // and x2 then becomes 1 so that it stays greater than x1.
  EXPECT_EQ(LCD_SetClipWindow(&r, 1), 0);
  DisplayRect w;
  LCD_GetClipWindow(&w);
  EXPECT_EQ(w.x1, 0);
  EXPECT_EQ(w.x2, 1);
  EXPECT_EQ(LCD_SetClipWindowXY(10, 10, 319, 239), 1);
  // Here x2 is cut to the last column 319, and y2, which lies before y1, becomes y1 + 1 = 6.
  EXPECT_EQ(LCD_SetClipWindowXY(300, 5, 400, 4), 0);
  LCD_GetClipWindow(&w);
  EXPECT_EQ(w.x1, 300);
  EXPECT_EQ(w.x2, 319);
  EXPECT_EQ(w.y1, 5);
  EXPECT_EQ(w.y2, 6);
  EXPECT_EQ(LCD_SetClipWindow(nullptr, 0), 1);
}

TEST_F(LcdDriver, NearestPaletteIndexPrefersTheFirstEqualEntry) {
  InitLcd(frames, 320, 240, 4);
  EXPECT_EQ(LCD_NearestPaletteIndex(0xF800), 4);
  // Black is in the default palette twice, at 0 and 8, and the lower index wins.
  EXPECT_EQ(LCD_NearestPaletteIndex(0x0000), 0);
  EXPECT_EQ(LCD_NearestPaletteIndex(0xFFFF), 7);
}

TEST_F(LcdDriver, ColourToPixelPerDepth) {
  EXPECT_EQ(LCD_ColorToPixel(0xF800, 8), 0x07u);   // red bits 15..13 into 2..0
  EXPECT_EQ(LCD_ColorToPixel(0x07E0, 8), 0x38u);   // green 10..8 into 5..3
  EXPECT_EQ(LCD_ColorToPixel(0x001F, 8), 0xC0u);   // blue 4..3 into 7..6
  EXPECT_EQ(LCD_ColorToPixel(0x1234, 16), 0x1234u);
}

TEST_F(LcdDriver, TransparentKeyBlocksModeZeroPixelsAtEightAndSixteenBits) {
  for (int depth : {1, 8, 16}) {
    InitLcd(frames, 64, 64, depth);
    LCD_SetFgColor(0xF800);
    // The key is a 16-bit colour at either depth, and it equals the foreground, so the pixel is
    // skipped. At 1 bit per pixel the key has no effect and the pixel is set.
    LCD_Screen.transparentKey = 0xF800;
    LCD_SetPixel(5, 5);
    const uint32_t expected = depth == 1 ? 1 : 0;
    EXPECT_EQ(ShownPixel(5, 5), expected) << depth;
  }
}

// The two buffers are shown alternately: blink phases A and B.
TEST_F(LcdDriver, BlinkPhasesShowEachBuffer) {
  InitLcd(frames, 64, 32, 1);
  LCD_Screen.blinkReload = 100;
  LCD_SetDrawMode(1);
  LCD_SetPixel(3, 3);     // visible in phase A only
  LCD_SetDrawMode(12);
  LCD_SetPixel(10, 3);    // normal in A, inverse (off) in B
  LCD_SetDrawMode(0);
  // After initialisation the shown phase is B; one blink period later it is A.
  EXPECT_EQ(LCD_Screen.shownPhase, 1);
  EXPECT_EQ(ShownPixel(3, 3), 0u);
  EXPECT_EQ(ShownPixel(10, 3), 0u);
  // Fifty ticks are enough for this first change although blinkReload is already 100, because the
  // new length only counts once the change has reloaded blinkCountdown.
  for (int i = 0; i < 50; ++i) TIM_SystemTick();
  EXPECT_EQ(LCD_Service(), 1);
  EXPECT_EQ(LCD_Screen.shownPhase, 0);
  EXPECT_EQ(ShownPixel(3, 3), 1u);
  EXPECT_EQ(ShownPixel(10, 3), 1u);
  EXPECT_EQ(LCD_Screen.blinkCountdown, 100);
  // After 99 of the 100 ticks the phase must still be the same; the next tick completes the
  // period.
  for (int i = 0; i < 99; ++i) TIM_SystemTick();
  LCD_Service();
  EXPECT_EQ(LCD_Screen.shownPhase, 0);
  TIM_SystemTick();
  LCD_Service();
  EXPECT_EQ(LCD_Screen.shownPhase, 1);
}

TEST_F(LcdDriver, WithoutSecondBufferThePalettesAlternate) {
  InitLcd(frames, 64, 32, 4);
  // With a single buffer blinking cannot swap frames, so shownPhase stays 0 and palettePhase turns
  // instead.
  LCD_Screen.secondBuffer = 0;
  LCD_Service();
  for (int i = 0; i < 50; ++i) TIM_SystemTick();
  LCD_Service();
  EXPECT_EQ(LCD_Screen.shownPhase, 0);
  EXPECT_EQ(LCD_Screen.palettePhase, 1);
  // Copy B has entries 8..15 inverted: entry 8 (black) becomes white.
  EXPECT_EQ(LCD_Screen.palette.rgb[8][0], 15);
  EXPECT_EQ(LCD_Screen.palette.rgb[0][0], 0);
}

TEST_F(LcdDriver, PaletteLoadWithWiderComponents) {
  InitLcd(frames, 64, 32, 4);
  const uint8_t data[] = {0xFE, 8, 2, 0xFF, 0x80, 0x10, 0x20, 0x30, 0x40};
  // The data offers two entries, but starting at 15 only the last of the 16 fits. Components of 8
  // bits are reduced to their upper four: 0xFF, 0x80 and 0x10 become 15, 8 and 1.
  LCD_SetPalette(data, 15);   // count limited to one entry
  EXPECT_EQ(LCD_Screen.palette.rgb[15][0], 15);
  EXPECT_EQ(LCD_Screen.palette.rgb[15][1], 8);
  EXPECT_EQ(LCD_Screen.palette.rgb[15][2], 1);
  EXPECT_EQ(LCD_Screen.palette.rgb[14][0], 15);   // untouched default
}

TEST_F(LcdDriver, BitmapConversionColours) {
  // On a 1-bit screen the width decides the background: pixels that are off appear light green at
  // 128 columns and white at 129.
  InitLcd(frames, 128, 16, 1);
  LCD_SetPixel(0, 0);
  std::vector<uint32_t> px(128 * 16);
  LCD_FrameBufferToRGB32(LCD_ShownBuffer(), px.data());
  EXPECT_EQ(px[0], 0xFF000000u);
  EXPECT_EQ(px[1], 0xFFC0FFC0u);
  // Inversion is applied in the conversion: the pixel drawn above is still set but now gets the
  // background colour.
  LCD_SetInverseDisplay(1);
  LCD_FrameBufferToRGB32(LCD_ShownBuffer(), px.data());
  EXPECT_EQ(px[0], 0xFFC0FFC0u);

  InitLcd(frames, 129, 16, 1);
  px.assign(129 * 16, 0);
  LCD_FrameBufferToRGB32(LCD_ShownBuffer(), px.data());
  EXPECT_EQ(px[1], 0xFFFFFFFFu);

  InitLcd(frames, 16, 16, 16);
  LCD_SetFgColor(0xF81F);
  LCD_SetPixel(2, 1);
  QImage image;
  LCD_FrameBufferToBitmap(LCD_ShownBuffer(), &image);
  ASSERT_EQ(image.width(), 16);
  // The 5-bit components are shifted up without filling the low bits, so full red and blue become
  // 0xF8, not 0xFF.
  EXPECT_EQ(image.pixel(2, 1), 0xFFF800F8u);
  EXPECT_EQ(image.pixel(0, 0), 0xFF000000u);

  InitLcd(frames, 16, 16, 8);
  LCD_FrameBufferToRGB32(nullptr, px.data());   // test pattern
  EXPECT_EQ(px[0], 0xFF0000FFu);
}

TEST_F(LcdDriver, StatusRingWrapsAndOverwritesTheOldestSlot) {
  // The reset puts the write index back to 0, which the slot numbers below rely on.
  LCD_ResetModule();
  // The loop posts one message more than there are slots, 0 to 1024, so the last one lands in slot
  // 0 and the next free slot is 1.
  for (int i = 0; i <= SIM_STATUS_SLOTS; ++i) SIM_PostStatusMessage(0, ("status " + std::to_string(i)).c_str());
  EXPECT_EQ(SIM_StatusWriteIndex, 1);
  EXPECT_STREQ(SIM_StatusRing[0].text, "status 1024");
  EXPECT_EQ(SIM_StatusRing[0].pending, 1);
  const std::string longText(400, 'x');
  SIM_PostStatusMessage(2, longText.c_str());
  // Longer texts are cut to 255 characters plus the terminating zero.
  EXPECT_EQ(std::strlen(SIM_StatusRing[1].text), 255u);
  EXPECT_EQ(SIM_StatusRing[1].kind, 2);
}

TEST_F(LcdDriver, DrawContextRoundTrip) {
  InitLcd(frames, 320, 240, 4);
  LcdDrawContext saved;
  LCD_SaveDrawContext(&saved);
  LCD_SetFgColor(0xF800);
  LCD_SetDrawMode(6);
  LCD_SetClipWindowXY(10, 10, 20, 20);
  LCD_RestoreDrawContext(&saved);
  EXPECT_EQ(LCD_Screen.fg, 0xFFFF);
  EXPECT_EQ(LCD_Screen.drawMode, 0);
  EXPECT_EQ(LCD_Screen.window.x2, 319);
  // The nibble table is derived from colour and draw mode, so restoring must rebuild it; otherwise
  // 4-bit drawing would go on with the red inverse values.
  EXPECT_EQ(LCD_Screen.nibbles.fgLo[0], 7);   // nibble table rebuilt for white, normal mode
}

// The page preview draws into buffers of its own and puts the driver's back afterwards.
TEST_F(LcdDriver, BuffersAreReplaceable) {
  InitLcd(frames, 64, 64, 16);
  std::vector<uint8_t> preview(LCD_FRAME_BYTES, 0);
  uint8_t* savedA = LCD_Screen.bufferA;
  uint8_t* savedB = LCD_Screen.bufferB;
  // The drawing functions take the buffers from LCD_Screen on each call, so exchanging the
  // pointers is enough to redirect them. With both set to one buffer, each phase is drawn into the
  // same memory.
  LCD_Screen.bufferA = LCD_Screen.bufferB = preview.data();
  LCD_SetFgColor(0x07E0);
  LCD_FillRectPattern(0, 0, 3, 3, 0xFF, 0xFF);
  LCD_Screen.bufferA = savedA;
  LCD_Screen.bufferB = savedB;
  EXPECT_EQ(ReadPixel(preview.data(), 64, 16, 3, 3), 0x07E0u);
  EXPECT_EQ(ShownPixel(3, 3), 0u);
}

// The simulator window converts only what the copy into the view buffer found changed.
TEST_F(LcdDriver, ViewCopyTracksTheChangedPixels) {
  struct Case {
    int depth, x1, x2;   // the fill's columns as the change reports them (whole bytes at 1 and 4 bits)
  };
  for (const Case& k : {Case{1, 16, 31}, Case{4, 20, 27}, Case{8, 21, 26}, Case{16, 21, 26}}) {
    SCOPED_TRACE(k.depth);
    InitLcd(frames, 64, 40, k.depth);
    // The first copy brings the view buffer level with the frame, so that later copies report only
    // what is drawn after it.
    SaveLcdFrameBufferForView();
    // An x2 below x1 means that nothing has changed. The rectangle is emptied by hand here because
    // no picture conversion takes it over.
    LCD_Screen.viewChange = LcdViewChange{0, 0, -1, -1, 1, 0};
    SaveLcdFrameBufferForView();   // nothing new
    EXPECT_LT(LCD_Screen.viewChange.x2, LCD_Screen.viewChange.x1);
    LCD_FillRectPattern(21, 5, 26, 9, 0xFF, 0xFF);
    LCD_SetPixel(63, 39);
    SaveLcdFrameBufferForView();
    const LcdViewChange& c = LCD_Screen.viewChange;
    // At 1 bit, columns 21 to 26 touch bytes 2 and 3, which begin at column 16; at 4 bits column
    // 21 shares its byte with 20. The single pixel at (63, 39) stretches the same rectangle to the
    // far corner, as one rectangle covers all changes.
    EXPECT_EQ(c.x1, k.x1);
    EXPECT_EQ(c.y1, 5);
    EXPECT_EQ(c.x2, 63);
    EXPECT_EQ(c.y2, 39);
    EXPECT_EQ(c.tracked, 1);
  }
}

TEST_F(LcdDriver, ViewPictureFollowsEveryChange) {
  for (int depth : {1, 4, 8, 16}) {
    SCOPED_TRACE(depth);
    InitLcd(frames, 150, 60, depth);
    QImage picture, whole;
    SaveLcdFrameBufferForView();
    LCD_ViewToBitmap(GetLcdViewBuffer(), &picture);
    for (int step = 0; step < 6; ++step) {
      LCD_SetFgColor(uint16_t(0x3A5C * (step + 1)));
      // Steps of 23 columns and 7 rows leave byte boundaries at varying places, and the first fill
      // starts at column -5 to include clipping.
      LCD_FillRectPattern(step * 23 - 5, step * 7, step * 23 + 11, step * 7 + 12, 0x5A, 0xC3);
      LCD_SetCursorPos(140 - step * 20, 50 - step * 9);
      LCD_PutString("Wq");
      if (step == 3 && depth == 4) {
        const uint8_t pal[] = {0xFE, 4, 1, 15, 15, 0};
        LCD_SetPalette(pal, 0);   // recolours the whole picture
      }
      SaveLcdFrameBufferForView();
      // The picture is carried on from step to step while the other is converted afresh, so a
      // change the tracking missed would show as a difference.
      LCD_ViewToBitmap(GetLcdViewBuffer(), &picture);
      LCD_FrameBufferToBitmap(GetLcdViewBuffer(), &whole);
      ASSERT_EQ(picture, whole) << step;
    }
    // Only the changed rectangle is converted: a byte put into the view buffer
    // behind the copy's back, outside it, stays unseen.
    LCD_SetPixel(149, 59);
    SaveLcdFrameBufferForView();
    GetLcdViewBuffer()[0] ^= 0xFF;
    const QRgb before = picture.pixel(0, 0);
    const QRect converted = LCD_ViewToBitmap(GetLcdViewBuffer(), &picture);
    // The byte is put back before the next copy, which would otherwise find it different from the
    // frame and report a change where none is expected.
    GetLcdViewBuffer()[0] ^= 0xFF;
    EXPECT_EQ(picture.pixel(0, 0), before);
    EXPECT_TRUE(converted.contains(149, 59));
    EXPECT_EQ(converted.height(), 1);
    EXPECT_LE(converted.width(), 8);   // a byte at 1 bit per pixel
    SaveLcdFrameBufferForView();
    EXPECT_TRUE(LCD_ViewToBitmap(GetLcdViewBuffer(), &picture).isEmpty());   // nothing new
    // A picture changed elsewhere is converted whole.
    picture.setPixel(1, 1, 0xFF123456u);
    LCD_ViewToBitmap(GetLcdViewBuffer(), &picture);
    // The foreign pixel at (1, 1) lies outside any recorded change, so it disappears only if the
    // whole picture was converted.
    LCD_FrameBufferToBitmap(GetLcdViewBuffer(), &whole);
    EXPECT_EQ(picture, whole);
  }
}

// Rectangles of the picture, by any column (odd columns at 4 bits per pixel split a byte).
TEST_F(LcdDriver, RectangleConversionMatchesTheWholePicture) {
  for (int depth : {1, 4, 8, 16}) {
    SCOPED_TRACE(depth);
    // An odd width leaves the last byte of a line partly used at 1 and 4 bits.
    InitLcd(frames, 37, 9, depth);
    for (int y = 0; y < 9; ++y) {
      // Colour and pattern vary with the row, so that pixels taken from a wrong row can be
      // noticed.
      LCD_SetFgColor(uint16_t(0x1357 * (y + 3)));
      LCD_FillRectPattern(0, y, 36, y, uint8_t(0x96 ^ (y * 29)), 0);
    }
    // The value 7 marks pixels that were not written; converted pixels have 0xFF in their top byte
    // and cannot equal it.
    std::vector<uint32_t> whole(37 * 9), part(37 * 9, 7);
    LCD_FrameBufferToRGB32(LCD_ShownBuffer(), whole.data());
    LCD_FrameBufferRectToRGB32(LCD_ShownBuffer(), part.data(), 3, 2, 20, 6);
    // Limits outside the picture are cut: this leaves columns 21 to 36 and rows 0 and 1. The
    // target is addressed as a full picture, so each pixel lands at y * 37 + x.
    LCD_FrameBufferRectToRGB32(LCD_ShownBuffer(), part.data(), 21, -4, 99, 1);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 37; ++x) {
        const bool inside = (x >= 3 && x <= 20 && y >= 2 && y <= 6) || (x >= 21 && y <= 1);
        EXPECT_EQ(part[y * 37 + x], inside ? whole[y * 37 + x] : 7u) << x << "," << y;
      }
  }
}

}  // namespace

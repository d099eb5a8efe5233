/*
 * Puts the LCD driver onto test-owned frame buffers and reads pixels back with addressing code of
 * its own. The GuardedFrames object must outlive all drawing, since InitLcd hands the driver raw
 * pointers into its memory. Its destructor compares the last frame and then takes those pointers
 * away.
 */
#include "lcd_test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <cstring>
#include <string>

#include "toolbase/lcd_bitmap_qt.h"
#include "display/lcd/lcd_driver.h"
#include "lcd_golden.h"

// The layout is guard, frame, guard, guard, frame, guard, so b starts one frame and three guards
// in.
GuardedFrames::GuardedFrames() : memory(2 * (LCD_FRAME_BYTES + 2 * kGuard), kGuardByte) {
  a = memory.data() + kGuard;
  b = memory.data() + LCD_FRAME_BYTES + 3 * kGuard;
}

GuardedFrames::~GuardedFrames() {
  if (LCD_Screen.bufferA != a && LCD_Screen.bufferB != b) return;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (golden && test) {
    static std::string lastTest;
    static int number = 0;
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Counts the frame sets of one test: the first is "#0", and a second one in the same test
    // "#1".
    number = name == lastTest ? number + 1 : 0;
    lastTest = name;
    CheckGolden("display_tests", name + "#" + std::to_string(number), HashFrames(), false);
  }
  LCD_Screen.bufferA = LCD_Screen.bufferB = nullptr;
}

bool GuardedFrames::Intact() const {
  for (const uint8_t* frame : {a, b}) {
    for (size_t i = 1; i <= kGuard; ++i)
      if (frame[-ptrdiff_t(i)] != kGuardByte || frame[LCD_FRAME_BYTES + i - 1] != kGuardByte) return false;
  }
  return true;
}

void InitLcd(GuardedFrames& frames, int width, int height, int depth) {
  LCD_ResetModule();
  LCD_Screen.width = uint16_t(width);
  LCD_Screen.height = uint16_t(height);
  LCD_Screen.bitsPerPixel = uint16_t(depth);
  LCD_Screen.secondBuffer = depth < 8 ? 1 : 0;
  LCD_Screen.bufferA = frames.a;
  LCD_Screen.bufferB = frames.b;
  LCD_Init();
}

uint32_t ReadPixel(const uint8_t* buf, int width, int depth, int x, int y) {
  switch (depth) {
    // Rows start on whole bytes and the leftmost pixel is bit 7: x = 10 is bit 5 of byte 1.
    case 1: return (buf[y * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
    case 4: {
      const uint8_t v = buf[y * ((width + 1) / 2) + x / 2];
      return (x % 2 == 0) ? v >> 4 : v & 15;
    }
    case 8: return buf[y * width + x];
    default: return uint32_t(buf[(y * width + x) * 2] | buf[(y * width + x) * 2 + 1] << 8);
  }
}

uint32_t ShownPixel(int x, int y) {
  return ReadPixel(LCD_ShownBuffer(), LCD_Screen.width, LCD_Screen.bitsPerPixel, x, y);
}

void SaveFramePng(const char* name) {
  QDir().mkpath("png");
  QImage image;
  LCD_MarkResized();
  LCD_FrameBufferToBitmap(LCD_ShownBuffer(), &image);
  image.save(QString("png/%1.png").arg(name));
}

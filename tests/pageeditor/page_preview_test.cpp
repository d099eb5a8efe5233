// The page preview parks the simulator's frame buffers while a preview is drawn.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "display/lcd/lcd_driver.h"
#include "pageeditor/page_preview.h"
#include "pageeditor/page_preview_render.h"

namespace {
// Checks that drawing a preview leaves the simulator's two frame buffers as they were. The fixture
// points LCD_Screen at its own buffers, filled with 0x11 and 0x22, and SimulatorIntact looks for
// these patterns after a drawing. The drawing callbacks write through LCD_Screen, so a missed
// restore would show up as foreign bytes. The last test paints previews onto QImage targets of
// different sizes.
class PagePreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_.assign(LCD_FRAME_BYTES, 0x11);
    b_.assign(LCD_FRAME_BYTES, 0x22);
    savedA_ = LCD_Screen.bufferA;
    savedB_ = LCD_Screen.bufferB;
    LCD_ResetModule();
    LCD_Screen.width = 64;
    LCD_Screen.height = 32;
    LCD_Screen.bitsPerPixel = 16;
    LCD_Screen.bufferA = a_.data();
    LCD_Screen.bufferB = b_.data();
    LCD_Init();
    // Filled again after LCD_Init, so the patterns hold whatever the initialisation wrote to the
    // buffers.
    std::memset(a_.data(), 0x11, LCD_FRAME_BYTES);
    std::memset(b_.data(), 0x22, LCD_FRAME_BYTES);
  }
  void TearDown() override {
    // The old pointers go back before the vectors are destroyed with the fixture; otherwise
    // LCD_Screen would keep pointing into freed memory.
    LCD_Screen.bufferA = savedA_;
    LCD_Screen.bufferB = savedB_;
    LCD_ResetModule();
  }
  bool SimulatorIntact() const {
    // Samples every 4099th byte to stay quick. Index 0 is among them, which is where the callbacks
    // start writing, and the last byte is checked separately because the stride can miss it.
    for (size_t i = 0; i < LCD_FRAME_BYTES; i += 4099)
      if (a_[i] != 0x11 || b_[i] != 0x22) return false;
    return a_.back() == 0x11 && b_.back() == 0x22;
  }
  std::vector<uint8_t> a_, b_;
  uint8_t* savedA_ = nullptr;
  uint8_t* savedB_ = nullptr;
};

int DrawMark(void* value) {
  std::memset(LCD_Screen.bufferA, *static_cast<int*>(value), 100);
  std::memset(LCD_Screen.bufferB, 0x77, 100);  // the engine may touch the blink buffer too
  return 1;
}
// Writes before reporting failure, so the test covers a drawing that stops with the buffer already
// changed.
int FailAfterDrawing(void*) {
  std::memset(LCD_Screen.bufferA, 0x99, 50);
  return 0;
}
int Throw(void*) {
  std::memset(LCD_Screen.bufferA, 0x99, 50);
  throw std::runtime_error("drawing failed");
}
}  // namespace

TEST_F(PagePreviewTest, SecondPreviewStartsFromTheFirstAndTheSimulatorIsUntouched) {
  TPagePreview preview;
  EXPECT_EQ(preview.PreviewBuffer(), nullptr);
  ASSERT_EQ(preview.BeginRender(), 1);
  EXPECT_EQ(LCD_Screen.bufferA[0], 0);  // a new preview starts cleared
  int mark = 0x55;
  DrawMark(&mark);
  preview.EndRender();
  EXPECT_TRUE(SimulatorIntact());
  ASSERT_NE(preview.PreviewBuffer(), nullptr);
  EXPECT_EQ(preview.PreviewBuffer()[99], 0x55);

  PagePreviewScope scope(preview);
  ASSERT_TRUE(scope.ok());
  EXPECT_EQ(LCD_Screen.bufferA[10], 0x55);
  // The first drawing marked bytes 0 to 99 only, so byte 100 still has its cleared value.
  EXPECT_EQ(LCD_Screen.bufferA[100], 0);
  // The engine finds the simulator's second buffer as it was, not the last preview's.
  EXPECT_EQ(LCD_Screen.bufferB[10], 0x22);
  EXPECT_EQ(LCD_Screen.bufferB[LCD_FRAME_BYTES - 1], 0x22);
}

TEST_F(PagePreviewTest, FailedOrThrowingDrawingStillRestoresTheBuffersAndReportsFailure) {
  TPagePreview preview;
  EXPECT_EQ(PagePreview_Draw(preview, FailAfterDrawing, nullptr), 0);
  EXPECT_TRUE(SimulatorIntact());
  EXPECT_FALSE(preview.Rendering());
  // The exception must reach the caller, and the buffers must be back in place by then.
  EXPECT_THROW(PagePreview_Draw(preview, Throw, nullptr), std::runtime_error);
  EXPECT_TRUE(SimulatorIntact());
  int mark = 0x33;
  EXPECT_EQ(PagePreview_Draw(preview, DrawMark, &mark), 1);
  EXPECT_TRUE(SimulatorIntact());
  // A nested begin is refused instead of parking the preview as the simulator's picture.
  ASSERT_EQ(preview.BeginRender(), 1);
  EXPECT_EQ(preview.BeginRender(), 0);
  preview.EndRender();
  EXPECT_TRUE(SimulatorIntact());
}

TEST_F(PagePreviewTest, RenderStretchesOverTheTargetAndReportsAMissingTarget) {
  int argc = 1;
  char name[] = "test";
  // QGuiApplication keeps references to argc and argv, so both are locals that outlive it.
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  TPagePreview never;
  QImage target(128, 64, QImage::Format_ARGB32);
  target.fill(Qt::transparent);
  // A preview that was never drawn still counts as success; only the null image below gives 0.
  EXPECT_EQ(RenderPagePreview(&never, &target), 1);
  EXPECT_EQ(target.format(), QImage::Format_RGB32);
  QImage none;
  EXPECT_EQ(RenderPagePreview(&never, &none), 0);

  // A drawn picture: a target of the display's size and a stretched one agree.
  TPagePreview drawn;
  ASSERT_EQ(drawn.BeginRender(), 1);
  LCD_Screen.viewWidth = 64, LCD_Screen.viewHeight = 32;
  // 64 pixels of 2 bytes make a row of 128 bytes, so 512 bytes fill rows 0 to 3 and row 4 stays
  // black.
  std::memset(LCD_Screen.bufferA, 0xFF, 64 * 2 * 4);  // four white rows
  drawn.EndRender();
  QImage same(64, 32, QImage::Format_RGB32), stretched(128, 64, QImage::Format_RGB32);
  same.fill(Qt::red), stretched.fill(Qt::red);
  ASSERT_EQ(RenderPagePreview(&drawn, &same), 1);
  ASSERT_EQ(RenderPagePreview(&drawn, &stretched), 1);
  EXPECT_GT(qGray(same.pixel(10, 3)), 240);
  EXPECT_EQ(same.pixel(10, 4), qRgb(0, 0, 0));
  // At twice the size, target row 7 comes from source row 3, the last white one, and row 8 from
  // row 4, the first black one.
  EXPECT_EQ(stretched.pixel(20, 7), same.pixel(10, 3));
  EXPECT_EQ(stretched.pixel(20, 8), same.pixel(10, 4));
  EXPECT_TRUE(SimulatorIntact());
}

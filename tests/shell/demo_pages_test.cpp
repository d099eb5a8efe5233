// The demo application as a user runs it: the tool's main window starts it and
// the simulator window shows it; keys and clicks sent to the simulator window
// switch its pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <memory>

#include "demo_window.h"
#include "devices/lcd_emu_form.h"
#include "display/disp_button.h"
#include "display/disp_page.h"
#include "display/lcd_driver.h"
#include "model/appl_data.h"
#include "platform/clock.h"
#include "runtime/appl_reset.h"
#include "shell/main_form.h"

namespace {

class DemoPagesTest : public ToolWindowTest {
 protected:
  void TearDown() override {
    lcd_.reset();
    ToolWindowTest::TearDown();
  }
  // Main-window ticks of 20 ms; the simulator window's 50 ms timer on every second one.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      Clock_AdvanceMs(20);
      form_->Timer1Timer();
      if (lcd_ && (++tick_ & 1)) lcd_->Timer1Timer();
    }
  }
  void Key(Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(lcd_.get(), &press);
    Ticks(5);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(lcd_.get(), &release);
    Ticks(10);
  }
  // A left click on the display pixel (x, y) of the simulator window's picture.
  void Click(int x, int y) {
    QWidget* image = lcd_->Image1;
    const QPointF at(double(x) * image->width() / LCD_GetWidth() + 0.5, double(y) * image->height() / LCD_GetHeight() + 0.5);
    QMouseEvent down(QEvent::MouseButtonPress, at, image->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(image, &down);
    Ticks(5);
    QMouseEvent up(QEvent::MouseButtonRelease, at, image->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(image, &up);
    Ticks(10);
  }
  // Clicks the middle of the button of a line of the page shown.
  void ClickButton(int line) {
    DispButtonRect r{};
    ASSERT_TRUE(DISP_ButtonRect(line, &r)) << line;
    Click(r.x + r.w / 2, r.y + r.h / 2);
  }
  std::unique_ptr<TLcdEmuForm> lcd_;
  int tick_ = 0;
};

TEST_F(DemoPagesTest, KeysAndTouchButtonsOfTheSimulatorWindowSwitchTheDemoPages) {
  OpenDemo();
  lcd_ = std::make_unique<TLcdEmuForm>();
  lcd_->show();
  Ticks(40);  // start-up steps and the application loaded
  ASSERT_EQ(APPL_PagesLoaded, 1);
  APPL_SetRunMode(1);
  Ticks(10);
  ASSERT_EQ(DISP_GetCurrentPage(), 0);

  // the keys of the demo's events: F1 "Measure", ESC back, F2 "Setup", ESC back
  Key(Qt::Key_F1);
  EXPECT_EQ(DISP_GetCurrentPage(), 1);
  Key(Qt::Key_Escape);
  EXPECT_EQ(DISP_GetCurrentPage(), 0);
  Key(Qt::Key_F2);
  EXPECT_EQ(DISP_GetCurrentPage(), 2);
  Key(Qt::Key_Escape);
  EXPECT_EQ(DISP_GetCurrentPage(), 0);

  // the touch buttons: "Setup" (line 4 of page 0), "Back" (line 2 of page 2),
  // "Measure" (line 3 of page 0), "Back" (line 4 of page 1)
  ClickButton(4);
  EXPECT_EQ(DISP_GetCurrentPage(), 2);
  ClickButton(2);
  EXPECT_EQ(DISP_GetCurrentPage(), 0);
  ClickButton(3);
  EXPECT_EQ(DISP_GetCurrentPage(), 1);
  ClickButton(4);
  EXPECT_EQ(DISP_GetCurrentPage(), 0);
}

}  // namespace

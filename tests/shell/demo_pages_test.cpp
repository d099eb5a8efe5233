// The demo application as a user runs it: the tool's main window starts it and
// the simulator window shows it; keys and clicks sent to the simulator window
// switch its pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QInputDialog>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "loopback_port.h"
#include "demo_window.h"
#include "windows/lcd_emu_form.h"
#include "devices/sys_menu.h"
#include "display/disp_button.h"
#include "display/disp_colors.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "net/XUT_HttpSrv.h"
#include "windows/dhcp_server_form.h"
#include "toolbase/qt_dialogs.h"
#include "platform/clock.h"
#include "runtime/appl_reset.h"
#include "runtime/sim_calls.h"
#include "base/msg_log.h"
#include "shell/main_form.h"
#include "base/tool_settings.h"
#include "windows/file_transfer_form.h"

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
  // A key pressed and released in the simulator window the way the window system
  // delivers it: the application's shortcuts see it first.
  void Key(Qt::Key key) {
    QTest::keyPress(lcd_.get(), key);
    Ticks(5);
    QTest::keyRelease(lcd_.get(), key);
    Ticks(10);
  }
  // Both windows shown, the simulator the active one, the demo running on page 0.
  void StartWithBothWindows() {
    OpenDemo();
    lcd_ = std::make_unique<TLcdEmuForm>();
    form_->show();
    lcd_->show();
    Ticks(40);  // start-up steps and the application loaded
    ASSERT_EQ(APPL_PagesLoaded, 1);
    APPL_SetRunMode(1);
    Ticks(10);
    ASSERT_EQ(DISP_GetCurrentPage(), 0);
    lcd_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(lcd_.get(), 30000));
    lcd_->Timer1->stop();  // driven by Ticks alone, as the main window's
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
  StartWithBothWindows();

  // the keys of the demo's events: F1 "Measure", ESC back, F2 "Setup", ESC back;
  // F1 is the terminal's key while the simulator window has the focus, not help
  Key(Qt::Key_F1);
  EXPECT_EQ(DISP_GetCurrentPage(), 1) << "F1 reaches the simulated terminal";
  Key(Qt::Key_Escape);
  EXPECT_EQ(DISP_GetCurrentPage(), 0);
  Key(Qt::Key_F2);
  EXPECT_EQ(DISP_GetCurrentPage(), 2);
  Key(Qt::Key_Escape);
  EXPECT_EQ(DISP_GetCurrentPage(), 0);

  // the touch buttons: "Setup" (line 9 of page 0), "Back" (line 2 of page 2),
  // "Measure" (line 8 of page 0), "Back" (line 4 of page 1)
  ClickButton(9);
  EXPECT_EQ(DISP_GetCurrentPage(), 2);
  ClickButton(2);
  EXPECT_EQ(DISP_GetCurrentPage(), 0);
  ClickButton(8);
  EXPECT_EQ(DISP_GetCurrentPage(), 1);
  ClickButton(4);
  EXPECT_EQ(DISP_GetCurrentPage(), 0);
}

// A user lets go of F2 and F3 tens of milliseconds apart: the system menu
// stays open until a key that leaves it, and shows light grey text on black.
TEST_F(DemoPagesTest, SystemMenuStaysOpenWhenTheSetupKeysAreReleasedApart) {
  StartWithBothWindows();
  for (bool f3First : {true, false}) {
    const Qt::Key first = f3First ? Qt::Key_F3 : Qt::Key_F2, last = f3First ? Qt::Key_F2 : Qt::Key_F3;
    QTest::keyPress(lcd_.get(), Qt::Key_F2);
    QTest::keyPress(lcd_.get(), Qt::Key_F3);
    Ticks(3);
    ASSERT_EQ(SysMenu_GetState(), 1) << "F2+F3 open the main system menu";
    QTest::keyRelease(lcd_.get(), first);
    Ticks(4);  // 80 ms with one key still held
    QTest::keyRelease(lcd_.get(), last);
    Ticks(10);
    EXPECT_EQ(SysMenu_GetState(), 1) << (f3First ? "F2" : "F3") << " released 80 ms after the other";

    // the menu's text in palette colour 7 on the 16-bit display
    const uint16_t grey = DISP_ColorCodeToRGB565(7);
    int greyPixels = 0, rawSeven = 0;
    for (int y = 0; y < LCD_GetHeight(); ++y)
      for (int x = 0; x < LCD_GetWidth(); ++x) {
        const uint16_t p = *LCD_GetPixelPtr16(x, y);
        greyPixels += p == grey;
        rawSeven += p == 7;
      }
    EXPECT_GT(greyPixels, 100);
    EXPECT_EQ(rawSeven, 0);

    Key(Qt::Key_Escape);
    EXPECT_EQ(SysMenu_GetState(), 0) << "Escape leaves";
    EXPECT_EQ(DISP_GetCurrentPage(), 0);
  }
}

// An earlier run in this process left the 10 ms tick schedule a minute ahead
// of the clock the next start reads (a test clock starts at the real time
// again): the terminal's start must begin the schedule anew, or its keys go
// unscanned until the clock catches up.
TEST_F(DemoPagesTest, KeysWorkAfterAnEarlierRunLeftTheTickScheduleAhead) {
  MsgQueue_Enable(true);
  PollCommunication_Reset();
  Clock_AdvanceMs(60000);
  PollCommunication();
  Clock_SetManual(false);
  Clock_SetManual(true);
  StartWithBothWindows();
  Key(Qt::Key_F1);
  EXPECT_EQ(DISP_GetCurrentPage(), 1) << "F1 scanned";
  Key(Qt::Key_Escape);
  EXPECT_EQ(DISP_GetCurrentPage(), 0);
}

// A first start on a 1280 x 1024 screen: the simulator window, sized by its
// first layout around the bundled picture, stands beside the main window,
// both inside the screen, neither covering the other.
TEST_F(DemoPagesTest, FirstStartOnA1280By1024ScreenPutsTheWindowsSideBySide) {
  const std::string config = dir_ / "screen.json";
  std::ofstream(config) << R"({"screens": [{"name": "S1", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
                           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  static std::string platform;
  platform = "offscreen:configfile=" + config;
  static char name[] = "test", option[] = "-platform";
  static char* argv[] = {name, option, platform.data(), nullptr};
  static int argc = 3;
  app_.reset();
  app_ = std::make_unique<QApplication>(argc, argv);
  ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
  OpenDemo();
  std::strcpy(ToolDirs.SimulatorBackgrounds, XUT_SOURCE_DIR "/data/backgrounds");  // as the tool finds it beside itself
  lcd_ = std::make_unique<TLcdEmuForm>();
  form_->show();
  form_->FormShow();  // places and shows the simulator window
  ASSERT_TRUE(lcd_->isVisible());
  Ticks(60);  // start-up steps, the demo loaded and the simulator's first layout
  ASSERT_EQ(APPL_PagesLoaded, 1);
  ASSERT_FALSE(lcd_->Img_Background->isHidden()) << "the bundled picture for 320 x 240";
  QCoreApplication::processEvents();

  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect main = form_->frameGeometry(), sim = lcd_->frameGeometry();
  auto text = [](const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
  };
  EXPECT_FALSE(main.intersects(sim)) << text(main) << " and " << text(sim);
  EXPECT_TRUE(screen.contains(main)) << text(main);
  EXPECT_TRUE(screen.contains(sim)) << text(sim);
  EXPECT_GE(form_->width(), 640) << "the main window stays usable";
}

// A TCP connection to this machine's port: true when something listens there.
uint16_t g_chosenPort = 0, g_shownPort = 0;

// The Simulator menu reaches the file-transfer and device-discovery windows, and
// switches the simulated terminal's web server on its chosen port at once.
TEST_F(DemoPagesTest, SimulatorMenuOpensTheToolWindowsAndSwitchesTheWebServer) {
  OpenDemo();
  form_->show();
  Ticks(40);
  ASSERT_EQ(APPL_PagesLoaded, 1);
  ASSERT_EQ(ToolSet.EmulateHttpServer, 0);
  const uint16_t initialPort = HttpSrv_Port;

  EXPECT_EQ(initialPort, 80);
  // a free port chosen; where another process's socket takes it before the
  // server binds it (tests run in parallel), another one
  for (int attempt = 0; attempt < 5; ++attempt) {
    g_shownPort = HttpSrv_Port;
    g_chosenPort = loopback::FreePort();
    SetModalDialogHook([](QDialog* dialog) {
      auto* input = qobject_cast<QInputDialog*>(dialog);
      if (!input) return int(QDialog::Rejected);
      EXPECT_EQ(input->intValue(), g_shownPort) << "the port shown is the one in use";
      input->setIntValue(g_chosenPort);
      return int(QDialog::Accepted);
    });
    form_->MI_WebServerPort->trigger();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(HttpSrv_Port, g_chosenPort);
    EXPECT_FALSE(loopback::Listening(g_chosenPort)) << "the switch is still off";

    form_->MI_WebServer->trigger();  // on
    if (HttpSrv_ListeningPort() == g_chosenPort || loopback::Bindable(g_chosenPort)) break;
    form_->MI_WebServer->trigger();  // off: the port was taken meanwhile
  }
  EXPECT_EQ(ToolSet.EmulateHttpServer, 1);
  EXPECT_EQ(HttpSrv_ListeningPort(), g_chosenPort);
  EXPECT_TRUE(loopback::Listening(g_chosenPort));
  form_->MI_WebServer->trigger();  // off
  EXPECT_EQ(ToolSet.EmulateHttpServer, 0);
  EXPECT_EQ(HttpSrv_ListeningPort(), 0);
  EXPECT_FALSE(loopback::Listening(g_chosenPort));
  HttpSrv_Port = initialPort;

  form_->MI_FileTransfer->trigger();
  EXPECT_TRUE(FileTransferForm()->isVisible());
  form_->MI_DeviceDiscovery->trigger();
  TDHCP_Server* discovery = ShowDhcpServerForm();
  EXPECT_TRUE(discovery->isVisible());
  discovery->close();
  FileTransferForm()->close();
}

}  // namespace

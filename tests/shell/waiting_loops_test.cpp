// The main window (offscreen) while the simulated terminal waits inside one of
// its loops: keys, the Stop button and repaints still reach the tool, and a
// window with nothing to show is not painted again.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "demo_window.h"
#include "devices/gui.h"
#include "display/disp_page.h"
#include "devices/key_matrix.h"
#include "windows/lcd_emu_form.h"
#include "devices/sys_menu.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_startup.h"
#include "shell/heartbeat.h"
#include "shell/shell_helpers.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"

namespace {

enum : uint8_t { kEnter = 13, kDown = 80 };

// Runs an action from inside a yield of the terminal once a condition holds.
// A terminal that never gets there, or never lets the events through, is broken
// off by a watchdog thread after a minute.
class InsideTheWait : public QObject {
 public:
  InsideTheWait(std::function<bool()> ready, std::function<void()> act) : ready_(std::move(ready)), act_(std::move(act)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, this, [this] {
      if (done || !MainWindowInYield || !ready_()) return;
      done = true;
      act_();
    });
    poll_.start();
    watchdog_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!ended_.wait_for(lock, std::chrono::seconds(60), [this] { return end_; })) {
        timedOut = true;
        BreakRequest = 1;
      }
    });
  }
  ~InsideTheWait() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      end_ = true;
    }
    ended_.notify_one();
    watchdog_.join();
  }
  bool done = false;
  std::atomic<bool> timedOut{false};

 private:
  std::function<bool()> ready_;
  std::function<void()> act_;
  QTimer poll_;
  std::thread watchdog_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool end_ = false;
};

void SendKey(QWidget* to, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(to, &press);
  QCoreApplication::sendEvent(to, &release);
}

class WaitingLoopTest : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    PollCommunication_Reset();  // the test clock may start below where an earlier test left it
    lcd_ = std::make_unique<TLcdEmuForm>();
  }
  void TearDown() override {
    lcd_.reset();
    DemoWindowTest::TearDown();
  }
  void Key(uint8_t key) {
    KEY_PutKey(key);
    Ticks(2);
  }
  void Choose(int steps) {
    for (int i = 0; i < steps; ++i) Key(kDown);
    Key(kEnter);
  }
  void HoldSetupKeys(bool down) {
    KEY_HotspotKey(down ? 1 : 0, 60);
    KEY_HotspotKey(down ? 1 : 0, 61);
  }
  std::unique_ptr<TLcdEmuForm> lcd_;
};

TEST_F(WaitingLoopTest, VersionInfoOfTheSystemMenuClosesOnAKeyOfTheSimulatorWindow) {
  Show();
  ASSERT_NE(LcdEmuForm, nullptr);
  APPL_SetRunMode(1);
  Ticks(5);
  HoldSetupKeys(true);
  Ticks(2);
  HoldSetupKeys(false);
  Ticks(2);
  ASSERT_EQ(SysMenu_GetState(), 1);
  Choose(9);  // Diagnostics
  ASSERT_EQ(SysMenu_GetState(), 4);
  Key(kDown);  // "Show version info"
  // Its soft key "OK" shows while it waits; Enter on the simulator window ends it.
  InsideTheWait wait([] { return APPL_Softkeys[0].key_code == 13 && (APPL_Softkeys[0].button.window.style & GUI_WS_VISIBLE); },
                     [] { SendKey(LcdEmuForm, Qt::Key_Return); });
  KEY_PutKey(kEnter);
  Clock_AdvanceMs(20);
  form_->Timer1Timer();  // returns when the screen closed
  EXPECT_TRUE(wait.done);
  EXPECT_FALSE(wait.timedOut) << "the key never reached the waiting screen";
  EXPECT_EQ(BreakRequest, 0);
  EXPECT_FALSE(APPL_Softkeys[0].button.window.style & GUI_WS_VISIBLE) << "the screen closed";
  EXPECT_EQ(SysMenu_GetState(), 4) << "back in the diagnostic menu";
  APPL_CloseSystemMenu();
}

// Stopped, nothing changes and nothing is painted in the main window.
TEST_F(WaitingLoopTest, NothingChangingPaintsNothingInTheMainWindow) {
  // A focused text field's blinking caret repaints in real time; on a loaded
  // machine a measured second may last long enough to see it. It is not the tool's.
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  struct RestoreFlash {
    int time;
    ~RestoreFlash() { QApplication::setCursorFlashTime(time); }
  } restoreFlash{flashTime};
  Show();
  struct PaintCounter : QObject {
    QWidget* window = nullptr;
    int paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
      auto* w = qobject_cast<QWidget*>(o);
      if (e->type() == QEvent::Paint && w && w->window() == window) ++paints;
      return false;
    }
  } counter;
  counter.window = form_.get();
  // 50 heartbeat ticks of 20 ms with the events in between; whether a line
  // came to the messages panel meanwhile (a change to show).
  auto second = [&] {
    const int lines = form_->RichEd_ErrorsAndMessages->blockCount();
    for (int i = 0; i < 50; ++i) {
      Ticks(1);
      QCoreApplication::processEvents();
    }
    return form_->RichEd_ErrorsAndMessages->blockCount() == lines;
  };
  // the messages of the start are shown first
  bool measured = false;
  for (int attempt = 0; attempt < 10 && !measured; ++attempt) {
    if (!second()) continue;
    qApp->installEventFilter(&counter);
    counter.paints = 0;
    measured = second();
    qApp->removeEventFilter(&counter);
    if (measured) { EXPECT_EQ(counter.paints, 0); }
  }
  EXPECT_TRUE(measured) << "the messages panel never had a quiet second";
}

// Running, the terminal's clock keeps pace with the heartbeat: the yields of
// each main-loop pass poll the communication too, so 50 heartbeat ticks of
// 20 ms bring about 100 ticks of 10 ms.
TEST_F(WaitingLoopTest, TheSimulatedClockKeepsPaceWithTheWindowsUp) {
  Show();
  APPL_SetRunMode(1);
  Ticks(10);
  const uint32_t ticks = TIM_GetTickCount();
  for (int i = 0; i < 50; ++i) {
    Ticks(1);
    QCoreApplication::processEvents();
  }
  EXPECT_GE(TIM_GetTickCount(), ticks + 95);
  EXPECT_LE(TIM_GetTickCount(), ticks + 100);
  APPL_SetRunMode(0);
}

class NoApplicationWindowTest : public ToolWindowTest {};

TEST_F(NoApplicationWindowTest, StopEndsATerminalWaitingForTheSetupKeysToBeReleased) {
  form_ = std::make_unique<TMainForm>();
  form_->Timer1->stop();
  auto ticks = [this](int n) {
    for (int i = 0; i < n; ++i) {
      Clock_AdvanceMs(20);
      form_->Timer1Timer();
    }
  };
  ticks(40);
  form_->show();
  APPL_SetRunMode(1);
  ticks(5);
  InsideTheWait wait([] { return std::strcmp(SYS_WaitLabel, "release") == 0; },
                     [this] { form_->TB_Stop->trigger(); });
  general_settings.options1 &= uint16_t(~1u);  // no system menu: the setup keys enter the configuration menu
  display_page.hdr.page_nr = -1;               // and no valid page is shown
  KEY_HotspotKey(1, 60);                       // F2 and F3 held
  KEY_HotspotKey(1, 61);
  ticks(3);  // returns when the wait ended
  EXPECT_TRUE(wait.done) << "the terminal never waited for the keys";
  EXPECT_FALSE(wait.timedOut) << "Stop did not end the wait";
  EXPECT_EQ(APPL_GetRunMode(), 0);
  KEY_HotspotKey(0, 60);
  KEY_HotspotKey(0, 61);
  ticks(2);
  EXPECT_EQ(BreakRequest, 0) << "taken by the next pass";
}

}  // namespace

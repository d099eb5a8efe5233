// The main window on a private tool folder with the demo application loaded,
// its heartbeat driven by the test clock (offscreen), for the window tests.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/user_store.h"
#include "runtime/appl_reset.h"
#include "shell/main_form.h"
#include "shell_env.h"

// A private tool folder, every message box answered "OK", the test clock and
// the Qt application; the main window on the demo application once the test
// opens it.
class ToolWindowTest : public ::testing::Test {
 protected:
  static int AnswerOk(const char*, const char*, uint32_t, int32_t) { return mrOk; }
  void SetUp() override {
    UsePrivateToolFolder(dir_);
    MsgBox_SetHook(AnswerOk);
    HasAdminRights = 1;
    DoNotSaveConfiguration = 1;
    Clock_SetManual(true);
    app_ = MakeQtApplication();
  }
  void TearDown() override {
    APPL_SetRunMode(0);
    form_.reset();
    app_.reset();
    Clock_SetManual(false);
    MsgBox_SetHook(nullptr);
    UserStore_SetPath("");
    MsgLog_ResetModule();
  }
  // The main window on the demo application, its heartbeat driven by the test.
  void OpenDemo() {
    form_ = std::make_unique<TMainForm>(std::vector<std::string>{XUT_SOURCE_DIR "/data/programs/default.xut"});
    form_->Timer1->stop();
  }
  TempDir dir_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<TMainForm> form_;
};

class DemoWindowTest : public ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    OpenDemo();
    Ticks(40);  // start-up steps and the demo loaded
  }
  // Shows the window (after the test's own settings).
  void Show() {
    form_->show();
    QCoreApplication::processEvents();
  }
  // Heartbeat ticks of 20 ms.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      Clock_AdvanceMs(20);
      form_->Timer1Timer();
    }
  }
};

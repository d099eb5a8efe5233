// The main window on a private tool folder with the demo application loaded,
// its heartbeat driven by the test clock (offscreen), for the window tests of
// the editors.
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

class DemoWindowTest : public ::testing::Test {
 protected:
  static int AnswerOk(const char*, const char*, uint32_t, int32_t) { return mrOk; }
  void SetUp() override {
    UsePrivateToolFolder(dir_);
    MsgBox_SetHook(AnswerOk);
    HasAdminRights = 1;
    DoNotSaveConfiguration = 1;
    Clock_SetManual(true);
    app_ = MakeQtApplication();
    form_ = std::make_unique<TMainForm>(std::string(XUT_SOURCE_DIR "/data/programs/default.xut"));
    form_->Timer1->stop();  // the test drives the heartbeat
    Ticks(40);              // start-up steps and the demo loaded
  }
  // Shows the window (after the test's own settings).
  void Show() {
    form_->show();
    QCoreApplication::processEvents();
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
  // Heartbeat ticks of 20 ms.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      Clock_AdvanceMs(20);
      form_->Timer1Timer();
    }
  }
  TempDir dir_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<TMainForm> form_;
};

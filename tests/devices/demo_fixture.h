// The tool's simulated terminal as the main window's heartbeat runs it, with
// the real command interpreter, for tests that start the demo application.
#pragma once
#include "appl_fixture.h"
#include "project/tool_module.h"
#include "qt_app.h"
#include "runtime/appl_reset.h"
#include "shell/heartbeat.h"
#include "transfer/transfer.h"

class DemoTest : public ApplTest {
 protected:
  void SetUp() override {
    ApplTest::SetUp();
    EnsureQtApplication();
    APPL_ExecCommandLine = nullptr;  // the real command interpreter
    HasAdminRights = 1;
    SettingsFilePath[0] = 0;
    DoNotSaveConfiguration = 1;
    PollCommunication_Reset();
    SimCalls_Reset();
    ToolModule_Init();  // the simulator lock that the heartbeat takes around each pass
  }
  void TearDown() override {
    Transfer_Stop();  // a transfer the terminal's menu started, thread and all
    APPL_SetRunMode(0);
    ToolAppFileName[0] = 0;
    CurrentFileName[0] = 0;
    APPL_PagesLoaded = 0;
    ToolModule_Exit();
    ApplTest::TearDown();
  }
  // Heartbeat ticks of 20 ms each: the start-up steps, then passes of the main loop.
  static void Run(Heartbeat& heartbeat, int ticks) {
    for (int t = 0; t < ticks; ++t) {
      Clock_AdvanceMs(20);
      heartbeat.Tick();
    }
  }
};

// The terminal objects 0x5000-0x5210 against an independent CANopen master
// (npm "canopen", terminal_objects.js) on a CAN-via-UDP bus it serves: the
// simulated terminal runs headless with the demo application as node 3, its
// main loop on the real clock, and answers the master's questions about what
// the terminal shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "can/can_intf_settings.h"
#include "can/can_test_util.h"
#include "canopen/cop_setup.h"
#include "canopen/cop_slave.h"
#include "canopen/node_script.h"
#include "devices/key_matrix.h"
#include "devices/tim_timebase.h"
#include "display/disp_page.h"
#include "display/lcd_driver.h"
#include "model/appl_file.h"
#include "model/device_types.h"
#include "model/tool_module.h"
#include "platform/clock.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "runtime/sys_values.h"
#include "shell/heartbeat.h"
#include "shell/tool_settings.h"
#include "transfer/ftu.h"
#include "transfer/xut_prot.h"

namespace {

class TerminalObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock_SetManual(false);
    TIM_ResetModule();
    PollCommunication_Reset();
    CopTest_ResetNode(3);
    std::snprintf(saved_, sizeof saved_, "/tmp/xut-objects-%d.xut", int(getpid()));
  }
  void TearDown() override {
    CopTest_StopNode();
    CanIntf_DefaultSettings(&CanIntf_Settings);
    APPL_RunMode = 0;
    APPL_ResetRequest = 0;
    std::remove(saved_);
  }

  // The headless terminal with the demo application on the master's bus.
  void StartTerminal(int port) {
    cantest::LoopbackClientSettings(&CanIntf_Settings, uint16_t(port));
    ReopenCanInterface();
    ASSERT_EQ(UCAN_Ready, 1) << UCAN_StatusText;
    SetDefaultTerminalConstants();
    LCD_ResetModule();
    StrCopyBounded(ToolAppFileName, XUT_SOURCE_DIR "/data/programs/default.xut", sizeof ToolAppFileName);
    APPL_HardwareInit();
    MainInit();
    APPL_SetRunMode(1);
    ASSERT_EQ(COP_IsRunning(), 1);
    general_settings.nr_display_pages = 3;  // the pages the demo defines
    ASSERT_EQ(APPL_GetNrOfPages(), 3);
  }

  // A pass as the main timer makes it: the communication poll with its system
  // tick, then the terminal's main loop.
  static void Pass() {
    PollCommunication();
    APPL_MainLoop();
  }

  std::string Serve(const std::vector<std::string>& w) {
    const std::string& what = w[2];
    if (what == "READY") return "ok";
    if (what == "PAGE") return std::to_string(DISP_GetCurrentPage());
    if (what == "KEY") {
      // The first PC key of matrix row 0, pressed or released as the simulator window does.
      for (int v = 1; v < 256; ++v)
        if (KEY_PcKeyTable[v].row == 0 && KEY_PcKeyTable[v].mask) {
          KEY_PcKeyEvent(w[3] == "1", uint16_t(v));
          break;
        }
      return std::to_string(int(KEY_Matrix[0]));
    }
    if (what == "INPUTS") {
      DigitalInputs = uint32_t(std::stoul(w[3]));
      return "ok";
    }
    if (what == "OUTPUTS") return std::to_string(DigitalOutputs);
    if (what == "LEDS") {
      std::string out;
      for (int i = 0; i < 4; ++i) out += (i ? " " : "") + std::to_string(int(RuntimePh.Leds[i][0]));
      return out;
    }
    if (what == "MEDIUM") {
      const FtuContext* shell = APPL_ShellTransfer();
      return std::to_string(XutTransfer.medium) + " " + std::to_string(shell ? shell->channelCode : -1);
    }
    if (what == "RESTART") {
      const int32_t request = APPL_ResetRequest;
      APPL_ResetRequest = 0;  // this headless terminal keeps its application
      return std::to_string(request);
    }
    if (what == "SAVED") return SaveProgramFile(saved_, SAVE_MASK_ALL) ? saved_ : "none";
    return "unknown";
  }

  char saved_[64];
};

TEST_F(TerminalObjects, IndependentMasterDrivesTheTerminalObjects) {
  struct stat st{};
  ASSERT_EQ(stat(CANOPEN_TEST_DIR "/node_modules/canopen/package.json", &st), 0)
      << "the npm package canopen is missing: run scripts/setup.sh";
  NodeScript master;
  std::string why;
  ASSERT_TRUE(master.Start(CANOPEN_TEST_DIR "/terminal_objects.js", {}, &why)) << why;
  std::vector<std::string> transcript;
  int port = 0;
  const auto start = std::chrono::steady_clock::now();
  while (port == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20) && !master.Exited()) {
    for (const std::string& line : master.Lines()) {
      transcript.push_back(line);
      if (line.rfind("PORT ", 0) == 0) port = std::stoi(line.substr(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(port, 0) << "the master did not start its bus";
  StartTerminal(port);

  bool verdict = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline && !master.Exited()) {
    Pass();
    for (const std::string& line : master.Lines()) {
      transcript.push_back(line);
      if (line.rfind("VERDICT PASS", 0) == 0) verdict = true;
      if (line.rfind("REQ ", 0) != 0) continue;
      std::istringstream in(line);
      std::vector<std::string> words;
      for (std::string w; in >> w;) words.push_back(w);
      if (words.size() >= 3) master.Answer("ACK " + words[1] + " " + Serve(words));
    }
    cantest::DrainLog();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (const std::string& line : master.Lines()) {
    transcript.push_back(line);
    if (line.rfind("VERDICT PASS", 0) == 0) verdict = true;
  }
  std::string all;
  for (const std::string& line : transcript) all += line + "\n";
  EXPECT_TRUE(master.Exited()) << "the master did not finish\n" << all;
  EXPECT_EQ(master.status(), 0) << all;
  EXPECT_TRUE(verdict) << all;
  std::printf("%s", all.c_str());
}

}  // namespace

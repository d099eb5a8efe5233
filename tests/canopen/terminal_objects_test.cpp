// The terminal objects 0x5000-0x5210 against an independent CANopen master
// (npm "canopen", terminal_objects.js) on a CAN-via-UDP bus it serves: the
// simulated terminal runs headless with the demo application as node 3, its
// main loop on the real clock, and answers the master's questions about what
// the terminal shows and what its interpreter reads of the PDOs and SYNCs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "can/can_intf_settings.h"
#include "can_test_util.h"
#include "cop_setup.h"
#include "canopen/cop_slave.h"
#include "canopen/master_peer.h"
#include "devices/key_matrix.h"
#include "devices/tim_timebase.h"
#include "display/disp_boxes.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "project/appl_file.h"
#include "project/colour_names.h"
#include "base/common_bytes.h"
#include "model/device_types.h"
#include "project/tool_module.h"
#include "platform/clock.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "runtime/sys_values.h"
#include "script/script_sys.h"
#include "shell/heartbeat.h"
#include "base/tool_settings.h"
#include "transfer/ftu.h"
#include "transfer/xut_prot.h"
#include "devices/device_setup.h"
#include "runtime/sim_calls.h"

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
      // What the simulator's LED row paints: 255 for a lit LED, 0 for one in the dark colour.
      const uint32_t dark = GetLE24(SIM_LedTable[16] + 1);
      std::string out;
      for (int i = 0; i < 4; ++i) out += std::string(i ? " " : "") + (GetLedColour(i, dark) != dark ? "255" : "0");
      return out;
    }
    if (what == "EVAL") {
      Intp->ErrorCode = 0;
      Intp->ScanPtr = w[3].c_str();
      const int32_t value = CalcSum(0);
      return Intp->ErrorCode ? "error" : std::to_string(value);
    }
    if (what == "CMD") return std::to_string(Interp_ExecCommandText(1, w[3].c_str()));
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
  MasterPeer master;
  std::string why;
  const int port = master.Start("terminal_objects.js", &why);
  ASSERT_GT(port, 0) << why;
  StartTerminal(port);
  // Switched on: "power" reads 1 and the power status icon is the green "OK" one.
  Intp->ScanPtr = "power";
  EXPECT_EQ(CalcSum(0), 1);
  const uint8_t* icon = DISP_StatusIcon(0x08) + 10;  // 16 x 16 pixels, BBGGGRRR
  EXPECT_TRUE(std::count(icon, icon + 256, uint8_t(0x7B)) > 0 && std::count(icon, icon + 256, uint8_t(0x27)) == 0);
  master.Run(Pass, [this](const std::vector<std::string>& words) { return Serve(words); });
  master.ExpectPassed();
}

}  // namespace

// The template EDS and the demo application's DCF against the node they
// describe: an independent CANopen master (npm "canopen", eds_node.js) reads
// them with its own readers and loads them into the simulated terminal's node
// 5 on a CAN-via-UDP bus, as a configurator does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "appl_test_hooks.h"
#include "can/can_intf_settings.h"
#include "can_test_util.h"
#include "canopen/eds_creator.h"
#include "canopen/master_peer.h"
#include "cop_setup.h"
#include "devices/device_setup.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "platform/clock.h"
#include "project/appl_file.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/sim_calls.h"
#include "temp_dir.h"

namespace {

class EdsOnTheNode : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock_SetManual(false);
    TIM_ResetModule();
    CopTest_ResetNode(5);
    TestAppl_Clear();
  }
  void TearDown() override {
    CopTest_StopNode();
    CanIntf_DefaultSettings(&CanIntf_Settings);
    TestAppl_Clear();
  }
  TempDir dir_;
};

TEST_F(EdsOnTheNode, TheTemplateAndTheDemosDcfLoadIntoTheNode) {
  ASSERT_EQ(LoadPages(LOAD_SRC_PC_FILE, XUT_SOURCE_DIR "/data/programs/default.xut", nullptr, 0), 1);
  const std::string templ = std::string(XUT_SOURCE_DIR "/data/eds/") + EDS_TEMPLATE_NAME;
  const std::string dcf = dir_ / "demo.dcf";
  EdsConvertInput in{dcf.c_str(), 5, XUT_SOURCE_DIR "/data/eds", EdsDevCommissioning{}};
  EdsConvertOutput out;
  ASSERT_EQ(EdsCreator_Convert(in, &out), 1) << out.errors << " errors";

  MasterPeer master;
  std::string why;
  const int port = master.Start("eds_node.js", &why);
  ASSERT_GT(port, 0) << why;
  cantest::LoopbackClientSettings(&CanIntf_Settings, uint16_t(port));
  ReopenCanInterface();
  ASSERT_EQ(UCAN_Ready, 1) << UCAN_StatusText;
  APPL_RestartProtocols(0);
  master.Run(
      [] {
        PollCommunication();
        APPL_PollCommunication(0);
      },
      [&](const std::vector<std::string>& words) -> std::optional<std::string> {
        if (words[2] == "FILES") return templ + " " + dcf;
        return std::string("unknown");
      });
  master.ExpectPassed();
}

}  // namespace

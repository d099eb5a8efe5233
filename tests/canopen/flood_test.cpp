// The node behind a flood of foreign frames, its peer an independent CANopen
// master (npm "canopen", flood.js) on a CAN-via-UDP bus. The node runs only
// when the master asks, one pass at a time, so the master sees how many
// passes an answer took.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "can/can_intf_settings.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "can_test_util.h"
#include "canopen/cdrv.h"
#include "canopen/cop_slave.h"
#include "canopen/master_peer.h"
#include "cop_setup.h"
#include "platform/clock.h"

namespace {

class NodeUnderFlood : public ::testing::Test {
 protected:
  void SetUp() override { Clock_SetManual(false); }
  void TearDown() override {
    CopTest_StopNode();
    CanIntf_DefaultSettings(&CanIntf_Settings);
  }
};

TEST_F(NodeUnderFlood, RequestsBehindForeignFramesAreAnsweredInTheSamePass) {
  MasterPeer master;
  std::string why;
  const int port = master.Start("flood.js", &why);
  ASSERT_GT(port, 0) << why;
  CopTest_ResetNode(5);
  cantest::LoopbackClientSettings(&CanIntf_Settings, uint16_t(port));
  CanIntf_ApplySettings();
  ASSERT_EQ(UCAN_Init(&CanIntf_Settings), 1) << UCAN_StatusText;
  COP_Start();
  ASSERT_EQ(COP_IsRunning(), 1);

  int passes = 0;
  master.Run([] {}, [&](const std::vector<std::string>& words) -> std::optional<std::string> {
    if (words[2] != "PASS" || words.size() < 4) return std::string("unknown");
    // Every datagram the bus sent, the request last, waits in the link.
    const int32_t sent = std::stoi(words[3]);
    if (!cantest::WaitFor([&] { return UCAN_CvUdpLink.datagramsReceived >= sent; }, 60000))
      return "only " + std::to_string(int(UCAN_CvUdpLink.datagramsReceived)) + " datagrams arrived";
    const uint16_t before = CdrvGetRxCount();
    CdrvPollReceive();
    COP_Process();
    ++passes;
    return std::to_string(uint16_t(CdrvGetRxCount() - before));
  });
  master.ExpectPassed();
  EXPECT_EQ(passes, 3 + 5);
}

}  // namespace

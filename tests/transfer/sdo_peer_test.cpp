// The CAN medium's transfer step against an independent SDO server in Python
// (tests/transfer/sdo_server.py) that plays a terminal's object 0x5111 on a
// CAN-via-UDP server; our node is its client on 127.0.0.1.
#include <memory>

#include "can_test_util.h"
#include "runtime/appl_load.h"
#include "can/ucan.h"
#include "cop_setup.h"
#include "canopen/cop_slave.h"
#include "model/appl_data.h"
#include "transfer_fixture.h"
#include "devices/device_setup.h"
#include "case_names.h"

namespace {

constexpr const char* kDemo = XUT_SOURCE_DIR "/data/programs/default.xut";
constexpr uint8_t kTerminal = 9;

class CanTransfer : public xfer::TransferTest {
 protected:
  void SetUp() override {
    xfer::TransferTest::SetUp();
    CopTest_ResetNode(5);
    ToolSet.TerminalNodeID = kTerminal;
  }
  void TearDown() override {
    CopTest_StopNode();
    CanIntf_DefaultSettings(&CanIntf_Settings);
    xfer::TransferTest::TearDown();
  }
  // The server in a role, and our node connected to it.
  void StartServer(const char* role) {
    server_ = std::make_unique<PeerProcess>();
    std::string why;
    ASSERT_TRUE(xfer::StartPython(*server_, "sdo_server.py", {std::to_string(kTerminal), role, Path("lines.txt")}, &why))
        << why;
    int port = 0;
    for (int waited = 0; waited < 10000 && port == 0 && !server_->Exited(); waited += 2) {
      for (const std::string& l : server_->Lines()) {
        lines_.push_back(l);
        if (l.rfind("PORT ", 0) == 0) port = std::stoi(l.substr(5));
      }
      usleep(2000);
    }
    ASSERT_GT(port, 0) << "the SDO server did not start";
    cantest::LoopbackClientSettings(&CanIntf_Settings, uint16_t(port));
    ReopenCanInterface();
    ASSERT_EQ(UCAN_Ready, 1) << UCAN_StatusText;
    APPL_RestartProtocols(0);
    ASSERT_EQ(COP_IsRunning(), 1);
    DrainLog();
  }
  // Thread passes on the test clock until the transfer is done. While an SDO
  // transfer waits for its answer the server gets real time and the clock
  // stands nearly still; with no answer at all it moves on by 100 ms.
  void Drive(int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (XutTransfer.state != 13 && std::chrono::steady_clock::now() < end) {
      if (SdoSlots[0].state == 1) {
        // The request may still wait in the driver's queue: a short wait, then a pass.
        const int32_t seen = UCAN_CvUdpLink.datagramsReceived;
        if (!cantest::WaitFor([&] { return UCAN_CvUdpLink.datagramsReceived != seen; }, 20)) Clock_AdvanceMs(100);
      } else {
        Clock_AdvanceMs(10);
      }
      TransferThread_Pass();
    }
  }
  xfer::PeerResult Finish() {
    server_->Answer("END");
    server_->WaitExit(10000);
    for (const std::string& l : server_->Lines()) lines_.push_back(l);
    return {server_->status(), lines_};
  }
  static int Count(const std::vector<std::string>& lines, const std::string& part) {
    return cantest::CountLines(lines, part);
  }

  std::unique_ptr<PeerProcess> server_;
  std::vector<std::string> lines_;
};

TEST_F(CanTransfer, ServerStoresTheApplicationLinesUnchanged) {
  ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, kDemo, nullptr, LOAD_PASSWORD_CHECKED), 1);
  const std::string expected = xfer::TransferLines(true);
  StartServer("store");
  ASSERT_EQ(Transfer_Start(1, 0x70), 1);  // send NoFlash, this end initiates, no thread
  Drive();
  const xfer::PeerResult r = Finish();
  EXPECT_EQ(r.status, 0) << r.Text();
  EXPECT_EQ(XutTransfer.state, 13);
  EXPECT_EQ(XutTransfer.finishRequest, 0);
  EXPECT_EQ(xfer::WithoutSaveStamps(xfer::ReadFile(Path("lines.txt")), false), xfer::WithoutSaveStamps(expected, false));
  const std::vector<std::string> log = DrainLog();
  EXPECT_EQ(Count(log, "Info: Transfer via CAN finished"), 1);
  EXPECT_EQ(Count(log, "Transfer-Error"), 0);
}

TEST_F(CanTransfer, BusyTerminalIsReadTenTimesMoreThenTheTransferAborts) {
  StartServer("busy");
  ASSERT_EQ(Transfer_Start(1, 0x31), 1);  // read the program, this end initiates, no thread
  EXPECT_EQ(XutTransfer.readFromTarget, 1);
  Drive();
  const xfer::PeerResult r = Finish();
  EXPECT_EQ(XutTransfer.state, 13);
  EXPECT_EQ(Count(r.lines, "READS 11"), 1) << r.Text();
  const std::vector<std::string> log = DrainLog();
  EXPECT_EQ(Count(log, "Transfer-Error: Timed out with status 'BUSY'"), 1);
  EXPECT_EQ(Count(log, "Info: Transfer via CAN **ABORTED**"), 1);
}

TEST_F(CanTransfer, TerminalWithoutTheTransferObjectAbortsAtOnce) {
  StartServer("abort");
  ASSERT_EQ(Transfer_Start(1, 0x70), 1);
  Drive();
  const xfer::PeerResult r = Finish();
  EXPECT_EQ(XutTransfer.state, 13);
  EXPECT_EQ(Count(r.lines, "ABORTS 1"), 1) << r.Text();
  EXPECT_STREQ(XutTransfer.errorText, "Transfer-Error: Device reports \"TRANSFER object doesn't exist\" .");
  EXPECT_EQ(Count(DrainLog(), "Info: Transfer via CAN **ABORTED**"), 1);
}

// A terminal that falls silent after the transfer command: the first line
// that gets no answer times out and ends the transfer, in either direction.
class SilentTerminal : public CanTransfer, public testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(SilentTerminal, LineWithoutAnswerTimesOutAndAbortsTheTransfer) {
  const auto [mode, error] = GetParam();
  ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, kDemo, nullptr, LOAD_PASSWORD_CHECKED), 1);
  StartServer("mute");
  ASSERT_EQ(Transfer_Start(1, mode), 1);
  Drive(20);
  Finish();
  EXPECT_EQ(XutTransfer.state, 13);
  EXPECT_EQ(XutTransfer.finishRequest, 0);
  EXPECT_STREQ(XutTransfer.errorText, error);
  const std::vector<std::string> log = DrainLog();
  EXPECT_EQ(Count(log, error), 1);
  EXPECT_EQ(Count(log, "SdocCheckTimeout: timeout!"), 1);
  EXPECT_EQ(Count(log, "Info: Transfer via CAN **ABORTED**"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    BothDirections, SilentTerminal,
    testing::Values(std::make_pair(0x70, "Transfer-Error: SDO timed out while waiting for obj 0x5111"),
                    std::make_pair(0x31, "Transfer-Error: SDO timed out while reading from obj 0x5111")),
    NamedBy([](const auto& c) {
      const std::string error = c.second;
      return "mode " + std::to_string(c.first) + error.substr(error.find(" while"));
    }));

}  // namespace

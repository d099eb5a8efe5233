// Two instances of the program: this process is the tool and sends an
// application with its transfer thread; a second process (this test program
// again, running the disabled peer test below) is the simulated terminal that
// receives it and saves it. Both saves must be equal but for their time and
// name lines. The media: 3964R over a socat pty pair, the protocol's lines as
// XUT_APP packets on CAN-via-UDP transfer links on 127.0.0.1, and the lines on
// object 0x5111 by SDO over a CAN-via-UDP bus: one server (cvudp_relay.py)
// whose clients are the terminal process (node 3) and this one (node 5).
#include <cstdlib>
#include <memory>

#include "can_test_util.h"
#include "runtime/appl_load.h"
#include "can/ucan.h"
#include "can_terminal.h"
#include "appl_builder.h"
#include "transfer_fixture.h"
#include "runtime/sim_calls.h"

namespace {

constexpr const char* kDemo = XUT_SOURCE_DIR "/data/programs/default.xut";
constexpr uint8_t kToolNode = 5;
constexpr uint8_t kTerminalNode = 3;

const char* DeviceOf(int32_t medium, const std::string& pty) {
  return medium == 2 ? pty.c_str() : medium == 1 ? "can" : "udp";
}

class TwoProcesses : public xfer::PtyTest {
 protected:
  void TearDown() override {
    APPL_CloseCvUdpLink();
    CopTest_StopNode();  // this process's node of medium 1
    CanIntf_DefaultSettings(&CanIntf_Settings);
    xfer::PtyTest::TearDown();
  }
  // The bus server for medium 1: its port, 0 when it did not start.
  int StartBus() {
    std::string why, line;
    if (!xfer::StartPython(bus_, "cvudp_relay.py", {}, &why)) return 0;
    for (int waited = 0; waited < 10000 && !bus_.Exited(); waited += 2) {
      for (const std::string& l : bus_.Lines())
        if (l.rfind("PORT ", 0) == 0) return std::stoi(l.substr(5));
      usleep(2000);
    }
    return 0;
  }
  PeerProcess bus_;
  int busPort_ = 0;
  // Sends the loaded application to a terminal process on a medium (1, 2 or 7);
  // its save as text.
  std::string SendToSecondInstance(int32_t medium) {
    const std::string got = Path("got.xut");
    std::remove(got.c_str());
    int busPort = 0;
    if (medium == 1) {
      if (!busPort_) busPort_ = StartBus();
      busPort = busPort_;
      EXPECT_GT(busPort, 0) << "the CAN-via-UDP bus did not start";
      setenv("XUT_PEER_PORT", std::to_string(busPort).c_str(), 1);
    }
    setenv("XUT_PEER_DEVICE", DeviceOf(medium, Path("b")), 1);
    setenv("XUT_PEER_OUT", got.c_str(), 1);
    PeerProcess terminal;
    std::string why;
    const bool started = terminal.StartProgram(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=TerminalPeerProcess.DISABLED_ReceivesOneApplication"},
        &why);
    unsetenv("XUT_PEER_DEVICE");
    unsetenv("XUT_PEER_OUT");
    unsetenv("XUT_PEER_PORT");
    EXPECT_TRUE(started) << why;
    std::vector<std::string> lines;
    EXPECT_TRUE(xfer::AwaitReady(terminal, lines, 30000)) << "the terminal process did not open its port";
    Clock_SetManual(false);
    int port = 0;
    for (const std::string& l : lines)
      if (l.rfind("PORT ", 0) == 0) port = std::stoi(l.substr(5));
    if (medium == 1) {
      // The node runs without the application's SDO channels (they name other
      // nodes, this bus's terminal among them); the application keeps them.
      EEP_SdoChnl channels[MAX_SDO_CLIENT_CHNLS];
      std::memcpy(channels, sdo_chnl, sizeof channels);
      EXPECT_EQ(CanTerminal_Start(kToolNode, busPort), 1) << UCAN_StatusText;
      std::memcpy(sdo_chnl, channels, sizeof channels);
      ToolSet.TerminalNodeID = kTerminalNode;
      // Send into RAM (no flash waits), this end initiates, its passes run here.
      EXPECT_EQ(Transfer_Start(medium, 0x70), 1);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (XutTransfer.state != 13 && std::chrono::steady_clock::now() < end) {
        TransferThread_Pass();
        usleep(100);
      }
    } else {
      if (medium == 7) {
        // The file-transfer client would open the link; here the test does, and
        // the start leaves the client out (0x20); the test starts the thread.
        EXPECT_GT(port, 0);
        CvUdpContext* link = &XUT_TransferLink;
        CvUDP_InitContext(link);
        CvUDP_SetPacketHandler(link, XUT_Prot_UdpPacketHandler, 0);
        EXPECT_EQ(CvUDP_Open(link, 1, cantest::kLoopback, 0, cantest::kLoopback, uint16_t(port)), 1);
        EXPECT_TRUE(cantest::WaitFor([&] {
          CvUDP_Poll(link);
          return link->linkState == CVUDP_CONNECTED;
        }));
        EXPECT_EQ(Transfer_Start(medium, 0x30), 1);
        EXPECT_EQ(LaunchMainThread(1), 1);
      } else {
        EXPECT_EQ(Transfer_Start(medium, 0x10), 1);  // send, this end initiates, with the thread
      }
      EXPECT_TRUE(TransferThreadActive());
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (XutTransfer.finishRequest < 0 && std::chrono::steady_clock::now() < end) usleep(2000);
    }
    EXPECT_EQ(XutTransfer.finishRequest, 0) << "the transfer did not end";
    Transfer_Finish(0);
    Transfer_Stop();
    EXPECT_FALSE(TransferThreadActive());
    EXPECT_TRUE(terminal.WaitExit(30000));
    for (const std::string& l : terminal.Lines()) lines.push_back(l);
    EXPECT_EQ(terminal.status(), 0) << xfer::PeerResult{terminal.status(), lines}.Text();
    if (medium == 1) CopTest_StopNode();
    return xfer::ReadFile(got);
  }
};

TEST_F(TwoProcesses, ApplicationsReachTheSecondInstance) {
  struct Medium {
    int32_t code;
    const char* finished;
  } media[] = {{2, "Info: Transfer via RS-232 / 3964R finished, 0 Errors"},
               {7, "Info: Transfer via UDP finished"},
               {1, "Info: Transfer via CAN finished"}};
  struct Case {
    const char* name;
    void (*build)();
  } cases[] = {
      {"demo", [] { ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, kDemo, nullptr, LOAD_PASSWORD_CHECKED), 1); }},
      {"every record", [] {
         fixture::ClearApplication();
         fixture::BuildEveryRecordFixture();
       }},
  };
  for (const Medium& m : media)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on medium " + std::to_string(m.code));
      c.build();
      ASSERT_EQ(SaveProgramFile(Path("sent.xut").c_str(), SAVE_MASK_ALL), 1);
      const std::string got = SendToSecondInstance(m.code);
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(xfer::WithoutSaveStamps(got), xfer::WithoutSaveStamps(xfer::ReadFile(Path("sent.xut"))));
      const std::vector<std::string> log = DrainLog();
      int finished = 0;
      for (const std::string& l : log) finished += l.find(m.finished) == 0;
      EXPECT_EQ(finished, 1);
    }
}

// The second instance: started by the test above with its port in the environment.
class TerminalPeerProcess : public xfer::TransferTest {};

TEST_F(TerminalPeerProcess, DISABLED_ReceivesOneApplication) {
  const char* device = std::getenv("XUT_PEER_DEVICE");
  const char* out = std::getenv("XUT_PEER_OUT");
  ASSERT_TRUE(device && out);
  Clock_SetManual(false);
  PollCommunication_Reset();
  const bool can = std::strcmp(device, "can") == 0;
  if (can) {
    const char* port = std::getenv("XUT_PEER_PORT");
    ASSERT_TRUE(port);
    ASSERT_EQ(CanTerminal_Start(kTerminalNode, std::atoi(port)), 1) << UCAN_StatusText;
  } else if (std::strcmp(device, "udp") == 0) {
    // The terminal's transfer link as a server on a free port.
    user_settings.cvudp_mode = 2;
    std::memcpy(user_settings.ip_addr1, cantest::kLoopback, 4);
    std::memcpy(user_settings.ip_addr2, cantest::kLoopback, 4);
    user_settings.udp_port1 = 0;
    user_settings.udp_port2 = 0;
    APPL_ReopenCvUdpLink();
    std::printf("PORT %d\n", int(CvUDP_BoundPort(&XUT_TransferLink)));
  } else {
    StrCopyBounded(SerialDeviceName, device, sizeof SerialDeviceName);
    ASSERT_EQ(SER_Open(1, 115200, 32), 1) << SerialLastError;
  }
  std::printf("READY\n");
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool received = false;
  while (!received && std::chrono::steady_clock::now() < end) {
    const int32_t seen = SerCounters.rxWorkerChars;
    if (can) {
      received = CanTerminal_Pass();
      continue;
    }
    PollCommunication();
    T3964R_Poll();
    XUT_Prot_ReceiveOnTerminal();
    const int32_t finish = XutTransfer.finishRequest;
    if (finish >= 0) {
      // "!run!" ended the transfer mode: the main timer's finish
      Transfer_Finish(finish);
      received = true;
    }
    if (SerCounters.rxWorkerChars == seen && T3964R.state == 0) usleep(200);
  }
  APPL_CloseCvUdpLink();
  if (can) CopTest_StopNode();
  ASSERT_TRUE(received) << "no application came";
  for (int i = 0; i < 20; ++i) T3964R_Poll();  // the last acknowledge
  ASSERT_EQ(SaveProgramFile(out, SAVE_MASK_ALL), 1);
}

}  // namespace

// Two instances of the program over a socat pty pair with 3964R: this process
// is the tool and sends an application with its transfer thread; a second
// process (this test program again, running the disabled peer test below) is
// the simulated terminal that receives it and saves it. Both saves must be
// equal but for their time and name lines.
#include <cstdlib>
#include <memory>

#include "model/appl_fixture.h"
#include "transfer_fixture.h"

namespace {

constexpr const char* kDemo = XUT_SOURCE_DIR "/data/programs/default.xut";

class TwoProcesses : public xfer::PtyTest {
 protected:
  // Sends the loaded application to a terminal process; its save as text.
  std::string SendToSecondInstance() {
    const std::string got = Path("got.xut");
    std::remove(got.c_str());
    setenv("XUT_PEER_DEVICE", Path("b").c_str(), 1);
    setenv("XUT_PEER_OUT", got.c_str(), 1);
    PeerProcess terminal;
    std::string why;
    const bool started = terminal.StartProgram(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=TerminalPeerProcess.DISABLED_ReceivesOneApplication"},
        &why);
    unsetenv("XUT_PEER_DEVICE");
    unsetenv("XUT_PEER_OUT");
    EXPECT_TRUE(started) << why;
    std::vector<std::string> lines;
    EXPECT_TRUE(xfer::AwaitReady(terminal, lines, 30000)) << "the terminal process did not open its port";
    Clock_SetManual(false);
    EXPECT_EQ(Transfer_Start(2, 0x10), 1);  // send, this end initiates, with the thread
    EXPECT_TRUE(TransferThreadActive());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (XutTransfer.finishRequest < 0 && std::chrono::steady_clock::now() < end) usleep(2000);
    EXPECT_EQ(XutTransfer.finishRequest, 0) << "the transfer did not end";
    Transfer_Finish(0);
    Transfer_Stop();
    EXPECT_FALSE(TransferThreadActive());
    EXPECT_TRUE(terminal.WaitExit(30000));
    for (const std::string& l : terminal.Lines()) lines.push_back(l);
    EXPECT_EQ(terminal.status(), 0) << xfer::PeerResult{terminal.status(), lines}.Text();
    return xfer::ReadFile(got);
  }
};

TEST_F(TwoProcesses, ApplicationsReachTheSecondInstance) {
  struct Case {
    const char* name;
    void (*build)();
  } cases[] = {
      {"demo", [] { ASSERT_EQ(LoadPages(LOAD_SRC_PC_FILE, kDemo, nullptr, LOAD_PASSWORD_CHECKED), 1); }},
      {"every record", [] {
         fixture::ClearApplication();
         fixture::BuildEveryRecordFixture();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.build();
    ASSERT_EQ(SaveProgramFile(Path("sent.xut").c_str(), SAVE_MASK_ALL), 1);
    const std::string got = SendToSecondInstance();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(xfer::WithoutSaveStamps(got), xfer::WithoutSaveStamps(xfer::ReadFile(Path("sent.xut"))));
    const std::vector<std::string> log = DrainLog();
    int finished = 0;
    for (const std::string& l : log) finished += l.find("Info: Transfer via RS-232 / 3964R finished, 0 Errors") == 0;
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
  StrCopyBounded(SerialDeviceName, device, sizeof SerialDeviceName);
  ASSERT_EQ(SER_Open(1, 115200, 32), 1) << SER_FailureText;
  std::printf("READY\n");
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool received = false;
  while (!received && std::chrono::steady_clock::now() < end) {
    const int32_t seen = SerCounters.rxWorkerChars;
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
  ASSERT_TRUE(received) << "no application came";
  for (int i = 0; i < 20; ++i) T3964R_Poll();  // the last acknowledge
  ASSERT_EQ(SaveProgramFile(out, SAVE_MASK_ALL), 1);
}

}  // namespace

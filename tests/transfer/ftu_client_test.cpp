// The file-transfer client on a pty: against a second instance's terminal (a
// child process running the terminal's main loop with its RAM disk on the
// other end), against a silent Python peer that watches the wake-up, and
// against a peer that sends connect lines. Over the terminal's console object
// 0x5112: the same terminal as node 3 on a CAN-via-UDP bus (the relay of
// cvudp_relay.py), this process as node 5 reading and writing the object.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "appl_fixture.h"
#include "test_screen.h"
#include "can_terminal.h"
#include "node_script.h"
#include "devices/file_system.h"
#include "devices/flash_drive.h"
#include "devices/ser_port.h"
#include "pty_pair.h"
#include "script_peer.h"
#include "terminal_child.h"
#include "ftu_client_util.h"
#include "python_lines.h"
#include "transfer/ftu_client.h"
#include "transfer/serial_driver.h"
#include "runtime/sim_calls.h"

namespace {

namespace fs = std::filesystem;

// The terminal of a second instance: its main loop with the serial port on tty
// (or, with a bus port, its node 3 on that CAN-via-UDP bus) until stopFile
// appears; then its RAM disk's files go to dumpDir. It signals ready once it
// serves: its port open, or its node a client of the bus.
[[noreturn]] void RunTerminal(ChildReady& ready, const std::string& tty, const std::string& stopFile,
                              const std::string& dumpDir, int busPort = 0) {
  BootChildTerminal();
  if (busPort) {
    if (!CanTerminal_Start(3, busPort) || !CanTerminal_WaitConnected(60000)) _exit(3);
  } else {
    StrCopyBounded(SerialDeviceName, tty.c_str(), sizeof SerialDeviceName);
    SER_Open(1, 19200, 0);
    SER_Init();
  }
  APPL_ShellInit();
  ready.Signal();
  // The bus end runs back to back: every SDO segment waits for a pass.
  RunChildTerminalLoop(stopFile, dumpDir, busPort ? CanTerminal_Pass : nullptr);
}

// The session both transports run against a second instance's terminal: list
// its RAM disk, send a.bin (3000 bytes) and b.bin (1024 bytes) of the local
// folder in one go, list, delete a.bin, list; then the terminal ends and its
// RAM disk must hold b.bin alone. pollUntilReady(ms) runs the client.
// Slow for a reason, and each step's limit is many times its time on a quiet
// machine: over the pty a listing that finds the terminal outside its shell
// waits out the client's real time-outs (3 s of silence, 2.4 s of wake-up, 3 s
// to the connect), about 9 s; over the console object the terminal serves one
// SDO segment per 10 ms tick, so a 1 KB block takes about 1.5 s and the two
// files about 9 s.
void ListSendDelete(const TempFolder& local, const TempFolder& terminal, pid_t child, ChildReady& ready,
                    const std::function<bool(int)>& pollUntilReady) {
  ChildGuard guard{child};
  ASSERT_TRUE(ready.Wait(60000)) << "the terminal did not start";
  const std::string a = RandomBytes(3000, 11), b = RandomBytes(1024, 12);
  std::ofstream(local / "files/a.bin", std::ios::binary) << a;
  std::ofstream(local / "files/b.bin", std::ios::binary) << b;

  // Over the pty the first listing stalls at a terminal that is not in its
  // shell: the client wakes it, connects and lists.
  ftu_request_list("ramdisk/*.*");
  ASSERT_TRUE(pollUntilReady(60000)) << FtuCl.state << " " << FtuCl.errorText;
  EXPECT_EQ(RemoteListNames(), (std::vector<std::string>{"..:0"}));

  SelectLocalFiles({"a.bin", "b.bin"});
  ASSERT_EQ(FTU_SendNextFile(), 1) << FtuCl.errorText;
  EXPECT_EQ(FtuCl.state, FTU_CL_SENDING);
  ASSERT_TRUE(pollUntilReady(120000)) << FtuCl.state << " " << FtuCl.errorText;
  EXPECT_STREQ(FtuCl.errorText, "");

  ftu_request_list("ramdisk/*.*");
  ASSERT_TRUE(pollUntilReady(60000)) << FtuCl.state << " " << FtuCl.errorText;
  EXPECT_EQ(RemoteListNames(), (std::vector<std::string>{"..:0", "a.bin:3000", "b.bin:1024"}));

  ftu_request_delete("ramdisk/a.bin");
  ASSERT_TRUE(pollUntilReady(60000)) << FtuCl.state << " " << FtuCl.errorText;
  ftu_request_list("ramdisk/*.*");
  ASSERT_TRUE(pollUntilReady(60000)) << FtuCl.state << " " << FtuCl.errorText;
  EXPECT_EQ(RemoteListNames(), (std::vector<std::string>{"..:0", "b.bin:1024"}));

  std::ofstream(terminal / "stop") << "";
  EXPECT_EQ(WaitChild(child, 60000), 0);
  guard.pid = 0;
  EXPECT_FALSE(fs::exists(terminal / "a.bin"));
  EXPECT_TRUE(ReadFile(terminal / "b.bin") == b);
}

class FtuClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ready());
    fs::create_directories(local.path / "files");
    Clock_SetManual(false);
    StrCopyBounded(SerialDeviceName, pty.a.c_str(), sizeof SerialDeviceName);
    ASSERT_EQ(SER_Open(1, 19200, 0), 1);
    FtuCl.open = 0;
    ASSERT_EQ(FTU_ClientOpen(2), 1);
    FTU_OpenTransferWindow("test", (local / "files").c_str(), "ramdisk/*.*", 0, 17, nullptr);
  }
  void TearDown() override {
    FTU_ClientClose();
    SerWin_Exit();
    SerialDeviceName[0] = 0;
  }
  PtyPair pty;
  TempFolder local, terminal;
};

TEST_F(FtuClientTest, ListsSendsAndDeletesOnASecondInstancesRamDisk) {
  ChildReady ready;
  const pid_t child = fork();
  if (child == 0) RunTerminal(ready, pty.b, terminal / "stop", terminal.path.string());
  ListSendDelete(local, terminal, child, ready, PollClientUntilReady);
}

// A line read during a poll is no silence of the terminal, although the time
// the poll took at its start lies before the line's.
TEST_F(FtuClientTest, AListingLineReadDuringAPollKeepsTheListingGoing) {
  const int fd = OpenRaw(pty.b);
  ASSERT_GE(fd, 0);
  ftu_request_list("ramdisk/*.*");
  ASSERT_EQ(FtuCl.state, FTU_CL_READING_DIR);
  const std::string line = "f       3000 2020-01-02 03:04:05 a.bin\r\n";
  const int32_t before = SerCounters.rxWorkerChars;
  ASSERT_EQ(write(fd, line.data(), line.size()), ssize_t(line.size()));
  for (int waited = 0; waited < 60000 && SerCounters.rxWorkerChars - before < int32_t(line.size()); ++waited)
    usleep(1000);
  close(fd);
  // Every reading of the clock moves it on by a millisecond.
  Clock_SetManual(true);
  Clock_SetManualStep(1000);
  ftu_client_poll();
  Clock_SetManual(false);
  EXPECT_EQ(FtuCl.state, FTU_CL_READING_DIR);
  EXPECT_EQ(RemoteListNames(), (std::vector<std::string>{"a.bin:3000"}));
}

TEST_F(FtuClientTest, AStalledListingWakesTheTerminalBeforeTheFramedConnect) {
  ScriptPeer peer({"silent", pty.b});
  ASSERT_TRUE(peer.Ready(60000));
  ftu_request_list("*.*");
  // The moments the client sent something, by the clock it runs on.
  std::vector<uint32_t> sent;
  int32_t lastTx = FtuCl.txBytes;
  // About 5.5 s: 48 wake-ups 50 ms apart, then 3 s to the connect line.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (FtuCl.connectSubState != 3 && std::chrono::steady_clock::now() < end) {
    ftu_client_poll();
    if (FtuCl.txBytes != lastTx && FtuCl.connectSubState <= 2) sent.push_back(FtuCl.subStateTime);
    lastTx = FtuCl.txBytes;
    usleep(1000);
  }
  ASSERT_EQ(sent.size(), size_t(48));
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_GT(sent[i] - sent[i - 1], 2000u) << i;
  const std::vector<std::string> lines = peer.Lines(120000);
  ASSERT_FALSE(lines.empty());
  int singles = 0, blocks = 0;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("U", 0) == 0) ++singles;
    else if (lines[i].rfind("block", 0) == 0) ++blocks;
    else ADD_FAILURE() << lines[i];
  }
  EXPECT_EQ(singles, 45);
  EXPECT_EQ(blocks, 3);
  // The framed connect: "xx", 8 hex digits, 240 letters, the command.
  const std::string& line = lines.back();
  ASSERT_EQ(line.rfind("line xx", 0), size_t(0)) << line;
  const std::string framed = line.substr(5);
  ASSERT_EQ(framed.size(), size_t(2 + 8 + 240 + 6));
  EXPECT_EQ(framed.find_first_not_of("0123456789ABCDEF", 2), size_t(10));
  EXPECT_EQ(framed.find_first_not_of("abcdefghijklmnopqrstuvw", 10), size_t(250));
  EXPECT_EQ(framed.substr(250), "xmodem");
}

TEST_F(FtuClientTest, ReceivingIsRefusedInEngineModeAndOverAnExistingFile) {
  std::ofstream(local / "files/have.bin") << "x";
  EXPECT_EQ(ftu_start_receive_file("ramdisk/*.*", "have.bin"), -12);
  EXPECT_EQ(ftu_start_receive_file("ramdisk/*.*", "new.bin"), -6);
  StrCopyBounded(FtuCl.remote[0].name, "new.bin", sizeof FtuCl.remote[0].name);
  FtuCl.remote[0].selected = 1;
  EXPECT_EQ(FTU_ReceiveSelectedFiles(), -6);
  // A name longer than 14 characters is refused, not cut.
  std::ofstream(local / "files/a_very_long_name.txt") << "x";
  EXPECT_EQ(ftu_start_send_file(FtuCl.localDir, "a_very_long_name.txt"), 0);
  EXPECT_NE(std::string(FtuCl.errorText).find("a_very_long_name.txt"), std::string::npos);
}

TEST_F(FtuClientTest, ConnectLinesFromThePeerStartNothing) {
  fs::create_directories(local.path / "files/sub");
  std::ofstream(local / "files/secret") << "keep";
  ScriptPeer peer({"send", pty.b, "connect ymodem rx ../x", "connect xmodem tx /etc/passwd", "connect xmodem tx secret"});
  ASSERT_TRUE(peer.Ready(60000));
  FtuCl.state = FTU_CL_READY;
  // The client serves the port until the peer has sent its lines and waited
  // a second after each for an answer.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (peer.Running() && std::chrono::steady_clock::now() < end) {
    ftu_client_poll();
    usleep(1000);
  }
  const std::vector<std::string> lines = peer.Lines(0);
  EXPECT_EQ(lines.size(), size_t(3));
  for (const std::string& line : lines) EXPECT_EQ(line, "answer b''");
  EXPECT_FALSE(fs::exists(local / "x"));
  EXPECT_EQ(FtuCl.ctx.state, FTU_ST_COMMAND);
  EXPECT_EQ(FtuCl.ctx.fileOpen, 0);
  EXPECT_EQ(FtuCl.state, FTU_CL_READY);
}

}  // namespace

namespace {

// The client over the console object of a second instance's terminal.
class FtuConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(local.path / "files");
    Clock_SetManual(false);
    // The line protocol's SDO channels: a write the last test left pending
    // when its node stopped would keep channel 0 busy.
    XUT_Prot_SdoResetModule();
    std::string why;
    ASSERT_TRUE(relay.StartProgram({PythonInterpreter(), XUT_SOURCE_DIR "/tests/transfer/cvudp_relay.py"}, &why)) << why;
    for (int waited = 0; waited < 10000 && busPort == 0 && !relay.Exited(); waited += 2) {
      for (const std::string& l : relay.Lines())
        if (l.rfind("PORT ", 0) == 0) busPort = std::stoi(l.substr(5));
      usleep(2000);
    }
    ASSERT_GT(busPort, 0) << "the bus did not start";
  }
  void TearDown() override {
    if (child > 0) WaitChild(child, 0);  // a failed test leaves the terminal running
    FTU_ClientClose();
    CopTest_StopNode();
    CanIntf_DefaultSettings(&CanIntf_Settings);
  }
  // This process on the bus with SDO channel 0 to node 3, the client in the
  // console-object mode the main window sets for CAN.
  void OpenClient() {
    ASSERT_EQ(CanTerminal_Start(5, busPort), 1) << UCAN_StatusText;
    ASSERT_TRUE(CanTerminal_WaitConnected(60000)) << "the bus did not take this node";
    ASSERT_EQ(XUT_Prot_DefineSdoClient(0, 3, 50000), 1);
    FtuCl.open = 0;
    ASSERT_EQ(FTU_ClientOpen(1), 1);
    FTU_OpenTransferWindow("test", (local / "files").c_str(), "ramdisk/*.*", 0,
                           FTU_MODE_CONSOLE | FTU_MODE_ENGINE | FTU_TRANSPORT_CAN, nullptr);
    FtuCl.ctx.channelCode = FTU_CHANNEL_CONSOLE;
  }
  bool PollUntilReady(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      PollCommunication();
      XUT_Prot_HandleCanRx(200);
      ftu_client_poll();
      if (FtuCl.state == FTU_CL_READY) return true;
      usleep(100);
    }
    return false;
  }
  PeerProcess relay;
  int busPort = 0;
  pid_t child = 0;
  TempFolder local, terminal;
};

TEST_F(FtuConsoleTest, ListsSendsAndDeletesOverTheConsoleObject) {
  ChildReady ready;
  child = fork();
  if (child == 0) RunTerminal(ready, "", terminal / "stop", terminal.path.string(), busPort);
  ASSERT_NO_FATAL_FAILURE(OpenClient());
  ListSendDelete(local, terminal, child, ready, [this](int ms) { return PollUntilReady(ms); });
  child = 0;  // ended or stopped by the session
  // Files come back only over CAN-via-UDP.
  EXPECT_EQ(ftu_start_receive_file("ramdisk/*.*", "x.bin"), -6);
}

}  // namespace

// Remote control: the set-up answer, a Python terminal on a pty that is asked
// with a framed request and fills the output ring, and the terminal's
// translation of a remote keyboard's bytes into keys.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "devices/key_matrix.h"
#include "devices/ser_port.h"
#include "base/common_text.h"
#include "pty_pair.h"
#include "script_peer.h"
#include "base/msg_log.h"
#include "platform/clock.h"
#include "transfer/remote_control.h"
#include "transfer/serial_driver.h"
#include "transfer/transfer.h"
#include "transfer/xut_prot.h"

namespace {

class RemoteControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoteControl_ResetModule();
    XutTransfer.kind = TRANSFER_KIND_REMOTE;
    XutTransfer.state = 0;
    XutTransfer.medium = 3;
  }
  void TearDown() override {
    XutTransfer.kind = XutTransfer.medium = 0;
    XutTransfer.state = 0;
    RemoteControlState = RemoteControlStateRec{};
  }
};

TEST_F(RemoteControlTest, SetUpAnswers) {
  struct {
    const char* text;
    int result, emulation, keyboard;
  } cases[] = {
      {"!remote_keyboard!:VT100,Korvo", 1, 2, 5},
      {" \t!remote_keyboard!:ANSI", 1, 4, 5},  // the keyboard kind stays
      {"!remote_keyboard!:VT52,VT100", 1, 1, 2},
      {"!remote_keyboard!: ASCII ,VT52", 1, 3, 1},
      {"remote_keyboard!:VT52", 0, 3, 1},
  };
  XutTransfer.state = 2;
  for (const auto& c : cases) {
    char reply[8] = "x";
    EXPECT_EQ(parse_remote_keyboard_setup(c.text, reply, sizeof reply), c.result) << c.text;
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(RemoteCtl.emulation, c.emulation) << c.text;
    EXPECT_EQ(RemoteCtl.keyboard, c.keyboard) << c.text;
  }
  EXPECT_EQ(XutTransfer.state, 4);
}

TEST_F(RemoteControlTest, APythonTerminalAnswersInPiecesAndFillsTheRing) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ready());
  StrCopyBounded(SerialDeviceName, pty.a.c_str(), sizeof SerialDeviceName);
  ASSERT_EQ(SER_Open(1, 19200, 0), 1);
  while (CharFifo_Get(nullptr)) {
  }
  ScriptPeer peer({"remote", pty.b});
  ASSERT_TRUE(peer.Ready(60000));
  // The loop runs until the peer has ended and all its bytes were taken: its
  // answer and its output.
  const int32_t peerBytes = int32_t(std::strlen("!remote_keyboard!:VT100,Korvo\r\n")) + 9000;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while ((peer.Running() || RemoteCtl.rxCount < peerBytes) && std::chrono::steady_clock::now() < end) {
    remote_control_loop();
    if (XutTransfer.state == 4) {
      // The main window shows the remote terminal.
      XutTransfer.state = 6;
      CharFifo_PutString("hi");
    }
    usleep(1000);
  }
  EXPECT_EQ(RemoteCtl.rxCount, peerBytes);
  const std::vector<std::string> lines = peer.Lines(120000);
  SerWin_Exit();
  SerialDeviceName[0] = 0;
  ASSERT_EQ(lines.size(), size_t(4));
  const std::string framed = lines[0].substr(5);
  EXPECT_EQ(framed.substr(0, 2), "xx");
  EXPECT_EQ(framed.find_first_not_of("0123456789ABCDEF", 2), size_t(10));
  EXPECT_EQ(framed.substr(250), "!remote_keyboard!");
  EXPECT_EQ(lines[1], "proof ok");
  EXPECT_EQ(lines[2].rfind("acks ", 0), size_t(0));
  EXPECT_GT(std::stoi(lines[2].substr(5)), 0);
  EXPECT_EQ(lines[3], "keys hi");
  EXPECT_EQ(RemoteCtl.emulation, 2);
  EXPECT_EQ(RemoteCtl.keyboard, 5);
  // 9000 bytes into a ring of 8192: full at 8191, the rest dropped.
  ASSERT_EQ(RemoteOutput_Count(), REMOTE_RING_SIZE - 1);
  uint8_t byte = 0;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(RemoteOutput_Get(&byte), 1);
    EXPECT_EQ(byte, '0' + i % 10);
  }
  RemoteKbd_RxChar(0, 'z', nullptr);
  EXPECT_EQ(RemoteOutput_Count(), REMOTE_RING_SIZE - 100);
}

// The set-up over a serial line on the test clock; the test is the terminal
// at the pty's other end.
class RemoteSetUp : public RemoteControlTest {
 protected:
  void SetUp() override {
    RemoteControlTest::SetUp();
    ASSERT_TRUE(pty_.Ready());
    StrCopyBounded(SerialDeviceName, pty_.a.c_str(), sizeof SerialDeviceName);
    ASSERT_EQ(SER_Open(1, 19200, 0), 1);
    fd_ = OpenRaw(pty_.b);
    ASSERT_GE(fd_, 0);
    Clock_SetManual(true);
  }
  void TearDown() override {
    Clock_SetManual(false);
    if (fd_ >= 0) close(fd_);
    SerWin_Exit();
    SerialDeviceName[0] = 0;
    RemoteControlTest::TearDown();
  }
  // The loop for ms of the test clock, in 100 ms steps.
  static void Run(int ms) {
    for (int t = 0; t < ms; t += 100) {
      remote_control_loop();
      Clock_AdvanceMs(100);
    }
  }
  // The terminal sends bytes; the loop runs (the clock stands) until it took them.
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    const int32_t want = RemoteCtl.rxCount + int32_t(bytes.size());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (RemoteCtl.rxCount < want && std::chrono::steady_clock::now() < end) {
      remote_control_loop();
      usleep(200);
    }
    ASSERT_EQ(RemoteCtl.rxCount, want);
  }
  static std::string Output() {
    std::string out;
    uint8_t byte;
    while (RemoteOutput_Get(&byte)) out += char(byte);
    return out;
  }
  PtyPair pty_;
  int fd_ = -1;
};

// Bytes of an answer are coming in when the answer time is over: the tool
// waits for the rest instead of asking again, and takes it.
TEST_F(RemoteSetUp, AnAnswerOnItsWayIsWaitedFor) {
  Run(4900);
  EXPECT_EQ(XutTransfer.state, 2);
  EXPECT_EQ(RemoteCtl.requests, 1);
  Send("\r\n!remote_key");
  Run(4000);
  EXPECT_EQ(RemoteCtl.requests, 1);
  Send("board!:VT100,Korvo\r\n");
  EXPECT_EQ(XutTransfer.state, 4);
  EXPECT_EQ(RemoteCtl.emulation, 2);
}

// The terminal answers both requests, the second one while the screen runs:
// that answer is dropped, the output around it is not.
TEST_F(RemoteSetUp, ALateSecondAnswerIsNotOutput) {
  Run(5600);
  ASSERT_EQ(RemoteCtl.requests, 2);
  const std::string answer = "\r\n!remote_keyboard!:VT100,Korvo\r\n";
  Send(answer);
  ASSERT_EQ(XutTransfer.state, 4);
  XutTransfer.state = 6;  // the main window shows the remote terminal
  Send("\r\n!remote_kX");  // not an answer: shown once it is clear
  Run(200);
  EXPECT_EQ(Output(), "\r\n!remote_kX");
  Send("ab" + answer + "cd");
  Run(200);
  EXPECT_EQ(Output(), "abcd");
}

// A loop held up for a long time (a busy machine) counts a short step of its
// set-up time: it asks again and gives up after 30 s it could work in.
TEST_F(RemoteControlTest, AHeldUpLoopDoesNotGiveUpEarly) {
  Clock_SetManual(true);
  remote_control_loop();
  Clock_AdvanceMs(60000);
  remote_control_loop();
  EXPECT_GE(XutTransfer.state, 1);
  EXPECT_LE(XutTransfer.state, 3);
  int ms = 0;
  for (; ms <= 31000 && XutTransfer.state != 14; ms += 100) {
    remote_control_loop();
    Clock_AdvanceMs(100);
  }
  EXPECT_GE(ms, 29000) << "given up early";
  EXPECT_EQ(XutTransfer.state, 14);
  Clock_SetManual(false);
  XutTransfer.errorText[0] = 0;
}

TEST_F(RemoteControlTest, TheTerminalMapsEscapeSequencesToKeys) {
  KEY_Init();
  SER_ResetModule();
  RemoteControlState = RemoteControlStateRec{1, 16};
  // Bytes on the terminal's serial port in receive mode off reach the keys.
  for (uint8_t b : {uint8_t(27), uint8_t('B')}) SER_ReceiveChar(1, 16, b);
  ASSERT_TRUE(KEY_KeyHit());
  EXPECT_EQ(KEY_GetKey(), 80);
  EXPECT_FALSE(KEY_KeyHit());
  SER_ReceiveChar(1, 16, 27);
  EXPECT_FALSE(KEY_KeyHit());  // a lone ESC presses nothing
  SER_ReceiveChar(1, 16, 29);
  EXPECT_EQ(KEY_GetKey(), 27);
  for (uint8_t b : {uint8_t(1), uint8_t(19), uint8_t('k')}) SER_ReceiveChar(1, 16, b);
  EXPECT_EQ(KEY_GetKey(), 59);
  EXPECT_EQ(KEY_GetKey(), 73);
  EXPECT_EQ(KEY_GetKey(), 'k');
  // ESC 254 ends the remote control.
  SER_ReceiveChar(1, 16, 27);
  SER_ReceiveChar(1, 16, 254);
  EXPECT_EQ(RemoteControlState.active, 0);
}

}  // namespace

// The terminal's serial port without a COM port: receive modes, the "ser"
// function with its byte blocks, the receive ring and the framed receiver.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "python_lines.h"
#include "base/trace.h"
#include "transfer/serial_driver.h"
#include "transfer/t3964r.h"

#include "devices/file_system.h"
#include "devices/ser_port.h"
#include "devices/tim_timebase.h"
#include "interp_fixture.h"
#include "runtime/appl_reset.h"
#include "runtime/interp_command.h"

namespace {

// Fixture for tests that feed the port byte by byte and run "ser" commands through the
// interpreter. Port and interpreter context are global, so both are put back after each test.
class SerPortTest : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    SER_ResetModule();
    Interp_SetContext(IC_SILENT);
  }
  void TearDown() override {
    SER_ResetModule();
    Interp_SetContext(IC_IDLE);
  }
  // Feeds the bytes in as if they came from port 1, one call per byte, so that text may be split
  // across calls at will.
  static void Receive(const std::string& bytes) {
    for (char c : bytes) SER_ReceiveChar(1, 16, uint8_t(c));
  }
  // Executes a whole command line, in which a colon separates commands. Eval, in contrast,
  // evaluates an expression, and the tests rely on the two behaving differently.
  static void Run(const char* text) {
    Intp->ScanPtr = text;
    Interp_ExecCommandLine(0);
  }
};

TEST_F(SerPortTest, LinesCharsAndTheirMembers) {
  Run("ser.prot=\"LINES\":ser.term=59");
  EXPECT_EQ(SER_Port.protocol, SER_MODE_LINES);
  Receive("ab;cd;");
  // 59 is the semicolon. Each completed line replaces the one before, so "ab" is gone, though the
  // counter below has counted both.
  EXPECT_EQ(Eval("ser.rstr").text, "cd");
  EXPECT_EQ(Eval("ser.rbcnt").value, 0);  // the line buffer, empty
  EXPECT_EQ(SER_Port.rxCount, 2);
  Run("ser.term=13");
  Run("ser.clr");
  EXPECT_EQ(Eval("ser.rcvd(\"OK*\")").value, 0);
  // Without a terminator the text stays in the line buffer; the next bytes are added to it and the
  // CR then completes "OK 123".
  Receive("OK 1");
  EXPECT_EQ(Eval("ser.rbuf").text, "OK 1");
  Receive("23\r\nnext");
  EXPECT_EQ(Eval("ser.rcvd").value, 1);
  EXPECT_EQ(Eval("ser.rcvd(\"OK*\")").value, 1);
  // The pattern is compared with regard to case, and the star stands for the rest of the line.
  EXPECT_EQ(Eval("ser.rcvd(\"ok*\")").value, 0);
  EXPECT_EQ(Eval("ser.rstr").text, "OK 123");  // CR ended the line once, LF was dropped
  EXPECT_EQ(Eval("ser.rbuf").text, "next");
  // An unknown name leaves the mode as it was.
  Run("ser.prot=\"nonsense\"");
  EXPECT_EQ(Eval("ser.prot").text, "LINES");
  Run("ser.prot=\"CHARS\":ser.rclr");
  // In this mode the CR does not end anything and is kept as part of the text.
  Receive("x\r");
  EXPECT_EQ(Eval("ser.rstr").text, "x\r");
  EXPECT_EQ(Eval("ser.clr").value, 0);  // an expression reads without clearing
  Run("ser.rstr=\"set\"");
  EXPECT_EQ(Eval("ser.rstr").text, "set");
  EXPECT_EQ(Eval("ser.nothing").type, VT_ERROR);
  EXPECT_EQ(Eval("ser9.term").value, 13);  // every port number means port 1
  // a command outside run mode 1 sends nothing, an expression never sends
  APPL_SetRunMode(0);
  EXPECT_EQ(Eval("ser.tx(\"A\\r\\n\")").value, 0);
  Run("ser.tx(\"A\\r\\n\")");
  // The text is stored with its escapes decoded even though run mode 0 keeps it from being sent.
  EXPECT_STREQ(SER_Port.txText, "A\r\n");
}

TEST_F(SerPortTest, ByteBlocks) {
  // Gives four bytes: 41 42 for the text, then 34 12, because the word is stored low byte first.
  Run("ser.tbin=\"AB\", 0x1234.w");
  // Reading past the end gives 0 or an empty text, while a negative index is an error.
  const struct {
    const char* expr;
    int32_t value;
    const char* text;  // null: an integer
    bool error;
  } reads[] = {
      {"ser.tbin.l", 4, nullptr, false},       {"ser.tbin.b[1]", 0x42, nullptr, false},
      {"ser.tbin.b[3]", 0x12, nullptr, false}, {"ser.tbin.b[4]", 0, nullptr, false},
      {"ser.tbin.b[-1]", 0, nullptr, true},    {"ser.tbin.dump[1]", 0, "42 34 12", false},
      {"ser.tbin.dump", 0, "41 42 34 12", false}, {"ser.tbin.dump[4]", 0, "", false},
      {"ser.tbin.dump[-4]", 0, nullptr, true}, {"ser.tbin.x", 0, nullptr, true},
  };
  for (const auto& r : reads) {
    EvalOutcome o = Eval(r.expr);
    SCOPED_TRACE(r.expr);
    if (r.error) {
      EXPECT_EQ(o.type, VT_ERROR);
    } else if (r.text) {
      EXPECT_EQ(o.text, r.text);
    } else {
      EXPECT_EQ(o.value, r.value);
    }
  }
  Run("ser.tbin.dump[-2]=\"FF FF\"");  // no write before the block
  Run("ser.tbin.dump[2]=\"aa BB\"");
  EXPECT_EQ(Eval("ser.tbin.dump").text, "41 42 AA BB");
  // A length above the capacity of the block is limited to 256.
  Run("ser.tbin.l=300");
  EXPECT_EQ(Eval("ser.tbin.l").value, 256);
  // Shortening only moves the end: the four bytes written before are still there, as the copy
  // below shows.
  Run("ser.tbin.l=4");
  TIM_Ticks32 = 1000;
  Run("ser.rbin=ser.tbin");
  EXPECT_EQ(Eval("ser.rbin.dump").text, "41 42 AA BB");
  // Five ticks after the copy the age reads 50, so one tick counts as 10.
  TIM_Ticks32 = 1005;
  EXPECT_EQ(Eval("ser.rbin.ti").value, 50);
  // the 128-character text holds 42 bytes
  Run("ser.tbin=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,"
      "36,37,38,39,40,41,42,43,44,45,46,47,48,49");
  EXPECT_EQ(Eval("ser.tbin.l").value, 50);
  // Each byte takes two digits and a blank, except that the last has no blank: 42 * 3 - 1 = 125
  // characters.
  EXPECT_EQ(Eval("ser.tbin.dump").text.size(), 42u * 3 - 1);
}

TEST_F(SerPortTest, RingAndFramedReceiver) {
  // injected data reach the serial volume, not the buffers of "ser"
  EXPECT_EQ(SER_InjectRxData(1, reinterpret_cast<const uint8_t*>("inj"), 3), 3);
  // The handle is filled in by hand instead of opening a file, so magic number, volume and open
  // flag must all be set before reading.
  FileHandle h;
  FILE_InitHandle(&h);
  h.magic = FILE_HANDLE_MAGIC;
  h.volume = VOL_SERIAL1;
  h.open = 1;
  char buf[8] = "";
  // The read returns the three bytes available and does not wait for the other five.
  EXPECT_EQ(FILE_Read(&h, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "inj");
  EXPECT_EQ(SER_Port.rbin.count, 0);
  std::string big(2000, 'r');
  // The three bytes from before have been read, so the ring is empty here and takes 1023 of the
  // 2000.
  EXPECT_EQ(SER_InjectRxData(1, reinterpret_cast<const uint8_t*>(big.data()), 2000), 1023);  // full

  // a framed command: "xx", a start value, 240 letters of the generator, the text, CR LF
  uint32_t value = 0x1234ABCD;
  std::string frame = "xx1234ABCD";
  // The generator advances value with each call, so the letters depend on the start value sent in
  // front of them and on their order.
  for (int i = 0; i < SER_FRAMED_PROOF; ++i) frame += char('a' + SER_NextPrnByte(&value) % SER_FRAMED_LETTERS);
  // The letters begin at index 10, after "xx" and eight digits. Index 12 is thus the third letter,
  // and it is replaced by one that is sure to differ.
  std::string broken = frame.substr(0, 12) + (frame[12] == 'z' ? 'y' : 'z');
  for (char c : broken) SER_FramedCommandReceiver(&SER_Port, 16, uint8_t(c));
  EXPECT_EQ(SER_Port.framedState, 0);  // a wrong letter: back to the start, lost
  // The whole frame is sent again from "xx", because the failed attempt left nothing to continue
  // from.
  for (char c : frame + "list\r\n") SER_FramedCommandReceiver(&SER_Port, 16, uint8_t(c));
  EXPECT_EQ(SER_ShellLine.complete, 1);
  EXPECT_EQ(SER_ShellLine.framed, 1);
  EXPECT_STREQ(SER_ShellLine.text, "list");
  EXPECT_EQ(SER_ShellLine.source, 16);
  SER_ClearShellLine();
  EXPECT_EQ(SER_ShellLine.length, 0);

  // shell text of mode 5 without a transfer engine: CR completes the line
  SER_SetRxMode(1, SER_MODE_XMODEM);
  // The control character 0x01 does not reach the line, and the CR ends it without being stored.
  for (char c : std::string("help\x01\r")) SER_ReceiveChar(1, 16, uint8_t(c));
  EXPECT_STREQ(SER_ShellLine.text, "help");
  EXPECT_EQ(SER_ShellLine.complete, 1);
  EXPECT_STREQ(SER_ModeName(5), "XMODEM");
  EXPECT_STREQ(SER_ModeName(6), "unknown?");
}

// Starts a program found through the search path and returns its process id, or -1 on failure. The
// pointers in argv refer to the strings in args, which live until the call is over. The caller has
// to wait for the process.
pid_t Spawn(const std::vector<std::string>& args, const std::string& output) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is the child's standard output; with an empty name it stays that of the test.
  if (!output.empty()) posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Follows symbolic links, so a link whose target is not there yet counts as missing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// socat links two pseudo-terminals: the terminal's COM port on one, a
// python3-serial peer on the other.
TEST_F(SerPortTest, APeerOnTheComPortTalksToTheTerminal) {
  TempDir dir;
  const std::string term = dir / "term", peer = dir / "peer";
  pid_t socat = Spawn({"socat", "pty,raw,echo=0,link=" + term, "pty,raw,echo=0,link=" + peer}, "");
  ASSERT_GT(socat, 0);
  // Generous: on a loaded machine socat and the peer get little time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(Exists(term) && Exists(peer)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(Exists(term) && Exists(peer));
  // The device name must be in place before the port is opened.
  StrCopyBounded(SerialDeviceName, term.c_str(), sizeof SerialDeviceName);
  ASSERT_EQ(SER_Open(1, 19200, 0), 1);
  EXPECT_EQ(SER_IsPortOpen(1), 1);
  APPL_SetRunMode(1);
  Trace_ResetModule();
  // These entries are what the peer must receive once it has asked for the trace; their text
  // returns in the expected output below.
  for (int i = 1; i <= 3; ++i) Trace_Printf(TRACE_KIND_ERROR, "peer marker %d", i);

  const std::string output = dir / "peer.out";
  pid_t python = Spawn({PythonInterpreter(), XUT_SOURCE_DIR "/tests/devices/serial_peer.py", peer}, output);
  ASSERT_GT(python, 0);
  // Steps of the dialogue: 0 until the trace output has been on and off again, 1 until "cd"
  // arrives as the second line, 2 until a framed command is complete, 3 after "DONE" was sent.
  int stage = 0, status = -1;
  bool traceSeen = false;
  while (std::chrono::steady_clock::now() < deadline) {
    T3964R_Poll();
    if (SER_TraceOutputOn()) {
      traceSeen = true;
      SER_SendTraceHistory();
    }
    if (stage == 0 && traceSeen && !SER_TraceOutputOn()) {  // ESC ended the output
      Run("ser.prot=\"LINES\":ser.term=59");
      stage = 1;
    } else if (stage == 1 && std::strcmp(SER_Port.rxString, "cd") == 0 && SER_Port.rxCount == 2) {
      Run("ser.tx(\"A\\r\\n\")");
      stage = 2;
    } else if (stage == 2 && SER_ShellLine.complete) {
      EXPECT_STREQ(SER_ShellLine.text, "list");
      SER_Transmit(1, reinterpret_cast<const uint8_t*>("DONE"), -1);
      stage = 3;
    }
    // The peer's exit ends the loop and fills in status, which is checked at the end.
    if (waitpid(python, &status, WNOHANG) == python) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // leave the peer its time
  }
  // A result of 0 means the peer is still running after the deadline. If the loop has already
  // collected it, the call fails and status keeps its value.
  if (waitpid(python, &status, WNOHANG) == 0) {
    kill(python, SIGTERM);
    waitpid(python, &status, 0);
  }
  kill(socat, SIGTERM);
  waitpid(socat, nullptr, 0);
  SerWin_Exit();
  // Cleared so that the name of the pseudo-terminal, gone with its folder, does not reach a later
  // test.
  SerialDeviceName[0] = 0;
  // Read after the peer has ended, when its output is complete.
  std::ifstream in(output);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"TRACE  E: peer marker 1", "TRACE  E: peer marker 2",
                                             "TRACE  E: peer marker 3", "ENDED", "TX 41 0d 0a", "FRAMED"}));
  EXPECT_EQ(stage, 3);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // after a framed command the request text does nothing
  EXPECT_EQ(SER_TraceOutputOn(), 0);
  Trace_ResetModule();
}

}  // namespace

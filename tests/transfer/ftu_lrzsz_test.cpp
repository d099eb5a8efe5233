// The engine against lrzsz on a socat pty pair, with the PC's file callback in a
// temp folder; a Python proxy that drops an ACK; a Python peer with hostile names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "pty_pair.h"
#include "python_lines.h"
#include "script_peer.h"
#include "transfer/ftu_client.h"

namespace {

namespace fs = std::filesystem;

// A zero mtime leaves the time the write itself gave the file; anything else is set as both access
// and modification time, in whole seconds.
void WriteFile(const std::string& path, const std::string& data, time_t mtime = 0) {
  // The stream is a temporary, closed at the end of this statement. Were it still open below, its
  // late flush would replace the time just set.
  std::ofstream(path, std::ios::binary) << data;
  if (mtime) {
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

time_t MTime(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtime;
}

// The shell's status is 0 only if both commands are found; sx stands for sb and rb as well.
bool HasTools() { return system("command -v sx >/dev/null && command -v socat >/dev/null") == 0; }

class FtuLrzszTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HasTools()) << "lrzsz and socat are needed (deps/debian-packages.txt)";
    ASSERT_TRUE(pty.Ready());
    fs::create_directories(ours.path / "in");
    FTU_PcFileInit(&pc, (ours / "in").c_str());
  }
  // Waits until the engine is back in command state with nothing open.
  bool WaitIdle(EngineOnPty& engine, int ms) {
    // One look every 10 ms, so 60000 gives 6000 looks; the time spent in Run comes on top of ms.
    for (int i = 0; i < ms / 10; ++i) {
      bool idle = false;
      // A closed file alone is not enough: the transfer must also have ended, or the state be back
      // at 0.
      engine.Run([&](FtuContext* c) { idle = c->fileOpen == 0 && (c->transferEnded || c->state == 0); });
      if (idle) return true;
      usleep(10000);
    }
    return false;
  }
  // The engines are locals of the test bodies, so they are destroyed before the pty, the folders
  // and pc, which they were given.
  PtyPair pty;
  TempFolder ours, theirs;
  FtuPcFile pc{};
};

TEST_F(FtuLrzszTest, SxToXmodemReceiveGivesTheFilePaddedWithCtrlZ) {
  const std::string data = RandomBytes(3000, 3);
  WriteFile(theirs / "a", data);
  // XMODEM carries no file length, so 3000 bytes have to arrive as whole blocks: 24 of 128 bytes
  // make 3072, the last 72 of them padding.
  for (const bool oneK : {false, true}) {
    SCOPED_TRACE(oneK ? "sx -k" : "sx");
    // Without this the second round could pass on the file the first one left.
    fs::remove(ours / "in/a");
    EngineOnPty engine(pty.a, FTU_PcFileCallback, &pc);
    ASSERT_TRUE(engine.Open());
    engine.Run([](FtuContext* c) { FTU_ExecuteCommand(c, "xmodem rx a"); });
    std::vector<std::string> argv = {"sx", "-q"};
    if (oneK) argv.push_back("-k");
    argv.push_back("a");
    const pid_t child = SpawnChild(argv, pty.b, theirs.path.string());
    EXPECT_EQ(WaitChild(child, 30000), 0);
    // sx can exit before the engine has closed its file, so its exit status alone does not allow
    // reading the result yet.
    EXPECT_TRUE(WaitIdle(engine, 60000)) << "the engine did not close the file";
    const std::string got = ReadFile(ours / "in/a");
    // This has to stop the test: with a shorter file the search for padding would start past the
    // end and find nothing wrong.
    ASSERT_GE(got.size(), data.size());
    EXPECT_TRUE(got.compare(0, data.size(), data) == 0);
    EXPECT_EQ(got.size() % 128, size_t(0));
    EXPECT_EQ(got.find_first_not_of('\x1A', data.size()), std::string::npos);
  }
}

TEST_F(FtuLrzszTest, SbBatchToYmodemReceiveKeepsContentAndTimes) {
  // Unlike XMODEM, the YMODEM header gives length and time, so the copies must match without
  // padding: 5000 is no multiple of 128, while 1024 fills its last block exactly.
  WriteFile(theirs / "a", RandomBytes(5000, 4), 1600000000);
  WriteFile(theirs / "b", RandomBytes(1024, 5), 1500000003);
  EngineOnPty engine(pty.a, FTU_PcFileCallback, &pc);
  engine.Run([](FtuContext* c) { FTU_ExecuteCommand(c, "ymodem"); });
  const pid_t child = SpawnChild({"sb", "-q", "a", "b"}, pty.b, theirs.path.string());
  EXPECT_EQ(WaitChild(child, 30000), 0);
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFile(ours / (std::string("in/") + name)) == ReadFile(theirs / name));
    EXPECT_EQ(MTime(ours / (std::string("in/") + name)), MTime(theirs / name));
  }
}

TEST_F(FtuLrzszTest, YmodemSendToRbEndsTheBatch) {
  const std::string data = RandomBytes(2500, 6);
  WriteFile(ours / "in/a", data, 1400000000);
  EngineOnPty engine(pty.a, FTU_PcFileCallback, &pc);
  engine.Run([](FtuContext* c) { FTU_ExecuteCommand(c, "ymodem tx a"); });
  const pid_t child = SpawnChild({"rb", "-q"}, pty.b, theirs.path.string());
  // rb leaves by itself only after the empty block 0 that closes a YMODEM batch, so an exit status
  // of 0 shows that the engine sent it.
  EXPECT_EQ(WaitChild(child, 30000), 0);
  EXPECT_TRUE(ReadFile(theirs / "a") == data);
  EXPECT_EQ(MTime(theirs / "a"), 1400000000);
}

TEST_F(FtuLrzszTest, ABlockResentAfterALostAckIsWrittenOnce) {
  PtyPair second;
  ASSERT_TRUE(second.Ready());
  const std::string data = RandomBytes(4000, 8);
  WriteFile(theirs / "p", data);
  EngineOnPty engine(pty.a, FTU_PcFileCallback, &pc);
  engine.Run([](FtuContext* c) { FTU_ExecuteCommand(c, "ymodem"); });
  // Our end on pty.a, the proxy between pty.b and second.a, sb on second.b.
  ScriptPeer proxy({"proxy", pty.b, second.a});
  // sb may start only once the proxy relays, as the two ptys have no other connection.
  ASSERT_TRUE(proxy.Ready(60000));
  // The timeout is in tenths of a second: 10 makes sb stop waiting for the dropped ACK after 1 s.
  const pid_t child = SpawnChild({"sb", "-q", "-t", "10", "p"}, second.b, theirs.path.string());
  EXPECT_EQ(WaitChild(child, 40000), 0);
  // The proxy ends after 5 s without traffic.
  EXPECT_EQ(proxy.Lines(60000), (std::vector<std::string>{"dropped", "done dropped=1"}));
  // Had the repeated block been appended again, the file would be longer than 4000 bytes.
  EXPECT_TRUE(ReadFile(ours / "in/p") == data);
}

TEST_F(FtuLrzszTest, HostileNamesFromAPeerAreRefused) {
  // It lies one level above the receive folder, where a name climbing out with ".." would land.
  const std::string sentinel = ours / "sentinel";
  WriteFile(sentinel, "keep");
  EngineOnPty engine(pty.a, FTU_PcFileCallback, &pc);
  engine.Run([](FtuContext* c) { c->lineInput = 1; });  // the shell takes command lines
  const std::vector<std::string> lines =
      PythonScriptLines("tests/transfer/ftu_peer.py", ("hostile " + pty.b).c_str());
  // The exact count keeps a peer that printed little or nothing from passing the loop with no line
  // checked.
  ASSERT_EQ(lines.size(), size_t(16));
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // The peer prints bytes as escaped text, so this looks for the characters \x18 three times,
    // not for the bytes. 0x18 is CAN, the cancel byte of XMODEM and YMODEM. Lines of the other
    // kind must carry the engine's error -17.
    if (line.rfind("block0", 0) == 0) EXPECT_NE(line.find("\\x18\\x18\\x18"), std::string::npos);
    else EXPECT_NE(line.find("Error (code -17)"), std::string::npos);
  }
  EXPECT_EQ(ReadFile(sentinel), "keep");
  EXPECT_TRUE(fs::is_empty(ours.path / "in"));
}

}  // namespace

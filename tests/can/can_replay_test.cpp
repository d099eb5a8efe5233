// The CAN log player on a hand-driven clock: logs written by python-can's
// ASCWriter and can-utils' log2asc, decimal and relative ASC and a semicolon
// trace reach the CAN layer's receive queue as python-can's ASCReader reads
// them, at their time; re-basing, loop and pause, reject list and labels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "can/can_intf_settings.h"
#include "can/can_replay.h"
#include "can/ucan.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "python_lines.h"

namespace {

struct Expected {
  uint32_t id;
  bool extended;
  int length;
  std::string data;  // hex, "-" when empty
  int channel;       // python-can's channel (log channel - 1)
  double time;
};

// The frames python-can's ASCReader reads from an ASC file (remote frames left out).
std::vector<Expected> ReadWithPythonCan(const std::string& path) {
  std::vector<Expected> out;
  for (const auto& line : PythonScriptLines("tests/runtime/read_asc.py", path.c_str())) {
    std::istringstream in(line);
    std::string id, data;
    int ext = 0, remote = 0, dlc = 0, channel = 0;
    double time = 0;
    in >> id >> ext >> remote >> dlc >> data >> channel >> time;
    if (remote) continue;
    out.push_back({uint32_t(std::stoul(id, nullptr, 16)), ext != 0, dlc, data, channel, time});
  }
  return out;
}

struct Played {
  CanMessage msg;
  double at;  // seconds of the clock
};

std::string Hex(const CanMessage& m) {
  if (!m.length) return "-";
  std::string s;
  char b[3];
  for (int i = 0; i < m.length; ++i) {
    std::snprintf(b, sizeof b, "%02x", m.data[i]);
    s += b;
  }
  return s;
}

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UCAN_ResetModule();
    CanReplay_ResetModule();
    Clock_SetManual(true);
    CanInterfaceSettings s;
    CanIntf_DefaultSettings(&s);
    CanIntf_ApplySettings(&s);
    char tmpl[] = "/tmp/xut_replay_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    CanReplay_ResetModule();
    UCAN_ResetModule();
    Clock_SetManual(false);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string Path(const char* name) { return dir_ + "/" + name; }
  std::string Write(const char* name, const std::string& text) {
    std::ofstream(Path(name)) << text;
    return Path(name);
  }
  std::string Python(const char* mode, const char* name) {
    std::string path = Path(name);
    std::string cmd = std::string(PythonInterpreter()) + " '" + XUT_SOURCE_DIR + "/tests/can/replay_logs.py' " + mode +
                      " '" + path + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
  }
  // Plays with 5 ms steps until the player pauses (loop off) or the time runs out.
  std::vector<Played> PlayAll(double seconds) {
    std::vector<Played> out;
    CanReplay.options.loopMode = 0;
    CanReplay_Play();
    for (int i = 0; i < int(seconds * 200) && CanReplay.state == CANREPLAY_PLAYING; ++i) {
      Clock_AdvanceMs(5);
      CanReplay_Step();
      CanMessage m{};
      while (UCAN_ReadBuffered(0, &m)) out.push_back({m, double(Clock_Micros()) / 1e6});
    }
    return out;
  }
  std::string dir_;
};

// Every frame in file order, with its identifier, length, data and bus, each
// due at its file time counted from the first frame.
void ExpectPlayedAsRead(const std::vector<Played>& played, const std::vector<Expected>& expected,
                        bool channelsToBus) {
  ASSERT_EQ(played.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const CanMessage& m = played[i].msg;
    EXPECT_EQ(UCAN_Identifier(m), expected[i].id);
    EXPECT_EQ(UCAN_IsExtended(m), expected[i].extended);
    EXPECT_EQ(m.length, expected[i].length);
    EXPECT_EQ(Hex(m), expected[i].data);
    if (channelsToBus) EXPECT_EQ(UCAN_BusIndex(m), expected[i].channel == 1 ? 1 : 0);
    double fileDt = expected[i].time - expected[0].time;
    double playDt = played[i].at - played[0].at;
    EXPECT_GE(playDt, fileDt - 0.0055);
    EXPECT_LE(playDt, fileDt + 0.0055);
  }
}

}  // namespace

TEST_F(ReplayTest, AscWriterLogPlaysAsPythonCanReadsIt) {
  std::string path = Python("asc", "writer.asc");
  auto expected = ReadWithPythonCan(path);
  ASSERT_EQ(expected.size(), 24u) << "python-can must read the log";
  ASSERT_EQ(CanReplay_OpenLogFile(path.c_str()), 1);
  CanReplay_ParseChannels("1, 3", CanReplay.options.bus1, 1);
  CanReplay_ParseChannels("0x2", CanReplay.options.bus2, 2);
  ExpectPlayedAsRead(PlayAll(2.0), expected, true);
  EXPECT_EQ(CanReplay.state, CANREPLAY_PAUSED);
  EXPECT_EQ(CanReplay.played[1] + CanReplay.played[2] + CanReplay.played[3], 24u);
}

// Decimal and relative ASC, log2asc's indented lines and the semicolon trace
// carry the same frames.
TEST_F(ReplayTest, OtherLogFormsPlayTheSameFrames) {
  std::string reference = Python("decimal", "reference.asc");
  auto all = ReadWithPythonCan(reference);
  ASSERT_EQ(all.size(), 24u);

  std::string candump = Python("candump", "in.log");
  std::string fromTool = Path("log2asc.asc");
  ASSERT_EQ(std::system(("log2asc -I '" + candump + "' -O '" + fromTool + "' can0 can1").c_str()), 0)
      << "log2asc (can-utils) must convert the log";

  std::vector<Expected> trace, onTwoChannels;
  for (const auto& e : all) {
    if (e.length) trace.push_back({e.id, e.id > 0x7FF || e.extended, e.length, e.data, 0, e.time});
    if (e.channel < 2) onTwoChannels.push_back(e);
  }
  struct Case {
    std::string path;
    std::vector<Expected> expected;
    bool channelsToBus;
  } cases[] = {
      {reference, all, false},
      // python-can reads the relative stamps as they stand: the times are the reference's.
      {Python("relative", "relative.asc"), all, false},
      {fromTool, ReadWithPythonCan(fromTool), true},
      {Python("trace", "frames.trc"), trace, false},
  };
  ASSERT_EQ(cases[2].expected.size(), onTwoChannels.size());
  auto relative = ReadWithPythonCan(cases[1].path);
  ASSERT_EQ(relative.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(relative[i].data, all[i].data);
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    CanReplay_ResetModule();
    UCAN_ResetModule();
    ASSERT_EQ(CanReplay_OpenLogFile(c.path.c_str()), 1);
    CanReplay_ParseChannels("1,3", CanReplay.options.bus1, 1);
    ExpectPlayedAsRead(PlayAll(2.0), c.expected, c.channelsToBus);
  }
}

TEST_F(ReplayTest, HeaderWithoutFrameSectionIsRefused) {
  std::string path = Write("none.asc", "date Mon Jan 1 00:00:00 2024\nbase hex  timestamps absolute\n");
  EXPECT_EQ(CanReplay_OpenLogFile(path.c_str()), 0);
  EXPECT_EQ(CanReplay.fileOpen, 0);
  EXPECT_EQ(CanReplay_OpenLogFile(Path("missing.asc").c_str()), 0);
  // A frame line with channel 0 or 17, or a length of 9, is no frame.
  path = Write("bad.asc",
               "date x\nbase dec  timestamps absolute\nBegin Triggerblock\n 0.1 0 100 Rx d 1 1\n"
               " 0.2 17 100 Rx d 1 1\n 0.3 1 100 Rx d 9 1\n 0.4 1 100 Tx d 2 10 255\n");
  ASSERT_EQ(CanReplay_OpenLogFile(path.c_str()), 1);
  ASSERT_EQ(CanReplay_ReadNextFrame(), 1);
  EXPECT_EQ(CanReplay.frame.id, 100u);
  EXPECT_TRUE(CanReplay.frame.tx);
  EXPECT_EQ(CanReplay.frame.data[1], 255);
  EXPECT_DOUBLE_EQ(CanReplay.frame.time, 0.4);
  EXPECT_EQ(CanReplay_ReadNextFrame(), 0);
}

// Far behind, the schedule is re-based (one frame, the next at its distance)
// and the time label says how late; loop mode starts again, without it the
// player pauses; the reject list suppresses frames.
TEST_F(ReplayTest, RebaseTooLateLoopPauseAndReject) {
  std::string path = Write("small.asc",
                           "date x\nbase hex  timestamps absolute\n"
                           "   0.000 1 100 Rx d 1 01\n"
                           "   0.100 1 101 Rx d 1 02\n"
                           "   1.000 1 102 Tx d 1 03\n"
                           "   1.100 1 103 Rx d 1 04\n");
  ASSERT_EQ(CanReplay_OpenLogFile(path.c_str()), 1);
  CanReplay.options.loopMode = 1;
  CanReplay_Play();
  CanMessage m{};
  CanReplay_Step();
  ASSERT_EQ(UCAN_ReadBuffered(0, &m), 1);
  EXPECT_EQ(m.id, 0x100u);

  // 1.5 s late: the next frame is due its file distance (0.1 s) from now.
  Clock_AdvanceMs(1500);
  CanReplay_Step();
  EXPECT_EQ(UCAN_ReadBuffered(0, &m), 0) << "no burst after re-basing";
  CanReplayView view{};
  CanReplay_View(100, &view);
  EXPECT_STREQ(view.time, "1.4 sec TOO LATE");
  EXPECT_STREQ(view.caption, "Logfile PLAYING");
  EXPECT_TRUE(view.captionChanged);
  Clock_AdvanceMs(100);
  CanReplay_Step();
  ASSERT_EQ(UCAN_ReadBuffered(0, &m), 1);
  EXPECT_EQ(m.id, 0x101u);

  // The next step reads the next frame, due 0.9 s after the one played.
  Clock_AdvanceMs(5);
  CanReplay_Step();
  Clock_AdvanceMs(890);
  CanReplay_Step();
  EXPECT_EQ(UCAN_ReadBuffered(0, &m), 0);
  Clock_AdvanceMs(5);
  CanReplay_Step();
  ASSERT_EQ(UCAN_ReadBuffered(0, &m), 1);
  EXPECT_EQ(m.id, 0x102u);
  CanReplay.lateness = -0.5;
  CanReplay_View(100, &view);
  EXPECT_STREQ(view.time, "1.0 sec");
  EXPECT_FALSE(view.captionChanged);

  // Reject transmitted frames and 0x100: in the loop only 0x101 and 0x103 remain.
  StrCopyBounded(CanReplay.options.reject, "Tx, 0x100", sizeof CanReplay.options.reject);
  std::vector<uint32_t> ids;
  for (int i = 0; i < 800; ++i) {
    Clock_AdvanceMs(5);
    CanReplay_Step();
    while (UCAN_ReadBuffered(0, &m)) ids.push_back(m.id);
  }
  ASSERT_GE(ids.size(), 4u);
  EXPECT_EQ(ids[0], 0x103u);
  EXPECT_EQ(ids[1], 0x101u);
  EXPECT_EQ(ids[2], 0x103u);
  EXPECT_EQ(CanReplay.state, CANREPLAY_PLAYING);

  CanReplay.options.loopMode = 0;
  for (int i = 0; i < 800 && CanReplay.state == CANREPLAY_PLAYING; ++i) {
    Clock_AdvanceMs(5);
    CanReplay_Step();
  }
  EXPECT_EQ(CanReplay.state, CANREPLAY_PAUSED);
  CanReplay_View(100, &view);
  EXPECT_STREQ(view.caption, "Logfile PAUSED");
  EXPECT_EQ(view.trackPos, CanReplay.firstFramePos * 100 / CanReplay.fileSize);
}

TEST_F(ReplayTest, OptionListsAndTimerPosting) {
  struct {
    const char* text;
    int first;
    int want[4];
  } lists[] = {{"", 1, {1, 0, 0, 0}}, {"3, 0x4,5", 2, {3, 4, 5, 0}}, {" ,7", 2, {2, 7, 0, 0}}};
  for (const auto& c : lists) {
    int ch[4];
    CanReplay_ParseChannels(c.text, ch, c.first);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ch[i], c.want[i]) << c.text;
  }
  int ch[4] = {1, 0, 3, 0};
  char text[32];
  CanReplay_FormatChannels(ch, text, sizeof text);
  EXPECT_STREQ(text, "1,3");

  struct {
    const char* list;
    uint32_t id;
    bool tx;
    bool rejected;
  } rejects[] = {{"0x123, Rx", 0x123, true, true}, {"0x123, Rx", 0x5, false, true}, {"0x123, Rx", 0x5, true, false},
                 {"7, 0x5", 0x5, false, false},   {" Tx ,0x1ABCDEF", 0x1ABCDEF, false, true}};
  for (const auto& r : rejects) EXPECT_EQ(CanReplay_Rejected(r.list, r.id, r.tx), r.rejected) << r.list;

  const char* cursor = "  0x1aF; rest";
  EXPECT_EQ(ASC_ParseHex(&cursor), 0x1AFu);
  EXPECT_STREQ(cursor, "; rest");

  // At most one step message waits; a step allows the next.
  EXPECT_TRUE(CanReplay_TimerTick());
  EXPECT_FALSE(CanReplay_TimerTick());
  EXPECT_FALSE(CanReplay_TimerTick());
  int refreshes = 0;
  for (int i = 0; i < 64; ++i) refreshes += CanReplay_Step();
  EXPECT_EQ(refreshes, 2);
  EXPECT_TRUE(CanReplay_TimerTick());
  EXPECT_EQ(CanReplay.timerTicks.load(), 4u);
}

// The CAN log player on a hand-driven clock: logs written by python-can's
// ASCWriter and can-utils' log2asc, decimal and relative ASC and a semicolon
// trace reach the CAN layer's receive queue as python-can's ASCReader reads
// them, at their time; re-basing, loop and pause, reject list and labels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "can/can_intf_settings.h"
#include "can/can_replay.h"
#include "can/ucan.h"
#include "recording_bus.h"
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
  for (const auto& line : PythonScriptLines("tests/read_asc.py", path.c_str())) {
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
    ASSERT_EQ(cantest::SelectRecordingBus(), 1);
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
    EXPECT_EQ(CanReplay_Play(), 1);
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
    if (channelsToBus) { EXPECT_EQ(UCAN_BusIndex(m), expected[i].channel == 1 ? 1 : 0); }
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
    ASSERT_EQ(cantest::SelectRecordingBus(), 1);
    ASSERT_EQ(CanReplay_OpenLogFile(c.path.c_str()), 1);
    CanReplay_ParseChannels("1,3", CanReplay.options.bus1, 1);
    ExpectPlayedAsRead(PlayAll(2.0), c.expected, c.channelsToBus);
  }
}

TEST_F(ReplayTest, HeaderWithoutFrameSectionIsRefused) {
  std::string path = Write("none.asc", "date Mon Jan 1 00:00:00 2024\nbase hex  timestamps absolute\n");
  EXPECT_EQ(CanReplay_OpenLogFile(path.c_str()), 0);
  EXPECT_EQ(CanReplay.fileOpen, 0);
  EXPECT_EQ(std::string(CanReplay.error), "No CAN frame found in \"" + path + "\" .");
  EXPECT_EQ(CanReplay_OpenLogFile(Path("missing.asc").c_str()), 0);
  EXPECT_EQ(std::string(CanReplay.error), "Cannot open \"" + Path("missing.asc") + "\" .");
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
  ASSERT_EQ(CanReplay_Play(), 1);
  CanMessage m{};
  CanReplay_Step();
  ASSERT_EQ(UCAN_ReadBuffered(0, &m), 1);
  EXPECT_EQ(m.id, 0x100u);

  // 1.5 s late: the waiting frame goes out and the schedule is re-based: the
  // next frame is due its file distance (0.9 s) from now, not at once.
  Clock_AdvanceMs(1500);
  CanReplay_Step();
  ASSERT_EQ(UCAN_ReadBuffered(0, &m), 1);
  EXPECT_EQ(m.id, 0x101u);
  EXPECT_EQ(UCAN_ReadBuffered(0, &m), 0) << "no burst after re-basing";
  CanReplayView view{};
  CanReplay_View(100, &view);
  EXPECT_STREQ(view.caption, "Logfile PLAYING");
  EXPECT_TRUE(view.captionChanged);
  Clock_AdvanceMs(895);
  CanReplay_Step();
  EXPECT_EQ(UCAN_ReadBuffered(0, &m), 0);
  Clock_AdvanceMs(5);
  CanReplay_Step();
  ASSERT_EQ(UCAN_ReadBuffered(0, &m), 1);
  EXPECT_EQ(m.id, 0x102u);
  CanReplay.lateness = -1.5;
  CanReplay_View(100, &view);
  EXPECT_STREQ(view.time, "1.5 sec TOO LATE");
  CanReplay.lateness = -0.5;
  CanReplay_View(100, &view);
  EXPECT_STREQ(view.time, "1.1 sec") << "the frame read next";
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

namespace {

// The player with "send to real CAN bus" on an adapter that records.
class ReplayToBusTest : public ReplayTest {
 protected:
  std::vector<Played> PlayToBus(const std::string& path) {
    if (!CanReplay_OpenLogFile(path.c_str())) {
      ADD_FAILURE() << CanReplay.error;
      return {};
    }
    CanReplay.options.sendToCan = 1;
    return PlayAll(2.0);
  }
};

std::string Ids(const std::vector<Played>& played) {
  std::string s;
  char b[16];
  for (const Played& p : played) {
    std::snprintf(b, sizeof b, "%s%X%s", s.empty() ? "" : " ", unsigned(UCAN_Identifier(p.msg)),
                  UCAN_IsExtended(p.msg) ? "x" : "");
    s += b;
  }
  return s;
}

std::string BusIds() {
  std::vector<Played> sent;
  for (const CanMessage& m : cantest::g_onBus) sent.push_back({m, 0});
  return Ids(sent);
}

}  // namespace

// A line that does not carry a whole frame is refused: nothing of it reaches
// the receive queue or the bus, and the frames around it keep their pace.
TEST_F(ReplayToBusTest, BadLinesAreRefusedAndNothingOfThemIsSent) {
  const std::string asc = "date x\nbase hex  timestamps absolute\nBegin Triggerblock\n";
  const std::string trc = ";$FILEVERSION=1.1\n;   Message Number\n";
  const std::string ascGood = "   0.100000 1  7FF  Rx   d 1 AA\n   0.200000 1  7FE  Rx   d 1 BB\n";
  const std::string trcGood = "     8)       100.0  Rx  07FF  1  AA\n     9)       200.0  Rx  07FE  1  BB\n";
  // A 1 MB line with frame text every 255 characters (the reader's limit).
  std::string chunk = "   0.050000 1  123  Rx   d 1 01";
  chunk.resize(255, ' ');
  std::string overlong;
  for (int i = 0; i < 4112; ++i) overlong += chunk;
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"trace: stated length above the bytes", trc + "     1)        50.0  Rx  0300  4  01 02\n" + trcGood},
      {"trace: remote frame without data", trc + "     1)        50.0  Rx  0300  4\n" + trcGood},
      {"trace: -inf time", trc + "     1)        -inf  Rx  0300  1  01\n" + trcGood},
      {"trace: hexadecimal float time", trc + "     1)   0x1p99999  Rx  0300  1  01\n" + trcGood},
      {"trace: absurd time", trc + "     1)   99999999999999999.0  Rx  0300  1  01\n" + trcGood},
      {"trace: byte above 0xFF", trc + "     1)        50.0  Rx  0300  2  01 1FF\n" + trcGood},
      {"trace: identifier above 29 bits", trc + "     1)        50.0  Rx  20000000  1  01\n" + trcGood},
      {"asc: -inf time", asc + "   -inf 1  300  Rx   d 1 01\n" + ascGood},
      {"asc: +nan time", asc + "   +nan 1  300  Rx   d 1 01\n" + ascGood},
      {"asc: exponent time", asc + "   1e999 1  300  Rx   d 1 01\n" + ascGood},
      {"asc: absurd time", asc + "   99999999999999999.0 1  300  Rx   d 1 01\n" + ascGood},
      {"asc: overlong line", asc + overlong + "\n" + ascGood},
      {"asc: 11-bit identifier above 0x7FF", asc + "   0.050000 1  800  Rx   d 1 01\n" + ascGood},
      {"asc: decimal 11-bit identifier above 2047",
       "date x\nbase dec  timestamps absolute\nBegin Triggerblock\n   0.050000 1  2048  Rx   d 1 1\n"
       "   0.100000 1  2047  Rx   d 1 170\n   0.200000 1  2046  Rx   d 1 187\n"},
      {"asc: 29-bit identifier above 0x1FFFFFFF", asc + "   0.050000 1  20000000x  Rx   d 1 01\n" + ascGood},
      {"asc: byte above 0xFF", asc + "   0.050000 1  300  Rx   d 1 100\n" + ascGood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanReplay_ResetModule();
    cantest::g_onBus.clear();
    auto played = PlayToBus(Write("bad.log", c.text));
    EXPECT_EQ(Ids(played), "7FF 7FE");
    EXPECT_EQ(BusIds(), "7FF 7FE");
    if (played.size() == 2) {
      EXPECT_NEAR(played[1].at - played[0].at, 0.1, 0.0055) << "the pace is kept";
    }
    for (const Played& p : played) EXPECT_EQ(p.msg.length, 1);
  }
}

// The same lines in one ASC log: only its whole frames play.
TEST_F(ReplayToBusTest, AscLogWithBadLinesPlaysOnlyItsFrames) {
  auto played = PlayToBus(XUT_SOURCE_DIR "/tests/can/bad_lines.asc");
  EXPECT_EQ(Ids(played), "101 800x 106");
  EXPECT_EQ(BusIds(), "101 800x 106");
}

// Random bytes (a first line beginning with ";" selects the trace form) hold
// no frame: the file is refused with a word, nothing is played.
TEST_F(ReplayToBusTest, RandomBytesAreRefusedWithAWord) {
  std::mt19937 random(20240101);
  std::string bytes = ";";
  for (int i = 0; i < 65536; ++i) bytes += char(random() & 0xFF);
  const std::string path = Write("random.trc", bytes);
  EXPECT_EQ(CanReplay_OpenLogFile(path.c_str()), 0);
  EXPECT_EQ(CanReplay.fileOpen, 0);
  EXPECT_EQ(std::string(CanReplay.error), "No CAN frame found in \"" + path + "\" .");
  CanReplay_Play();
  for (int i = 0; i < 20; ++i) {
    Clock_AdvanceMs(5);
    CanReplay_Step();
  }
  CanMessage m{};
  EXPECT_EQ(UCAN_ReadBuffered(0, &m), 0);
  EXPECT_TRUE(cantest::g_onBus.empty());
}

// A log of 1 ms steps plays in real time with 5 ms steps: every frame in the
// step in which it becomes due, frames of one time stamp in the same step.
TEST_F(ReplayTest, OneMillisecondLogPlaysInRealTime) {
  std::string text = ";$FILEVERSION=1.1\n";
  std::vector<double> times;
  for (int i = 0; i < 1000; ++i) {
    const double ms = i < 100 ? double(i / 4 * 4) : double(i);  // four frames per stamp at first
    times.push_back(ms / 1000.0);
    char line[80];
    std::snprintf(line, sizeof line, "%6d)  %10.1f  Rx  %04X  1  %02X\n", i + 1, ms, 0x100 + i % 0x600, i & 0xFF);
    text += line;
  }
  ASSERT_EQ(CanReplay_OpenLogFile(Write("fast.trc", text).c_str()), 1);
  auto played = PlayAll(1.2);
  ASSERT_EQ(played.size(), times.size());
  for (size_t i = 0; i < played.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(played[i].msg.data[0], uint8_t(i & 0xFF));
    const double late = (played[i].at - played[0].at) - times[i];
    EXPECT_GE(late, -1e-9);
    EXPECT_LE(late, 0.005 + 1e-9);
    if (i > 0 && times[i] == times[i - 1]) {
      EXPECT_EQ(played[i].at, played[i - 1].at);
    }
  }
  EXPECT_EQ(CanReplay.state, CANREPLAY_PAUSED);
}

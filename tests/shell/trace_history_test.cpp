// One trace history for the program: the log writes it from any thread, the
// CAN-via-UDP link from its sending thread, while the messages panel, a reader
// and a script's trace.entry read it.
#include <atomic>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "can_test_util.h"
#include "script_fixture.h"
#include "can/cvudp.h"
#include "base/trace.h"
#include "shell/message_panel.h"
#include "base/msg_log.h"

namespace {

const std::regex kLoggerEntry(R"(\d{4}\.\d{3} E: logger [0-3] message \d{4})");
const std::regex kDatagramEntry(R"(\d{4}\.\d{3} TX dgram L=008 02 00 04 00 64 3\d 3\d 3\d)");
// the link's own connect requests
const std::regex kCommandEntry(R"(\d{4}\.\d{3} TX dgram L=024 03 00 14 00( [0-9A-F]{2}){10})");
const std::regex kLoggerLine(R"(127 logger [0-3] message \d{4})");

bool WholeEntry(const std::string& t) {
  return std::regex_match(t, kLoggerEntry) || std::regex_match(t, kDatagramEntry) || std::regex_match(t, kCommandEntry);
}

// Checks every line as it arrives: log lines and the trace lines the panel adds.
class CheckingSink : public MessagePanelSink {
 public:
  std::vector<std::string> logLines, traceLines;
  int broken = 0;
  void AppendMessageLine(int32_t source, int32_t level, const char* text) override {
    std::string t = text;
    if (source == -1) {
      traceLines.push_back(t);
      if (!WholeEntry(t) && t.find("final") == std::string::npos) ++broken;
    } else {
      logLines.push_back(std::to_string(level) + " " + t);
      if (!std::regex_match(logLines.back(), kLoggerLine) && t.find("final") == std::string::npos) ++broken;
    }
  }
  void ShowStatusText(const char*) override {}
};

class TraceHistoryTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    MsgLog_ResetModule();
    MsgPanel_Reset();
    MsgQueue_Enable(true);
    Trace_ResetModule();
    CvUDP_ResetModule();
    MsgLogSwitch.pageSwitchesAndTrace = 1;
  }
  void TearDown() override {
    CvUDP_Exit(&link_);
    CvUDP_ResetModule();
    Trace_ResetModule();
    MsgLog_ResetModule();
    MsgPanel_Reset();
  }
  CvUdpContext link_{};
};

// Four loggers, the link's sender, a reader and the panel at once. Every entry
// read is whole; the entries of each writer are all there, once each.
std::vector<std::string> TraceHistoryTest_RunRound(CvUdpContext* link, int perLogger, int datagrams,
                                                   CheckingSink& sink, int* brokenByReader) {
  constexpr int kLoggers = 4;
  std::atomic<int> running{kLoggers + 1};
  std::atomic<int> broken{0}, readerPasses{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kLoggers; ++t)
    threads.emplace_back([t, perLogger, &running] {
      for (int i = 0; i < perLogger; ++i) LogPrintf(MSG_LEVEL_ERROR, "logger %d message %04d", t, i);
      --running;
    });
  threads.emplace_back([link, datagrams, &running] {  // the link's sending thread
    for (int i = 0; i < datagrams; ++i) {
      char payload[16];
      std::snprintf(payload, sizeof payload, "d%03d", i % 1000);
      CvUDP_SendBlock(link, CVUDP_STRING, payload, 4);
    }
    --running;
  });
  threads.emplace_back([&] {  // a reader formatting what is shown
    while (running > 0 || readerPasses == 0) {
      for (int i = Trace_GetOldestIndex(); i != Trace_GetHeadIndex(); i = (i + 1) % TRACE_RING_SIZE) {
        char text[TRACE_TEXT_SIZE];
        Trace_EntryToText(i, text, sizeof text);
        if (text[0] && !WholeEntry(text)) ++broken;
      }
      ++readerPasses;
    }
  });
  while (running > 0) MsgPanel_Drain(sink);  // the graphical thread drains meanwhile
  for (std::thread& th : threads) th.join();
  *brokenByReader += broken;
  const uint32_t mask = Trace_EnableMask;
  Trace_EnableMask = mask & ~TRACE_CAN_UDP;  // the link's own requests stop adding entries
  std::vector<std::string> shown;
  for (int i = Trace_GetOldestIndex(); i != Trace_GetHeadIndex(); i = (i + 1) % TRACE_RING_SIZE) {
    char text[TRACE_TEXT_SIZE];
    Trace_EntryToText(i, text, sizeof text);
    shown.emplace_back(text);
  }
  Trace_EnableMask = mask;
  return shown;
}

TEST_F(TraceHistoryTest, LoggersALinkAndReadersShareOneRing) {
  cantest::RawSocket peer;
  CvUDP_InitContext(&link_);
  ASSERT_EQ(CvUDP_Open(&link_, 1, cantest::kLoopback, 0, cantest::kLoopback, peer.port), 1);
  cantest::DrainLog();
  Trace_EnableMask = Trace_EnableMask | TRACE_CAN_UDP;
  CheckingSink sink;
  int brokenByReader = 0;

  // many more entries than the ring holds
  std::vector<std::string> shown = TraceHistoryTest_RunRound(&link_, 400, 300, sink, &brokenByReader);
  EXPECT_EQ(shown.size(), size_t(TRACE_VISIBLE_ENTRIES));
  for (const std::string& t : shown) EXPECT_TRUE(WholeEntry(t)) << t;

  // fewer than it shows: nothing is lost
  Trace_Clear();
  shown = TraceHistoryTest_RunRound(&link_, 40, 60, sink, &brokenByReader);
  std::vector<int> perWriter(5, 0);
  for (const std::string& t : shown) {
    int logger = 0, message = 0;
    if (std::sscanf(t.c_str() + 8, " E: logger %d message %d", &logger, &message) == 2)
      perWriter[size_t(logger & 3)] += 1;
    else if (std::regex_match(t, kDatagramEntry)) perWriter[4] += 1;
  }
  EXPECT_EQ(perWriter, (std::vector<int>{40, 40, 40, 40, 60}));

  Trace_EnableMask = Trace_EnableMask & ~TRACE_CAN_UDP;
  while (MsgPanel_Drain(sink) > 0) {  // what the full message ring still holds
  }
  LogPrintf(MSG_LEVEL_ERROR, "final error");
  LogPrintf(MSG_LEVEL_ALERT, "final note");
  for (int i = 0; i < 10; ++i) MsgPanel_Drain(sink);  // 100 lines a tick

  EXPECT_EQ(brokenByReader, 0);
  EXPECT_EQ(sink.broken, 0);
  EXPECT_GT(sink.logLines.size(), 0u);
  for (int i = Trace_GetOldestIndex(); i != Trace_GetHeadIndex(); i = (i + 1) % TRACE_RING_SIZE) {
    char text[TRACE_TEXT_SIZE];
    Trace_EntryToText(i, text, sizeof text);
    EXPECT_EQ(std::string(text).find("final note"), std::string::npos);
  }
  // level 127 in the panel and the trace, level 3 in the panel only
  auto has = [](const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(sink.logLines, "127 final error"));
  EXPECT_TRUE(has(sink.logLines, "3 final note"));
  EXPECT_TRUE(has(sink.traceLines, " E: final error"));
  EXPECT_FALSE(has(sink.traceLines, "final note"));

  ASSERT_EQ(Compile("var\nstring e;\nendvar\ne = trace.entry[(trace.head_index + 255) % 256]\n"), 0)
      << ctx()->errorText;
  EXPECT_EQ(RunToEnd(), 0);
  std::string newest = Text("e");
  ASSERT_GE(newest.size(), 8u);
  EXPECT_EQ(newest.substr(8), " E: final error");
}

}  // namespace

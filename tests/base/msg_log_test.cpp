/*
 * Checks the message ring, the two print calls that feed it, the dump of serial frames as text,
 * and the character FIFO. Messages are escaped and shortened when they are put in, and come out
 * oldest first through MsgQueue_Get or the fixture's Take. The ring, its enable switch and the
 * stop flag are global state, so the tests depend on the fixture and on taking out what they put
 * in.
 */
#include "base/msg_log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/trace.h"
#include "msg_log_fixture.h"

TEST_F(MsgLogTest, EscapesControlCharactersAndCaps) {
  // The literal is split because "\x01d" would be read as one hex escape. Control characters
  // without a short escape become a dot.
  MsgQueue_Put(1, 2, -1, "a\tb\nc\x01" "d\re\x1b");
  EXPECT_EQ(Take(), "a\\tb\\nc.d\\re\\e");
  MsgQueue_Put(1, 2, -1, std::string(300, 'x').c_str());
  EXPECT_EQ(Take().size(), 254u);
  // a CR at the limit is stored as a whole pair: 255 characters
  MsgQueue_Put(1, 2, 0, (std::string(253, 'y') + "\r").c_str());
  std::string s = Take();
  EXPECT_EQ(s.size(), 255u);
  EXPECT_EQ(s.substr(253), "\\r");
  // The limit counts the terminator, so 10 leaves nine characters.
  MsgQueue_Put(1, 2, 10, "0123456789abc");
  EXPECT_EQ(Take(), "012345678");
}

TEST_F(MsgLogTest, FullRingDropsNewestAndRefillsAfterDrain) {
  // The ring takes 2047 messages. When it is full, the new message is refused and the waiting ones
  // stay.
  for (int i = 0; i < 2047; ++i) ASSERT_EQ(MsgQueue_Put(0, 1, -1, std::to_string(i).c_str()), 1) << i;
  EXPECT_EQ(MsgQueue_Put(0, 1, -1, "lost"), 0);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Take(), std::to_string(i));
  // The 100 messages taken out free exactly 100 places, so the put after this loop fails again.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(MsgQueue_Put(0, 1, -1, "again"), 1);
  EXPECT_EQ(MsgQueue_Put(0, 1, -1, "lost"), 0);
}

TEST_F(MsgLogTest, DisabledRingAndStoppedMessages) {
  MsgQueue_Enable(false);
  EXPECT_EQ(MsgQueue_Put(0, 1, -1, "x"), 0);
  EXPECT_EQ(MsgQueue_Get(nullptr, nullptr, nullptr, 0), 0);
  MsgQueue_Enable(true);
  MsgLog_SetStopped(true);
  LogPrintf(MSG_LEVEL_ALERT, "hidden %d", 1);
  // Stopping holds back LogPrintf only: had "hidden 1" been stored, it would be taken first here.
  SimLogPrintf(4, "port %s", "open");
  int32_t source, level;
  EXPECT_EQ(Take(&source, &level), "SIM: port open");
  EXPECT_EQ(source, 4);
  EXPECT_EQ(level, MSG_LEVEL_ALERT);
  EXPECT_EQ(Take(), "<empty>");
  MsgLog_SetStopped(false);
  // LogPrintf has no source argument and takes it from this global, whereas SimLogPrintf is given
  // one.
  CurrentMessageSource = 6;
  LogPrintf(0x17F, "level %s", "cut");
  EXPECT_EQ(Take(&source, &level), "level cut");
  EXPECT_EQ(source, 6);
  EXPECT_EQ(level, MSG_LEVEL_ERROR);
}

TEST_F(MsgLogTest, ConcurrentLoggersNeverCorruptTheRing) {
  std::vector<std::thread> loggers;
  for (int t = 0; t < 4; ++t)
    loggers.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) LogPrintf(MSG_LEVEL_INFO, "thread %d message %d", t, i);
    });
  int taken = 0;
  char buf[300];
  // Messages are read while the loggers still write, so every text must be whole. The spin limit
  // ends the loop if few arrive; the rest is drained after the join.
  for (int spin = 0; spin < 200000 && taken < 100000; ++spin)
    while (MsgQueue_Get(nullptr, nullptr, buf, sizeof buf)) {
      ASSERT_EQ(std::string(buf).rfind("thread ", 0), 0u) << buf;
      ++taken;
    }
  for (auto& t : loggers) t.join();
  while (MsgQueue_Get(nullptr, nullptr, buf, sizeof buf)) ++taken;
  EXPECT_GT(taken, 0);
  // Four threads send 2000 messages each; how many a full ring refuses depends on timing, so only
  // the limits are checked.
  EXPECT_LE(taken, 8000);
}

TEST_F(MsgLogTest, SerialFrameDumps) {
  char out[80];
  const uint8_t text[] = {'!', 'o', 'k', '!', '\r', '\n', 16};
  FormatSerialFrameDump(text, sizeof text, out, sizeof out);
  EXPECT_STREQ(out, "!ok!\\r\\n<ACK>");
  const uint8_t bin[] = {'a', 1, 2, 'b'};
  FormatSerialFrameDump(bin, sizeof bin, out, sizeof out);
  // Text characters come first, without their gaps; the other bytes follow with their count and in
  // hex.
  EXPECT_STREQ(out, "ab<2 non-text bytes> 01 02");
  const uint8_t hd[] = {'H', 'D', 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x01, 0x02};
  FormatSerialFrameDump(hd, sizeof hd, out, sizeof out);
  // Behind "HD", four bytes are joined with the high byte first and the next two stand alone; the
  // rest follows as plain hex.
  EXPECT_STREQ(out, "HD 0x12345678 0x9A 0xBC 01 02 CS-ERROR !");
  std::string longText(200, 'z');
  FormatSerialFrameDump(reinterpret_cast<const uint8_t*>(longText.data()), 200, out, sizeof out);
  // A dump that is cut to the buffer still ends with the full length of the frame.
  EXPECT_NE(std::string(out).find(" [200 bytes]"), std::string::npos);
  EXPECT_LT(std::string(out).size(), 80u);
}

TEST_F(MsgLogTest, KeyFifoKeepsOneSlotFree) {
  std::string big(40000, 'k');
  EXPECT_EQ(CharFifo_PutString(big.c_str()), 32767);
  char c;
  EXPECT_EQ(CharFifo_Get(&c), 1);
  // Reading one character frees one place, so only the 'x' fits and the result tells the caller
  // so.
  EXPECT_EQ(CharFifo_PutString("xy"), 1);
}

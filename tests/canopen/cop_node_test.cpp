// NMT, error control and emergency of the node on the hand-driven clock.
#include "canopen/nmt.h"
#include "cop_test_node.h"
#include "canopen/cop_objects.h"
#include "devices/adc_beeper.h"

using namespace coptest;

namespace {

// Drives a CANopen slave node through its object writes, network commands, guard requests and
// emergencies, and checks the frames, log lines and stored objects that result. Time moves only
// when a test advances the clock, and the node acts when a cycle is run, so periods can be
// compared exactly. Reading the sent frames also removes them, so a bare Sent() call discards what
// earlier steps caused before a measurement starts. The last two tests read the console domain
// locally and check the layout of the variable table.
class NmtTest : public CopNode {
 protected:
  // Runs ms in 10 ms steps; the times (ms from now) at which frames with the id left.
  static std::vector<uint32_t> Times(uint32_t id, uint32_t ms) {
    // Each step takes only the frames sent in it, so a time is the end of its 10 ms step: a frame
    // leaving in the thirtieth step gives 300.
    std::vector<uint32_t> times;
    for (uint32_t t = 10; t <= ms; t += 10) {
      Clock_AdvanceMs(10);
      Cycle();
      for (const Frame& f : Sent())
        if (f.id == id) times.push_back(t);
    }
    return times;
  }
  // Times 500, 1000, 1500 give 500, 500. Fewer than two times give no gaps, so callers assert the
  // count first; otherwise their loops would check nothing.
  static std::vector<uint32_t> Gaps(const std::vector<uint32_t>& times) {
    std::vector<uint32_t> gaps;
    for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
    return gaps;
  }
  // The error register 0x01 becomes the third byte of the frame, after the code with its low byte
  // first.
  static void Emergency(uint16_t code) {
    EmcyRecord r{code, 0x01, {0, 0, 0, 0, 0}, 0};
    EmcpSendEmergency(&r);
  }
};

TEST_F(NmtTest, StartsPreOperationalWithOneBootupAndTheInterruptBit) {
  std::vector<Frame> boot = SentWithId(0x705);
  ASSERT_EQ(boot.size(), 1u);
  EXPECT_EQ(boot[0].data, Bytes{0});
  EXPECT_FALSE(boot[0].remote);
  EXPECT_EQ(COP_IsRunning(), 1);
  EXPECT_EQ(ObdGetNmtState(), kNmtStatePreOperational);
  EXPECT_EQ(COP_NmtStateMirror, 127);
  EXPECT_EQ(g_bus.openedKbit, 500);
  EXPECT_EQ(ADC_InterruptControl & 0x40, 0x40);
}

TEST_F(NmtTest, CommandsForAllOrThisNodeChangeTheStateAndResetsBootOnce) {
  ASSERT_EQ(WriteU16(0x1017, 0, 1000), 0u);  // every state change sends its heartbeat at once
  Sent();
  struct Case {
    Bytes command;
    uint8_t state;
    int bootups;
    int heartbeat;  // the state byte sent at once, -1 none
  };
  // Order matters, because each case starts in the state the previous one left. Node 9 is not this
  // node, and a command for the current state sends nothing. After the reset, heartbeat is -1 even
  // for a real state change, because the unsaved 0x1017 value is gone.
  const Case cases[] = {
      {{1, 0}, kNmtStateOperational, 0, 5},   {{1, 5}, kNmtStateOperational, 0, -1},
      {{1, 9}, kNmtStateOperational, 0, -1},  {{2, 5}, kNmtStateStopped, 0, 4},
      {{128, 0}, kNmtStatePreOperational, 0, 127}, {{2, 9}, kNmtStatePreOperational, 0, -1},
      {{129, 5}, kNmtStatePreOperational, 1, -1},  {{1, 0}, kNmtStateOperational, 0, -1},
      {{130, 0}, kNmtStatePreOperational, 1, -1},
  };
  for (const Case& c : cases) {
    Nmt(c.command[0], c.command[1]);
    std::vector<Frame> frames = SentWithId(0x705);
    EXPECT_EQ(ObdGetNmtState(), c.state) << int(c.command[0]) << "," << int(c.command[1]);
    int bootups = 0, heartbeat = -1;
    for (const Frame& f : frames) {
      // Boot-up and heartbeat share identifier 0x705; only the state byte 0 marks a boot-up.
      if (f.data == Bytes{0})
        ++bootups;
      else
        heartbeat = f.data[0];
    }
    EXPECT_EQ(bootups, c.bootups) << int(c.command[0]);
    EXPECT_EQ(heartbeat, c.heartbeat) << int(c.command[0]);
  }
  EXPECT_EQ(COP_NmtStateMirror, 127);
}

TEST_F(NmtTest, GuardingAnswersRemoteFramesWithToggleAndSupervisesLifeTime) {
  // Guard time 100 ms times factor 3 gives a life time of 300 ms, the moment the emergency is
  // expected below.
  ASSERT_EQ(WriteU16(0x100C, 0, 100), 0u);
  ASSERT_EQ(WriteU8(0x100D, 0, 3), 0u);
  Log();
  Sent();
  Send(0x705, {}, true, 1);
  Cycle();
  Send(0x705, {}, true, 1);
  Cycle();
  std::vector<Frame> replies = SentWithId(0x705);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].data, Bytes{0x7F});
  // The second answer is the same state 0x7F with toggle bit 0x80 set.
  EXPECT_EQ(replies[1].data, Bytes{0xFF});
  EXPECT_FALSE(replies[0].remote);
  // No further requests: two lost messages, then the connection is lost once.
  std::vector<uint32_t> emcy = Times(0x85, 600);
  std::vector<std::string> log = Log();
  EXPECT_EQ(Count(log, "CcmCbLgsEvent(): Node Connected"), 1);
  EXPECT_EQ(Count(log, "CcmCbLgsEvent(): Message Lost"), 2);
  EXPECT_EQ(Count(log, "CcmCbLgsEvent(): Connection Lost"), 1);
  ASSERT_EQ(emcy.size(), 1u);
  EXPECT_EQ(emcy[0], 300u);
  EXPECT_EQ(ReadU32(0x1003, 1) & 0xFFFF, 0x8130u);
  Send(0x705, {}, true, 1);
  Cycle();
  std::vector<Frame> after = Sent();
  // A new guard request is answered first, then an emergency with code 0 reports that the error
  // has gone.
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].id, 0x705u);
  EXPECT_EQ(after[1].id, 0x85u);
  EXPECT_EQ(after[1].data, (Bytes{0, 0, 0x11, 0, 0, 0, 0, 0}));
}

TEST_F(NmtTest, HeartbeatAndLifeGuardingExcludeEachOther) {
  ASSERT_EQ(WriteU16(0x100C, 0, 100), 0u);
  ASSERT_EQ(WriteU8(0x100D, 0, 3), 0u);
  EXPECT_EQ(WriteU16(0x1017, 0, 500), 0x06010000u);
  // A zero factor alone switches guarding off, although 0x100C still holds 100. The heartbeat is
  // then accepted, and it blocks guarding in turn.
  ASSERT_EQ(WriteU8(0x100D, 0, 0), 0u);
  ASSERT_EQ(WriteU16(0x1017, 0, 500), 0u);
  EXPECT_EQ(WriteU16(0x100C, 0, 200), 0x06010000u);
  Sent();
  std::vector<uint32_t> times = Times(0x705, 2100);
  ASSERT_GE(times.size(), 4u);
  for (uint32_t gap : Gaps(times)) EXPECT_EQ(gap, 500u);
}

TEST_F(NmtTest, HeartbeatFromBootupIsNineTenthsAndAfterAWriteTheFullTime) {
  ASSERT_EQ(WriteU16(0x1017, 0, 1000), 0u);
  // Saving lets the 1000 ms survive the reset, so the node starts its heartbeat from the stored
  // value.
  ASSERT_EQ(WriteU32(0x1010, 2, kCcmSaveSignature), 0u);
  Nmt(kNmtCmdResetNode, kNode);
  Sent();
  std::vector<uint32_t> fromBoot = Times(0x705, 3000);
  ASSERT_GE(fromBoot.size(), 3u);
  for (uint32_t gap : Gaps(fromBoot)) EXPECT_EQ(gap, 900u);
  // The value is unchanged; the write itself moves the period from 900 to 1000 ms.
  ASSERT_EQ(WriteU16(0x1017, 0, 1000), 0u);
  Sent();
  std::vector<uint32_t> times = Times(0x705, 3500);
  ASSERT_GE(times.size(), 3u);
  for (uint32_t gap : Gaps(times)) EXPECT_EQ(gap, 1000u);
  // 0 stops the heartbeat.
  ASSERT_EQ(WriteU16(0x1017, 0, 0), 0u);
  EXPECT_TRUE(Times(0x705, 3000).empty());
}

TEST_F(NmtTest, HeartbeatKeepsItsPeriodWhereTheClockWraps) {
  ASSERT_EQ(WriteU16(0x1017, 0, 100), 0u);
  Run(200);
  // Just before the 32-bit clock of 100 µs ticks wraps.
  const uint32_t now = Cop_Now();
  // Stops 3000 ticks, or 300 ms, before the wrap, so the 1000 ms measured below cross it and end
  // near tick 7000. The 64-bit cast comes before the multiplication, since ticks times 100 would
  // overflow 32 bits.
  Clock_AdvanceMicros(uint64_t(0xFFFFFFFFu - now - 3000u) * 100u);
  Cycle();
  // Drops whatever the jump made overdue, so that only regular gaps are measured.
  Sent();
  std::vector<uint32_t> times = Times(0x705, 1000);
  EXPECT_LT(Cop_Now(), 100000u);  // wrapped
  ASSERT_GE(times.size(), 9u);
  for (uint32_t gap : Gaps(times)) EXPECT_EQ(gap, 100u);
}

TEST_F(NmtTest, ErrorHistoryKeepsTheNewestFourAndClearsOnZero) {
  for (uint16_t code = 1; code <= 5; ++code) Emergency(code);
  std::vector<Frame> emcy = SentWithId(0x85);
  ASSERT_EQ(emcy.size(), 5u);
  EXPECT_EQ(emcy[4].data, (Bytes{5, 0, 0x01, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ReadU32(0x1001, 0), 0x01u);
  EXPECT_EQ(ReadU32(0x1003, 0), 4u);
  // Subindex 1 is the newest: codes 5, 4, 3, 2 remain and code 1 has been pushed out.
  for (uint8_t sub = 1; sub <= 4; ++sub) EXPECT_EQ(ReadU32(0x1003, sub), 6u - sub);
  EXPECT_EQ(WriteU8(0x1003, 0, 1), 0x06090030u);
  EXPECT_EQ(WriteU32(0x1003, 1, 0), 0x06010002u);
  ASSERT_EQ(WriteU8(0x1003, 0, 0), 0u);
  EXPECT_EQ(ReadU32(0x1003, 0), 0u);
  EXPECT_EQ(ReadU32(0x1003, 1), 0u);
  // Stopped: no frame, the history still grows.
  Nmt(kNmtCmdStop, 0);
  Sent();
  Emergency(7);
  EXPECT_TRUE(SentWithId(0x85).empty());
  uint32_t newest = 0;
  uint16_t size = 4;
  ASSERT_EQ(ObdReadEntry(0x1003, 1, &newest, &size), 0);  // a stopped node answers no SDO
  EXPECT_EQ(newest, 7u);
}

TEST_F(NmtTest, EmergencyIdFollowsObject1014) {
  EXPECT_EQ(ReadU32(0x1014, 0), 0x85u);
  EXPECT_EQ(WriteU32(0x1014, 0, 0x705), 0x06040043u);  // the error-control COB has it
  ASSERT_EQ(WriteU32(0x1014, 0, 0x95), 0u);
  Emergency(0x1234);
  EXPECT_EQ(SentWithId(0x95).size(), 1u);
  // Bit 31 marks the identifier as not valid, which silences emergencies altogether.
  ASSERT_EQ(WriteU32(0x1014, 0, 0x80000095u), 0u);
  Emergency(0x1234);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace

namespace {

// The console domain read here (as the script's local object access does) and
// its output buffer's rule: output is taken only while it fits.
TEST_F(CopNode, ConsoleDomainReadsLocallyAndAppendsOnlyWhatFits) {
  uint8_t buffer[2048];
  uint16_t size = sizeof buffer;
  ASSERT_EQ(CcmReadObjectValue(0x5112, 0, buffer, &size), kCopSuccessful);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), "Moppelkotze .");
  // The call replaces size with the number of bytes read, so the capacity must be set again before
  // each read.
  size = sizeof buffer;
  ASSERT_EQ(CcmReadObjectValue(0x5112, 0, buffer, &size), kCopSuccessful);
  EXPECT_EQ(size, 0);  // emptied by the read
  EXPECT_EQ(ConsoleDomain_Free(), 2048);

  const std::vector<uint8_t> half(1024, 'a');
  EXPECT_EQ(ConsoleDomain_Append(half.data(), 1024), 1);
  EXPECT_EQ(ConsoleDomain_Free(), 0);  // room is reported only for an empty buffer
  // The second half still fits although the reported room is 0, so the return value of the append
  // decides, not the reported room.
  EXPECT_EQ(ConsoleDomain_Append(half.data(), 1024), 1);
  EXPECT_EQ(ConsoleDomain_Append(half.data(), 1), 0);
  EXPECT_EQ(ConsoleDomain_Append(half.data(), 0), 0);
  size = sizeof buffer;
  ASSERT_EQ(CcmReadObjectValue(0x5112, 0, buffer, &size), kCopSuccessful);
  // Exactly 2048 shows that the refused appends left nothing behind.
  EXPECT_EQ(size, 2048);

  // Over SDO a write announcing more than the 2048-byte buffer is refused.
  EXPECT_EQ(AbortOf(Request(InitFrame(0x21, 0x5112, 0, 2049))), 0x06070012u);
}

TEST_F(CopNode, VariableTableEndsWithTheTerminalObjects) {
  const ObdVarParam* table = nullptr;
  uint16_t count = 0;
  COP_GetVarTable(&table, &count);
  // Must stop the test on a mismatch, because the fixed indexes up to 381 below rely on it.
  ASSERT_EQ(count, 382);
  EXPECT_EQ(table[360].index, 0x5000);
  EXPECT_STREQ(reinterpret_cast<const char*>(table[360].argument), "Number of digital input groups");
  EXPECT_EQ(table[371].index, 0x5111);
  EXPECT_EQ(table[371].size, 3216);
  EXPECT_STREQ(reinterpret_cast<const char*>(table[381].argument), "Printing Attributes");
  for (uint16_t i = 0; i < count; ++i) EXPECT_EQ(table[i].flags, 0x000F) << i;
  EXPECT_EQ(ReadU32(0x5000, 0), 4u);
  EXPECT_EQ(ReadU32(0x5001, 0), 6u);
}

}  // namespace

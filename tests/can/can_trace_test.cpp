// The trace lines of CAN frames and the CAN layer's messages in the message log.
#include "can/can_trace.h"

#include <gtest/gtest.h>

#include <string>

#include "base/msg_log.h"
#include "base/trace.h"
#include "can/ucan.h"
#include "msg_log_fixture.h"

TEST_F(MsgLogTest, CanFrameTraceLine) {
  MsgLogSwitch.showRxFrames = 1;
  MsgLogSwitch.addComments = 1;
  // The expected line shows the timestamp padded to eight digits, and ".x" marks the extended
  // identifier.
  CanMessage m{};
  m.id = 0x20000000u | 0x1234567u;
  m.timestamp = 42;
  m.length = 2;
  m.data[0] = 0xAB;
  m.data[1] = 0x01;
  CanTrace_RxHook(&m);
  int32_t source, level;
  // six empty positions of three characters each, then " ; "
  EXPECT_EQ(Take(&source, &level), "00000042: CAN1 0x01234567.x AB 01 " + std::string(18, ' ') + " ; rx #1");
  EXPECT_EQ(source, 4);
  EXPECT_EQ(level, MSG_LEVEL_RX_FRAME);
  MsgLogSwitch.decimalIds = 1;
  MsgLogSwitch.addComments = 0;
  // Bit 30 selects the second bus, shown as CAN2. The remote frame prints "r" and XX instead of
  // data; with one position used, seven empty ones of three characters make 21 blanks.
  m.id = (1u << 30) | 100u;
  m.flags = CAN_FLAG_REMOTE;
  m.length = 1;
  FormatCanFrameTrace(0x85, &m, 3);
  EXPECT_EQ(Take(), "00000042: CAN2 #0100rXX " + std::string(21, ' ') + " [SIM]");
  UCAN_LogMessage(3, "bus off");
  EXPECT_EQ(Take(&source, &level), "UCAN-Failure: bus off");
  EXPECT_EQ(level, MSG_LEVEL_FAILURE);
}

// A blacklisted identifier is left out of the display only: 0x181 gives no line and 0x182 does,
// yet the counter rises by 2.
TEST_F(MsgLogTest, BlacklistedFramesAreCountedButNotShown) {
  MsgLogSwitch.showTxFrames = 1;
  Trace_SetBlacklistEntry(0, 0x181);
  CanMessage m{};
  m.id = 0x181;
  // The counter is global and may already hold frames from earlier tests, so only the difference
  // is checked.
  int32_t before = TxFrameCounter;
  CanTrace_TxHook(&m);
  EXPECT_EQ(Take(), "<empty>");
  m.id = 0x182;
  CanTrace_TxHook(&m);
  EXPECT_NE(Take(), "<empty>");
  EXPECT_EQ(TxFrameCounter - before, 2);
  Trace_Init();
}

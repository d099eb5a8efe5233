// PDO and SYNC of the node on the hand-driven clock.
#include "appl_test_hooks.h"
#include "can/can_sim.h"
#include "cop_test_node.h"
#include "runtime/display_vars.h"
#include "can/can_trace.h"

using namespace coptest;

namespace {

// Tests configure PDOs before calling Start, and read the outgoing frames through Sent or
// SentWithId, which also remove them, so a bare Sent() serves to discard earlier traffic.
class PdoTest : public CopNode {
 protected:
  // Packs a mapping entry as index, subindex and bit length: Map(0x4007, 1, 32) gives 0x40070120.
  static uint32_t Map(uint16_t index, uint8_t sub, uint8_t bits) { return uint32_t(index) << 16 | sub << 8 | bits; }
  // Communication and mapping of a PDO (commIndex 0x1400.. or 0x1800..), left valid.
  static void Configure(uint16_t comm, uint32_t cobId, uint8_t type, std::vector<uint32_t> mapping,
                        uint16_t inhibit = 0, uint16_t eventTimer = 0) {
    // The mapping object lies 0x200 above the communication object, so 0x1800 pairs with 0x1A00
    // and 0x1400 with 0x1600.
    const uint16_t map = uint16_t(comm + 0x200);
    // Bit 31 marks the PDO invalid while it is being changed; the last write clears it again and
    // puts the finished configuration into use.
    ASSERT_EQ(WriteU32(comm, 1, cobId | 0x80000000u), 0u);
    ASSERT_EQ(WriteU8(comm, 2, type), 0u);
    ASSERT_EQ(WriteU16(comm, 3, inhibit), 0u);
    ASSERT_EQ(WriteU16(comm, 5, eventTimer), 0u);
    // Entries can be written only while the count is zero, so the count is cleared first and set
    // after the last entry.
    ASSERT_EQ(WriteU8(map, 0, 0), 0u);
    for (size_t i = 0; i < mapping.size(); ++i) ASSERT_EQ(WriteU32(map, uint8_t(i + 1), mapping[i]), 0u);
    ASSERT_EQ(WriteU8(map, 0, uint8_t(mapping.size())), 0u);
    ASSERT_EQ(WriteU32(comm, 1, cobId), 0u);
  }
  static void Start() {
    // Command 1 to node 0 starts all nodes; PDOs are not exchanged before that.
    Nmt(1, 0);
    Sent();
  }
  static void Sync() {
    Send(0x80, {});
    Cycle();
  }
};

TEST_F(PdoTest, MappingRefusals) {
  ASSERT_EQ(WriteU32(0x1A00, 1, Map(0x4001, 1, 8)), 0u);
  ASSERT_EQ(WriteU32(0x1A00, 2, Map(0x4005, 1, 8)), 0u);
  ASSERT_EQ(WriteU8(0x1A00, 0, 2), 0u);
  Log();
  // The count is still 2, so even rewriting the same entry is refused.
  EXPECT_EQ(WriteU32(0x1A00, 1, Map(0x4001, 1, 8)), 0x06010000u);
  EXPECT_EQ(Count(Log(), "count of mapped objects must be zero before mapping"), 1);
  ASSERT_EQ(WriteU8(0x1A00, 0, 0), 0u);
  EXPECT_EQ(WriteU32(0x1A00, 1, Map(0x4001, 1, 8)), 0u);
  struct Case {
    uint32_t value;
    uint32_t abort;
  };
  const Case refused[] = {
      {Map(0x4003, 1, 8), 0x06040041},   // a 2-byte object with 8 bits
      {Map(0x4004, 9, 32), 0x06040041},  // not mappable
      {Map(0x1017, 0, 16), 0x06040041},  // no variable
      {Map(0x4123, 1, 8), 0x06040041},   // no such object
  };
  for (const Case& c : refused) EXPECT_EQ(WriteU32(0x1A00, 2, c.value), c.abort) << std::hex << c.value;
  ASSERT_EQ(WriteU32(0x1A00, 1, Map(0x4004, 1, 32)), 0u);
  ASSERT_EQ(WriteU32(0x1A00, 2, Map(0x4004, 2, 32)), 0u);
  ASSERT_EQ(WriteU32(0x1A00, 3, Map(0x4001, 1, 8)), 0u);
  // The entries were accepted one by one; their sum is checked when the count is written. 32 + 32
  // + 8 gives 72 bits, over the 64 of a CAN frame, while the first two alone fill it exactly.
  EXPECT_EQ(WriteU8(0x1A00, 0, 3), 0x06040042u);
  EXPECT_EQ(Count(Log(), "Max PDO length exceeded ( 72 bits instead of 64  )"), 1);
  // Nine is out of range as a count, which gives a different abort code from a mapping that is too
  // long.
  EXPECT_EQ(WriteU8(0x1A00, 0, 9), 0x06090031u);
  EXPECT_EQ(WriteU8(0x1A00, 0, 2), 0u);
}

TEST_F(PdoTest, SynchronousTransmitPdos) {
  // Type 3 sends with every third SYNC whether or not the value changed; type 0 on the next line
  // waits for a change.
  Configure(0x1800, 0x185, 3, {Map(0x4007, 1, 32)});
  Configure(0x1801, 0x285, 0, {Map(0x4005, 1, 8)});
  COP_AppVars.AppVarUns32[0] = 0x11223344;
  Start();
  std::vector<int> cyclic, acyclic;
  for (int n = 1; n <= 9; ++n) {
    if (n == 5) COP_AppVars.AppVarUns8[0] = 42;
    Sync();
    for (const Frame& f : Sent()) {
      if (f.id == 0x185) {
        cyclic.push_back(n);
        EXPECT_EQ(f.data, (Bytes{0x44, 0x33, 0x22, 0x11}));
      }
      if (f.id == 0x285) {
        acyclic.push_back(n);
        EXPECT_EQ(f.data, Bytes{42});
        EXPECT_FALSE(f.remote);
      }
    }
  }
  EXPECT_EQ(cyclic, (std::vector<int>{3, 6, 9}));
  // Type 0: only after its value changed; the cycle notices the change after
  // dispatching the SYNC it came with, so it leaves with the next one.
  EXPECT_EQ(acyclic, (std::vector<int>{6}));
}

TEST_F(PdoTest, EventTimerAndInhibitTime) {
  Configure(0x1800, 0x185, 255, {Map(0x4006, 1, 16)}, 50, 100);  // 5 ms inhibit, 100 ms event timer
  Start();
  std::vector<uint32_t> times;
  for (uint32_t t = 10; t <= 1000; t += 10) {
    Clock_AdvanceMs(10);
    Cycle();
    for (const Frame& f : Sent())
      if (f.id == 0x185) times.push_back(t);
  }
  // One second holds about ten periods of 100 ms; nine are enough because the phase of the first
  // one is left open.
  ASSERT_GE(times.size(), 9u);
  // The value stands still in this part, so the event timer alone triggers the frames.
  for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 100u);
  // A value that changes every millisecond goes out at most every 5 ms.
  int sent = 0;
  for (uint32_t t = 1; t <= 100; ++t) {
    COP_AppVars.AppVarUns16[0] = uint16_t(t);
    Clock_AdvanceMs(1);
    Cycle();
    sent += int(SentWithId(0x185).size());
  }
  // 100 ms divided by the 5 ms inhibit time gives about 20 frames; the bounds leave room for the
  // edges of the interval.
  EXPECT_GE(sent, 18);
  EXPECT_LE(sent, 21);
}

TEST_F(PdoTest, ReceivePdoShorterThanItsMappingIsNotTaken) {
  Configure(0x1400, 0x205, 255, {Map(0x4003, 1, 16), Map(0x4003, 2, 16)});
  Start();
  Send(0x205, {0x34, 0x12, 0x78, 0x56});
  Cycle();
  EXPECT_EQ(COP_AppVars.AppVarInt16[0], 0x1234);
  EXPECT_EQ(COP_AppVars.AppVarInt16[1], 0x5678);
  EXPECT_TRUE(SentWithId(0x85).empty());
  // Two bytes cannot fill the 32 mapped bits. Nothing of the frame is taken over, and a second
  // short frame brings neither another emergency nor a higher count.
  Send(0x205, {0xFF, 0xFF});
  Cycle();
  Send(0x205, {0xEE, 0xEE});
  Cycle();
  std::vector<Frame> emcy = SentWithId(0x85);
  ASSERT_EQ(emcy.size(), 1u);
  // The error code 0x8210 goes out low byte first, followed by the error register.
  EXPECT_EQ(emcy[0].data, (Bytes{0x10, 0x82, 0x01, 0, 0, 0, 0, 0}));
  EXPECT_EQ(COP_AppVars.AppVarInt16[0], 0x1234);  // kept
  EXPECT_EQ(COP_PdoErrorCount(), 1);
  EXPECT_EQ(COP_FirstPdoErrorId(), 0x205u);
  // The history entry holds the error code in its low word and the PDO's index 0x1400 in its high
  // word.
  EXPECT_EQ(ReadU32(0x1003, 1), 0x14008210u);
  Send(0x205, {1, 0, 2, 0});
  Cycle();
  // A frame of full length ends the error, which is announced by an emergency with error code 0.
  emcy = SentWithId(0x85);
  ASSERT_EQ(emcy.size(), 1u);
  EXPECT_EQ(emcy[0].data, (Bytes{0, 0, 0x01, 0, 0, 0, 0, 0}));
  EXPECT_EQ(COP_AppVars.AppVarInt16[0], 1);
  EXPECT_EQ(COP_PdoErrorCount(), 0);
}

TEST_F(PdoTest, TwoReceivePdosWithLengthErrorsShareOneEmergency) {
  Configure(0x1400, 0x205, 255, {Map(0x4007, 1, 32)});
  Configure(0x1401, 0x305, 255, {Map(0x4007, 2, 32)});
  Start();
  Send(0x205, {1});
  Send(0x305, {1});
  Cycle();
  EXPECT_EQ(SentWithId(0x85).size(), 1u);
  Send(0x205, {1, 2, 3, 4});
  Cycle();
  // The first PDO has recovered but the second has not, so the reset emergency must wait until
  // both have received a good frame.
  EXPECT_TRUE(SentWithId(0x85).empty());
  Send(0x305, {1, 2, 3, 4});
  Cycle();
  std::vector<Frame> emcy = SentWithId(0x85);
  ASSERT_EQ(emcy.size(), 1u);
  EXPECT_EQ(emcy[0].data[0], 0);
}

TEST_F(PdoTest, RemoteRequestsAndInvalidPdos) {
  Configure(0x1800, 0x185, 253, {Map(0x4005, 2, 8)});
  Configure(0x1801, 0x285, 255, {Map(0x4005, 3, 8)});
  COP_AppVars.AppVarUns8[1] = 7;
  COP_AppVars.AppVarUns8[2] = 9;
  Sent();
  Send(0x185, {}, true, 1);
  Cycle();
  EXPECT_TRUE(SentWithId(0x185).empty());  // pre-operational: no answer
  Start();
  // Both PDO types, 253 and 255, answer a remote frame once the node is operational.
  Send(0x185, {}, true, 1);
  Send(0x285, {}, true, 1);
  Cycle();
  std::vector<Frame> answers = Sent();
  ASSERT_EQ(answers.size(), 2u);
  for (const Frame& f : answers) EXPECT_FALSE(f.remote);  // answers are data frames
  EXPECT_EQ(answers[0].data, Bytes{7});
  EXPECT_EQ(answers[1].data, Bytes{9});
  // Invalid: never sent, a send request does nothing.
  ASSERT_EQ(WriteU32(0x1801, 1, 0x80000285u), 0u);
  COP_AppVars.AppVarUns8[2] = 10;
  // For an invalid PDO the request returns 0 and has no effect; an index without a PDO, 0x1902
  // below, returns an error.
  EXPECT_EQ(PdoRequestSend(0x1801), 0);
  Run(200);
  EXPECT_TRUE(SentWithId(0x285).empty());
  EXPECT_EQ(PdoRequestSend(0x1802 + 0x100), kCopPdoNotExist);
}

TEST_F(PdoTest, RequestedTpdoCountsAsChanged) {
  Configure(0x1800, 0x185, 0, {Map(0x4005, 1, 8)});
  Start();
  Sync();
  Sent();
  // This SYNC shows that the unchanged value stays unsent, so the frame after the later SYNC must
  // come from the request.
  Sync();
  EXPECT_TRUE(SentWithId(0x185).empty());
  EXPECT_EQ(COP_RequestTpdo(0x1800), 1);
  EXPECT_EQ(COP_RequestTpdo(0x1803), 0);
  Sync();
  EXPECT_EQ(SentWithId(0x185).size(), 1u);
}

}  // namespace

// A signal of the CAN message generator, injected into the simulation, reaches
// the display variable mapped to the receive PDO's object; it is counted once.
TEST_F(PdoTest, GeneratorSignalReachesRpdoMappedDisplayVariable) {
  TestAppl_Clear();
  TestAppl_DefineVariable("Pressure", 0);
  // Ties the display variable to the same object that the receive PDO writes.
  APPL_VarDefs()[0].CopIndex = 0x4003;
  APPL_VarDefs()[0].CopSubindex = 1;
  Configure(0x1400, 0x205, 255, {Map(0x4003, 1, 16)});
  Start();
  CanSim_ResetModule();
  int k = CanSim_AddSignal("Pressure", "");
  CanSimSignal& s = CanSim.signal[k];
  s.messageId = 0x205;
  s.lsbPos = 0;
  s.numBits = 16;
  s.dataType = 'S';
  s.factor = 0.5;
  s.txCycleMs = 100;
  // The factor divides out before sending: -617.5 / 0.5 = -1235, which fits the signed 16 bits.
  s.value = -617.5;  // raw -1235
  UCAN_RxHook = CanTrace_RxHook;
  int32_t before = RxFrameCounter;
  // The injected frame still needs the cycle that follows before the PDO is evaluated.
  EXPECT_EQ(CanSim_SendStep(1, 0), 1);
  Cycle();
  EXPECT_EQ(COP_AppVars.AppVarInt16[0], -1235);
  EXPECT_EQ(RxFrameCounter - before, 1);
  ASSERT_EQ(APPL_ReadMappedVar(0), 1);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, -1235);
  EXPECT_TRUE(SentWithId(0x205).empty());  // not sent on the real bus
  // The hook and the generator's signals are global, so they are removed before the next test.
  UCAN_RxHook = nullptr;
  CanSim_ResetModule();
  TestAppl_Clear();
}

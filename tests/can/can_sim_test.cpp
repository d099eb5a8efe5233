// The CAN message generator without its window: definitions file checked and
// rewritten by Python's csv module, packing, the send step on the hand-driven
// clock, and the sent signals decoded by an independent CAN-via-UDP peer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "can/can_intf_settings.h"
#include "can/can_sim.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "can_test_util.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "python_lines.h"
#include "base/msg_log.h"
#include "can/can_trace.h"

using namespace cantest;

namespace {

// Builds one table row in memory without touching CanSim. The expression stays empty because s
// starts zeroed, and minValue and maxValue both 0 leave the value unlimited, as the 1234 packing
// case shows.
CanSimSignal Signal(const char* name, double value, uint32_t id, int lsb, int bits, char order, char type,
                    double factor, double offset, double minValue = 0, double maxValue = 0, int cycle = 100) {
  CanSimSignal s{};
  StrCopyBounded(s.name, name, sizeof s.name);
  s.value = value;
  s.messageId = id;
  s.lsbPos = lsb;
  s.numBits = bits;
  s.byteOrder = order;
  s.dataType = type;
  s.factor = factor;
  s.offset = offset;
  s.minValue = minValue;
  s.maxValue = maxValue;
  s.txCycleMs = cycle;
  return s;
}

class CanSimTest : public ::testing::Test {
 protected:
  // The manual clock stands still until a test advances it, so which messages are due depends on
  // the test's own steps and not on how fast the machine runs.
  void SetUp() override {
    UCAN_ResetModule();
    CvUDP_ResetModule();
    CanSim_ResetModule();
    Clock_SetManual(true);
    RxFrameCounter = 0;
    // mkdtemp writes the chosen name over the X's, so it needs a writable array. The result is
    // copied into dir_ before that array goes out of scope.
    char tmpl[] = "/tmp/xut_cansim_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  // Clock mode, trace switch and CAN modules are process-wide, so they are put back here, even
  // after an ASSERT has ended a test early.
  void TearDown() override {
    CanSim_ResetModule();
    UCAN_Exit();
    UCAN_ResetModule();
    Clock_SetManual(false);
    MsgLogSwitch.showRxFrames = 0;
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // CanSim_AddSignal only picks the row; the whole struct is then copied over it, which also
  // brings in position, scaling and cycle. The table must have room, because a full one answers -1
  // instead of a row.
  int Add(const CanSimSignal& s) {
    int k = CanSim_AddSignal(s.name, s.expression);
    CanSim.signal[k] = s;
    return k;
  }
  std::string dir_;
};

}  // namespace

// Saves three signals, lets Python's csv module read and rewrite the file, then loads the
// rewritten copy. The comma, the quotes and the outer blanks in the texts survive only if both
// sides quote fields the same way.
TEST_F(CanSimTest, DefinitionsFileRewrittenByPythonCsvLoadsBackWhole) {
  CanSimSignal a = Signal("Speed, front", 12.5, 0x18FF0010u | CAN_ID_EXTENDED, 3, 12, 'M', 'S', 0.25, -40, -40, 200,
                          250);
  StrCopyBounded(a.expression, "v1*2, \"quoted\"", sizeof a.expression);
  // Large and tiny exponents are compared with EXPECT_EQ below, so the file must keep enough
  // digits to restore the identical double.
  CanSimSignal b = Signal("Plain", -3.0e37, 0x123, 0, 64, 'I', 'U', 1e-6, 0.5);
  // Edge values: bus bits above the identifier, the last bit position 63, a one-bit field and
  // cycle 0.
  CanSimSignal c = Signal(" lead and trail ", 0, 0x7FF | (1u << 30), 63, 1, 'I', 'U', 1, 0, 0, 0, 0);
  for (const auto& s : {a, b, c}) Add(s);
  std::string file = dir_ + "/CANsimulatorConfig.csv", again = dir_ + "/again.csv";
  ASSERT_EQ(CanSim_Save(file.c_str()), 1);
  auto out = PythonScriptLines("tests/can/cansim_peer.py", ("csv '" + file + "' '" + again + "'").c_str());
  ASSERT_EQ(access(again.c_str(), R_OK), 0) << "Python's csv module must read the file";
  // Emptying the table first means that the rows checked below can only come from the file.
  CanSim_RemoveAll();
  ASSERT_EQ(CanSim_Load(again.c_str()), 1);
  ASSERT_EQ(CanSim.count, 3);
  const CanSimSignal* want[] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CanSimSignal& g = CanSim.signal[i];
    const CanSimSignal& w = *want[i];
    EXPECT_STREQ(g.name, w.name);
    EXPECT_EQ(g.value, w.value);
    EXPECT_STREQ(g.expression, w.expression);
    EXPECT_EQ(g.txCycleMs, w.txCycleMs);
    EXPECT_EQ(g.messageId, w.messageId);
    EXPECT_EQ(g.lsbPos, w.lsbPos);
    EXPECT_EQ(g.numBits, w.numBits);
    EXPECT_EQ(g.byteOrder, w.byteOrder);
    EXPECT_EQ(g.dataType, w.dataType);
    EXPECT_EQ(g.factor, w.factor);
    EXPECT_EQ(g.offset, w.offset);
    EXPECT_EQ(g.minValue, w.minValue);
    EXPECT_EQ(g.maxValue, w.maxValue);
  }
  // A failed load does not keep the old rows: the three signals loaded above are gone afterwards.
  EXPECT_EQ(CanSim_Load((dir_ + "/missing.csv").c_str()), 0);
  EXPECT_EQ(CanSim.count, 0);
}

// The raw value is (value - offset) / factor, so 77.5 with factor 0.5 and offset 10 gives 135, or
// 0x87. Shifted to bit 4 this is 0x870, stored as 70 08. Out-of-range raw values stick at the
// field's end: -300 in a signed byte becomes -128, or 0x80.
TEST_F(CanSimTest, PackingByFactorOffsetLimitsPositionAndByteOrder) {
  struct Case {
    CanSimSignal s;
    uint8_t want[8];
  } cases[] = {
      {Signal("", 1234, 1, 0, 16, 'I', 'U', 1, 0), {0xD2, 0x04}},
      {Signal("", -5, 1, 8, 8, 'I', 'S', 1, 0), {0, 0xFB}},
      {Signal("", 77.5, 1, 4, 8, 'I', 'U', 0.5, 10), {0x70, 0x08}},  // raw 135 at bit 4
      {Signal("", 500, 1, 0, 8, 'I', 'U', 1, 0, 0, 100), {100}},      // limited to MaxValue
      {Signal("", 300, 1, 0, 8, 'I', 'U', 1, 0), {0xFF}},             // clamped to the field
      {Signal("", -300, 1, 0, 8, 'I', 'S', 1, 0), {0x80}},
      {Signal("", 0xABC, 1, 32, 12, 'M', 'U', 1, 0), {0, 0, 0, 0x0A, 0xBC}},  // LSB in byte 4, on into byte 3
      {Signal("", 1, 1, 63, 1, 'I', 'U', 1, 0), {0, 0, 0, 0, 0, 0, 0, 0x80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s.value);
    // The payload starts zeroed and all eight bytes are compared, so a bit written outside the
    // signal's field fails the case too.
    uint8_t payload[8] = {};
    CanSim_PlaceSignal(payload, c.s, CanSim_RawValue(c.s));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(payload[i], c.want[i]) << i;
  }
}

// Messages go out by their TX cycle; injected ones reach the buffered read,
// counted and traced once as simulated received frames.
TEST_F(CanSimTest, SendStepByCycleInjectsCountedFrames) {
  // "a" and "b" share identifier 0x100 and must leave as one two-byte message every 100 ms, the
  // smaller of 100 and 300.
  Add(Signal("a", 1, 0x100, 0, 8, 'I', 'U', 1, 0, 0, 0, 100));
  Add(Signal("b", 2, 0x100, 8, 8, 'I', 'U', 1, 0, 0, 0, 300));
  Add(Signal("c", 3, 0x200, 0, 8, 'I', 'U', 1, 0, 0, 0, 250));
  // Cycle 0 keeps a signal from being sent; a frame with 0x300 would fail the 0x200 check in the
  // loop.
  Add(Signal("never", 4, 0x300, 0, 8, 'I', 'U', 1, 0, 0, 0, 0));
  MsgLogSwitch.showRxFrames = 1;
  UCAN_RxHook = CanTrace_RxHook;
  // Older log lines are thrown away so that the trace count at the end covers this test alone.
  DrainLog();
  int count100 = 0, count200 = 0, handled = 0;
  // Twenty steps cover 0 to 950 ms. 0x100 is due at 0, 100 and so on up to 900, ten times; 0x200
  // is due at 0, 250, 500 and 750, four times. Together that makes the 14 expected below.
  for (int t = 0; t < 1000; t += 50) {
    // Here the frames are injected as received ones; the UDP test passes 0, 1 to send on the bus
    // instead.
    handled += CanSim_SendStep(1, 0);
    CanMessage m{};
    while (UCAN_ReadBuffered(0, &m)) {
      if (m.id == 0x100) {
        ++count100;
        EXPECT_EQ(m.length, 2);
        EXPECT_EQ(m.data[0], 1);
        EXPECT_EQ(m.data[1], 2);
      } else {
        EXPECT_EQ(m.id, 0x200u);
        ++count200;
      }
    }
    Clock_AdvanceMs(50);
  }
  EXPECT_EQ(count100, 10);  // the shortest cycle of its signals
  EXPECT_EQ(count200, 4);
  EXPECT_EQ(handled, 14);
  EXPECT_EQ(RxFrameCounter.load(), 14);
  int traced = 0;
  // The || yields 0 or 1, so a line that contains both texts still counts once.
  for (const auto& l : DrainLog()) traced += l.find("100") != std::string::npos || l.find("200") != std::string::npos;
  EXPECT_EQ(traced, 14);
  // The hook is a global pointer and is cleared so that it does not stay set after this test.
  UCAN_RxHook = nullptr;
}

TEST_F(CanSimTest, SignalTableEditing) {
  EXPECT_EQ(CanSim_AddSignal("x", "1"), 0);
  EXPECT_EQ(CanSim_AddSignal("y", "2"), 1);
  EXPECT_EQ(CanSim_AddSignal("z", "3"), 2);
  // Removing row 1 closes the gap: "z" moves from row 2 to row 1 and takes its expression along.
  CanSim_RemoveSignal(1);
  ASSERT_EQ(CanSim.count, 2);
  EXPECT_STREQ(CanSim.signal[1].name, "z");
  EXPECT_STREQ(CanSim.signal[1].expression, "3");
  CanSim_SetAllCycles(40);
  EXPECT_EQ(CanSim.signal[0].txCycleMs, 40);
  while (CanSim.count < CANSIM_MAX_SIGNALS) CanSim_AddSignal("n", "");
  EXPECT_EQ(CanSim_AddSignal("full", ""), -1);
  CanSim_RemoveAll();
  EXPECT_EQ(CanSim.count, 0);
  // With no signals the send step sends nothing.
  EXPECT_EQ(CanSim_SendStep(1, 1), 0);
}

// "Send on 'real' CAN bus" through CAN-via-UDP: a Python server decodes the
// signals from their bit layout.
TEST_F(CanSimTest, SentSignalsDecodedByUdpPeer) {
  // The peer is a separate process running in real time, so the manual clock from SetUp is
  // switched off.
  Clock_SetManual(false);
  // Each group is start bit, length, byte order, type, factor and offset, and must match the Add
  // calls below. -u stops Python from buffering its output, so the port line arrives at once.
  std::string cmd = std::string(PythonInterpreter()) + " -u '" + XUT_SOURCE_DIR +
                    "/tests/can/cansim_peer.py' udp 0x321 0:16:I:U:1:0 16:8:I:S:1:0 32:12:M:U:0.5:10 "
                    "44:4:I:U:1:0";
  FILE* peer = popen(cmd.c_str(), "r");
  ASSERT_NE(peer, nullptr);
  char line[256] = "";
  ASSERT_NE(std::fgets(line, sizeof line, peer), nullptr) << "peer must start";
  int port = std::atoi(line);
  // atoi gives 0 for text that is no number, so an error message in place of the port stops the
  // test here.
  ASSERT_GT(port, 0);

  CanInterfaceSettings s;
  CanIntf_DefaultSettings(&s);
  s.interfaceType = UCAN_INTF_CVUDP;
  s.cvudpFlags = 1;
  StrCopyBounded(s.cvudpRemoteIP, "127.0.0.1", sizeof s.cvudpRemoteIP);
  StrCopyBounded(s.cvudpLocalIP, "127.0.0.1", sizeof s.cvudpLocalIP);
  s.cvudpRemotePort = uint16_t(port);
  s.cvudpLocalPort = 0;
  CanIntf_ApplySettings(&s);
  ASSERT_EQ(UCAN_Init(&s), 1);
  ASSERT_TRUE(WaitFor([&] {
    CvUDP_Poll(&UCAN_CvUdpLink);
    return UCAN_CvUdpLink.linkState == CVUDP_CONNECTED;
  }, 20000));

  Add(Signal("u16", 1234, 0x321, 0, 16, 'I', 'U', 1, 0));
  Add(Signal("s8", -5, 0x321, 16, 8, 'I', 'S', 1, 0));
  // (77.5 - 10) / 0.5 is 135, or 0x087. In Motorola order 0x87 goes into byte 4 and the upper 0
  // into the low half of byte 3, while "nibble" fills the upper half of byte 5.
  Add(Signal("moto", 77.5, 0x321, 32, 12, 'M', 'U', 0.5, 10));
  Add(Signal("nibble", 9, 0x321, 44, 4, 'I', 'U', 1, 0));
  // Four signals with one identifier make a single frame, hence 1.
  EXPECT_EQ(CanSim_SendStep(0, 1), 1);
  ASSERT_NE(std::fgets(line, sizeof line, peer), nullptr);
  EXPECT_STREQ(line, "1234 -5 77.5 9\n");
  // pclose waits for the peer to end and returns its exit status.
  EXPECT_EQ(pclose(peer), 0);
}

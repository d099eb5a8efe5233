// The simulated terminal's node on a stand-in CAN adapter whose frames the test
// reads and writes, on the hand-driven clock; a small SDO client speaking raw
// frames to the node.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "can/can_intf_settings.h"
#include "can_test_util.h"
#include "can/ucan.h"
#include "can/ucan_driver.h"
#include "canopen/ccm.h"
#include "cop_setup.h"
#include "canopen/cop_slave.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"

namespace coptest {

using Bytes = std::vector<uint8_t>;

// Holds a copy of the data, cut to the frame's length, so it stays valid after the bus record is
// cleared.
struct Frame {
  uint32_t id;
  Bytes data;
  bool remote;
};

// The adapter: frames to the node, frames from the node, its transmitter and status.
struct Bus {
  std::deque<CanMessage> toNode;
  std::vector<CanMessage> fromNode;
  int txBusy = 0;
  int status = 0;
  int openedKbit = 0;
  int resets = 0;
};
// Global because the driver's functions below carry no state of their own; SetUp replaces it
// before each test.
inline Bus g_bus;

// The entries are matched to UcanDriver's members by position, so a member added or moved there
// must be followed here.
inline const UcanDriver kBusDriver = {
    "TestBus",
    [](char* text, int n) { StrCopyBounded(text, "TestBus", n); return 1; },
    [] {},
    [](int kbit, int, char*, int) { g_bus.openedKbit = kbit; return 1; },
    [](int kbit, int, char*, int) { g_bus.openedKbit = kbit; return 1; },
    [](int* kbit, int* fd, char*, int) { *kbit = g_bus.openedKbit; *fd = 0; return 1; },
    [] { return 1; },
    [] { return g_bus.status; },
    [] { return ++g_bus.resets, 1; },
    [](int, int, char*, int) { return 1; },
    [](CanMessage* m, char*, int) {
      // Returning 0 says that no frame is waiting; otherwise the oldest one is handed over, so the
      // node sees frames in the order of Send.
      if (g_bus.toNode.empty()) return 0;
      *m = g_bus.toNode.front();
      g_bus.toNode.pop_front();
      return 1;
    },
    [] { return g_bus.txBusy; },
    [](CanMessage* m, char*, int, uint16_t*) { g_bus.fromNode.push_back(*m); return 1; },
    nullptr,
};

inline std::vector<std::string> Log() { return cantest::DrainLog(); }
inline int Count(const std::vector<std::string>& lines, const std::string& part) {
  return cantest::CountLines(lines, part);
}

class CopNode : public ::testing::Test {
 protected:
  static constexpr uint8_t kNode = 5;

  void SetUp() override {
    Clock_SetManual(true);
    TIM_ResetModule();
    MsgLog_ResetModule();
    CopTest_ResetNode(kNode);
    g_bus = Bus{};
    UCAN_RegisterDriver(UCAN_INTF_KVASER, &kBusDriver);
    CanIntf_DefaultSettings(&CanIntf_Settings);
    // Must name the type under which kBusDriver was registered, and come after the defaults are
    // loaded.
    CanIntf_Settings.interfaceType = UCAN_INTF_KVASER;
    Configure();
    COP_Start();
    Cycle();
  }
  void TearDown() override {
    UCAN_Exit();
    UCAN_ResetModule();
    COP_ResetModule();
    Clock_SetManual(false);
  }
  // Before the start: settings and channels a test wants.
  virtual void Configure() {}

  // One pass as the tool makes it: the driver's poll, then the CANopen tick.
  static void Cycle() {
    // Receiving comes first, so a frame queued by Send can be answered in the same pass. Request
    // depends on this.
    CdrvPollReceive();
    COP_Process();
  }
  // Time passes in steps of one 10 ms system tick, one pass each.
  static void Run(uint32_t ms, uint32_t stepMs = 10) {
    // Rounds up to whole steps: Run(25) makes three passes and moves the clock by 30 ms. A step of
    // 0 would never end.
    for (uint32_t t = 0; t < ms; t += stepMs) {
      Clock_AdvanceMs(stepMs);
      Cycle();
    }
  }

  // Only queues the frame; the node gets it in the next Cycle. A dlc other than 0xFF overrides the
  // length taken from the data, so a frame can claim more or fewer bytes than it was given. At
  // most eight bytes are copied and the rest stay zero.
  static void Send(uint32_t id, Bytes data, bool remote = false, uint8_t dlc = 0xFF) {
    CanMessage m{};
    m.id = id;
    m.flags = remote ? uint8_t(1 | CAN_FLAG_REMOTE) : uint8_t(1);
    m.length = dlc != 0xFF ? dlc : uint8_t(data.size());
    for (size_t i = 0; i < data.size() && i < 8; ++i) m.data[i] = data[i];
    g_bus.toNode.push_back(m);
  }
  // Frames the node sent since the last call.
  static std::vector<Frame> Sent() {
    std::vector<Frame> out;
    for (const CanMessage& m : g_bus.fromNode)
      out.push_back({m.id, Bytes(m.data, m.data + m.length), (m.flags & CAN_FLAG_REMOTE) != 0});
    g_bus.fromNode.clear();
    return out;
  }
  // Empties the whole record and not just this identifier, so frames with other identifiers are
  // lost to later calls.
  static std::vector<Frame> SentWithId(uint32_t id) {
    std::vector<Frame> out;
    for (const Frame& f : Sent())
      if (f.id == id) out.push_back(f);
    return out;
  }

  // Raw SDO client of node kNode (0x600 + node requests, 0x580 + node answers).
  static Bytes Request(Bytes frame) {
    // The answer must come within this one pass, and the clock stands still meanwhile. An empty
    // result means no answer; of several, the last counts.
    Send(0x600 + kNode, frame);
    Cycle();
    std::vector<Frame> answers = SentWithId(0x580 + kNode);
    return answers.empty() ? Bytes{} : answers.back().data;
  }
  // Byte 0 is the command, 1 and 2 the index, 3 the subindex, and 4 to 7 the value, low byte
  // first.
  static Bytes InitFrame(uint8_t cs, uint16_t index, uint8_t sub, uint32_t value = 0) {
    Bytes f(8, 0);
    f[0] = cs;
    PutLE16(f.data() + 1, index);
    f[3] = sub;
    PutLE32(f.data() + 4, value);
    return f;
  }
  // 0 means "not an abort frame" and is also the result for an empty answer, so where silence
  // matters the caller must check for it first.
  static uint32_t AbortOf(const Bytes& answer) {
    return answer.size() == 8 && answer[0] == 0x80 ? GetLE32(answer.data() + 4) : 0;
  }

  struct Upload {
    uint32_t abort = 0;
    Bytes data;
  };
  static Upload Read(uint16_t index, uint8_t sub) {
    Upload u;
    Bytes a = Request(InitFrame(0x40, index, sub));
    // 0xFFFFFFFF in abort marks a server that gave no answer.
    if (a.empty()) return u.abort = 0xFFFFFFFF, u;
    if ((u.abort = AbortOf(a)) != 0) return u;
    // Bit 1 marks an expedited answer. With bit 0 set, bits 2 and 3 count the unused bytes: 0x4B
    // gives 4 - 2 = 2 bytes. Without it, all four are taken.
    if (a[0] & 0x02) {
      int n = (a[0] & 0x01) ? 4 - ((a[0] >> 2) & 3) : 4;
      u.data.assign(a.begin() + 4, a.begin() + 4 + n);
      return u;
    }
    uint8_t toggle = 0;
    // The limit keeps a server that never marks its last segment from hanging the test.
    for (int guard = 0; guard < 1000; ++guard) {
      Bytes s = Request(Bytes{uint8_t(0x60 | toggle), 0, 0, 0, 0, 0, 0, 0});
      if (s.empty()) return u.abort = 0xFFFFFFFF, u;
      if ((u.abort = AbortOf(s)) != 0) return u;
      // Bits 1 to 3 count the unused bytes. A text of 22 bytes arrives as 7, 7, 7 and 1, the last
      // with six unused.
      int n = 7 - ((s[0] >> 1) & 7);
      u.data.insert(u.data.end(), s.begin() + 1, s.begin() + 1 + n);
      if (s[0] & 1) break;
      toggle ^= 0x10;
    }
    return u;
  }
  // Shorter values are filled up with zeros, so it also serves 8- and 16-bit objects. An abort
  // fails the test, but the call still returns.
  static uint32_t ReadU32(uint16_t index, uint8_t sub) {
    Upload u = Read(index, sub);
    EXPECT_EQ(u.abort, 0u) << std::hex << index << "." << int(sub);
    uint8_t b[4] = {};
    for (size_t i = 0; i < u.data.size() && i < 4; ++i) b[i] = u.data[i];
    return GetLE32(b);
  }
  // Expedited up to 4 bytes, else segmented; the abort code or 0.
  static uint32_t Write(uint16_t index, uint8_t sub, const Bytes& data, bool segmented = false) {
    if (!segmented && data.size() <= 4) {
      Bytes f = InitFrame(uint8_t(0x23 | ((4 - data.size()) << 2)), index, sub);
      std::memcpy(f.data() + 4, data.data(), data.size());
      Bytes a = Request(f);
      return a.empty() ? 0xFFFFFFFF : AbortOf(a);
    }
    Bytes a = Request(InitFrame(0x21, index, sub, uint32_t(data.size())));
    if (a.empty()) return 0xFFFFFFFF;
    if (uint32_t code = AbortOf(a)) return code;
    uint8_t toggle = 0;
    for (size_t pos = 0; pos < data.size();) {
      size_t n = data.size() - pos < 7 ? data.size() - pos : 7;
      bool last = pos + n == data.size();
      Bytes s(8, 0);
      // Nine bytes make two segments: the first has command byte 0x00, the second 0x10 | (5 << 1)
      // | 1 = 0x1B.
      s[0] = uint8_t(toggle | ((7 - n) << 1) | (last ? 1 : 0));
      std::memcpy(s.data() + 1, data.data() + pos, n);
      a = Request(s);
      if (a.empty()) return 0xFFFFFFFF;
      if (uint32_t code = AbortOf(a)) return code;
      pos += n;
      // The server expects the toggle bit to change with each segment and aborts on a repeated
      // one.
      toggle ^= 0x10;
    }
    return 0;
  }
  static uint32_t WriteU32(uint16_t index, uint8_t sub, uint32_t v) {
    Bytes b(4);
    PutLE32(b.data(), v);
    return Write(index, sub, b);
  }
  static uint32_t WriteU16(uint16_t index, uint8_t sub, uint16_t v) {
    return Write(index, sub, {uint8_t(v), uint8_t(v >> 8)});
  }
  static uint32_t WriteU8(uint16_t index, uint8_t sub, uint8_t v) { return Write(index, sub, {v}); }

  // NMT commands travel on identifier 0 and get no direct answer; the pass only delivers the
  // command, so what follows from it may need a Run.
  static void Nmt(uint8_t command, uint8_t node) {
    Send(0, {command, node});
    Cycle();
  }
};

}  // namespace coptest

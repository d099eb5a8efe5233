/*
 * Runs the UCAN layer through its public calls, with a table of lambdas in place of a vendor
 * library and a manual clock in place of real time. A test that needs the fake back-end registers
 * it under an interface code, selects that code, calls UCAN_Init, and then compares return values,
 * status text, status bits and drained log lines. Received frames start as injected text or in
 * g_fake.rx; transmitted ones end in g_fake.sent or cross a loopback UDP link. The module state is
 * global, so the fixture resets it on both sides of each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "can/can_intf_settings.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "can/ucan_driver.h"
#include "can_test_util.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "base/trace.h"

using namespace cantest;

namespace {

// A stand-in adapter back-end whose frames and delays the test controls.
struct FakeAdapter {
  // Handed out front first; once it is empty, the fake's receive entry returns 0.
  std::deque<CanMessage> rx;
  uint32_t receiveDelayMs = 0;
  // Holds the NTCAN code, not the kbit/s value, so a rate that is read back has passed through
  // both conversions.
  int storedCode = -1;
  int transmitOk = 1;
  std::vector<CanMessage> sent;
} g_fake;

// The length ends up as the number of bytes given. Nothing checks it against the record, so
// callers pass no more bytes than data holds.
CanMessage Frame(uint32_t id, std::initializer_list<uint8_t> data) {
  CanMessage m{};
  m.id = id;
  for (uint8_t b : data) m.data[m.length++] = b;
  return m;
}

// The initialisers are positional and must keep the member order of UcanDriver. The lambdas
// capture nothing and reach the test's state through g_fake instead.
const UcanDriver kFakeDriver = {
    "FakeLib 1.0",
    [](char* text, int n) { StrCopyBounded(text, "FakeLib 1.0", n); return 1; },
    [] {},
    [](int, int, char*, int) { return 1; },
    [](int kbit, int, char*, int) { g_fake.storedCode = UCAN_NtcanBaudCode(kbit); return 1; },
    [](int* kbit, int* fd, char*, int) { *kbit = UCAN_NtcanBaudFromCode(g_fake.storedCode); *fd = 0; return 1; },
    [] { return 1; },
    [] { return 0; },
    [] { return 0; },
    [](int, int, char*, int) { return 1; },
    [](CanMessage* m, char*, int) {
      // The clock moves before the empty check, so a receive that finds no frame still counts as
      // slow; the slow-call test depends on this.
      if (g_fake.receiveDelayMs) Clock_AdvanceMs(g_fake.receiveDelayMs);
      if (g_fake.rx.empty()) return 0;
      *m = g_fake.rx.front();
      g_fake.rx.pop_front();
      return 1;
    },
    [] { return 0; },
    [](CanMessage* m, char* err, int n, uint16_t* bits) {
      // Only a failure fills in the text and the bits. It reports bus-off alone, so a TX_FAILED
      // bit seen by a test was added by the UCAN layer.
      if (g_fake.transmitOk) { g_fake.sent.push_back(*m); return 1; }
      StrCopyBounded(err, "bus off", n);
      *bits = UCAN_ST_BUS_OFF;
      return 0;
    },
    nullptr,
};

// Global so that the receive hook can fill it without a capture.
std::vector<CanMessage> g_hooked;

class UcanTest : public ::testing::Test {
 protected:
  // The log is drained last, so that lines written during the set-up do not count in the tests
  // that check for exact numbers of lines.
  void SetUp() override {
    UCAN_ResetModule();
    CvUDP_ResetModule();
    g_fake = FakeAdapter{};
    g_hooked.clear();
    Clock_SetManual(true);
    CanIntf_DefaultSettings(&settings);
    DrainLog();
  }
  void TearDown() override {
    UCAN_Exit();
    UCAN_ResetModule();
    Clock_SetManual(false);
  }
  // Applies the choice without opening anything. Tests of error texts call operations straight
  // after it, others call UCAN_Init first.
  void Select(int code) {
    settings.interfaceType = code;
    CanIntf_ApplySettings(&settings);
  }
  CanInterfaceSettings settings;
};

}  // namespace

// Tokens are read as hexadecimal. A leading word is passed over even if it consists of hex digits,
// so "abc 1" gives identifier 1 and no data. Of the ten data tokens in the last case the first
// eight are kept. Each queued frame is read back at once, so each case starts with an empty queue.
TEST_F(UcanTest, TextFramesQueueAndReadBackThroughBufferedRead) {
  struct Case {
    const char* text;
    bool queued;
    uint32_t id;
    std::vector<uint8_t> data;
  } cases[] = {
      {"123 11 22 33", true, 0x123, {0x11, 0x22, 0x33}},
      {"rx 0x700 5", true, 0x700, {0x05}},
      {"abc 1", true, 0x1, {}},
      {"   \r\n", false, 0, {}},
      {"$18FF0010 1 2 3 4 5 6 7 8 9 A", true, 0x18FF0010, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  Select(UCAN_INTF_NONE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    UCAN_InjectTextFrame(c.text);
    CanMessage m;
    // The fill pattern proves that the zero timestamp and flags checked below were written by the
    // read and not left over.
    std::memset(&m, 0xEE, sizeof m);
    int got = UCAN_ReadBuffered(0, &m);
    ASSERT_EQ(got, c.queued ? 1 : 0);
    if (!c.queued) continue;
    EXPECT_EQ(m.id, c.id);
    ASSERT_EQ(m.length, c.data.size());
    for (size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(m.data[i], c.data[i]);
    EXPECT_EQ(m.timestamp, 0u);
    EXPECT_EQ(m.flags, 0);
  }
}

TEST_F(UcanTest, BufferedReadGivesInjectedFramesBeforeDriverFramesInOrder) {
  UCAN_RegisterDriver(UCAN_INTF_KVASER, &kFakeDriver);
  Select(UCAN_INTF_KVASER);
  ASSERT_EQ(UCAN_Init(&settings), 1);
  EXPECT_STREQ(UCAN_StatusText, "UCAN_Init: Loaded FakeLib 1.0 .");
  UCAN_RxHook = [](const CanMessage* m) { g_hooked.push_back(*m); };
  // Queued in the driver ahead of the injected frames, so the expected order cannot come from the
  // order of arrival.
  g_fake.rx.push_back(Frame(0x555, {9}));
  UCAN_InjectTextFrame("101 1");
  UCAN_InjectTextFrame("102 2");
  CanMessage m{};
  std::vector<uint32_t> order;
  while (UCAN_ReadBuffered(0, &m)) order.push_back(m.id);
  EXPECT_EQ(order, (std::vector<uint32_t>{0x101, 0x102, 0x555}));
  EXPECT_EQ(g_hooked.size(), 3u);
}

// Each text is a single token and gives a frame without data. Of the 300 texts, "0" to "254" fill
// the 255 places and the remaining 45 are dropped.
TEST_F(UcanTest, FullTextFifoKeepsUnreadFramesAndDropsTheNewOne) {
  for (int i = 0; i < 300; ++i) UCAN_InjectTextFrame(std::to_string(i).c_str());
  CanMessage m{};
  int n = 0;
  uint32_t last = 0;
  while (UCAN_ReadBuffered(0, &m) && m.length == 0 && n < 300) last = m.id, ++n;
  EXPECT_EQ(n, 255);
  EXPECT_EQ(last, 0x254u);  // tokens are hexadecimal: "254" is 0x254
}

TEST_F(UcanTest, InitWithoutInterfaceReportsItAndCanStillOpenTheServer) {
  Select(UCAN_INTF_NONE);
  EXPECT_EQ(UCAN_Init(&settings), 0);
  EXPECT_STREQ(UCAN_StatusText, "No interface selected, cannot initialize \"UCAN\" !");

  settings.cvudpFlags = 2;
  StrCopyBounded(settings.cvudpLocalIP, "127.0.0.1", sizeof settings.cvudpLocalIP);
  // Port 0 lets the system pick a free port, which is why the test asks for the bound port instead
  // of comparing it with a fixed number.
  settings.cvudpLocalPort = 0;
  EXPECT_EQ(UCAN_Init(&settings), 1);
  EXPECT_STREQ(UCAN_StatusText, "No interface selected, cannot initialize \"UCAN\" !");
  EXPECT_NE(CvUDP_BoundPort(&UCAN_CvUdpLink), 0);
  EXPECT_EQ(CountLines(DrainLog(), "Acting as SERVER for CAN-via-UDP on port"), 1);
}

// Code 3 has no driver behind it. TxBusy is the odd one out: it answers 1 and leaves the status
// text alone.
TEST_F(UcanTest, UnknownInterfaceGivesEachOperationsText) {
  Select(3);
  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
    const char* text;
  } cases[] = {
      {"InitCtrl", [] { return UCAN_InitCtrl(0, 125, 0); }, 0, "UCAN_Init: Unknown interface !"},
      {"SetBaudrate", [] { return UCAN_SetBaudrate(0, 125, 0); }, 0, "UCAN_SetBaudrate: Unknown interface !"},
      {"GetBaudrate", [] { int k; return UCAN_GetBaudrate(0, &k, nullptr); }, 0, "UCAN_GetBaudrate: not supported !"},
      {"IsChannelOpen", [] { return UCAN_IsChannelOpen(0); }, 0, "UCAN_IsChannelOpen: unknown interface !"},
      {"Status", [] { return UCAN_Status(0); }, 0, "UCAN_ReadStatus: Unknown interface !"},
      {"SetRcvID", [] { return UCAN_SetRcvID(0, 0, 0); }, 0, "UCAN_SetRcvID: Unknown interface !"},
      {"Receive", [] { CanMessage m; return UCAN_Receive(0, &m, 1); }, 0, "UCAN_Receive: Unknown interface !"},
      {"Transmit", [] { CanMessage m{}; return UCAN_Transmit(0, &m); }, 0, "UCAN_Transmit: Unknown interface !"},
      {"TxBusy", [] { return UCAN_TxBusy(0); }, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that the text of the previous case cannot satisfy this one.
    UCAN_StatusText[0] = 0;
    EXPECT_EQ(c.call(), c.result);
    EXPECT_STREQ(UCAN_StatusText, c.text);
  }
}

// The bus index is checked before the interface: code 3 is unknown, yet the text complains about
// the index. TxBusy likewise gives 0 for bus 1 but 1 for bus 0.
TEST_F(UcanTest, TransmitOnAnotherBusIsRefused) {
  Select(3);
  CanMessage m{};
  EXPECT_EQ(UCAN_Transmit(1, &m), 0);
  EXPECT_STREQ(UCAN_StatusText, "UCAN_Transmit: Illegal bus-index (1, allowed: 0..0) !");
  EXPECT_EQ(UCAN_TxBusy(1), 0);
}

// Nothing is registered here, so the real back-end tries to load its library. The test needs a
// machine whose loader cannot find libpcan_usb.so; the part in brackets is the loader's own text.
TEST_F(UcanTest, VendorInterfaceWithoutLibraryFailsToLoad) {
  Select(UCAN_INTF_PCAN_USB);
  EXPECT_EQ(UCAN_Init(&settings), 0);
  EXPECT_EQ(UCAN_Ready, 0);
  EXPECT_STREQ(UCAN_StatusText,
               "UCAN_Init: PCAN-USB-LIGHT driver (PCAN_USB.DLL) not loaded ! (libpcan_usb.so: cannot open shared "
               "object file: No such file or directory)");
  CanMessage m{};
  EXPECT_EQ(UCAN_Transmit(0, &m), 0);
}

TEST_F(UcanTest, TransmitFailureSetsStatusBitsAndTrace) {
  UCAN_RegisterDriver(UCAN_INTF_KVASER, &kFakeDriver);
  Select(UCAN_INTF_KVASER);
  ASSERT_EQ(UCAN_Init(&settings), 1);
  UCAN_StatusText[0] = 0;
  g_fake.transmitOk = 0;
  CanMessage m = Frame(0x10, {1});
  EXPECT_EQ(UCAN_Transmit(0, &m), 0);
  EXPECT_STREQ(UCAN_StatusText, "KvaserCanTransmit: bus off");
  EXPECT_EQ(UCAN_StatusBits & (UCAN_ST_TX_FAILED | UCAN_ST_BUS_OFF), UCAN_ST_TX_FAILED | UCAN_ST_BUS_OFF);
  // The sent mark appears in the caller's frame even though the driver refused it.
  EXPECT_EQ(m.status & CAN_STATUS_SENT, CAN_STATUS_SENT);
}

TEST_F(UcanTest, NtcanBitRate667ReadsBackAs666) {
  UCAN_RegisterDriver(UCAN_INTF_NTCAN, &kFakeDriver);
  Select(UCAN_INTF_NTCAN);
  ASSERT_EQ(UCAN_Init(&settings), 1);
  ASSERT_EQ(UCAN_SetBaudrate(0, 667, 0), 1);
  EXPECT_EQ(g_fake.storedCode, 1);
  // fd starts at 7 so that the 0 below shows it was really written.
  int kbit = 0, fd = 7;
  ASSERT_EQ(UCAN_GetBaudrate(0, &kbit, &fd), 1);
  EXPECT_EQ(kbit, 666);
  EXPECT_EQ(fd, 0);
  EXPECT_EQ(UCAN_SetBaudrate(0, 300, 0), 0);
  EXPECT_STREQ(UCAN_StatusText, "UCAN: Baudrate not supported");
  EXPECT_EQ(UCAN_ChannelOpen, 0);
}

// Each receive moves the clock by 250 ms. The first one logs and starts the pause, the second
// falls inside it and stays silent, and after 7000 ms more the next slow call logs again.
TEST_F(UcanTest, SlowDriverCallIsLoggedOncePerPause) {
  UCAN_RegisterDriver(UCAN_INTF_KVASER, &kFakeDriver);
  Select(UCAN_INTF_KVASER);
  ASSERT_EQ(UCAN_Init(&settings), 1);
  DrainLog();
  CanMessage m{};
  g_fake.receiveDelayMs = 250;
  UCAN_Receive(0, &m, 1);
  UCAN_Receive(0, &m, 1);
  auto lines = DrainLog();
  EXPECT_EQ(CountLines(lines, "UCAN: Incredibly slow driver function call (CAN-Receive: 250 ms)"), 1);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(UCAN_SlowCallPauseOver(), 0);
  Clock_AdvanceMs(7000);
  EXPECT_EQ(UCAN_SlowCallPauseOver(), 1);
  UCAN_Receive(0, &m, 1);
  EXPECT_EQ(CountLines(DrainLog(), "Incredibly slow"), 1);
}

TEST_F(UcanTest, ClockFollowsPcTimeAndResynchronisesAfterASecond) {
  Select(UCAN_INTF_NONE);
  double t0 = UCAN_QueryClock();  // first call synchronises
  Clock_AdvanceMs(400);
  EXPECT_DOUBLE_EQ(UCAN_QueryClock(), t0 + 400);
  Clock_AdvanceMs(1000);
  EXPECT_DOUBLE_EQ(UCAN_QueryClock(), t0 + 1400);
  // A timestamp counts 40 ticks per millisecond, 25 microseconds each, so the 1400 ms since t0 add
  // 56000 ticks.
  EXPECT_EQ(UCAN_GetTimestamp(), uint32_t((t0 + 1400) * 40));
}

// The bus number in the upper identifier bits does not disturb the standard-frame test, but the
// extended flag does, even with an equal number 0x181.
TEST_F(UcanTest, IdentifierHelpersKeepFrameFormatsApart) {
  CanMessage ext = Frame(CAN_ID_EXTENDED | 0x00000181, {});
  CanMessage std11 = Frame(0x181 | (2u << CAN_ID_BUS_SHIFT), {});
  EXPECT_FALSE(UCAN_IsStandardId(ext, 0x181));
  EXPECT_TRUE(UCAN_IsStandardId(std11, 0x181));
  EXPECT_EQ(UCAN_BusIndex(std11), 2);
  EXPECT_EQ(UCAN_Identifier(ext), 0x181u);
}

TEST_F(UcanTest, FramesOfAnotherAdapterAreForwardedToTheCanViaUdpClient) {
  UCAN_RegisterDriver(UCAN_INTF_KVASER, &kFakeDriver);
  Select(UCAN_INTF_KVASER);
  settings.cvudpFlags = 2;
  StrCopyBounded(settings.cvudpLocalIP, "127.0.0.1", sizeof settings.cvudpLocalIP);
  settings.cvudpLocalPort = 0;
  ASSERT_EQ(UCAN_Init(&settings), 1);
  static CvUdpContext client;
  CvUDP_InitContext(&client);
  ASSERT_EQ(CvUDP_Open(&client, 1, kLoopback, 0, kLoopback, CvUDP_BoundPort(&UCAN_CvUdpLink)), 1);
  // Both ends live in this thread, so each has to be polled in turn for the handshake to finish.
  ASSERT_TRUE(WaitFor([&] {
    CvUDP_Poll(&UCAN_CvUdpLink);
    CvUDP_Poll(&client);
    return UCAN_CvUdpLink.linkState == CVUDP_CONNECTED && client.linkState == CVUDP_CONNECTED;
  }));
  g_fake.rx.push_back(Frame(0x321, {7, 8}));
  CanMessage m{};
  ASSERT_EQ(UCAN_Receive(0, &m, 1), 1);
  CanMessage* got = nullptr;
  ASSERT_TRUE(WaitFor([&] { return CvUDP_PeekRxFrame(&client, &got) == 1; }));
  // The forwarded identifier arrives with bit 31 set: 0x321 becomes 0x80000321.
  EXPECT_EQ(got->id, 0x80000321u);
  EXPECT_EQ(got->length, 2);
  EXPECT_EQ(got->data[1], 8);
  CvUDP_Exit(&client);
}

TEST_F(UcanTest, CanViaUdpWithUnusableAddressFailsToInitialise) {
  Select(UCAN_INTF_CVUDP);
  settings.cvudpFlags = 1;
  StrCopyBounded(settings.cvudpLocalIP, "bad..address", sizeof settings.cvudpLocalIP);
  EXPECT_EQ(UCAN_Init(&settings), 0);
  EXPECT_EQ(UCAN_Ready, 0);
  EXPECT_STREQ(UCAN_StatusText, "UCAN_Init: Failed to init CAN-via-UDP !");
  auto log = DrainLog();
  EXPECT_EQ(CountLines(log, "Invalid 'local' IP (bad..address) ?"), 1);
  char newest[TRACE_TEXT_SIZE];  // the entry before the head index, after its 8-character time
  // Adding the ring size minus one before the modulo steps back one entry without going below
  // zero; a head index of 0 gives the last slot.
  Trace_EntryToText((Trace_GetHeadIndex() + TRACE_RING_SIZE - 1) % TRACE_RING_SIZE, newest, sizeof newest);
  EXPECT_STREQ(newest + 8, " E: UCAN_Init: Failed to init CAN-via-UDP !");
  // The link's bit rate and filter belong to the remote server.
  int kbit = 99;
  EXPECT_EQ(UCAN_GetBaudrate(0, &kbit, nullptr), 0);
  EXPECT_EQ(kbit, 0);
  EXPECT_STREQ(UCAN_StatusText, "UCAN_GetBaudrate: not supported !");
  EXPECT_EQ(UCAN_InitCtrl(0, 250, 0), 0);
  EXPECT_EQ(UCAN_SetRcvID(0, 0x100, 0x7FF), 0);
  EXPECT_EQ(UCAN_TxBusy(0), 0);
  EXPECT_EQ(UCAN_Status(0), 0);
}

// The trace history ring and its formatter.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/msg_log.h"
#include "base/trace.h"

namespace {

std::string EntryText(int index) {
  char text[TRACE_TEXT_SIZE];
  Trace_EntryToText(index, text, sizeof text);
  return text;
}

// The newest entry without its 8-character time.
std::string Newest() {
  // The head index is the slot written next, so the newest entry is one before it. Adding
  // TRACE_RING_SIZE first keeps the sum from going negative when the head is 0: 0 + 256 - 1 gives
  // slot 255.
  std::string t = EntryText((Trace_GetHeadIndex() + TRACE_RING_SIZE - 1) % TRACE_RING_SIZE);
  // A text without a time can be shorter than 8 characters, and substr would throw beyond its end,
  // so it is returned whole.
  return t.size() >= 8 ? t.substr(8) : t;
}

std::string Format(const TraceEntry& e) {
  char text[TRACE_TEXT_SIZE];
  int n = Trace_FormatEntry(e, text, sizeof text);
  // The formatter returns the length without the terminating zero, and that length must stay below
  // the buffer size.
  EXPECT_EQ(n, int(std::strlen(text)));
  EXPECT_LT(n, TRACE_TEXT_SIZE);
  return text;
}

// Builds an entry as the ring stores a datagram: a 4-byte length, then at most 60 data bytes. A
// length given explicitly may exceed the bytes kept, as for a datagram that was cut on storing.
// The time stays 0, so the text begins with 0000.000.
TraceEntry Datagram(uint32_t type, std::vector<uint8_t> bytes, int32_t length = -1) {
  TraceEntry e{};
  e.type = type;
  if (length < 0) length = int32_t(bytes.size());
  std::memcpy(e.data, &length, 4);
  std::memcpy(e.data + 4, bytes.data(), bytes.size() < 60 ? bytes.size() : 60);
  return e;
}

class TraceRingTest : public ::testing::Test {
 protected:
  // The ring, its settings and the blacklist are global, so each test starts from a reset and
  // leaves one behind.
  void SetUp() override { Trace_ResetModule(); }
  void TearDown() override { Trace_ResetModule(); }
};

TEST_F(TraceRingTest, ThreeHundredEntriesShowTheNewest236) {
  for (int i = 0; i < 300; ++i) Trace_Printf(TRACE_KIND_TEXT, "line %d", i);
  EXPECT_EQ(Trace_GetCount(), 256);
  // The ring has 256 slots, so 300 entries wrap once and the next write goes to 300 - 256 = 44.
  EXPECT_EQ(Trace_GetHeadSlot(), 44);
  EXPECT_EQ(Trace_GetHeadIndex(), 44);
  // Once the ring is full, the 20 slots from the head on are not shown: 44 + 20 = 64, which leaves
  // 256 - 20 = 236 entries.
  EXPECT_EQ(Trace_GetOldestIndex(), 64);
  int shown = 0;
  for (int i = Trace_GetOldestIndex(); i != Trace_GetHeadIndex(); i = (i + 1) % TRACE_RING_SIZE) {
    EXPECT_EQ(EntryText(i).substr(8), " line " + std::to_string(64 + shown)) << i;
    ++shown;
  }
  EXPECT_EQ(shown, 236);
  Trace_Clear();
  EXPECT_EQ(Trace_GetCount(), 0);
  EXPECT_EQ(Trace_GetHeadIndex(), 0);
  EXPECT_EQ(EntryText(0), "");  // not written since the clear
  Trace_AddText(TRACE_KIND_WARNING, "again");
  // Before the ring fills, the oldest index stays at 0 and no slots are held back.
  EXPECT_EQ(Trace_GetOldestIndex(), 0);
  EXPECT_EQ(Trace_GetHeadIndex(), 1);
  EXPECT_EQ(Newest(), " W: again");
}

TEST_F(TraceRingTest, StopWhenFullStopsTheSourcesButNotTheTexts) {
  Trace_StopWhenFull = 1;
  Trace_EnableMask = 0x7F;
  // One entry short of the 236 that can be shown, the enable mask is still untouched.
  for (int i = 0; i < 235; ++i) Trace_AddText(TRACE_KIND_TEXT, "x");
  EXPECT_EQ(Trace_EnableMask.load(), 0x7Fu);
  Trace_AddCvUdp(TRACE_TX, reinterpret_cast<const uint8_t*>("abc"), 3);  // the 236th
  EXPECT_EQ(Trace_EnableMask.load(), 0u);
  // The cleared mask does not hold back log errors: this one is stored as entry 237. The message
  // one level lower adds nothing, so the error stays the newest.
  LogPrintf(MSG_LEVEL_ERROR, "error after the stop");
  LogPrintf(MSG_LEVEL_ERROR - 1, "not an error");
  EXPECT_EQ(Newest(), " E: error after the stop");
  EXPECT_EQ(Trace_GetCount(), 237);
  Trace_Clear();
  EXPECT_EQ(Trace_StopWhenFull.load(), 1);  // settings stay
  // Unlike Trace_Clear, Trace_Init puts the enable mask back to its default.
  Trace_Init();
  EXPECT_EQ(Trace_EnableMask.load(), 0x43u);
}

TEST_F(TraceRingTest, TimeTextsTextKindsAndIndexes) {
  TraceEntry e{};
  e.type = TRACE_KIND_TEXT;
  std::strcpy(reinterpret_cast<char*>(e.data), "hello");
  // The time counts 40,000 ticks a second: 305419896 / 40000 = 7635.497.
  e.time = 305419896;
  EXPECT_EQ(Format(e), "7635.497 hello");
  e.time = 400000000;  // 10,000 seconds wrap to four digits
  EXPECT_EQ(Format(e), "0000.000 hello");
  e.type = TRACE_KIND_ERROR;
  EXPECT_EQ(Format(e), "0000.000 E: hello");
  // An unknown type prints its number in decimal, 0x109 = 265, with no time before it.
  e.type = 0x109;
  EXPECT_EQ(Format(e), "Type=0265??");
  // Indexes -1 and -2 give the two heading lines. Other indexes outside the ring give an empty
  // text.
  EXPECT_EQ(EntryText(-1), "; Time Bus ID    Rx/Tx d Len  CAN data field (hex)");
  EXPECT_EQ(EntryText(-2), ";-------------------------------------------------");
  EXPECT_EQ(EntryText(-3), "");
  EXPECT_EQ(EntryText(300), "");
  // The text is cut to 63 characters.
  Trace_AddText(TRACE_KIND_TEXT, std::string(100, 'a').c_str());
  EXPECT_EQ(Newest(), " " + std::string(63, 'a'));
  // A null text is stored as an empty one, so just the blank after the time remains.
  Trace_AddText(TRACE_KIND_TEXT, nullptr);
  EXPECT_EQ(Newest(), " ");
}

struct DatagramCase {
  const char* what;
  TraceEntry entry;
  const char* text;
};

// Printable bytes, with tab, CR and LF as escapes, appear in quotes; one other byte turns the
// whole datagram into hex. With the packet bit set, a known first byte names the packet and the
// 4-byte header is left out of the quotes, yet L= still counts it: 4 + 5 = 9. An unknown packet
// type, or fewer than 4 bytes, falls back to the plain form.
TEST_F(TraceRingTest, DatagramsAsTextOrHex) {
  std::vector<uint8_t> hundred(100);
  for (int i = 0; i < 100; ++i) hundred[size_t(i)] = uint8_t(i);
  std::vector<uint8_t> cvText = {2, 0, 5, 0, 'h', 'i', '\t', '\r', '\n'};
  const DatagramCase cases[] = {
      {"received text", Datagram(5, {'O', 'K', '\r', '\n'}), " RX dgram L=004 \"OK\\r\\n\""},
      {"sent bytes", Datagram(TRACE_TX | 5, {1, 0xAB, 'x'}), " TX dgram L=003 01 AB 78"},
      {"a CAN-via-UDP string", Datagram(TRACE_CVUDP_PACKET | 5, cvText), " RX dgram L=009 CvUDP:str \"hi\\t\\r\\n\""},
      {"an unknown packet type", Datagram(TRACE_CVUDP_PACKET | 5, {9, 0, 0, 0, 'a'}), " RX dgram L=005 09 00 00 00 61"},
      {"a header alone", Datagram(TRACE_CVUDP_PACKET | TRACE_TX | 5, {4, 0, 0, 0}), " TX dgram L=004 CvUDP:CAN \"\""},
      {"the packet bit with 3 bytes", Datagram(TRACE_CVUDP_PACKET | 5, {3, 0, 0}), " RX dgram L=003 03 00 00"},
  };
  for (const DatagramCase& c : cases) EXPECT_EQ(Format(c.entry).substr(8), c.text) << c.what;

  // 100 bytes: length 100, 60 bytes kept, hex pairs while the line is shorter than 64
  Trace_AddCvUdp(TRACE_TX, hundred.data(), 100);
  std::string t = Newest();
  EXPECT_EQ(t.substr(0, 16), " TX dgram L=100 ");
  EXPECT_EQ(t.substr(16, 12), "00 01 02 03 ");
  // Time and prefix take 23 characters and each byte adds a blank and two digits. After 13 bytes
  // the line has 62, still under 64, so a 14th byte is added and it ends at 65.
  EXPECT_EQ(t.size() + 8, 65u);  // the last pair starts at 62
  // a long text stops at 64 characters and closes its quote
  std::vector<uint8_t> letters(60, 'z');
  // The 25 characters up to the opening quote leave room for 39 letters before 64, and the closing
  // quote makes 65. L= shows the stated 200, not the 60 bytes kept.
  EXPECT_EQ(Format(Datagram(5, letters, 200)), "0000.000 RX dgram L=200 \"" + std::string(39, 'z') + "\"");
  Trace_AddCvUdp(TRACE_TX, nullptr, 0);
  EXPECT_EQ(Newest(), " TX dgram L=000 \"\"");
}

TEST_F(TraceRingTest, BlacklistPlacesAndIdentifiers) {
  EXPECT_EQ(Trace_SetBlacklistEntry(3, 0x123), 1);
  // An identifier above 0x7FF cannot be an 11-bit one, so it is stored with the 29-bit flag
  // 0x20000000 added.
  EXPECT_EQ(Trace_SetBlacklistEntry(4, 0x800), 1);
  // Place 10 is past the end of the list and is refused.
  EXPECT_EQ(Trace_SetBlacklistEntry(10, 0x7), 0);
  EXPECT_EQ(Trace_GetBlacklistEntry(3), 0x123);
  EXPECT_EQ(Trace_GetBlacklistEntry(4), 0x20000800);
  EXPECT_EQ(Trace_GetBlacklistEntry(-1), -1);
  EXPECT_EQ(Trace_IsBlacklisted(0x123), 1);
  EXPECT_EQ(Trace_IsBlacklisted(0x40000123), 1);  // on any bus
  EXPECT_EQ(Trace_IsBlacklisted(0x20000123), 0);  // the 29-bit identifier is another one
  EXPECT_EQ(Trace_IsBlacklisted(0x20000800), 1);
}

}  // namespace

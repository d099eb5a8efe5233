/*
 * Tests the terminal's calendar, clock, EEPROM image, RTC registers and message queue. Calendar
 * results are compared with lines printed by a Python script, while the clock tests use a fake PC
 * clock and move simulated time themselves. A second call of SYS_InitServices stands for a restart
 * of the terminal. The queue tests post messages and read them back, either through the default
 * reader or through an index of their own.
 */
#include <cstring>
#include <cstdio>
#include <sstream>
#include <string>

#include "python_lines.h"
#include "devices/text_menu.h"
#include "devices_fixture.h"

namespace {
// The mode selects which set of reference lines the script prints. Callers check the number of
// lines first, since an empty list would let their loops pass without testing anything.
std::vector<std::string> PythonCalendar(const char* mode) {
  return PythonScriptLines("tests/devices/reference_calendar.py", mode);
}

// An empty field between two separators is kept, but one behind the last separator is dropped:
// "a||b" gives three parts and "a|" gives one.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

std::string Format(const char* picture, uint32_t seconds) {
  char out[64];
  RTC_FormatDateTime(picture, seconds, out, sizeof out);
  return out;
}

// The fake clock's time and the number of times it was asked, which tells a fresh reading from a
// remembered one.
PcDateTime g_pcNow;
int g_pcReads;
void FakePcClock(PcDateTime* now) {
  *now = g_pcNow;
  ++g_pcReads;
}
}  // namespace

using SysTest = DevicesTest;

TEST_F(SysTest, MjdAndWeekdayAgreeWithPythonDatetime) {
  auto lines = PythonCalendar("dates");
  ASSERT_GT(lines.size(), 2000u) << "python3 reference failed";
  for (const std::string& line : lines) {
    int y, m, d, mjd, wd;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d %d", &y, &m, &d, &mjd, &wd), 5);
    ASSERT_EQ(RTC_DateToMjd(y, m, d), mjd) << line;
    int32_t yy, mm, dd;
    RTC_MjdToDate(mjd, &yy, &mm, &dd);
    // Packs the date into one number, such as 20200122, so a single comparison covers year, month
    // and day.
    ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d) << line;
    // RTC_GetWeekday takes its date from RTC_Now, so the fields must be set before the call.
    RTC_Now.year = y;
    RTC_Now.month = uint8_t(m);
    RTC_Now.day = uint8_t(d);
    ASSERT_EQ(RTC_GetWeekday(), wd) << line;
  }
  // 4 October 1582 was followed directly by 15 October, so the day numbers differ by 1 and not by
  // 11.
  EXPECT_EQ(RTC_DateToMjd(1582, 10, 15) - RTC_DateToMjd(1582, 10, 4), 1);  // the calendar reform
}

TEST_F(SysTest, DatePicturesAgreeWithPythonDatetime) {
  auto lines = PythonCalendar("pictures");
  ASSERT_GT(lines.size(), 500u) << "python3 reference failed";
  for (const std::string& line : lines) {
    auto f = Split(line, '|');
    // The seconds, then the expected text for each of the four pictures below.
    ASSERT_EQ(f.size(), 5u);
    uint32_t s = uint32_t(std::stoul(f[0]));
    EXPECT_EQ(Format(nullptr, s), f[1]);
    EXPECT_EQ(Format("DD-MMM-YY h:mm", s), f[2]);
    EXPECT_EQ(Format("D.M.YYY m:s", s), f[3]);
    EXPECT_EQ(Format("Mmm", s), f[4]);
  }
  // 951782400 is 11016 days after 1 January 1970, the leap day of 2000.
  EXPECT_EQ(Format("DD-MMM-YY h:mm", 951782400), "29-FEB-00 0:00");
  EXPECT_EQ(Format("DD-Mmm-YY", 951782400), "29-Feb-00");
  EXPECT_EQ(Format("YYYYY", 0), "19700");
}

TEST_F(SysTest, FormattedDateIsCutToTheOutputSize) {
  char out[8];
  // The fill makes sure that the terminator found behind seven characters was written by the
  // function.
  std::memset(out, 'x', sizeof out);
  RTC_FormatDateTime(nullptr, 0, out, sizeof out);
  EXPECT_STREQ(out, "1970-01");
}

TEST_F(SysTest, EepromImageIsFreshAtEveryStart) {
  EXPECT_EQ(EEP_ReadByte(0), 0xFF);  // no image yet
  EEP_WriteByte(0, 1);
  SYS_InitServices();
  EXPECT_EQ(EEP_Changed, 0);
  // 0x3FFF is the last address of the image. The write to 0x4000 is dropped, and reading there
  // gives 0xFF.
  EEP_WriteByte(0x3FFF, 0x12);
  EEP_WriteByte(0x4000, 0x34);
  EXPECT_EQ(EEP_ReadByte(0x3FFF), 0x12);
  EXPECT_EQ(EEP_ReadByte(0x4000), 0xFF);
  EXPECT_EQ(EEP_Changed, 1);
  SYS_InitServices();
  for (uint32_t a = 0; a < EEP_SIZE; ++a) ASSERT_EQ(EEP_ReadByte(uint16_t(a)), 0xFF);
}

TEST_F(SysTest, RtcRegistersAndResetMarker) {
  EXPECT_EQ(RTC_WriteRegister(256, 1), 0);
  EXPECT_EQ(RTC_RegistersChanged, 0);
  RTC_WriteResetMarker('o');
  EXPECT_EQ(RTC_Registers[RTC_RESET_MARKER_REGISTER], 'o');
  EXPECT_EQ(RTC_RegistersChanged, 1);
  // 0xFF is not stored as a marker, so the earlier one stays.
  RTC_WriteResetMarker(0xFF);
  EXPECT_EQ(RTC_Registers[RTC_RESET_MARKER_REGISTER], 'o');
  uint8_t buf[4];
  EXPECT_EQ(RTC_ReadRegisters(18, 1, buf), 0);
  SYS_InitServices();
  EXPECT_EQ(RTC_Registers[RTC_RESET_MARKER_REGISTER], 0);
}

TEST_F(SysTest, UnixTimeReadsThePcClockAtMostEveryHalfSecond) {
  g_pcNow = {2020, 1, 22, 10, 30, 15, 0};
  g_pcReads = 0;
  RTC_ReadPcClock = FakePcClock;
  Clock_AdvanceMs(1);  // a non-zero 40 kHz count
  SYS_InitServices();
  // 40587 is the MJD of 1 January 1970. The date is MJD 58870, so 18283 days and 37815 seconds
  // give 1579689015.
  uint32_t expect = uint32_t(RTC_DateToMjd(2020, 1, 22) - 40587) * 86400u + 10 * 3600 + 30 * 60 + 15;
  EXPECT_EQ(RTC_GetUnixTime(), expect);
  // The base is the Unix time less the whole seconds of uptime, at 40000 counts to the second.
  EXPECT_EQ(TIM_BaseSeconds.load(), expect - uint32_t(TIM_Ticks40k.load() / 40000));
  int reads = g_pcReads;
  g_pcNow.second = 16;
  Clock_AdvanceMs(400);
  EXPECT_EQ(RTC_GetUnixTime(), expect);  // still the old reading
  EXPECT_EQ(g_pcReads, reads);
  // 600 ms have now passed since the last reading, so the PC clock is asked once more and second
  // 16 appears.
  Clock_AdvanceMs(200);
  EXPECT_EQ(RTC_GetUnixTime(), expect + 1);
  EXPECT_EQ(g_pcReads, reads + 1);
}

TEST_F(SysTest, WaitOneSecondEndsEarlyOnABreakRequest) {
  uint64_t t0 = Clock_Micros();
  SYS_WaitOneSecond();
  EXPECT_EQ(Clock_Micros() - t0, 1000000u);
  BreakRequest = 1;
  t0 = Clock_Micros();
  SYS_WaitOneSecond();
  EXPECT_EQ(Clock_Micros(), t0);
}

// ---- message queue ----

TEST_F(SysTest, QueueNeverRefusesAndAReaderSixtyFourBehindLosesItsBacklog) {
  // With exactly 64 messages unread the reader sees an empty queue, as in a ring whose write
  // position has come round to the reader's. The next post puts it one ahead, and only that
  // message is delivered.
  for (int i = 0; i < 64; ++i) MSG_Post(MSG_ORIGIN_KEYS, MSG_KEY_DOWN, i, 0);
  EXPECT_EQ(MSG_Get(nullptr, 0, 0), nullptr);
  MSG_Post(MSG_ORIGIN_KEYS, MSG_KEY_DOWN, 64, 0);
  SysMessage* m = MSG_Get(nullptr, 0, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->param1, 64);
  EXPECT_EQ(MSG_Get(nullptr, 0, 0), nullptr);
}

TEST_F(SysTest, EntriesCarryTheUptimeAndReadersKeepTheirOwnIndex) {
  Ticks(7);
  // Starting at the write position, this reader sees only what is posted from here on.
  int32_t mine = MSG_GetWriteIndex();
  MSG_Post(MSG_ORIGIN_FIRMWARE, MSG_KEY_DOWN, 'A', 0);
  MSG_Post(MSG_ORIGIN_KEYS, MSG_PEN_DOWN, 10, 20);
  SysMessage* m = MSG_Get(&mine, MSG_PEN_DOWN, MSG_PEN_UP);  // passes over the key
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->type, MSG_PEN_DOWN);
  EXPECT_EQ(m->time_stamp, 7u);
  EXPECT_EQ(m->flags, 0);
  EXPECT_EQ(m->param2, 20);
  EXPECT_EQ(MSG_Get(&mine, 0, 0), nullptr);  // the key is gone for this reader
  auto all = Drain();                          // but not for the default reader
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].param1, 'A');
}

TEST_F(SysTest, DefaultHandlerTurnsMessagesIntoKeys) {
  // Modes 2 and 3 mirror each other: a turn of -1 gives 'H' in one and 'P' in the other. In mode 1
  // a turn of 0 gives 'K' like a negative one would, only 1 gives 'M', and mode 0 gives no key.
  struct Case {
    uint8_t mode;
    int32_t type, param1;
    uint8_t key;  // 0: none
  } cases[] = {
      {2, MSG_KEY_DOWN, 0x141, 0x41},  // low byte
      {2, MSG_ENCODER_TURN, -1, 'H'}, {2, MSG_ENCODER_TURN, 1, 'P'}, {3, MSG_ENCODER_TURN, -1, 'P'},
      {3, MSG_ENCODER_TURN, 2, 'H'},  {1, MSG_ENCODER_TURN, 0, 'K'}, {1, MSG_ENCODER_TURN, 1, 'M'},
      {0, MSG_ENCODER_TURN, -1, 0},   {2, MSG_ENCODER_PUSH, 0, 13},  {2, MSG_KEY_UP, 'A', 0},
  };
  BreakRequest = 1;  // KEY_GetKey returns 0 instead of waiting
  for (const Case& c : cases) {
    KEY_SetEncoderMode(c.mode);
    SysMessage m{c.type, 0, 0, 0, c.param1, 0};
    EXPECT_EQ(MSG_DefaultHandler(&m), 0);
    // Asked before KEY_GetKey takes the key out, which also leaves the buffer empty for the next
    // case.
    EXPECT_EQ(KEY_KeyHit(), c.key != 0) << c.type << " " << c.param1;
    EXPECT_EQ(KEY_GetKey(), c.key);
  }
  MENU_RedrawRequest = 0;
  SysMessage redraw{MSG_REDRAW_ALL, 0, 0, 0, 0, 0};
  MSG_DefaultHandler(&redraw);
  EXPECT_EQ(MENU_RedrawRequest, 1);
}

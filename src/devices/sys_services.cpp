/*
 * Supplies configuration memory, a clock, sleeps and the start-up sequence on top of the PC's own
 * services. Clock readings go from the PC into g_pcCopy and from there into RTC_Now; Unix time,
 * weekday and formatting are computed through Modified Julian Day numbers. SYS_InitServices must
 * run before configuration writes are kept, since it allocates the memory behind them.
 */
#include "devices/sys_services.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "devices/key_matrix.h"
#include "devices/tim_timebase.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "base/tool_state.h"

int32_t EEP_Changed = 0;
ConfigMemoryStatus SYS_ConfigMemStatus = {};
RtcDateTime RTC_Now = {};
uint8_t RTC_Registers[256] = {};
int32_t RTC_RegistersChanged = 0;
int32_t SYS_ServicesStarted = 0;
PowerSupplyInfo SYS_PowerSupply = {1, 0};

namespace {
std::unique_ptr<uint8_t[]> g_eeprom;  // released when the program ends; never saved
PcDateTime g_pcCopy = {};

// Delivers local time, so the seconds from RTC_GetUnixTime also count local time rather than UTC.
void ReadLocalClock(PcDateTime* now) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tmv;
  localtime_r(&ts.tv_sec, &tmv);
  now->year = tmv.tm_year + 1900;
  now->month = tmv.tm_mon + 1;
  now->day = tmv.tm_mday;
  now->hour = tmv.tm_hour;
  now->minute = tmv.tm_min;
  now->second = tmv.tm_sec;
  now->hundredths = int32_t(ts.tv_nsec / 10000000);
}

void ReadPcClock() {
  // With the hook set to null, the last copy simply stays in use.
  if (RTC_ReadPcClock) RTC_ReadPcClock(&g_pcCopy);
}
}  // namespace

void (*RTC_ReadPcClock)(PcDateTime* now) = ReadLocalClock;

void SYS_ResetModule() {
  g_eeprom.reset();
  EEP_Changed = 0;
  SYS_ConfigMemStatus = {};
  RTC_Now = {};
  for (uint8_t& r : RTC_Registers) r = 0;
  RTC_RegistersChanged = 0;
  SYS_ServicesStarted = 0;
  g_pcCopy = {};
  RTC_ReadPcClock = ReadLocalClock;
  SYS_PowerSupply = {1, 0};
}

// ---- configuration EEPROM ----

uint8_t EEP_ReadByte(uint16_t address) {
  // An address out of range, or memory not yet allocated, reads like a byte that was never
  // written.
  if (address >= EEP_SIZE || !g_eeprom) return 0xFF;
  return g_eeprom[address];
}

void EEP_WriteByte(uint16_t address, uint8_t value) {
  if (address >= EEP_SIZE || !g_eeprom) return;
  g_eeprom[address] = value;
  EEP_Changed = 1;
}

// ---- real-time clock ----

int RTC_GetTime(int read) {
  // A fresh reading takes the date along, so both come from one moment. With 0 the time comes from
  // the last reading, which lets RTC_GetDate(1) followed by RTC_GetTime(0) give a matching pair
  // even at midnight.
  if (read) {
    ReadPcClock();
    RTC_Now.year = g_pcCopy.year;
    RTC_Now.month = uint8_t(g_pcCopy.month);
    RTC_Now.day = uint8_t(g_pcCopy.day);
    TIM_UpdateTicks();
    RTC_Now.read_tick = uint32_t(TIM_Ticks40k.load());
  }
  RTC_Now.hour = uint8_t(g_pcCopy.hour);
  RTC_Now.minute = uint8_t(g_pcCopy.minute);
  RTC_Now.second = uint8_t(g_pcCopy.second);
  RTC_Now.hundredths = uint8_t(g_pcCopy.hundredths);
  return 1;
}

int RTC_GetDate(int read) {
  if (read) ReadPcClock();
  RTC_Now.year = g_pcCopy.year;
  RTC_Now.month = uint8_t(g_pcCopy.month);
  RTC_Now.day = uint8_t(g_pcCopy.day);
  return 1;
}

int RTC_SetDateTime() { return 1; }

// Sunday is 0: day number 0 was a Wednesday and gives 3. The day passed on can reach 34, so
// RTC_DateToMjd must accept days past the end of the month.
int32_t RTC_GetWeekday() {
  // Dates before the MJD epoch have negative day numbers: keep the weekday in 0..6.
  int32_t r = RTC_DateToMjd(RTC_Now.year, RTC_Now.month, RTC_Now.day + 3) % 7;
  return r < 0 ? r + 7 : r;
}

uint32_t RTC_GetUnixTime() {
  TIM_UpdateTicks();
  int32_t since = int32_t(uint32_t(TIM_Ticks40k.load()) - RTC_Now.read_tick);
  // Reuses a reading up to 20000 ticks old, half a second at 40000 ticks per second. A negative
  // age or an empty clock forces a new one.
  if (RTC_Now.read_tick == 0 || RTC_Now.year == 0 || since < 0 || since > 20000) RTC_GetTime(1);
  // 40587 is the day number of the Unix epoch.
  uint32_t days = uint32_t(RTC_DateToMjd(RTC_Now.year, RTC_Now.month, RTC_Now.day) - 40587);
  return days * 86400u + RTC_Now.hour * 3600u + RTC_Now.minute * 60u + RTC_Now.second;
}

namespace {
// Appends text to out, keeping it terminated within size.
struct OutText {
  char* out;
  int size;
  int len = 0;
  void Put(const char* s) {
    while (*s && len < size - 1) out[len++] = *s++;
    out[len] = 0;
  }
  void Number(int value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", digits, value);
    Put(buf);
  }
};

int RunLength(const char* p, char c) {
  int n = 0;
  while (p[n] == c) ++n;
  return n;
}
}  // namespace

// Returns 0 only without a usable buffer; text that doesn't fit is cut and still returns 1.
int RTC_FormatDateTime(const char* picture, uint32_t seconds, char* out, int outSize) {
  static const char* const kUpper[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  static const char* const kMixed[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (!out || outSize <= 0) return 0;
  if (!picture) picture = "YYYY-MM-DD hh:mm:ss";
  uint32_t days = seconds / 86400, r = seconds % 86400;
  int hour = int(r / 3600), minute = int(r / 60 % 60), second = int(r % 60);
  int32_t year, month, day;
  RTC_MjdToDate(int32_t(days) + 40587, &year, &month, &day);
  OutText o{out, outSize};
  out[0] = 0;
  const char* p = picture;
  while (*p) {
    char c = *p;
    if (c == 'Y') {
      int n = RunLength(p, 'Y');
      // Longer runs are split: six Y in 2024 print 2024 and then 24.
      if (n > 4) n = 4;
      static const int kMod[5] = {1, 10, 100, 1000, 10000};
      o.Number(year % kMod[n], n);
      p += n;
    } else if (c == 'M') {
      // The third letter picks the case: MMM gives JAN, MMm gives Jan.
      if ((p[1] == 'M' || p[1] == 'm') && (p[2] == 'M' || p[2] == 'm')) {
        bool valid = month >= 1 && month <= 12;
        o.Put(valid ? (p[2] == 'M' ? kUpper[month - 1] : kMixed[month - 1]) : "---");
        p += 3;
      } else if (p[1] == 'M' || p[1] == 'm') {
        o.Number(month, 2);
        p += 2;
      } else {
        o.Number(month, 1);
        p += 1;
      }
    } else if (c == 'D' || c == 'h' || c == 'm' || c == 's') {
      int value = c == 'D' ? day : c == 'h' ? hour : c == 'm' ? minute : second;
      int n = p[1] == c ? 2 : 1;
      o.Number(value, n);
      p += n;
    } else {
      char one[2] = {c, 0};
      o.Put(one);
      ++p;
    }
  }
  return 1;
}

int RTC_WriteRegister(uint16_t index, uint8_t value) {
  if (index > 255) return 0;
  // Only a differing value marks the registers as changed.
  if (RTC_Registers[index] != value) RTC_RegistersChanged = 1;
  RTC_Registers[index] = value;
  return 1;
}

int RTC_ReadRegisters(uint16_t, uint8_t, uint8_t*) { return 0; }

void RTC_WriteResetMarker(uint8_t value) {
  // 0xFF leaves the stored marker as it is.
  if (value != 0xFF) RTC_WriteRegister(RTC_RESET_MARKER_REGISTER, value);
}

// ---- sleeps ----

void SYS_Sleep1ms() {
  SYS_YieldToGui(nullptr);
  Clock_SleepMs(1);
}

void SYS_Sleep10ms() {
  SYS_YieldToGui(nullptr);
  Clock_SleepMs(10);
}

void SYS_WaitOneSecond() {
  // Twenty steps of 50 ms let a break end the wait early.
  for (int i = 0; i < 20 && !BreakRequest; ++i) {
    SYS_YieldToGui("wait_1sec");
    Clock_SleepMs(50);
  }
}

// ---- start-up ----

void SYS_InitServices() {
  SYS_ServicesStarted = 1;
  // If the allocation fails, the pointer stays null and the access functions fall back to 0xFF and
  // ignored writes.
  if (!g_eeprom) g_eeprom.reset(new (std::nothrow) uint8_t[EEP_SIZE]);
  if (g_eeprom)
    for (uint32_t i = 0; i < EEP_SIZE; ++i) g_eeprom[i] = 0xFF;
  EEP_Changed = 0;
  for (uint8_t& r : RTC_Registers) r = 0;
  RTC_RegistersChanged = 0;
  (void)EEP_ReadByte(0);
  SYS_ConfigMemStatus = {};
  RTC_GetDate(1);
  RTC_GetTime(0);
  uint32_t start = RTC_GetUnixTime();
  // Base plus elapsed ticks gives the present time: a start of 1000 with 80000 ticks gives 998.
  TIM_BaseSeconds = uint32_t(int64_t(start) - int64_t(TIM_Ticks40k.load() / 40000));
  KEY_Init();
  TOUCH_Reset();
}

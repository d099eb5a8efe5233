/*
 * Clears and reads the tick counters and derives times from two clocks. The 40 kHz readers first
 * call TIM_UpdateTicks, which folds the 32-bit CAN time stamp into TIM_Ticks40k, and then convert
 * at 25 µs a tick from TIM_BaseSeconds. The stopwatches and the 100 µs clock scale Clock_Micros by
 * TIM_PerfFrequency instead. The calendar conversions, the rotate and the yield use neither clock.
 */
#include "can/can_timebase.h"

#include "can/ucan.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "base/tool_link.h"

std::atomic<uint16_t> TIM_Ticks16{0};
std::atomic<uint8_t> TIM_Ticks8{0};
std::atomic<uint32_t> TIM_Ticks32{0};
std::atomic<uint32_t> TIM_UptimeTicks{0};
std::atomic<uint8_t> TIM_BlinkFlag{0};
uint16_t TIM_BlinkDivider = 0;
std::atomic<uint8_t> TIM_AdcPollTimer{0};
std::atomic<uint8_t> TIM_MainLoopTimer{0};
std::atomic<uint64_t> TIM_Ticks40k{0};
std::atomic<uint32_t> TIM_BaseSeconds{0};
int64_t TIM_PerfFrequency = 1000000;
char SYS_WaitLabel[16] = "";
char SYS_StatusText[16] = "";

namespace {
constexpr int64_t kUnset = -1;
int64_t g_origin100us = kUnset;

int64_t PerfCounter() { return int64_t(Clock_Micros()) * TIM_PerfFrequency / 1000000; }

int32_t StopwatchNow() {
  int64_t f = TIM_PerfFrequency;
  if (f <= 1000) return 0;
  return int32_t(uint32_t(PerfCounter() / (f / 1000)));
}
}  // namespace

// TIM_Init leaves the uptime, the 40 kHz count and the base seconds alone, so they are cleared
// here. The unset origin makes the next TIM_GetTime100us start at 0 again.
void TIM_ResetModule() {
  TIM_Init();
  TIM_UptimeTicks = 0;
  TIM_Ticks40k = 0;
  TIM_BaseSeconds = 0;
  TIM_AdcPollTimer = 0;
  TIM_PerfFrequency = 1000000;
  g_origin100us = kUnset;
  SYS_WaitLabel[0] = 0;
}

void TIM_Init() {
  TIM_Ticks16 = 0;
  TIM_Ticks8 = 0;
  TIM_Ticks32 = 0;
  TIM_BlinkDivider = 0;
  TIM_BlinkFlag = 0;
  TIM_MainLoopTimer = 0;
}

uint32_t TIM_GetTickCount() { return TIM_Ticks32; }

uint32_t TIM_GetTickCountSafe() {
  uint32_t a = TIM_Ticks32, b = TIM_Ticks32;
  return a == b ? a : TIM_Ticks32.load();
}

uint32_t TIM_GetUptimeTicks() { return TIM_UptimeTicks; }

void TIM_UpdateTicks() {
  // The high word counts the wraps of the 32-bit source. Readers on two threads
  // may race; the compare-exchange keeps the count from going back.
  uint32_t low = UCAN_GetTimestamp();
  uint64_t old = TIM_Ticks40k.load(std::memory_order_acquire);
  for (;;) {
    uint64_t high = old >> 32;
    // From 0xFFFFFFF0 to 0x10 the drop is at least half the range and counts as a wrap; from
    // 0xFFFFFFF0 to 0xFFFFFFE0 it is only 16 ticks and is ignored. Updates must therefore come
    // less than 2^31 ticks (about 14.9 hours) apart.
    if (low < uint32_t(old)) {
      if (uint32_t(old) - low < 0x80000000u) return;  // an older reading of another thread
      ++high;
    }
    uint64_t now = high << 32 | low;
    if (TIM_Ticks40k.compare_exchange_weak(old, now, std::memory_order_acq_rel)) return;
  }
}

void TIM_GetTicks64(uint64_t* ticks) {
  TIM_UpdateTicks();
  if (ticks) *ticks = TIM_Ticks40k;
}

uint32_t TIM_GetMilliseconds() {
  TIM_UpdateTicks();
  return uint32_t(TIM_Ticks40k.load()) / 40u;
}

int64_t TIM_GetTimestamp(int64_t* timestamp) {
  TIM_UpdateTicks();
  int64_t t;
  TIM_TicksToTimestamp(int64_t(TIM_Ticks40k.load()), &t);
  if (timestamp) *timestamp = t;
  return t;
}

void TIM_TicksToTimestamp(int64_t ticks, int64_t* timestamp) {
  if (timestamp) *timestamp = int64_t(TIM_BaseSeconds.load()) * 1000000 + ticks * 25;
}

void TIM_TimestampToTicks(int64_t timestamp, int64_t* ticks) {
  if (ticks) *ticks = timestamp / 25 - int64_t(TIM_BaseSeconds.load()) * 40000;
}

uint32_t TIM_TimestampToTicks32(int64_t timestamp) {
  int64_t t;
  TIM_TimestampToTicks(timestamp, &t);
  return uint32_t(t);
}

// Chooses the high word that puts the value within half a wrap of the current count. At count
// 0x100000010 the value 0xFFFFFFF0 gets high word 0, 32 ticks ago; at count 0x10 it becomes -16,
// before the origin.
void TIM_ExtendTicks32(int64_t* ticks) {
  if (!ticks) return;
  TIM_UpdateTicks();
  uint64_t c = TIM_Ticks40k;
  uint32_t lowC = uint32_t(c), v = uint32_t(uint64_t(*ticks));
  uint32_t high = uint32_t(c >> 32);
  if (v > lowC && v - lowC >= 0x80000000u) --high;
  else if (v <= lowC && lowC - v >= 0x80000000u) ++high;
  *ticks = int64_t(uint64_t(high) << 32 | v);
}

void TIM_Ticks32ToTimestamp(uint32_t ticks, int64_t* timestamp) {
  int64_t t = ticks;
  TIM_ExtendTicks32(&t);
  TIM_TicksToTimestamp(t, timestamp);
}

void TIM_StopwatchStart(int32_t* stopwatch) {
  if (stopwatch) *stopwatch = StopwatchNow();
}

int32_t TIM_StopwatchElapsed(const int32_t* stopwatch) {
  if (!stopwatch || TIM_PerfFrequency <= 1000) return 0;
  // The unsigned difference stays right when the millisecond count wraps.
  return int32_t(uint32_t(StopwatchNow()) - uint32_t(*stopwatch));
}

uint32_t TIM_GetTime100us() {
  int64_t f = TIM_PerfFrequency;
  // At low frequencies the 10 ms tick stands in, each tick worth 100 units.
  if (f <= 100000) return uint32_t(TIM_Ticks16.load()) * 100u;
  int64_t now = PerfCounter();
  if (g_origin100us == kUnset) g_origin100us = now;
  return uint32_t((now - g_origin100us) / (f / 10000));
}

// January and February count as months 13 and 14 of the year before, which puts the leap day last.
// 17 November 1858 gives 367 + 678170 + 450 + 17 - 679004 = 0.
int32_t RTC_DateToMjd(int32_t y, int32_t m, int32_t d) {
  int32_t Y, M;
  if (m > 2) { Y = y; M = m + 1; }
  else { Y = y - 1; M = m + 13; }
  bool gregorian = y > 1582 || (y == 1582 && (m > 10 || (m == 10 && d >= 15)));
  int32_t B = gregorian ? Y / 400 - Y / 100 + Y / 4 : (Y + 4716) / 4 - 1181;
  return (153 * M) / 5 + 365 * Y + B + d - 679004;
}

// Peels off centuries (b), years (c) and months from March (e); f moves January and February into
// the next year. Day 0 gives b 67, c 58, e 9 and so 17 November 1858.
void RTC_MjdToDate(int32_t n, int32_t* year, int32_t* month, int32_t* day) {
  int64_t a = int64_t(n) + 2468570;
  int64_t b = 4 * a / 146097;
  a = a - (146097 * b + 3) / 4;
  int64_t c = 4000 * (a + 1) / 1461001;
  a = a - (1461 * c) / 4 + 31;
  int64_t e = 80 * a / 2447;
  int64_t dd = a - 2447 * e / 80;
  int64_t f = e / 11;
  if (day) *day = int32_t(dd);
  if (month) *month = int32_t(e + 2 - 12 * f);
  if (year) *year = int32_t(100 * (b - 49) + c + f);
}

uint16_t CPU_RotateRight16(uint16_t value, uint16_t n) {
  // Rotating by 16 changes nothing, so only the remainder counts: 0x1234 by 4 or by 20 gives
  // 0x4123.
  n %= 16;
  if (n == 0) return value;
  return uint16_t(value >> n | value << (16 - n));
}

int SYS_YieldToGui(const char* label) {
  if (label) StrCopyBounded(SYS_WaitLabel, label, sizeof SYS_WaitLabel);
  return ToolYield();
}

// Time base of the simulated terminal without its tick: the counters of the 10 ms
// system tick, blink flag and down-counters, the 40 kHz tick count (the CAN
// layer's time stamp) and the microsecond time stamps derived from it,
// millisecond stopwatches, a 100 µs clock and the yield that every waiting loop
// calls. The tick itself (devices/tim_timebase.h) drives the devices above.
//
// The tick may run on the transfer thread while the graphical thread reads the
// counters, so they are atomics.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<uint16_t> TIM_Ticks16;
extern std::atomic<uint8_t> TIM_Ticks8;
extern std::atomic<uint32_t> TIM_Ticks32;
extern std::atomic<uint32_t> TIM_UptimeTicks;  // never cleared; stamps the system messages
extern std::atomic<uint8_t> TIM_BlinkFlag;
extern uint16_t TIM_BlinkDivider;
extern std::atomic<uint8_t> TIM_AdcPollTimer;
extern std::atomic<uint8_t> TIM_MainLoopTimer;
// 40 kHz ticks since the clock's origin. The 32-bit source wraps after about
// 29.8 hours; the count carries on in the high word so time stamps never jump back.
extern std::atomic<uint64_t> TIM_Ticks40k;
extern std::atomic<uint32_t> TIM_BaseSeconds;

// Performance-counter frequency in Hz (tests lower it to check the fallbacks).
extern int64_t TIM_PerfFrequency;

void TIM_Init();
uint32_t TIM_GetTickCount();
uint32_t TIM_GetTickCountSafe();
uint32_t TIM_GetUptimeTicks();
void TIM_UpdateTicks();
void TIM_GetTicks64(uint64_t* ticks);
uint32_t TIM_GetMilliseconds();
int64_t TIM_GetTimestamp(int64_t* timestamp);
void TIM_TicksToTimestamp(int64_t ticks, int64_t* timestamp);
void TIM_TimestampToTicks(int64_t timestamp, int64_t* ticks);
uint32_t TIM_TimestampToTicks32(int64_t timestamp);
void TIM_ExtendTicks32(int64_t* ticks);
void TIM_Ticks32ToTimestamp(uint32_t ticks, int64_t* timestamp);
void TIM_StopwatchStart(int32_t* stopwatch);
int32_t TIM_StopwatchElapsed(const int32_t* stopwatch);
uint32_t TIM_GetTime100us();
uint16_t CPU_RotateRight16(uint16_t value, uint16_t n);
// The real-time clock's calendar: a date to its Modified Julian Day and back.
int32_t RTC_DateToMjd(int32_t year, int32_t month, int32_t day);
void RTC_MjdToDate(int32_t mjd, int32_t* year, int32_t* month, int32_t* day);

// Keeps the label (15 characters) as the wait label and lets the tool's windows work once.
int SYS_YieldToGui(const char* label);
extern char SYS_WaitLabel[16];
// Status text of the simulated terminal for the PC window (15 characters);
// waiting loops keep it and put it back.
extern char SYS_StatusText[16];

// Everything back to program start (tests).
void TIM_ResetModule();

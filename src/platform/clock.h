// One clock for the simulated terminal and the tool: milliseconds, microseconds,
// 40 kHz time stamps and sleeps. Tests switch it to manual and move it by hand.
#pragma once
#include <cstdint>

uint64_t Clock_Micros();             // monotonic, since the first call
uint32_t Clock_Millis();             // Clock_Micros() / 1000, wraps after ~49 days
uint64_t Clock_Ticks40k();           // 25 µs ticks (40,000 per second)
void     Clock_SleepMs(uint32_t ms); // in manual mode: advances the clock instead of sleeping
uint64_t Clock_SleptMicros();        // real time the calling thread has spent in Clock_SleepMs

// Test control. In manual mode time only moves by Clock_Advance and Clock_SleepMs.
void Clock_SetManual(bool manual);
bool Clock_IsManual();
void Clock_AdvanceMicros(uint64_t us);
// In manual mode every reading of the clock then moves it on by us (0: off),
// so that code which waits on the clock sees time pass; Clock_SetManual clears it.
void Clock_SetManualStep(uint64_t us);
inline void Clock_AdvanceMs(uint32_t ms) { Clock_AdvanceMicros(uint64_t(ms) * 1000u); }

// The tick state that the ranks below the runtime read (the 100 ms flags, the
// key hold-off, the boxes' countdowns) and the 20 performance slots. The
// application's share of the tick itself is the runtime's (runtime/appl_tick.h).
#pragma once
#include <cstdint>

// Tick state that the main loop, the display and the interpreters read.
struct ApplTickState {
  uint16_t ticks_since_poll;      // the communication poll clears it
  uint8_t input_key_holdoff;      // ticks; while above 0 the input keys are not polled
  uint8_t divider_100ms;          // counts down from 10
  uint8_t flags_100ms;            // all bits set every 100 ms; consumers clear their bit
  int32_t msgbox_countdown;       // 100 ms steps, counted down while above 0
  int32_t cardbox_countdown;
  int32_t infobox_countdown;      // -1: no info box
  int16_t pdo_countdown[4];       // 10 ms ticks of the PDO channels 0..3
};
extern ApplTickState ApplTick;

// Performance slots 0..19 in microseconds.
struct PerfSlot {
  char name[16];
  int64_t start;
  int32_t elapsed_us;
};
constexpr int PERF_SLOTS = 20;
extern PerfSlot PerfSlots[PERF_SLOTS];
// Counter frequency of the performance counter in Hz (tests lower it).
extern int64_t APPL_PerfFrequency;
void SYS_PerfStart(int slot, const char* name);
void SYS_PerfStop(int slot);
// The slots and the frequency back to program start.
void SYS_PerfResetModule();

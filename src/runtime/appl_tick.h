// The application's share of the 10 ms system tick: the 100 ms time base with
// its countdowns, ten user timers, the beeper sequencer (beeps and melody
// texts) and the 20 performance slots.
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
// +1 every 100 ms (the variable cycle reads it).
extern uint8_t APPL_Tick100Counter;

// Ten user timers in 100 ms steps: -1 stopped, 0 run out.
constexpr int APPL_USER_TIMERS = 10;
extern int16_t APPL_UserTimers[APPL_USER_TIMERS];
void APPL_StopUserTimers();

// Beeper output: frequency in Hz and volume in percent; installed by the devices
// (the default calls BEEP_SetFrequency). Speaker mode: 0 off, above 0 on, 2 MIDI.
extern void (*APPL_BeepOutput)(int32_t frequency, int32_t volumePercent, int32_t speakerMode);
extern int32_t APPL_SpeakerMode;
// +1 whenever a melody or a beep ends.
extern int32_t APPL_MelodyEndCount;

void APPL_TimerTick();
void APPL_ResetTimers();
// Frequency in Hz, duration in 100 ms steps (0 = until changed), volume in percent,
// volume slide in tenths of a percent per tick, frequency slide in Hz per 100 ms.
void APPL_StartBeep(int32_t frequency, int32_t duration, int32_t volume, int32_t volumeSlide, int32_t frequencySlide);
// Plays a melody text (kept by the caller until it ends); null stops.
void APPL_StartMelody(const char* melody);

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

// Back to program start, the performance slots included (tests).
void APPL_TickResetModule();

// The application's share of the 10 ms system tick: the 100 ms time base with
// its countdowns, ten user timers, the beeper sequencer (beeps and melody
// texts) and the 20 performance slots.
#pragma once
#include <cstdint>

#include "model/appl_tick_state.h"

// The tick state (ApplTick) and the performance slots are in model/appl_tick_state.h.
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

// Back to program start, the performance slots included (tests).
void APPL_TickResetModule();

// Installs this module's calls that the lower ranks make (model/appl_calls.h).
struct ApplCalls;
void APPL_TickInstallCalls(ApplCalls* calls);

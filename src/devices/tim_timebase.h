// Time base of the simulated terminal: the 10 ms system tick, which counts the
// time base's counters (can/can_timebase.h) down and drives the LCD's blink,
// the keys, the application timers and the 3964R protocol.
#pragma once
#include "can/can_timebase.h"

void TIM_SystemTick();
// The application's share of each system tick (the runtime installs
// APPL_TimerTick); none without it.
extern void (*TIM_ApplTickHook)();

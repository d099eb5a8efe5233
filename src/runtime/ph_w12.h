// Stand-in for the simulated LEDs that the simulated devices use; the
// runtime's tick, message pump, digital images, hardware and pages-loaded
// flags come from its own modules.
#pragma once
#include <cstdint>

#include "runtime/appl_messages.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"

// 16 LEDs of four bytes: blink mask, then the colour.
extern uint8_t SimulatedLeds[16][4];

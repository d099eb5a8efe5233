// Stand-ins for the simulated LEDs and the pages-loaded flag that the simulated
// devices use; the runtime's tick, message pump, digital images and hardware
// flag come from its own modules.
#pragma once
#include <cstdint>

#include "runtime/appl_messages.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"

// 16 LEDs of four bytes: blink mask, then the colour.
extern uint8_t SimulatedLeds[16][4];

// Set once the application's pages are loaded into the simulated terminal.
extern int32_t APPL_PagesLoaded;

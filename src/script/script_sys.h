// The script's system library: LEDs, non-volatile values, the watchdog.
#pragma once
#include <cstdint>

// 16 LEDs of four bytes: blink mask, then the colour (red, green, blue); a 17th
// entry holds the colour a dark LED shows.
extern uint8_t SimulatedLeds[17][4];

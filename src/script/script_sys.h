// The script's system library: LEDs, non-volatile values, the watchdog.
#pragma once
#include <cstdint>

// 16 LEDs of four bytes: blink mask, then the colour.
extern uint8_t SimulatedLeds[16][4];

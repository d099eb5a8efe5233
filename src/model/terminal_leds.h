// The simulated terminal's front-panel LEDs, set by the script, the command
// lines and the CANopen node, shown by the simulator window.
#pragma once
#include <cstdint>

// 16 LEDs of four bytes: blink pattern, red, green, blue; the simulator's front
// panel shows them. A 17th entry holds the colour a dark LED shows.
extern uint8_t SIM_LedTable[17][4];

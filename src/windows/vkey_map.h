// Qt key codes to the PC virtual-key numbers that the simulated terminal's key
// tables are indexed by.
#pragma once
#include <cstdint>

// Virtual-key number (1..254) of a Qt key; keypad is set for keys of the numeric
// keypad. 0 for keys without one.
int QtKeyToVirtualKey(int qtKey, bool keypad);

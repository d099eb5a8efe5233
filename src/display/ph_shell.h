// Stand-in for the display engine's status texts as far as the shell needs them.
#pragma once
#include <cstdint>

// Puts a status text of the simulated display into the shell's status table;
// returns the slot index.
int32_t SIM_PostStatusMessage(int32_t kind, const char* text);

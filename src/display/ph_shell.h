// Stand-ins for the display engine as far as the shell needs it.
#pragma once
#include <cstdint>

// Puts a status text of the simulated display into the shell's status table;
// returns the slot index.
int32_t SIM_PostStatusMessage(int32_t kind, const char* text);
// Switches the simulated terminal to a page; returns the result of the switch.
int32_t DISP_SwitchPage(int32_t reason, int32_t page);
// The page the simulated display shows, and its day/night state (1 night).
int32_t DISP_GetCurrentPage();
int32_t DISP_GetNightMode();

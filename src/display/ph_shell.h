// Stand-ins for the display engine as far as the shell needs it.
#pragma once
#include <cstdint>

constexpr int SIM_STATUS_SLOTS = 1024;
struct SimStatusSlot {
  char text[257];
  uint8_t kind;
  int32_t pending;
};
// Status texts of the simulated display; the main timer shows pending ones.
extern SimStatusSlot SimStatusMessages[SIM_STATUS_SLOTS];
// Puts a status text into the next slot (wrapping); returns the slot index.
int32_t SIM_PostStatusMessage(int32_t kind, const char* text);
// Switches the simulated terminal to a page; returns the result of the switch.
int32_t DISP_SwitchPage(int32_t reason, int32_t page);

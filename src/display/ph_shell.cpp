#include "display/ph_shell.h"

#include "shell/message_panel.h"

int32_t SIM_PostStatusMessage(int32_t kind, const char* text) { return StatusSlots_Post(kind, text); }

int32_t DISP_SwitchPage(int32_t, int32_t) { return 1; }
int32_t DISP_GetCurrentPage() { return 0; }
int32_t DISP_GetNightMode() { return 0; }

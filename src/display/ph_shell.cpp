/*
 * Passes kind and text on to StatusSlots_Post and returns its result unchanged.
 */
#include "display/ph_shell.h"

#include "shell/message_panel.h"

int32_t SIM_PostStatusMessage(int32_t kind, const char* text) { return StatusSlots_Post(kind, text); }

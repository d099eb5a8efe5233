// The script's display library.
#pragma once
#include <cstdint>

// Set by display.pause.
extern int32_t Script_DisplayPaused;
void ScriptDisp_ResetNameWarnings();

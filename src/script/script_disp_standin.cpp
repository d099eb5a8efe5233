/*
 * Supplies a paused flag of 0 and an empty reset.
 */
#include "script/script_disp.h"

int32_t Script_DisplayPaused = 0;
void ScriptDisp_ResetNameWarnings() {}

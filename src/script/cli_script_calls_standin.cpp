/*
 * Gives Script_SetClockBase an empty body, so calling it changes nothing.
 */
#include "script/cli_script_calls.h"

void Script_SetClockBase(uint32_t) {}

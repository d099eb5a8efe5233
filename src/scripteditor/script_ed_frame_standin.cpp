/*
 * Holds the debugger-active flag, which starts as 0, meaning inactive.
 */
#include "scripteditor/script_ed_frame.h"

int32_t ScriptEd_DebuggerActive = 0;

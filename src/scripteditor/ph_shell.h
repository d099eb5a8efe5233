// Stand-ins for the script editor as far as the shell needs it.
#pragma once
#include <cstdint>

#include "scripteditor/ph_w02b.h"

// Stand-in for the script editor's debugger pane: keeps the width in pixels.
void ScriptEdFrame_SetDebuggerWidth(int32_t width);
int32_t ScriptEdFrame_DebuggerWidth();

// Stand-ins for script functions that later modules of this folder provide
// (compile driver, debugger texts, files, sockets, display access).
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

// Source line of a code offset, -1 when none (linear walk of the line table for now).
int Script_LineFromCodeAddress(int32_t offset);
// Long name of a type word: the descriptor's name, "type#%d" without one.
const char* Script_TypeName(uint32_t type);
void ScriptDisp_ResetNameWarnings();
void ScriptFile_Init();
void Inet_Init();

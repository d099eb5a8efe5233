// Stand-ins for script functions that later modules of this folder provide
// (compile driver, debugger texts, files, sockets, display access).
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"

// Long name of a type word: the descriptor's name, "type#%d" without one.
const char* Script_TypeName(uint32_t type);
void ScriptDisp_ResetNameWarnings();
void ScriptFile_Init();
void Inet_Init();

// The script's trace library: the members of "trace." over the trace history.
#pragma once

#include "script/cli_script_context.h"

// Compile operation of every member but print, and of print.
int ScriptTrace_Compile(ScriptHost* cursor);
int ScriptTrace_CompilePrint(ScriptHost* cursor);
// Run operation of the library's opcode (the member byte follows it).
void ScriptTrace_Run(ScriptContext* ctx);

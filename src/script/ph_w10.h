// Stand-ins for the compile driver's statement compiler and selector chain and
// for the virtual machine's push and pop operations, with the least behaviour
// the compiler and the statements' run operations need.
#pragma once
#include <cstdint>

#include "script/cli_script_compiler.h"
#include "script/cli_script_context.h"

// One source line: labels, keywords, calls of procedures and functions and
// assignments, separated by ":" or ";". Returns the cursor's error code.
int Script_CompileStatement(ScriptHost* cursor);
// Indices ("[i]", "[i,j]", "[i][j]"), structure components and size/cap/len(n)
// after a variable name; the cursor's error code.
int Script_ParseSelectorChain(ScriptHost* cursor, uint32_t type, ScriptComponentPath* chain, uint32_t* finalType);

// Pushes record error 48 on a full stack; pops record 49 on an empty one.
void Script_PushInt(ScriptContext* ctx, int32_t value);
void Script_PushTyped(ScriptContext* ctx, uint32_t type, uint32_t value);
void Script_PushCodeAddress(ScriptContext* ctx, int32_t offset);
int Script_PopInt(ScriptContext* ctx, int32_t* out);
int32_t Script_PopCodeAddress(ScriptContext* ctx);

// Script language: the symbol table of everything a script defines (variables,
// parameters, procedures, functions, constants, user types), kept with a sorted
// index for binary search.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

constexpr int SCRIPT_MAX_SYMBOLS = 1024;

// ScriptSymbol and its kind bits (SSYM_): model/terminal_script_types.h.

void Script_ClearSymbols();
int Script_SymbolCount();
ScriptSymbol* Script_DefineSymbol(ScriptContext* ctx, const char* name, int32_t scope, int32_t value, int32_t line,
                                  uint32_t flags);
ScriptSymbol* Script_FindSymbol(ScriptContext* ctx, int32_t scope, const char* name);
ScriptSymbol* Script_NextSymbol(int* indexInOut);
ScriptSymbol* Script_FindSymbolByLine(int32_t line);
ScriptSymbol* Script_FindCallableByValue(int32_t value);
// The scope number of the procedure, function or constant at that code offset; 0 when none.
int32_t Script_FunctionScopeAt(ScriptContext* ctx, int32_t codeOffset);
// The first symbol in definition order that is no procedure or function, of that
// scope and value (a local slot's frame offset); null when none.
ScriptSymbol* Script_FindLocalSymbol(ScriptContext* ctx, int32_t scope, int32_t value);
ScriptVariable* Script_VariableAtAddress(ScriptContext* ctx, TAddr address);

// The display interpreter's view of the compiled script's global symbols, for
// the editors: a symbol's value and type, and the names of its constants.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Non-zero when the compiled script has a global symbol of that name; typeWord
// (may be null) gets 1 for an integer, else the symbol's type code (0 for a
// procedure or function); value (may be null) the integer value of a constant or
// variable.
int Interp_GetScriptVarValue(const char* name, int32_t* typeWord, int32_t* value);
// The names of the compiled script's global constants in symbol-table order.
std::vector<std::string> Interp_ScriptConstantNames();

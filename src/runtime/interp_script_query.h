// The display interpreter's view of the compiled script's global symbols: for
// the editors a symbol's value and type and the names of its constants, for
// the evaluator's primary level the values of constants and variables.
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

// Script constants and variables as the primary level reads them; the core
// reaches Interp_GetScriptConstant and Interp_ReadScriptScalar through InterpLink.
int Interp_GetScriptConstant(const char* name, int32_t* type, int32_t* intValue, double* doubleValue,
                             char* text, int capacity);
struct ScriptVariable;
struct ScriptTypeComponent;
int32_t Interp_ReadScriptVariable(const ScriptVariable* var, int reference);
int Interp_ResolveScriptComponent(const ScriptVariable* var, const ScriptTypeComponent** component, uint32_t* address);
// A scalar variable of the compiled script by name: 0 when there is none, else
// 1 with its value (or reference) read and the evaluation marked dynamic.
int Interp_ReadScriptScalar(const char* name, int reference, int32_t* value);

// The display interpreter's two call-in entries for other subsystems: a
// command text run through the installed command interpreter, and an
// expression evaluated to a value.
#pragma once
#include <cstdint>

constexpr int INTERP_CALLIN_VERSION = 1;
// Call-in entries: 121 for another interface version, 22 for a missing pointer.
int Interp_ExecCommandText(int version, const char* text);
// outValue: the integer, the float bits, or the terminal address of the text.
// The caller's interpreter context is kept.
int Interp_EvalExpressionText(int version, const char* text, uint32_t* outValue, const char** outEnd, int32_t* outType);

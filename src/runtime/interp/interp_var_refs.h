// Display variables as the display interpreter's core refers to them: the
// last variable an expression named, a raw CAN value by its data type, and
// the variable a reference text names.
#pragma once
#include <cstdint>

// The last variable that "var" referenced without a component, -1 none.
extern int32_t Interp_LastVariable;
int32_t Interp_ConvertRawValue(int dataType, int32_t raw);
int APPL_VarIndexOfReference(const char* text);

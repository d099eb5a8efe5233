// Placeholder: display-variable assignment and the redraw mark of a variable's
// lines, until the display variables and the event cycle are merged.
#pragma once
#include <cstdint>

int APPL_AssignVarComponent(int var, uint16_t component, int32_t valueType, const char* text, double doubleValue,
                            int32_t intValue);
void APPL_MarkVarLinesChanged(int var);
// System menu screens that "sys." requests.
constexpr int32_t SYSMENU_CONTRAST_SCREEN = 2;
constexpr int32_t SYSMENU_SET_TIME_SCREEN = 9;

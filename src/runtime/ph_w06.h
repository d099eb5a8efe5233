// Placeholder: display-variable assignment and the redraw mark of a variable's
// lines, until the display variables and the event cycle are merged.
#pragma once
#include <cstdint>

// System menu screens that "sys." requests.
constexpr int32_t SYSMENU_CONTRAST_SCREEN = 2;
constexpr int32_t SYSMENU_SET_TIME_SCREEN = 9;

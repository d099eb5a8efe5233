// Names of the scroll-bar styles of the script's screen and table objects.
#pragma once
#include <cstdint>

// "ssNone", "ssHorizontal", "ssVertical", "ssBoth", "ssAuto" for 0..4, else "".
const char* Script_ScrollStyleName(int32_t style);

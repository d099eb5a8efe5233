// Names of the scroll-bar styles of the script's screen and table objects.
#pragma once
#include <cstdint>

// "ssNone", "ssHorizontal", "ssVertical", "ssBoth" for 0..3, "ssAuto" for any
// other value with bit 2 set, else the number (one static buffer).
const char* Script_ScrollStyleName(int32_t style);

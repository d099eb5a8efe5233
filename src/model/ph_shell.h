// Stand-ins for the application model as far as the shell needs it.
#pragma once
#include <cstdint>

#include "model/device_types.h"
#include "model/tool_module.h"

// Name of a display page of the application (16 characters), "" when unused.
const char* APPL_GetPageName(int32_t page);

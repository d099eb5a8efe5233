// Stand-ins for the application model as far as the shell needs it.
#pragma once
#include <cstdint>

#include "model/device_types.h"
#include "model/tool_module.h"

// Checks the terminal constants; 1 when nothing had to be changed.
int32_t ClampTerminalLimits(int32_t report);
// Line scrambler of the file password, also used for the remembered password.
void ScrambleText(const char* text, char* output, int32_t maxLength, uint16_t key);
void DescrambleText(const char* text, char* output, int32_t maxLength, uint16_t key);
// Name of a display page of the application (16 characters), "" when unused.
const char* APPL_GetPageName(int32_t page);

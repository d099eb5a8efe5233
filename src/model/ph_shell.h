// Stand-ins for the application model as far as the shell needs it.
#pragma once
#include <cstdint>
#include <mutex>

// Creates the simulator lock when it does not exist and resets the tool module.
void ToolModule_Init();
// The simulator lock (recursive), null before ToolModule_Init.
std::recursive_mutex* ToolModule_SimulatorLock();
// Checks the terminal constants; 1 when nothing had to be changed.
int32_t ClampTerminalLimits(int32_t report);
void ApplyTargetDisplayGeometry();
// Re-opens the CAN interface with the current settings.
int32_t ReopenCanInterface();
// Line scrambler of the file password, also used for the remembered password.
void ScrambleText(const char* text, char* output, int32_t maxLength, uint16_t key);
void DescrambleText(const char* text, char* output, int32_t maxLength, uint16_t key);
// Name of a display page of the application (16 characters), "" when unused.
const char* APPL_GetPageName(int32_t page);

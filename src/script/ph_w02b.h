// Stand-ins for the script compile driver, debugger and library resets that the
// tool's script control drives before those modules exist.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_vm.h"

// Set by display.pause.
extern int32_t Script_DisplayPaused;

void Script_CountHeapBlocks(int* used, int* total, int* peak);
void ScriptFile_CloseAll();
void Inet_CloseAllSockets();

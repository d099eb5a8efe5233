// Stand-ins for the script compile driver, debugger and library resets that the
// tool's script control drives before those modules exist.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_memory.h"

// Set by display.pause.
extern int32_t Script_DisplayPaused;

// Compiles source; 0 or an interpreter error code.
int Script_Compile(ScriptHost* host, ScriptContext* context, const char* source, void (*progress)(ScriptContext*),
                   int encoding, int length);
void Script_CountHeapBlocks(int* used, int* total, int* peak);
const char* Script_CountSourceLines(int line, const char* source, int length);
void Script_SetDebugCommand(ScriptContext* context, int command);
void ScriptFile_CloseAll();
void Inet_CloseAllSockets();

// Behaviour of the stand-ins (tests set them).
extern int Script_StubCompileError;
extern int Script_StubCompileErrorLine;
extern int Script_StubCompileCount;

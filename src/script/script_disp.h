// The script's "display" library: pause, page switching, redraw, commands,
// page and display facts, menu selection, night mode, the edit limits, display
// variable definitions and the diagram update (opcode 0xD8). Elements, page
// properties, display variables and the page diagram compile to opcode 0xD9.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

// Set by display.pause: while it is set the terminal's main loop runs neither
// the event-reaction cycle nor the page update.
extern int32_t Script_DisplayPaused;

// Compile operation of the namespace (it writes the 0xD9 forms too) and the run
// operation of opcode 0xD8.
int ScriptDisp_Compile(ScriptHost* cursor);
void ScriptDisp_Run(ScriptContext* ctx);

// Clears the count of warnings about over-long element names (script reset).
void ScriptDisp_ResetNameWarnings();

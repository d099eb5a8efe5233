// Script language: recording errors (the first error of a compilation or run
// is kept with its line) and internal errors.
#pragma once
#include <cstdint>

#include "runtime/interp/interp_state.h"  // the error codes (IE_) and their texts
#include "script/cli_script_context.h"

// Returns the code; only the first error of a run is kept.
int Script_Error(ScriptContext* ctx, int code);
int Script_ErrorWithText(ScriptContext* ctx, int code, const char* detail);
// Compile-time report into the message log and the line table.
void Script_ReportError(int code, int line);
// "%s in CLI_SCRIPT, line %d" at level 63.
void Script_InternalError(const char* text, int site);

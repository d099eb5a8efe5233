// Command words of the command interpreter, dispatched by their first letter.
#pragma once
#include <cstdint>

#include "runtime/interp_command.h"

// The required letters at the scan cursor, then the optional ones taken one by
// one while they match; false (cursor unchanged) without the required ones.
bool Interp_AcceptWord(const char* required, const char* optional = "");

// Runs the handler of the command's first lower-case letter at the scan cursor.
void Interp_ExecCommandWord(CmdRun& run);
// "script." command or a script name: reads, assigns or calls it; reports failures.
void Interp_RunScriptComponent(const char** cursorRef);

void Interp_ExecCommandsA(CmdRun& run);
void Interp_ExecBeep(CmdRun& run);
void Interp_ExecCommandsC(CmdRun& run);
void Interp_ExecDim(CmdRun& run);
void Interp_AssignNv(CmdRun& run);
void Interp_ExecCommandsP(CmdRun& run);

// Change mark of the non-volatile values (set by "nv", cleared by "nvs").
extern int32_t Interp_NvChanged;
// Application reset requested from the main loop ("reset", "sys.reset").
extern int32_t Interp_ResetRequested;
// The last "beep": the beeper sequencer takes it when Pending is set.
struct BeepRequest {
  int32_t Frequency, DurationTicks, Volume, FreqMod, AmplMod, Pending;
};
extern BeepRequest Interp_BeepRequest;

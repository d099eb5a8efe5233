// Command words of the command interpreter, dispatched by their first letter.
#pragma once
#include <cstdint>

#include "runtime/interp/interp_scan.h"  // Interp_AcceptWord
#include "runtime/interp_command.h"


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
// Behind "au", "gf", "hk", "ic", "pa" and "pl" (in interp_command_media.cpp).
void Interp_AudioCommand(CmdRun& run);
void Interp_GradientCommand(CmdRun& run);
void Interp_HotKeyCommand(CmdRun& run);
void Interp_IconCommand(CmdRun& run);
void Interp_PrintAtCommand(CmdRun& run);
void Interp_PlayCommand(CmdRun& run);

// Flags for the value expressions of a command (only the syntax check is passed on).
uint8_t Interp_SumFlags(const CmdRun& run);
// A drawing command drew: extends the line's area and marks the display changed.
void Interp_MarkDrawn();

// Application reset requested ("reset", "sys.reset"); the application's reset
// and protocol restart requests are set with it.
extern int32_t Interp_ResetRequested;
void Interp_RequestReset();
// The last "beep": the beeper sequencer takes it when Pending is set.
struct BeepRequest {
  int32_t Frequency, DurationTicks, Volume, FreqMod, AmplMod, Pending;
};
extern BeepRequest Interp_BeepRequest;

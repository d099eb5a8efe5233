// The command interpreter: command lines of pages, events, the script and the
// tool's immediate command line, their assignments, the two call-in entries
// for other subsystems, and the digital output word.
#pragma once
#include <cstdint>

#include "model/appl_run_state.h"
#include "runtime/interp/interp_callin.h"

struct ScriptVariable;

// Executes the command line at the scan cursor; returns the interpreter's error code.
int32_t Interp_ExecCommandLine(uint8_t flags);

// The call-in entries are in runtime/interp/interp_callin.h.

// Assigns the pending value to a global script variable.
void Interp_AssignScriptVariable(ScriptVariable* variable, int reference);

// The digital output word DigitalOutputs is in model/appl_run_state.h.
void Interp_SetOutputBit(int bit, int on);
void Interp_SetOutputByte(int value);

// Working state of one command-line run, shared with the command-word handlers.
struct CmdRun {
  uint8_t flags;
  int remaining;       // commands still allowed
  const char* start;   // start of the current command ("near" position)
  int recognised;
  int cont;            // cleared when the rest of the line must not run
  int32_t work;        // shared working value (last argument, page of RETURN)
  int lowerCount;      // lower-case letters at the command's start (at most 5)
};

// True when assignments to display variables are allowed now.
bool Interp_MayAssignVariables();

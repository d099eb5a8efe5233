// Stand-ins for the script services the terminal's start-up and restart use
// before their modules exist: the script's system clock, the trace history and
// the DAQ assignments.
#pragma once
#include <cstdint>

// Included by neighbours for the virtual machine and symbol declarations.
#include "script/cli_script_calls.h"
#include "script/cli_script_context.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_vm.h"
#include "script/ph_w11.h"

// Millisecond base of the script's system clock.
void Script_SetClockBase(uint32_t ms);
// Trace history and DAQ assignments.
void Trace_Init();
void Daq_ResetAssignments();

// Stand-ins for the script virtual machine as the terminal's main loop, reset
// and event dispatch drive it: start and step requests, the handler table,
// handler calls in slices, and the script timers.
#pragma once

#include "script/cli_script_calls.h"
#include "script/cli_script_vm.h"
#include "script/ph_w11.h"
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_symbols.h"

// The main program may start (set in run mode 1); one step in run mode 0.
extern int32_t Script_StartRequest;
extern int32_t Script_StepRequest;
// The four run flags after a successful compilation.
void Script_SetRunFlags();
// Calls a pending completion callback of an outside call and forgets it (reset).
void Script_CompletePendingCall();
// Millisecond base of the script's system clock.
void Script_SetClockBase(uint32_t ms);
ScriptSymbol* Script_HandlerForKind(int kind);
ScriptSymbol* Script_FindHandler(const char* name);
int Script_SymbolDefined(const ScriptSymbol* symbol);
// Pushes the arguments and starts the handler; 0, or 129 (bad opcode) or 27 (argument type).
int Script_BeginHandler(ScriptContext* ctx, ScriptSymbol* handler, const ScriptValueSlot* args, int count);
// Runs up to the given number of instructions: 0 while running, else a stop code (1 regular).
int Script_RunSlice(int instructions, int mode, int flags);

struct ScriptTimer {
  int32_t period;     // ticks of 25 µs
  int32_t next_due;
  uint8_t expired, running, call_pending;
  ScriptSymbol* handler;
  ScriptTimer* next;
};
ScriptTimer* Script_TimerListHead();
int Script_TimerInHeap(const ScriptTimer* timer);
void Script_SetTimerRef(ScriptValueSlot* value, ScriptTimer* timer);
// A timer handler returned: non-zero keeps the timer, zero stops it.
void Script_TimerHandlerReturned(int32_t result);

// Trace history and DAQ assignments.
void Trace_Init();
void Daq_ResetAssignments();

// Test control of the stand-in: handlers by kind or name, called when the VM runs a slice.
using ScriptPhHandlerFn = int32_t (*)(int kind, const ScriptValueSlot* args, int count);
void ScriptPh_SetHandler(int kind, const char* name, int paramCount, ScriptPhHandlerFn fn);
void ScriptPh_Reset();

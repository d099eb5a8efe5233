// Script language: calls into the script from outside (event handlers, script
// timers, display lines). The caller saves the interrupted flow, builds a call
// frame whose return address is the marker -1 and runs slices until the
// function returns; the return restores the flow and leaves the host's error
// code at 1 until the next caller completes the call. The module also holds
// the "time" library and getkey.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

struct ScriptSymbol;

// The handling event of a call made by a display line.
constexpr int32_t SCRIPT_CALL_FROM_DISPLAY = 2;
// Caller code of the slices of a display call.
constexpr int32_t SCRIPT_CALLER_DISPLAY = 13;
// Deadline of a call from outside in 40 kHz ticks (500 ms).
constexpr uint64_t SCRIPT_CALL_DEADLINE_TICKS = 20000;

// When a call from outside has returned (host error code 1): calls a completion
// callback that is still set with the handling event and the result, clears it
// and the handling event, and clears the host's error code.
void Script_CompleteExternalCall(ScriptContext* ctx);

// First half of a call frame: saves the interrupted flow, moves the program
// counter to the function's code (which must begin with a function or
// procedure header), notes its scope and pushes the result slot. 0 on success,
// else the error code (IE_OUT_OF_MEMORY context not saved,
// IE_ILLEGAL_CODE_POINTER no code, IE_INTERNAL_ERROR no header).
int Script_BeginOutsideCall(ScriptContext* ctx, const ScriptSymbol* function);
// Second half, after the arguments (last to first): the argument count, the
// return marker, the handling event, the completion callback and the deadline.
void Script_FinishOutsideCall(ScriptContext* ctx, int32_t argCount, int32_t event, ScriptCompletionFn completion);
// Whether the deadline of the call in progress has passed (system.feed_watchdog
// moves it on).
bool Script_CallDeadlinePassed(const ScriptContext* ctx);
// Gives up a call whose arguments could not be pushed: drops the frame and
// restores the interrupted flow.
void Script_AbandonOutsideCall(ScriptContext* ctx);

// The end of a called function at the return marker -1 (run by the virtual
// machine): calls the completion, drops the frame, restores the interrupted
// flow, keeps the result and sets the host's error code to 1.
void Script_ReturnFromOutsideCall(ScriptContext* ctx);
// The integer result of the last call that returned.
int32_t Script_OutsideCallResult();

// The main flow's slices: the terminal's main loop counts each one; the count
// of the last whole second is kept for the status display.
void Script_CountMainSlice();
int32_t Script_SlicesPerSecond();
// Starts the count of main-flow slices afresh (a new runtime has run none).
void Script_ResetSliceCount();

// The "time" library (opcode 0xDC): date_to_mjd, mjd_to_date, unix_to_str.
int Script_CompileTime(ScriptHost* cursor);
void Script_RunTime(ScriptContext* ctx);
// getkey (opcode 0xDA): the last key of the terminal's main loop, then 0.
void Script_OpGetkey(ScriptContext* ctx);

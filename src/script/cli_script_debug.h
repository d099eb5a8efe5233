// Script language: the debugger side of the virtual machine: applying a
// pending debug command and the debugger path of a slice, which runs the
// decoded engine with the line tracking of cli_script_lines.h.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_lines.h"

// Called when a procedure or function returns: while the debugger runs a
// "step out" (command 7) and the stack is back at or below the depth noted
// with it, the script halts there (command 1).
inline void Script_CheckStepOut(ScriptContext* ctx) {
  if (ctx->debuggerActive && ctx->debugCommand == 7 && ctx->depth <= uint32_t(ctx->debugStepOutDepth)) {
    ctx->haltedFlag = 1;
    ctx->goFlag = 0;
    ctx->debugCommand = 1;
  }
}

// The debug command the tool set since the last slice takes effect.
void Script_ApplyPendingDebugCommand(ScriptContext* ctx);
// Runs at most budget instructions with line tracking, breakpoints and step
// commands; the host's error code.
int Script_RunDebuggerPath(ScriptContext* ctx, ScriptHost* host, int32_t budget);

// Script language: the debugger side of the virtual machine: the debug
// commands of the tool, the debugger path of a run slice and the lines it enters.
#include "script/cli_script_debug.h"

#include <cstdio>

#include "base/common_text.h"
#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_engine.h"
#include "script/cli_script_step.h"
#include "script/cli_script_vm.h"

// ---- debug commands ----------------------------------------------------------------------

namespace {
// Turns the tool's debug commands into the flags that let the script run, and runs slices under
// the debugger. Script_SetDebugCommand stores a command and Script_ApplyPendingDebugCommand acts
// on the stored one. The step commands 4 to 6 stay stored until Script_RunDebuggerPath finds the
// step done, clears goFlag and falls back to command 1. For stepping out, the stack depth and line
// at its start are recorded first.
void PrepareStepOut(ScriptContext* ctx) {
  ctx->debugStepOutDepth = int32_t(ctx->depth);
  ctx->stepStartLine = ctx->currentLine;
  ctx->debuggerActive = 1;
  ctx->haltedFlag = 0;
  ctx->goFlag = 1;
}

void RunWithoutDebugger(ScriptContext* ctx) {
  ctx->debuggerActive = 0;
  // A context that is not initialised has running 0 and so is not started.
  ctx->goFlag = ctx->running;
  ctx->haltedFlag = 0;
  ctx->debugCommand = 1;
}
}  // namespace

void Script_ApplyPendingDebugCommand(ScriptContext* ctx) {
  switch (ctx->debugCommand) {
    case 0:
    case 1: break;
    case 2:
      ctx->debuggerActive = 1;
      ctx->goFlag = ctx->running;
      ctx->haltedFlag = 0;
      ctx->debugCommand = 1;
      break;
    case 3:
      ctx->debuggerActive = 1;
      ctx->goFlag = 0;
      ctx->debugCommand = 1;
      break;
    case 4:
    case 5:
      ctx->debuggerActive = 1;
      ctx->haltedFlag = 1;
      ctx->goFlag = 1;
      break;
    case 6:
    case 7: PrepareStepOut(ctx); break;
    case 9: RunWithoutDebugger(ctx); break;
    // Numbers not listed, 8 among them, are dropped.
    default: ctx->debugCommand = 0; break;
  }
}

void Script_SetDebugCommand(ScriptContext* ctx, int command) {
  if (!ctx) return;
  // Commands 2 to 5 only switch the debugger path on here; goFlag and haltedFlag follow when the
  // stored command is applied.
  if (command >= 2 && command <= 5) ctx->debuggerActive = 1;
  if (command == 6 || command == 7) PrepareStepOut(ctx);
  if (command == 9) RunWithoutDebugger(ctx);
  // Command 9 has been carried out above and is stored as 1, so applying it later does nothing
  // more.
  ctx->debugCommand = command == 9 ? 1 : command;
}

void Script_FormatCodeAddress(int32_t offset, char* buffer, int32_t size) {
  // c:EVENT_HANDLER needs 15 characters and the terminator, so 16 bytes are the minimum; a smaller
  // buffer stays untouched. Offset 0x1A2B gives c:01A2B.
  if (!buffer || size <= 15) return;
  if (offset == -1)
    StrCopyBounded(buffer, "c:EVENT_HANDLER", size_t(size));
  else
    std::snprintf(buffer, size_t(size), "c:%05lX", static_cast<unsigned long>(uint32_t(offset)));
}

// ---- debugger path ---------------------------------------------------------------------

int Script_RunDebuggerPath(ScriptContext* ctx, ScriptHost* host, int32_t budget) {
  ScriptLineState ls{Script_RunLineTable(), 0, 0, false};
  ls.line = Script_LineOfOffset(ctx, ls.lines, int32_t(ctx->pc - ctx->codeStart));
  // (the current line, run before and without a breakpoint, is entered already)
  if (ls.line != ctx->currentLine || !Script_QuietLine(ls.lines, ls.line))
    budget = Script_EnterLine(ctx, ls.lines, ls.line, SCRIPT_MAX_LINES, budget, &ls.newLine);
  while (ctx->goFlag && budget > 0 && Script_PcInside(ctx)) {
    if (!ctx->run.runFlag) {
      --budget;
      ctx->diagOffset = int32_t(ctx->pc - ctx->codeStart);
      break;
    }
    // Decoded and fused forms only while running freely; the form is taken
    // anew each time, as an operation may have compiled other code.
    if (ctx->debugCommand <= 1 &&
        Script_RunDecodedDebugger(ctx, host, Script_RunningDecodedCode(ctx), &budget, &ls)) {
      if (host->errorCode) break;
      continue;
    }
    const int32_t from = int32_t(ctx->pc - ctx->codeStart);
    --budget;
    ctx->diagOffset = from;
    Script_StepInstruction(ctx, static_cast<const uint8_t*>(TA_ToPtr(ctx->codeStart)));
    // On an error the loop ends before the line tracking, and diagOffset still names the failing
    // instruction.
    if (host->errorCode) break;
    const int32_t to = int32_t(ctx->pc - ctx->codeStart);
    Script_SyncLineRange(ctx, &ls);
    // An unmoved pc is still on the same line, which spares the lookup.
    const int line = to == from ? ls.line : Script_LineOfOffset(ctx, ls.lines, to);
    budget = Script_AfterDebuggerStep(ctx, &ls, from, to, line, budget);
  }
  Script_SyncLineRange(ctx, &ls);
  if (ctx->debuggerActive) {
    // Steps are concluded after the loop. One that is not done yet, for example 4 before a new
    // line is entered, keeps its command for the next slice.
    switch (ctx->debugCommand) {
      case 4:
        if (ls.newLine && ctx->haltedFlag) ctx->goFlag = 0, ctx->debugCommand = 1;
        break;
      case 5:
        if (ctx->haltedFlag) ctx->goFlag = 0, ctx->debugCommand = 1;
        break;
      case 6:
        if (Script_StepDone(ctx, ls.newLine))
          ctx->haltedFlag = 1, ctx->goFlag = 0, ctx->debugCommand = 1;
        break;
      default: break;
    }
  }
  return host->errorCode;
}

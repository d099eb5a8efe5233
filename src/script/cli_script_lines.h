// Script language: the line tracking the debugger path does per instruction,
// shared by the debugger's slice and the decoded engine: lines marked as
// run, breakpoints, the goals of the step commands.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"

// Line of each code offset as last found, plus one (0 unknown). A hint is
// checked against the line table before use, so a new compilation needs no reset.
extern uint16_t g_scriptLineHint[SCRIPT_CODE_SIZE];

inline int Script_LineOfOffset(ScriptContext* ctx, const ScriptLineInfo* lines, int32_t offset) {
  if (offset >= ctx->lineCodeStart && offset < ctx->lineCodeEnd) return ctx->currentLine;
  if (offset < 0 || uint32_t(offset) >= SCRIPT_CODE_SIZE) return Script_LineFromCodeAddress(offset);
  int hint = g_scriptLineHint[offset] - 1;
  if (hint >= 0 && hint + 1 < SCRIPT_MAX_LINES) {
    if (lines[hint].codeStart >= 0 && lines[hint].codeStart <= offset && lines[hint + 1].codeStart > offset)
      return hint;
  }
  int line = Script_LineFromCodeAddress(offset);
  g_scriptLineHint[offset] = uint16_t(line + 1);
  return line;
}

inline void Script_SetLineRange(ScriptContext* ctx, const ScriptLineInfo* lines, int line) {
  ctx->lineCodeStart = lines[line].codeStart;
  ctx->lineCodeEnd = line + 1 < SCRIPT_MAX_LINES ? lines[line + 1].codeStart : ctx->codeLength;
  if (ctx->lineCodeEnd < ctx->lineCodeStart) ctx->lineCodeEnd = ctx->lineCodeStart;
}

// Marks the line executed and halts on a breakpoint when the line changes;
// the budget left (0 where it halted).
int32_t Script_EnterLine(ScriptContext* ctx, ScriptLineInfo* lines, int line, int limit, int32_t budget, int* newLine);

// A running step command has reached its goal: the slice ends there.
inline bool Script_StepDone(const ScriptContext* ctx, int newLine) {
  switch (ctx->debugCommand) {
    case 4: return newLine && ctx->haltedFlag;
    case 5: return ctx->haltedFlag != 0;
    case 6:
      return newLine && ctx->depth <= uint32_t(ctx->debugStepOutDepth) && ctx->currentLine != ctx->stepStartLine;
    default: return false;
  }
}

// The debugger path's line state across the instructions of a slice. The
// current line's code range is set when the line table is read next.
struct ScriptLineState {
  ScriptLineInfo* lines;
  int line;
  int newLine;
  bool rangeStale;
};

inline void Script_SyncLineRange(ScriptContext* ctx, ScriptLineState* ls) {
  if (!ls->rangeStale) return;
  ls->rangeStale = false;
  Script_SetLineRange(ctx, ls->lines, ctx->currentLine);
}


// Enters the line the program counter moved to; the budget left (0 at a
// breakpoint). A line run before and without a breakpoint only becomes the
// current line.
inline int32_t Script_ChangeLine(ScriptContext* ctx, ScriptLineState* ls, int line, int32_t budget) {
  ls->line = line;
  if (line >= 0 && line < SCRIPT_MAX_LINES - 1 && line != ctx->currentLine && (ls->lines[line].flags & 5u) == 1u) {
    ctx->currentLine = line;
    ls->newLine = 1;
    ls->rangeStale = true;
    return budget;
  }
  Script_SyncLineRange(ctx, ls);
  return Script_EnterLine(ctx, ls->lines, line, SCRIPT_MAX_LINES - 1, budget, &ls->newLine);
}

// After an instruction of the debugger path, the budget left: one that stayed
// on itself ends the slice, a new line is entered (a breakpoint there ends
// it), and so does a step command that reached its goal.
inline int32_t Script_AfterDebuggerStep(ScriptContext* ctx, ScriptLineState* ls, int32_t from, int32_t to, int line,
                                        int32_t budget) {
  if (to == from) return 0;
  if (line != ls->line) budget = Script_ChangeLine(ctx, ls, line, budget);
  return Script_StepDone(ctx, ls->newLine) ? 0 : budget;
}

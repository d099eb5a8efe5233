#include "script/cli_script_vm.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/common_text.h"
#include "model/script_control.h"
#include "platform/clock.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/ph_w09.h"
#include "scripteditor/ph_shell.h"

namespace {
constexpr uint32_t kExContextSize = 116;

ScriptValueSlot* PushSlot(ScriptContext* ctx, int overflowCode) {
  ScriptValueSlot* e = Script_PushEmpty(ctx);
  if (!e && ctx) Script_Error(ctx, overflowCode);
  return e;
}

bool IsCodeAddr(const ScriptValueSlot* e) { return (e->v.type & ST_ATTR_CLEAR) == STC_CODEADDR; }
}  // namespace

// ---- pushes ------------------------------------------------------------------------------

void Script_PushTyped(ScriptContext* ctx, uint32_t type, uint32_t value) {
  if (ScriptValueSlot* e = PushSlot(ctx, 48)) e->v = {type, value};
}

void Script_PushInt(ScriptContext* ctx, int32_t value) { Script_PushTyped(ctx, STC_INT, uint32_t(value)); }
void Script_PushFloat(ScriptContext* ctx, uint32_t floatBits) { Script_PushTyped(ctx, STC_FLOAT, floatBits); }
void Script_PushCodeAddress(ScriptContext* ctx, int32_t offset) {
  Script_PushTyped(ctx, STC_CODEADDR, uint32_t(offset));
}

void Script_PushDouble(ScriptContext* ctx, const double* value) {
  ScriptValueSlot* e = PushSlot(ctx, 48);
  if (!e) return;
  Script_SetDouble(&e->v, value ? *value : 0.0);
  if (!Script_EnsureDoubleStorage(&e->v, SOWN_STACK)) Script_Error(ctx, 41);
  Script_StoreDoubleAt(e->v.value, value ? *value : 0.0);
}

void Script_PushString(ScriptContext* ctx, const char* text, uint32_t encodingBits) {
  ScriptValueSlot* e = PushSlot(ctx, 48);
  if (!e) return;
  e->v = {STC_STRING | (encodingBits & ST_ENC_MASK), 0};
  if (text && text[0] && !Script_SetString(&e->v, text, encodingBits & ST_ENC_MASK, SOWN_STACK))
    Script_Error(ctx, 41);
}

void Script_PushPointer(ScriptContext* ctx, TAddr address, int32_t owner) {
  if (ScriptValueSlot* e = PushSlot(ctx, 48)) {
    e->v = {STC_PTR, address};
    e->owner = owner;
  }
}

void Script_PushReference(ScriptContext* ctx, uint32_t baseType, TAddr object, int32_t owner) {
  if (ScriptValueSlot* e = PushSlot(ctx, 48)) {
    e->v = {baseType | ST_REF, object};
    e->owner = owner;
  }
}

void Script_PushEmptyValue(ScriptContext* ctx, uint32_t type) {
  uint32_t t = type & ST_ATTR_CLEAR;
  if (t == STC_STRING) return Script_PushString(ctx, nullptr, type & ST_ENC_MASK);
  if (t == STC_INT || t == STC_FLOAT || (t >= STC_BYTE && t <= STC_BOOL) || t == STC_COLOR || t == STC_CHAR)
    return Script_PushTyped(ctx, type, 0);
  Script_PushTyped(ctx, 0, 0);
}

void Script_PushIntConst(ScriptContext* ctx, int32_t value) { Script_PushTypedConst(ctx, uint32_t(value), STC_INT); }

void Script_PushTypedConst(ScriptContext* ctx, uint32_t value, uint32_t type) {
  if (ScriptValueSlot* e = PushSlot(ctx, 100)) e->v = {type, value};
}

// ---- pops --------------------------------------------------------------------------------

namespace {
// The integer of a value by the pop rules; false for a type that has none.
bool IntOf(const ScriptValue& v, int32_t* out) {
  uint32_t t = v.type & ST_ATTR_CLEAR;
  if (t == STC_DOUBLE && !v.value) return false;
  if (t <= STC_COLOR || t == STC_CHAR || t == STC_ERROR || t == STC_INT64) {
    *out = Script_ValueToInt(&v);
    return true;
  }
  return false;
}
}  // namespace

int Script_PopInt(ScriptContext* ctx, int32_t* out) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, 49);
    return 0;
  }
  int32_t n;
  if (IntOf(e->v, &n) && out) *out = n;
  Script_Pop(ctx);
  return 1;
}

int Script_PeekInt(ScriptContext* ctx, int32_t index, int32_t* out) {
  ScriptValueSlot* e = Script_StackTop(ctx, index);
  int32_t n = 0;
  bool ok = e && (IsCodeAddr(e) ? (n = int32_t(e->v.value), true) : IntOf(e->v, &n));
  if (out) *out = ok ? n : 0;
  return ok ? 1 : 0;
}

int Script_PopFloat(ScriptContext* ctx, float* out) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, 49);  // an empty stack is an underflow like every other pop
    return 0;
  }
  float f = Script_ValueToFloat(&e->v);
  if (out) *out = f;
  Script_Pop(ctx);
  return 1;
}

int Script_PeekFloat(ScriptContext* ctx, int32_t index, float* out) {
  ScriptValueSlot* e = Script_StackTop(ctx, index);
  if (!e) return 0;
  uint32_t t = e->v.type & ST_ATTR_CLEAR;
  bool ok = t == STC_FLOAT || t == STC_DOUBLE || t == STC_INT || (t >= STC_BYTE && t <= STC_BOOL) || t == STC_COLOR ||
            t == STC_ERROR;
  if (ok && out) *out = Script_ValueToFloat(&e->v);
  return ok ? 1 : 0;
}

int Script_PopDouble(ScriptContext* ctx, double* out) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, 49);
    return 0;
  }
  double d = Script_ValueToDouble(&e->v);
  if (out) *out = d;
  Script_Pop(ctx);
  return 1;
}

int Script_PopString(ScriptContext* ctx, char* buffer, int32_t size, uint32_t* encodingOut) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e || (e->v.type & ST_ATTR_CLEAR) != STC_STRING || (e->v.type & (ST_REF | ST_PTR))) return 0;
  const char* text = Script_TextOf(&e->v);
  if (buffer && size > 0) StrCopyBounded(buffer, text ? text : "", size_t(size));
  if (encodingOut) *encodingOut = e->v.type & ST_ENC_MASK;
  Script_Pop(ctx);
  return 1;
}

int32_t Script_PopCodeAddress(ScriptContext* ctx) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) return -1;
  if (!IsCodeAddr(e)) {
    Script_Error(ctx, 50);
    return -1;
  }
  int32_t offset = int32_t(e->v.value);
  Script_Pop(ctx);
  return offset;
}

int Script_HasRoomForCall(ScriptContext* ctx) {
  return ctx && ctx->depth + 200 < uint32_t(SCRIPT_STACK_SIZE) && Script_FreeMemoryPercent(ctx) > 20;
}

// ---- execution contexts ------------------------------------------------------------------

namespace {
// The run state saved with a context: the fields that a call from outside changes.
struct SavedRunState {
  int32_t waitFlag, waitKind;
  uint32_t wakeTick;
  decltype(ScriptContext::stopwatch) stopwatch;
  int32_t handlersEnabled, mainEnded, runFlag, callerCode, handlingEvent, frameBase;
  int32_t (*waitCallback)(ScriptContext*);
  ScriptCompletionFn completion;
};

struct ExContextBlock {
  TAddr pc;
  int32_t spare;
  uint32_t hostSlot;
  uint8_t runState[100];
  uint32_t depth;
};
static_assert(sizeof(ExContextBlock) == kExContextSize);

// Host function pointers do not fit the 32-bit fields: they stay in a side
// table indexed by the block's address.
constexpr int kSavedSlots = 64;
struct SideEntry {
  TAddr block;
  SavedRunState state;
  ScriptHost* host;
};
SideEntry g_saved[kSavedSlots];

SideEntry* SideFor(TAddr block, bool create) {
  SideEntry* freeSlot = nullptr;
  for (SideEntry& s : g_saved) {
    if (s.block == block) return &s;
    if (!s.block && !freeSlot) freeSlot = &s;
  }
  if (create && freeSlot) freeSlot->block = block;
  return create ? freeSlot : nullptr;
}
}  // namespace

int Script_PushContext(ScriptContext* ctx) {
  if (!ctx) return 0;
  TAddr block = ctx->depth + 200 < uint32_t(SCRIPT_STACK_SIZE) ? Script_HeapAlloc(kExContextSize, SOWN_STACK) : 0;
  SideEntry* side = block ? SideFor(block, true) : nullptr;
  if (!side) {
    if (block) Script_HeapFree(block);
    Script_ErrorWithText(ctx, 41, "can't push context");
    return 0;
  }
  auto* b = Script_Ptr<ExContextBlock>(block);
  std::memset(b, 0, sizeof *b);
  b->pc = ctx->pc;
  b->spare = ctx->spare;
  b->depth = ctx->depth;
  side->host = ctx->host;
  side->state = {ctx->waitFlag,  ctx->waitKind,   ctx->wakeTick,     ctx->stopwatch,    ctx->handlersEnabled,
                 ctx->mainEnded, ctx->runFlag,    ctx->callerCode,   ctx->handlingEvent, ctx->frameBase,
                 ctx->waitCallback, ctx->completion};
  Script_PushTyped(ctx, STC_EXCONTEXT, block);
  ctx->waitCallback = nullptr;
  return 1;
}

int Script_RestoreContext(ScriptContext* ctx) {
  if (!ctx) return 0;
  while (ctx->depth > 0) {
    ScriptValueSlot* top = Script_StackTop(ctx, 0);
    if ((top->v.type & ST_ATTR_CLEAR) != STC_EXCONTEXT || !top->v.value) {
      Script_Pop(ctx);
      continue;
    }
    auto* b = Script_Ptr<ExContextBlock>(top->v.value);
    SideEntry* side = SideFor(top->v.value, false);
    bool pcInside = b && b->pc >= ctx->codeStart && b->pc < ctx->codeStart + TAddr(ctx->codeLength);
    if (!b || !side || !pcInside || b->depth + 1 != ctx->depth) break;  // damaged: never loop on it
    ctx->pc = b->pc;
    ctx->spare = b->spare;
    ctx->host = side->host;
    const SavedRunState& s = side->state;
    ctx->waitFlag = s.waitFlag;
    ctx->waitKind = s.waitKind;
    ctx->wakeTick = s.wakeTick;
    ctx->stopwatch = s.stopwatch;
    ctx->handlersEnabled = s.handlersEnabled;
    ctx->mainEnded = s.mainEnded;
    ctx->runFlag = s.runFlag;
    ctx->callerCode = s.callerCode;
    ctx->handlingEvent = s.handlingEvent;
    ctx->frameBase = s.frameBase;
    ctx->waitCallback = s.waitCallback;
    ctx->completion = s.completion;
    side->block = 0;
    Script_Pop(ctx);
    return 1;
  }
  Script_ErrorWithText(ctx, 50, "restore context");
  return 0;
}

// ---- debug commands ----------------------------------------------------------------------

namespace {
void PrepareStepOut(ScriptContext* ctx) {
  ctx->debugStepOutDepth = int32_t(ctx->depth);
  ctx->stepStartLine = ctx->currentLine;
  ctx->debuggerActive = 1;
  ctx->haltedFlag = 0;
  ctx->goFlag = 1;
}

void RunWithoutDebugger(ScriptContext* ctx) {
  ctx->debuggerActive = 0;
  ctx->goFlag = ctx->running;
  ctx->haltedFlag = 0;
  ctx->debugCommand = 1;
}

void ApplyPendingCommand(ScriptContext* ctx) {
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
    default: ctx->debugCommand = 0; break;
  }
}
}  // namespace

void Script_SetDebugCommand(ScriptContext* ctx, int command) {
  if (!ctx) return;
  if (command >= 2 && command <= 5) ctx->debuggerActive = 1;
  if (command == 6 || command == 7) PrepareStepOut(ctx);
  if (command == 9) RunWithoutDebugger(ctx);
  ctx->debugCommand = command == 9 ? 1 : command;
}

void Script_FormatCodeAddress(int32_t offset, char* buffer, int32_t size) {
  if (!buffer || size <= 15) return;
  if (offset == -1)
    StrCopyBounded(buffer, "c:EVENT_HANDLER", size_t(size));
  else
    std::snprintf(buffer, size_t(size), "c:%05lX", static_cast<unsigned long>(uint32_t(offset)));
}

// ---- run slice ---------------------------------------------------------------------------

namespace {
bool PcInside(const ScriptContext* ctx) {
  return ctx->pc >= ctx->codeStart && ctx->pc < ctx->codeStart + TAddr(ctx->codeLength);
}

// Run operations by opcode, copied from the dispatch table whenever it is rebuilt.
ScriptRunOp g_runOps[256];

void FillRunTable() {
  for (int op = 0; op < 256; ++op) g_runOps[op] = Script_DispatchRow(uint8_t(op))->run;
}

// Executes the instruction at the program counter.
inline void Step(ScriptContext* ctx, const uint8_t* code) {
  uint8_t op = code[ctx->pc - ctx->codeStart];
  ctx->pc += 1;
  g_runOps[op](ctx);
}

int LineOf(ScriptContext* ctx, int32_t offset) {
  if (offset >= ctx->lineCodeStart && offset < ctx->lineCodeEnd) return ctx->currentLine;
  return Script_LineFromCodeAddress(offset);
}

// Marks the line executed and halts on a breakpoint when the line changes.
void EnterLine(ScriptContext* ctx, int line, int limit, int32_t* budget, int* newLine) {
  if (line < 0 || line >= limit) return;
  ScriptLineInfo* lines = Script_LineTable();
  if (!(lines[line].flags & 1u)) {
    lines[line].flags |= 1u;
    ScriptEd_RequestSidebarRedraw();
  }
  if (line == ctx->currentLine) return;
  *newLine = 1;
  if (lines[line].flags & 4u) {
    *budget = 0;
    ctx->goFlag = 0;
    ctx->haltedFlag = 1;
    ReportScriptBreakpoint(ctx, line);
  }
  ctx->currentLine = line;
  ctx->lineCodeStart = lines[line].codeStart;
  ctx->lineCodeEnd = line + 1 < SCRIPT_MAX_LINES ? lines[line + 1].codeStart : ctx->codeLength;
  if (ctx->lineCodeEnd < ctx->lineCodeStart) ctx->lineCodeEnd = ctx->lineCodeStart;
}

// A running step command has reached its goal: the slice ends there.
bool StepDone(const ScriptContext* ctx, int newLine) {
  switch (ctx->debugCommand) {
    case 4: return newLine && ctx->haltedFlag;
    case 5: return ctx->haltedFlag != 0;
    case 6:
      return newLine && ctx->depth <= uint32_t(ctx->debugStepOutDepth) && ctx->currentLine != ctx->stepStartLine;
    default: return false;
  }
}

int FastPath(ScriptContext* ctx, ScriptHost* host, int32_t budget) {
  const uint8_t* code = static_cast<const uint8_t*>(TA_ToPtr(ctx->codeStart));
  const TAddr end = ctx->codeStart + TAddr(ctx->codeLength);
  while (budget > 0 && ctx->pc >= ctx->codeStart && ctx->pc < end) {
    --budget;
    if (!ctx->runFlag) break;
    Step(ctx, code);
    if (host->errorCode) break;
  }
  return host->errorCode;
}

int DebuggerPath(ScriptContext* ctx, ScriptHost* host, int32_t budget) {
  const uint8_t* code = static_cast<const uint8_t*>(TA_ToPtr(ctx->codeStart));
  int newLine = 0;
  int32_t offset = int32_t(ctx->pc - ctx->codeStart);
  int line = LineOf(ctx, offset);
  EnterLine(ctx, line, SCRIPT_MAX_LINES, &budget, &newLine);
  while (ctx->goFlag && budget > 0 && PcInside(ctx)) {
    --budget;
    ctx->diagOffset = int32_t(ctx->pc - ctx->codeStart);
    if (!ctx->runFlag) break;
    TAddr before = ctx->pc;
    Step(ctx, code);
    if (host->errorCode) break;
    if (ctx->pc == before) {
      budget = 0;  // an instruction that stays on itself: stop, end_script, a wait
    } else {
      int l = LineOf(ctx, int32_t(ctx->pc - ctx->codeStart));
      if (l != line) {
        line = l;
        EnterLine(ctx, line, SCRIPT_MAX_LINES - 1, &budget, &newLine);
      }
    }
    if (StepDone(ctx, newLine)) budget = 0;
  }
  if (ctx->debuggerActive) {
    switch (ctx->debugCommand) {
      case 4:
        if (newLine && ctx->haltedFlag) ctx->goFlag = 0, ctx->debugCommand = 1;
        break;
      case 5:
        if (ctx->haltedFlag) ctx->goFlag = 0, ctx->debugCommand = 1;
        break;
      case 6:
        if (StepDone(ctx, newLine))
          ctx->haltedFlag = 1, ctx->goFlag = 0, ctx->debugCommand = 1;
        break;
      default: break;
    }
  }
  return host->errorCode;
}
}  // namespace

int Script_RunSlice(ScriptHost* host, int32_t budget, int32_t callerCode) {
  ScriptContext* ctx = host ? host->context : nullptr;
  if (!ctx) return 83;
  if (!g_runOps[0]) FillRunTable();
  ApplyPendingCommand(ctx);
  if (ctx->waitFlag) {
    if (ctx->waitCallback) {
      ctx->waitCallback(ctx);
      if (ctx->waitFlag) return 0;
      ctx->waitCallback = nullptr;
    } else {
      uint32_t now = uint32_t(Clock_Ticks40k());
      if (!now) now = 1;
      if (int32_t(now - ctx->wakeTick) < 0) return host->errorCode;
      ctx->waitFlag = 0;
    }
  }
  if (!PcInside(ctx)) {
    if (ctx->codeLength <= 0) {
      ctx->goFlag = 0;
      return 0;
    }
    Script_Error(ctx, 102);
  }
  if (host->errorCode) return host->errorCode;
  ctx->runFlag = 1;
  ctx->callerCode = callerCode;
  return ctx->debuggerActive ? DebuggerPath(ctx, host, budget) : FastPath(ctx, host, budget);
}

void Script_RefreshRunTable() { FillRunTable(); }

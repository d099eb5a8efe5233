#include "script/cli_script_vm.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "model/common_text.h"
#include "model/script_control.h"
#include "platform/clock.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_context.h"
#include "script/cli_script_decode.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_paths.h"
#include "script/cli_script_values.h"
#include "script/script_editor_link.h"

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

void Script_PushRawTyped(ScriptContext* ctx, uint32_t type, const uint8_t* source) {
  ScriptTypeDesc* desc = Script_GetTypeDescriptor(type & ST_ATTR_CLEAR & ~ST_REF);
  if (!desc) return void(Script_Error(ctx, 11));
  ScriptValueSlot* e = PushSlot(ctx, 48);
  if (!e) return;
  e->v = {type, 0};
  uint32_t n = desc->size;
  if (n <= 4) {
    if (source) std::memcpy(&e->v.value, source, n);
    return;
  }
  TAddr block = Script_HeapAlloc(int32_t(n), SOWN_STACK);
  uint8_t* data = block ? static_cast<uint8_t*>(TA_ToPtr(block, n)) : nullptr;
  if (!data) {
    e->v = {0, 0};
    return void(Script_Error(ctx, 41));
  }
  if (source)
    std::memcpy(data, source, n);
  else
    std::memset(data, 0, n);
  e->v.value = block;
}

void Script_PushFromMemory(ScriptContext* ctx, uint32_t type, TAddr address) {
  uint32_t t = type & ST_ATTR_CLEAR & ~ST_REF;
  if (t == STC_STRING) {
    const char* text = static_cast<const char*>(TA_ToPtr(address, 1));
    return Script_PushString(ctx, text, type & ST_ENC_MASK);
  }
  uint32_t word = 0;
  if (const void* p = TA_ToPtr(address, 4)) std::memcpy(&word, p, 4);
  if (t == STC_FLOAT || t == STC_BOOL || t == STC_COLOR) return Script_PushTyped(ctx, t, word);
  Script_PushInt(ctx, int32_t(word));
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

int Script_PopIntReference(ScriptContext* ctx, TAddr* address) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) return 0;
  uint32_t t = e->v.type & ST_ATTR_CLEAR;
  TAddr target = 0;
  if (t == STC_PTR) {
    const ScriptValue* v = Script_Ptr<ScriptValue>(e->v.value);
    if (v && (v->type & ST_ATTR_CLEAR) == STC_INT) target = e->v.value + TAddr(offsetof(ScriptValue, value));
  } else if (t == (STC_INT | ST_REF)) {
    target = e->v.value;
  }
  if (!target || Script_MemoryKindOf(ctx, target) <= 0 || !TA_ToPtr(target, 4)) return 0;
  if (address) *address = target;
  Script_Pop(ctx);
  return 1;
}

int Script_PopIntOrReference(ScriptContext* ctx, int32_t* out, TAddr* address) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, 49);
    return 0;
  }
  if (address) *address = 0;
  uint32_t t = e->v.type & ST_ATTR_CLEAR;
  TAddr target = 0;
  if ((t == STC_PTR || t == (STC_INT | ST_REF)) && Script_PopIntReference(ctx, &target)) {
    if (address) *address = target;
    if (out) std::memcpy(out, TA_ToPtr(target, 4), 4);
    return 1;
  }
  return Script_PopInt(ctx, out);
}

namespace {
// The text a two-entry component reference or an array slice designates, with
// its capacity in characters; null when the entries are no text.
const char* ReferencedText(ScriptContext* ctx, int32_t* capacity, uint32_t* encoding, int* entries) {
  ScriptValueSlot* top = Script_StackTop(ctx, 0);
  ScriptValueSlot* below = Script_StackTop(ctx, 1);
  if (top && (top->v.type & ST_ATTR_CLEAR) == STC_ARRAYSLICE) {
    const auto* h = Script_Ptr<ScriptArrayHeader>(top->v.value);
    if (!h || (h->type & ST_ATTR_CLEAR & ~ST_ARRAY_MASK) != STC_STRING) return nullptr;
    const TAddr* data = h->externalData ? Script_Ptr<TAddr>(h->externalData) : nullptr;
    TAddr text = data ? *data : 0;
    *capacity = Script_HeapCapacityAt(text);
    *encoding = h->type & ST_ENC_MASK;
    *entries = 1;
    return static_cast<const char*>(TA_ToPtr(text, 1));
  }
  if (!top || !below || top->v.type != ST_REF || (below->v.type & ST_ATTR_CLEAR) != STC_TEXTCOMPONENT) return nullptr;
  const auto* c = Script_Ptr<ScriptTypeComponent>(below->v.value);
  if (!c) return nullptr;
  uint32_t ct = c->type & ST_ATTR_CLEAR;
  *encoding = c->type & ST_ENC_MASK;
  if ((ct & ~ST_REF) == STC_STRING) {
    const TAddr* slot = Script_Ptr<TAddr>(top->v.value);
    TAddr text = slot ? *slot : 0;
    *capacity = Script_HeapCapacityAt(text);
    *entries = 2;
    return static_cast<const char*>(TA_ToPtr(text, 1));
  }
  if ((ct == (STC_BYTE | ST_ARRAY1) || ct == (STC_CHAR | ST_ARRAY1)) && c->dim[0] >= 2) {
    *capacity = c->dim[0] - 1;
    *entries = 2;
    return static_cast<const char*>(TA_ToPtr(top->v.value, uint32_t(c->dim[0])));
  }
  return nullptr;
}
}  // namespace

int Script_PopString(ScriptContext* ctx, char* buffer, int32_t size, uint32_t* encodingOut) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) return 0;
  if ((e->v.type & ST_ATTR_CLEAR) == STC_STRING && !(e->v.type & (ST_REF | ST_PTR))) {
    const char* text = Script_TextOf(&e->v);
    if (buffer && size > 0) StrCopyBounded(buffer, text ? text : "", size_t(size));
    if (encodingOut) *encodingOut = e->v.type & ST_ENC_MASK;
    Script_Pop(ctx);
    return 1;
  }
  int32_t capacity = 0;
  uint32_t encoding = 0;
  int entries = 0;
  const char* text = ReferencedText(ctx, &capacity, &encoding, &entries);
  if (!entries) return 0;
  if (buffer && size > 0) {
    int32_t n = 0;
    while (text && n < capacity && n < size - 1 && text[n]) buffer[n] = text[n], ++n;
    buffer[n] = 0;
  }
  if (encodingOut) *encodingOut = encoding;
  Script_PopN(ctx, entries);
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
  Script_NoteCodeChange();  // the decoded forms follow the run operations
}


// ---- fast forms of the decoded instructions ----
// Each does what the instruction's run operation does in its common case
// (plain int or float words, room on the stack) and gives -1, changing
// nothing, for any other case; the run operation then runs.

inline void PushPlain(ScriptContext* ctx, ScriptValue v, int32_t owner) {
  ScriptValueSlot* e = &ctx->stack[ctx->depth++];
  e->v = v;
  e->owner = owner;
  if (ctx->depth > ctx->peakDepth) ctx->peakDepth = ctx->depth;
  ctx->stackChanged = 1;
}

// Drops a top entry that holds no storage.
inline void DropPlain(ScriptContext* ctx) {
  ctx->stack[--ctx->depth] = {{0, 0}, 0};
  ctx->stackChanged = 1;
}

// An int operator (add, subtract, multiply, remainder, the comparisons); false
// for a remainder by zero, which the run operation reports.
[[gnu::always_inline]] inline bool IntOp(uint8_t op, uint32_t a, uint32_t b, uint32_t* r) {
  switch (op) {
    case 0x24: *r = a + b; return true;
    case 0x25: *r = a - b; return true;
    case 0x26: *r = a * b; return true;
    case 0x28:
      if (!b) return false;
      *r = int32_t(b) == -1 ? 0 : uint32_t(int32_t(a) % int32_t(b));
      return true;
    case 0x29: *r = int32_t(a) >= int32_t(b); return true;
    case 0x2A: *r = int32_t(a) <= int32_t(b); return true;
    case 0x2B: *r = a == b; return true;
    case 0x2C: *r = a != b; return true;
    case 0x2D: *r = int32_t(a) > int32_t(b); return true;
    default: *r = int32_t(a) < int32_t(b); return true;
  }
}

// Frame slot n of the running function, null outside the stack's values.
inline ScriptValueSlot* FrameSlot(ScriptContext* ctx, int32_t n, uint32_t depth) {
  int32_t index = ctx->frameBase + n;
  return index >= 0 && index < int32_t(depth) ? &ctx->stack[index] : nullptr;
}

[[gnu::always_inline]] inline void SetGlobal(ScriptContext* ctx, ScriptVariable& g, uint32_t value) {
  if (g.value.value == value) return;
  g.value.value = value;
  ctx->globalsChanged = 1;
  if (g.binding >= 0) ctx->boundChanged = 1;
}

// True when a for loop on variable value goes on.
inline bool ForGoesOn(int32_t value, int32_t limit, int32_t step) { return step < 0 ? value >= limit : limit >= value; }

// The instruction alone; the next entry.
[[gnu::always_inline]] inline int32_t RunSingle(ScriptContext* ctx, ScriptVariable* globals, const ScriptDecodedEntry& e,
                                                const ScriptSelectCase* cases) {
  const uint32_t depth = ctx->depth;
  ScriptValueSlot* top = depth ? &ctx->stack[depth - 1] : nullptr;
  switch (e.kind) {
    case SFAST_JUMP: return e.target;
    case SFAST_JUMP_ZERO: {
      if (!top || top->v.type != STC_INT) return -1;
      bool go = top->v.value != 0;
      if (!go && e.target < 0) return -1;
      DropPlain(ctx);
      return go ? e.next : e.target;
    }
    case SFAST_PUSH_CONST:
      if (depth >= uint32_t(SCRIPT_STACK_SIZE)) return -1;
      PushPlain(ctx, {STC_INT, uint32_t(e.arg)}, SOWN_STACK);
      return e.next;
    case SFAST_PUSH_GLOBAL: {
      const ScriptValue v = globals[e.arg].value;
      if (depth >= uint32_t(SCRIPT_STACK_SIZE) || v.type > STC_FLOAT) return -1;
      PushPlain(ctx, v, SOWN_STACK);
      return e.next;
    }
    case SFAST_PUSH_SLOT: {
      const ScriptValueSlot* s = FrameSlot(ctx, e.arg, depth);
      if (!s || depth >= uint32_t(SCRIPT_STACK_SIZE) || s->v.type > STC_FLOAT) return -1;
      const ScriptValueSlot copy = *s;
      PushPlain(ctx, copy.v, copy.owner);
      return e.next;
    }
    case SFAST_ASSIGN_GLOBAL: {
      ScriptVariable& g = globals[e.arg];
      if (!top || top->v.type != g.value.type || top->v.type > STC_FLOAT) return -1;
      SetGlobal(ctx, g, top->v.value);
      DropPlain(ctx);
      return e.next;
    }
    case SFAST_POP_SLOT: {
      ScriptValueSlot* s = FrameSlot(ctx, e.arg, depth - (depth ? 1 : 0));
      if (!s || s->v.type != top->v.type || top->v.type > STC_FLOAT) return -1;
      s->v.value = top->v.value;
      DropPlain(ctx);
      return e.next;
    }
    case SFAST_INT_BINARY: {
      if (depth < 2 || top[-1].v.type != STC_INT || top->v.type != STC_INT) return -1;
      uint32_t r;
      if (!IntOp(uint8_t(e.arg), top[-1].v.value, top->v.value, &r)) return -1;
      top[-1].v.value = r;
      top[-1].owner = SOWN_STACK;
      DropPlain(ctx);
      return e.next;
    }
    case SFAST_NOTHING: return e.next;
    case SFAST_SELECT: {
      if (!top || top->v.type != STC_INT) return -1;
      const int32_t value = int32_t(top->v.value);
      const ScriptSelectCase* c = cases + e.firstCase;
      for (const ScriptSelectCase* end = c + e.caseCount - 1; c < end; ++c) {
        if (c->kind == SCASE_DEFAULT || (c->kind == SCASE_VALUE && c->low == value) ||
            (c->kind == SCASE_RANGE && c->low <= value && value <= c->high))
          break;
      }
      DropPlain(ctx);
      return c->target;  // the last case is endselect
    }
    case SFAST_FOR_TEST: {
      if (depth < 2 || top[-1].v.type != STC_INT || top->v.type != STC_INT) return -1;
      const ScriptValue& v = globals[e.arg].value;
      if (v.type != STC_INT) return -1;
      bool go = ForGoesOn(int32_t(v.value), int32_t(top[-1].v.value), int32_t(top->v.value));
      if (!go && e.target < 0) return -1;
      DropPlain(ctx);
      DropPlain(ctx);
      return go ? e.next : e.target;
    }
    default: return -1;
  }
}

// The values of a fused run by its micro steps; false when an operand is no
// plain int or a remainder is by zero.
// Runs micro steps on the values r[0..sp); owners, when given, follow the
// owner each value would have on the stack. Base: the stack depth below the
// run's values, bounding the frame slots it may read. False when an operand
// is no plain int or a remainder is by zero; *maxSp: the most values at once.
bool RunSteps(ScriptContext* ctx, ScriptVariable* globals, const ScriptMicroStep* s, int n, uint32_t base,
              uint32_t* r, int32_t* owners, int* spIo, int* maxSp) {
  int sp = *spIo;
  for (const ScriptMicroStep* end = s + n; s < end; ++s) {
    switch (s->kind) {
      case SMICRO_CONST:
        if (owners) owners[sp] = SOWN_STACK;
        r[sp++] = uint32_t(s->arg);
        break;
      case SMICRO_GLOBAL: {
        const ScriptValue& v = globals[s->arg].value;
        if (v.type != STC_INT) return false;
        if (owners) owners[sp] = SOWN_STACK;
        r[sp++] = v.value;
        break;
      }
      case SMICRO_SLOT: {
        const ScriptValueSlot* slot = FrameSlot(ctx, s->arg, base);
        if (!slot || slot->v.type != STC_INT) return false;
        if (owners) owners[sp] = slot->owner;
        r[sp++] = slot->v.value;
        break;
      }
      default:
        --sp;
        if (!IntOp(s->op, r[sp - 1], r[sp], &r[sp - 1])) return false;
        if (owners) owners[sp - 1] = SOWN_STACK;
        break;
    }
    if (maxSp && sp > *maxSp) *maxSp = sp;
  }
  *spIo = sp;
  return true;
}

// Takes the n values a run borrows from the top of the stack into r; false
// unless they are plain ints.
inline bool TakeBorrowed(const ScriptContext* ctx, int n, uint32_t* r, int32_t* owners) {
  const ScriptValueSlot* below = &ctx->stack[ctx->depth - uint32_t(n)];
  for (int j = 0; j < n; ++j) {
    if (below[j].v.type != STC_INT) return false;
    r[j] = below[j].v.value;
    if (owners) owners[j] = below[j].owner;
  }
  return true;
}

[[gnu::always_inline]] inline bool IntAt(const ScriptValue* p, uint32_t* v) {
  *v = p->value;
  return p->type == STC_INT;
}

// The values of a fused run (its result, or end and step for a for test).
[[gnu::always_inline]] inline bool RunValues(ScriptContext* ctx, ScriptVariable* globals, const ScriptMicroStep* steps,
                      const ScriptDecodedEntry& e, uint32_t* r) {
  uint32_t a, b, c, t;
  switch (e.shape) {
    case SSHAPE_ONE: return IntAt(e.source[0], &r[0]);
    case SSHAPE_TWO: return IntAt(e.source[0], &r[0]) && IntAt(e.source[1], &r[1]);
    case SSHAPE_BINARY: return IntAt(e.source[0], &a) && IntAt(e.source[1], &b) && IntOp(e.op1, a, b, &r[0]);
    case SSHAPE_RIGHT:
      return IntAt(e.source[0], &a) && IntAt(e.source[1], &b) && IntAt(e.source[2], &c) && IntOp(e.op1, b, c, &t) &&
             IntOp(e.op2, a, t, &r[0]);
    case SSHAPE_LEFT:
      return IntAt(e.source[0], &a) && IntAt(e.source[1], &b) && IntAt(e.source[2], &c) && IntOp(e.op1, a, b, &t) &&
             IntOp(e.op2, t, c, &r[0]);
    default: {
      int sp = e.borrowed;
      return TakeBorrowed(ctx, e.borrowed, r, nullptr) &&
             RunSteps(ctx, globals, steps, e.steps, ctx->depth - e.borrowed, r, nullptr, &sp, nullptr);
    }
  }
}

// The fused run starting at the entry; the next entry, or -1 with nothing
// changed when a value or the target is not as its fast form needs.
inline int32_t RunFused(ScriptContext* ctx, ScriptVariable* globals, const ScriptMicroStep* steps,
                        const ScriptDecodedEntry& e) {
  const uint32_t depth = ctx->depth;
  if (depth < e.borrowed || depth - e.borrowed + e.depth > uint32_t(SCRIPT_STACK_SIZE)) return -1;
  const uint32_t base = depth - e.borrowed;  // the depth once the borrowed values are taken
  uint32_t r[SCRIPT_FUSED_MAX_DEPTH];
  if (!RunValues(ctx, globals, steps, e, r)) return -1;
  int32_t next = e.runNext;
  uint32_t after = base;  // the depth the run leaves
  switch (e.sink) {
    case SSINK_PUSH:
      ctx->stack[base] = {{STC_INT, r[0]}, SOWN_STACK};
      after = base + 1;
      break;
    case SSINK_ASSIGN_GLOBAL: {
      ScriptVariable& g = globals[e.sinkArg];
      if (g.value.type != STC_INT) return -1;
      SetGlobal(ctx, g, r[0]);
      break;
    }
    case SSINK_POP_SLOT: {
      ScriptValueSlot* slot = FrameSlot(ctx, e.sinkArg, base);
      if (!slot || slot->v.type != STC_INT) return -1;
      slot->v.value = r[0];
      break;
    }
    case SSINK_JUMP_ZERO:
      if (!r[0]) next = e.runTarget;
      break;
    default: {  // for test
      const ScriptValue& v = globals[e.sinkArg].value;
      if (v.type != STC_INT) return -1;
      if (!ForGoesOn(int32_t(v.value), int32_t(r[0]), int32_t(r[1]))) next = e.runTarget;
      break;
    }
  }
  for (uint32_t k = after; k < depth; ++k) ctx->stack[k] = {{0, 0}, 0};  // the borrowed values' places
  ctx->depth = after;
  if (base + e.depth > ctx->peakDepth) ctx->peakDepth = base + e.depth;
  ctx->stackChanged = 1;
  return next;
}

// The first k instructions of a run (fewer than all), as the last ones of a
// budget: the values they leave go onto the stack. The entry k instructions
// on, or -1 with nothing changed.
inline int32_t RunPrefix(ScriptContext* ctx, ScriptVariable* globals, const ScriptMicroStep* steps,
                         const ScriptDecodedEntry& e, int32_t i, int k) {
  const uint32_t depth = ctx->depth;
  if (depth < e.borrowed || depth - e.borrowed + e.depth > uint32_t(SCRIPT_STACK_SIZE)) return -1;
  const uint32_t base = depth - e.borrowed;
  uint32_t r[SCRIPT_FUSED_MAX_DEPTH];
  int32_t owners[SCRIPT_FUSED_MAX_DEPTH];
  int sp = e.borrowed, maxSp = e.borrowed;
  if (!TakeBorrowed(ctx, e.borrowed, r, owners) || !RunSteps(ctx, globals, steps, k, base, r, owners, &sp, &maxSp))
    return -1;
  for (int j = 0; j < sp; ++j) ctx->stack[base + uint32_t(j)] = {{STC_INT, r[j]}, owners[j]};
  for (uint32_t j = base + uint32_t(sp); j < depth; ++j) ctx->stack[j] = {{0, 0}, 0};
  ctx->depth = base + uint32_t(sp);
  if (base + uint32_t(maxSp) > ctx->peakDepth) ctx->peakDepth = base + uint32_t(maxSp);
  ctx->stackChanged = 1;
  return i + k;
}

// Executes the instruction at the program counter by its run operation.
inline void Step(ScriptContext* ctx, const uint8_t* code) {
  uint8_t op = code[ctx->pc - ctx->codeStart];
  ctx->pc += 1;
  g_runOps[op](ctx);
}

// Line of each code offset as last found, plus one (0 unknown). A hint is
// checked against the line table before use, so a new compilation needs no reset.
uint16_t g_lineHint[SCRIPT_CODE_SIZE];

inline int LineOf(ScriptContext* ctx, const ScriptLineInfo* lines, int32_t offset) {
  if (offset >= ctx->lineCodeStart && offset < ctx->lineCodeEnd) return ctx->currentLine;
  if (offset < 0 || uint32_t(offset) >= SCRIPT_CODE_SIZE) return Script_LineFromCodeAddress(offset);
  int hint = g_lineHint[offset] - 1;
  if (hint >= 0 && hint + 1 < SCRIPT_MAX_LINES) {
    if (lines[hint].codeStart >= 0 && lines[hint].codeStart <= offset && lines[hint + 1].codeStart > offset)
      return hint;
  }
  int line = Script_LineFromCodeAddress(offset);
  g_lineHint[offset] = uint16_t(line + 1);
  return line;
}

inline void SetLineRange(ScriptContext* ctx, const ScriptLineInfo* lines, int line) {
  ctx->lineCodeStart = lines[line].codeStart;
  ctx->lineCodeEnd = line + 1 < SCRIPT_MAX_LINES ? lines[line + 1].codeStart : ctx->codeLength;
  if (ctx->lineCodeEnd < ctx->lineCodeStart) ctx->lineCodeEnd = ctx->lineCodeStart;
}

// Marks the line executed and halts on a breakpoint when the line changes.
inline void EnterLine(ScriptContext* ctx, ScriptLineInfo* lines, int line, int limit, int32_t* budget,
                      int* newLine) {
  if (line < 0 || line >= limit) return;
  if (!(lines[line].flags & 1u)) {
    lines[line].flags |= 1u;
    ScriptLink_RequestSidebarRedraw();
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
  SetLineRange(ctx, lines, line);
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

// The debugger path's line state across the instructions of a slice. The
// current line's code range is set when the line table is read next.
struct LineState {
  ScriptLineInfo* lines;
  int line;
  int newLine;
  bool rangeStale;
};

inline void SyncLineRange(ScriptContext* ctx, LineState* ls) {
  if (!ls->rangeStale) return;
  ls->rangeStale = false;
  SetLineRange(ctx, ls->lines, ctx->currentLine);
}

// Enters the line the program counter moved to. A line run before and
// without a breakpoint only becomes the current line.
inline void ChangeLine(ScriptContext* ctx, LineState* ls, int line, int32_t* budget) {
  ls->line = line;
  if (line >= 0 && line < SCRIPT_MAX_LINES - 1 && line != ctx->currentLine && (ls->lines[line].flags & 5u) == 1u) {
    ctx->currentLine = line;
    ls->newLine = 1;
    ls->rangeStale = true;
    return;
  }
  SyncLineRange(ctx, ls);
  EnterLine(ctx, ls->lines, line, SCRIPT_MAX_LINES - 1, budget, &ls->newLine);
}

// After an instruction of the debugger path: one that stayed on itself ends the
// slice, a new line is entered (a breakpoint there ends it), and so does a
// step command that reached its goal.
inline void AfterDebuggerStep(ScriptContext* ctx, LineState* ls, int32_t from, int32_t to, int line,
                              int32_t* budget) {
  if (to == from) {
    *budget = 0;
    return;
  }
  if (line != ls->line) ChangeLine(ctx, ls, line, budget);
  if (StepDone(ctx, ls->newLine)) *budget = 0;
}

// Bookkeeping of a fused run that ran: its values were on the stack.
[[gnu::always_inline]] inline int32_t RunDone(ScriptContext* ctx, const ScriptDecodedEntry& e, int32_t* budget, int32_t* diag) {
  const uint32_t peak = ctx->depth + e.depth;
  if (peak > ctx->peakDepth) ctx->peakDepth = peak;
  ctx->stackChanged = 1;
  *budget -= e.count;
  *diag = e.runLast;
  return e.runNext;
}

// True when the debugger path may pass into the line without stopping there:
// it ran before and has no breakpoint.
inline bool QuietLine(const ScriptLineInfo* lines, int line) {
  return unsigned(line) < unsigned(SCRIPT_MAX_LINES - 1) && (lines[line].flags & 5u) == 1u;
}

// Whether a loop may run as one form: its globals hold ints, the stack has
// room for its values and, on the debugger path, its lines have run before and
// have no breakpoint. Its steps only store ints into int globals, so this
// holds for as long as it runs.
// Bound: one of its globals is bound to a display variable.
inline bool LoopReady(const ScriptContext* ctx, const ScriptVariable* globals, const ScriptDecodedCode* dc,
                      const ScriptDecodedLoop& loop, const ScriptLineInfo* lines, bool* bound) {
  if (ctx->depth + loop.depth > uint32_t(SCRIPT_STACK_SIZE)) return false;
  const int32_t* g = dc->loopGlobals + loop.firstGlobal;
  *bound = false;
  for (int32_t k = 0; k < loop.globalCount; ++k) {
    if (globals[g[k]].value.type != STC_INT) return false;
    if (globals[g[k]].binding >= 0) *bound = true;
  }
  const int32_t* l = dc->loopLines + loop.firstLine;
  for (int32_t k = 0; lines && k < loop.lineCount; ++k)
    if ((lines[l[k]].flags & 5u) != 1u) return false;
  return true;
}

// The test of a for loop's step with the variable's new value.
[[gnu::always_inline]] inline bool LoopGoesOn(const ScriptLoopStep& s, uint32_t value) {
  const int32_t v = int32_t(value), limit = int32_t(s.c->value);
  if (s.stepSign > 0) return limit >= v;
  if (s.stepSign < 0) return v >= limit;
  return ForGoesOn(v, limit, int32_t(s.d->value));
}

// Runs a ready loop from its backward jump until it is left, the budget is
// short of the next step or a remainder is by zero; the entry where it
// stopped. Each step does what its runs do, without the checks LoopReady made.
// Line: the line of the last instruction run; crossed: a line was passed on the way.
template <bool kBound>
int32_t RunLoop(ScriptContext* ctx, const ScriptDecodedCode* dc, const ScriptDecodedEntry& jump, int32_t* budgetIo,
                int32_t* diag, int* line, bool* crossed) {
  // stores a step's result; only a bound global's change concerns the display
  bool changed = false;
  auto set = [ctx, &changed](ScriptVariable& g, uint32_t value) {
    const bool differs = g.value.value != value;  // no branch: results often repeat in patterns
    g.value.value = value;
    changed |= differs;
    if (kBound && differs && g.binding >= 0) ctx->boundChanged = 1;
  };
  const ScriptDecodedLoop& loop = dc->loops[jump.loop];
  const ScriptLoopStep* steps = dc->loopSteps + loop.firstStep;
  const int32_t n = loop.stepCount;
  int32_t budget = *budgetIo - 1;  // the jump
  int32_t rounds = 0;              // times the last step was run
  int32_t k = 0;
  bool left = false;               // a test left the loop at step k
  int32_t stop;
  for (;;) {
    const ScriptLoopStep& s = steps[k];
    if (budget < s.count) {
      stop = s.entry;
      break;
    }
    budget -= s.count;
    uint32_t r, t;
    bool holds;  // a test's condition
    switch (s.form) {
      case SLOOP_SET: set(*s.target, s.a->value); goto next;
      case SLOOP_SET_ADD: set(*s.target, s.a->value + s.b->value); goto next;
      case SLOOP_SET_BINARY:
        if (!IntOp(s.op1, s.a->value, s.b->value, &r)) goto refused;
        set(*s.target, r);
        goto next;
      case SLOOP_SET_RIGHT:
        if (!IntOp(s.op1, s.b->value, s.c->value, &t) || !IntOp(s.op2, s.a->value, t, &r)) goto refused;
        set(*s.target, r);
        goto next;
      case SLOOP_SET_RIGHT_ADD:
        if (!IntOp(s.op1, s.b->value, s.c->value, &t)) goto refused;
        set(*s.target, s.a->value + t);
        goto next;
      case SLOOP_SET_ADD_REMAINDER:
        if (!IntOp(0x28, s.b->value, s.c->value, &t)) goto refused;
        set(*s.target, s.a->value + t);
        goto next;
      case SLOOP_SET_ADD_PRODUCT: set(*s.target, s.a->value + s.b->value * s.c->value); goto next;
      case SLOOP_SET_LEFT:
        if (!IntOp(s.op1, s.a->value, s.b->value, &t) || !IntOp(s.op2, t, s.c->value, &r)) goto refused;
        set(*s.target, r);
        goto next;
      case SLOOP_IF:
        if (!IntOp(s.op1, s.a->value, s.b->value, &r)) goto refused;
        holds = r != 0;
        break;
      case SLOOP_FOR:
        holds = ForGoesOn(int32_t(s.target->value.value), int32_t(s.a->value), int32_t(s.b->value));
        break;
      case SLOOP_NEXT_ADD:
        r = s.a->value + s.b->value;
        set(*s.target, r);
        holds = LoopGoesOn(s, r);
        break;
      default:  // the step and test of a for loop
        if (!IntOp(s.op1, s.a->value, s.b->value, &r)) goto refused;
        set(*s.target, r);
        holds = LoopGoesOn(s, r);
        break;
    }
    if (holds == s.exitOnTrue) {  // every test has an exit
      stop = s.exit;
      left = true;
      break;
    }
  next:
    if (++k == n) k = 0, ++rounds;
    continue;
  refused:
    budget += s.count;
    stop = s.entry;
    break;
  }
  if (changed) ctx->globalsChanged = 1;
  // what the steps that ran leave behind, the last one's move excepted
  const int32_t done = rounds * n + k + (left ? 1 : 0);
  const int32_t lastRun = left ? k : (k + n - 1) % n;
  bool passed = loop.jumpCrosses && done > 0;
  uint32_t depth = 0;
  for (int32_t q = 0; q < done && q < n; ++q) {
    const ScriptLoopStep& s = steps[q];
    passed = passed || s.crossesInside || (q + 1 < done && s.crossesToNext);
    if (s.depth > depth) depth = s.depth;
  }
  if (done > n) passed = passed || loop.anyCross;
  if (done) {
    const ScriptLoopStep& last = steps[lastRun];
    *diag = last.last;
    *line = last.lastLine;
  } else {
    *diag = jump.offset;
  }
  *crossed = passed;
  if (depth) {
    if (ctx->depth + depth > ctx->peakDepth) ctx->peakDepth = ctx->depth + depth;
    ctx->stackChanged = 1;
  }
  *budgetIo = budget;
  return stop;
}

// Runs the decoded instructions from the program counter until the budget is
// spent or something needs the slice's own loop: an error, an operation that
// ended the slice or left the program counter inside an instruction, and on
// the debugger path a halt, a step command or a line that is not the current
// line (where nothing is fused). False, with nothing run, when the program
// counter is at no decoded instruction or that line is not current.
template <bool kDebugger>
bool RunDecoded(ScriptContext* ctx, ScriptHost* host, const ScriptDecodedCode* dc, int32_t* budgetIo, LineState* ls) {
  const int32_t at = int32_t(ctx->pc - ctx->codeStart);
  if (!dc || at < 0 || at >= dc->codeLength || dc->entryAt[at] < 0) return false;
  if (kDebugger && ls->line != ctx->currentLine) return false;
  const ScriptDecodedEntry* entries = dc->entries;
  ScriptVariable* globals = Script_Globals();
  int32_t budget = *budgetIo;
  int32_t i = dc->entryAt[at];
  int32_t diag = ctx->diagOffset;
  const uint32_t stamp = Script_CodeStamp();  // the decoded form is this code's
  // The debugger path's current line, stored when anything else may look at it.
  int line = kDebugger ? ls->line : 0;
  bool passed = false;  // a line was entered the quiet way
  auto store = [&] {
    if (!kDebugger) return;
    ctx->diagOffset = diag;
    ctx->currentLine = ls->line = line;
    if (passed) ls->newLine = 1, ls->rangeStale = true;
  };
  auto passInto = [&](int l) {
    line = l;
    passed = true;
  };
  // a fused run's checks failed: its first instruction runs alone
#define XUT_RUN_ALONE \
  {                   \
    h = e.kind;       \
    goto dispatch;    \
  }
  while (budget > 0) {
    const ScriptDecodedEntry& e = entries[i];
    int32_t next;
    uint8_t h = budget >= e.count ? e.handler : e.sink ? uint8_t(SFAST_RUN_PREFIX) : e.kind;
  dispatch:
    switch (h) {
      case SFAST_END: goto out;
      case SFAST_GENERIC: goto operation;
      case SFAST_JUMP:
        if (e.target < 0) goto operation;
        next = e.target;
        --budget;
        diag = e.offset;
        break;
      case SFAST_RUN_SET: {
        ScriptVariable& g = globals[e.sinkArg];
        uint32_t r;
        if (ctx->depth + e.depth > uint32_t(SCRIPT_STACK_SIZE) || g.value.type != STC_INT ||
            !RunValues(ctx, globals, dc->steps + e.firstStep, e, &r))
          XUT_RUN_ALONE
        SetGlobal(ctx, g, r);
        next = RunDone(ctx, e, &budget, &diag);
        break;
      }
      case SFAST_RUN_IF_BINARY: {
        uint32_t a, b, r;
        if (ctx->depth + 2 > uint32_t(SCRIPT_STACK_SIZE) || !IntAt(e.source[0], &a) || !IntAt(e.source[1], &b) ||
            !IntOp(e.op1, a, b, &r))
          XUT_RUN_ALONE
        RunDone(ctx, e, &budget, &diag);
        next = r ? e.runNext : e.runTarget;
        break;
      }
      case SFAST_RUN_FOR: {
        uint32_t limit, step;
        const ScriptValue& v = globals[e.sinkArg].value;
        if (ctx->depth + 2 > uint32_t(SCRIPT_STACK_SIZE) || !IntAt(e.source[0], &limit) ||
            !IntAt(e.source[1], &step) || v.type != STC_INT)
          XUT_RUN_ALONE
        RunDone(ctx, e, &budget, &diag);
        next = ForGoesOn(int32_t(v.value), int32_t(limit), int32_t(step)) ? e.runNext : e.runTarget;
        break;
      }
      case SFAST_RUN_NEXT: {
        // jump, step the loop variable, test: as the three entries would one after the other
        const ScriptDecodedEntry& s = entries[e.target];
        const ScriptDecodedEntry& f = entries[s.runNext];
        ScriptVariable& g = globals[s.sinkArg];
        uint32_t a, b, r, limit, step;
        if ((kDebugger && s.line != line && !QuietLine(ls->lines, s.line)) ||
            ctx->depth + 2 > uint32_t(SCRIPT_STACK_SIZE) || !IntAt(s.source[0], &a) || !IntAt(s.source[1], &b) ||
            g.value.type != STC_INT || !IntOp(s.op1, a, b, &r) || !IntAt(f.source[0], &limit) ||
            !IntAt(f.source[1], &step))
          XUT_RUN_ALONE
        if (kDebugger && s.line != line) passInto(s.line);
        SetGlobal(ctx, g, r);
        RunDone(ctx, f, &budget, &diag);
        budget -= e.count - f.count;
        next = ForGoesOn(int32_t(r), int32_t(limit), int32_t(step)) ? f.runNext : f.runTarget;
        if (kDebugger && next == s.runNext) budget = 0;  // the test stays on itself
        break;
      }
      case SFAST_LOOP: {
        bool bound;
        if (!LoopReady(ctx, globals, dc, dc->loops[e.loop], kDebugger ? ls->lines : nullptr, &bound)) {
          h = e.runHandler;
          goto dispatch;
        }
        int stepLine = line;
        bool crossed = false;
        next = bound ? RunLoop<true>(ctx, dc, e, &budget, &diag, &stepLine, &crossed)
                     : RunLoop<false>(ctx, dc, e, &budget, &diag, &stepLine, &crossed);
        if (kDebugger && (crossed || stepLine != line)) passInto(stepLine);
        break;
      }
      case SFAST_RUN_PREFIX:
        next = RunPrefix(ctx, globals, dc->steps + e.firstStep, e, i, budget);
        if (next < 0) XUT_RUN_ALONE
        diag = entries[next - 1].offset;
        budget = 0;
        break;
      case SFAST_RUN:
        next = RunFused(ctx, globals, dc->steps + e.firstStep, e);
        if (next < 0) XUT_RUN_ALONE
        budget -= e.count;
        diag = e.runLast;
        break;
      default:
        next = RunSingle(ctx, globals, e, dc->selectCases);
        if (next < 0) goto operation;
        --budget;
        diag = e.offset;
        break;
    }
    if (kDebugger) {  // free run: no step command can be done
      const int l = entries[next].line;
      if (next == i) {
        budget = 0;  // an instruction that stays on itself
      } else if (l != line) {
        if (QuietLine(ls->lines, l)) {
          passInto(l);
        } else {
          store();
          ChangeLine(ctx, ls, l, &budget);
          line = ls->line;
          if (!ctx->goFlag || line != ctx->currentLine) {
            i = next;
            goto out;
          }
        }
      }
    }
    i = next;
    continue;
  operation : {
    // the run operation, which may move the program counter anywhere
    --budget;
    diag = e.offset;
    store();
    ctx->pc = ctx->codeStart + TAddr(e.offset + 1);
    g_runOps[e.opcode](ctx);
    diag = ctx->diagOffset;
    if (host->errorCode || Script_CodeStamp() != stamp) {
      i = -1;  // where the operation stopped, or the code it compiled anew
      goto out;
    }
    const int32_t to = int32_t(ctx->pc - ctx->codeStart);
    next = to >= 0 && to <= dc->codeLength ? dc->entryAt[to] : -1;
    if (kDebugger) {
      if (next < 0) SyncLineRange(ctx, ls);
      AfterDebuggerStep(ctx, ls, e.offset, to, next >= 0 ? entries[next].line : LineOf(ctx, ls->lines, to),
                        &budget);
      line = ls->line;
    }
    i = next;
    if (next < 0 || !ctx->runFlag ||
        (kDebugger && (!ctx->goFlag || ctx->debugCommand > 1 || line != ctx->currentLine))) {
      i = -1;
      goto out;
    }
  }
  }
#undef XUT_RUN_ALONE
out:
  store();
  if (i >= 0) ctx->pc = ctx->codeStart + TAddr(entries[i].offset);  // else the operation has set it
  if (kDebugger) SyncLineRange(ctx, ls);
  *budgetIo = budget;
  return true;
}

bool g_fastForms = true;

int FastPath(ScriptContext* ctx, ScriptHost* host, int32_t budget) {
  const uint8_t* code = static_cast<const uint8_t*>(TA_ToPtr(ctx->codeStart));
  while (budget > 0 && PcInside(ctx)) {
    if (!ctx->runFlag) break;
    // taken anew each time: an operation may have compiled other code
    const ScriptDecodedCode* dc = g_fastForms ? Script_DecodedCode(ctx, g_runOps) : nullptr;
    if (!RunDecoded<false>(ctx, host, dc, &budget, nullptr)) {
      --budget;
      Step(ctx, code);
    }
    if (host->errorCode) break;
  }
  return host->errorCode;
}

int DebuggerPath(ScriptContext* ctx, ScriptHost* host, int32_t budget) {
  const uint8_t* code = static_cast<const uint8_t*>(TA_ToPtr(ctx->codeStart));
  LineState ls{Script_LineTable(), 0, 0, false};
  ls.line = LineOf(ctx, ls.lines, int32_t(ctx->pc - ctx->codeStart));
  EnterLine(ctx, ls.lines, ls.line, SCRIPT_MAX_LINES, &budget, &ls.newLine);
  while (ctx->goFlag && budget > 0 && PcInside(ctx)) {
    if (!ctx->runFlag) {
      --budget;
      ctx->diagOffset = int32_t(ctx->pc - ctx->codeStart);
      break;
    }
    // Decoded and fused forms only while running freely; the form is taken
    // anew each time, as an operation may have compiled other code.
    if (ctx->debugCommand <= 1 &&
        RunDecoded<true>(ctx, host, g_fastForms ? Script_DecodedCode(ctx, g_runOps) : nullptr, &budget, &ls)) {
      if (host->errorCode) break;
      continue;
    }
    const int32_t from = int32_t(ctx->pc - ctx->codeStart);
    --budget;
    ctx->diagOffset = from;
    Step(ctx, code);
    if (host->errorCode) break;
    const int32_t to = int32_t(ctx->pc - ctx->codeStart);
    SyncLineRange(ctx, &ls);
    AfterDebuggerStep(ctx, &ls, from, to, to == from ? ls.line : LineOf(ctx, ls.lines, to), &budget);
  }
  SyncLineRange(ctx, &ls);
  if (ctx->debuggerActive) {
    switch (ctx->debugCommand) {
      case 4:
        if (ls.newLine && ctx->haltedFlag) ctx->goFlag = 0, ctx->debugCommand = 1;
        break;
      case 5:
        if (ctx->haltedFlag) ctx->goFlag = 0, ctx->debugCommand = 1;
        break;
      case 6:
        if (StepDone(ctx, ls.newLine))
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

void Script_SetFastForms(bool on) { g_fastForms = on; }

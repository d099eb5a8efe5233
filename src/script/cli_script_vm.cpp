#include "script/cli_script_vm.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "model/common_text.h"
#include "model/script_control.h"
#include "platform/clock.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_paths.h"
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


// ---- in-line forms of the frequent instructions ----
// Each handles the common case (plain int or float words, room on the stack,
// targets inside the code) exactly as the table's run operation does and
// returns false, consuming nothing, for any other case.

inline int32_t ReadS32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return int32_t(v);
}
inline int32_t ReadU24(const uint8_t* p) { return int32_t(p[0] | p[1] << 8 | p[2] << 16); }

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

inline bool PushIntConst(ScriptContext* ctx, int32_t value, int operandBytes) {
  if (ctx->depth >= uint32_t(SCRIPT_STACK_SIZE)) return false;
  PushPlain(ctx, {STC_INT, uint32_t(value)}, SOWN_STACK);
  ctx->pc += TAddr(operandBytes);
  return true;
}

inline bool PushGlobal(ScriptContext* ctx, ScriptVariable* globals, int32_t index, int operandBytes) {
  if (index < 0 || index >= SCRIPT_MAX_GLOBALS || ctx->depth >= uint32_t(SCRIPT_STACK_SIZE)) return false;
  const ScriptValue& v = globals[index].value;
  if (v.type > STC_FLOAT) return false;
  PushPlain(ctx, v, SOWN_STACK);
  ctx->pc += TAddr(operandBytes);
  return true;
}

inline bool AssignGlobal(ScriptContext* ctx, ScriptVariable* globals, int32_t index, int operandBytes) {
  if (index < 0 || index >= SCRIPT_MAX_GLOBALS || ctx->depth == 0) return false;
  ScriptVariable& g = globals[index];
  const ScriptValueSlot& top = ctx->stack[ctx->depth - 1];
  if (top.v.type != g.value.type || top.v.type > STC_FLOAT) return false;
  if (top.v.value != g.value.value) {
    g.value.value = top.v.value;
    ctx->globalsChanged = 1;
    if (g.binding >= 0) ctx->boundChanged = 1;
  }
  DropPlain(ctx);
  ctx->pc += TAddr(operandBytes);
  return true;
}

// The two int operands of a binary operator, null unless both are plain ints.
inline ScriptValueSlot* IntPair(ScriptContext* ctx) {
  if (ctx->depth < 2) return nullptr;
  ScriptValueSlot* l = &ctx->stack[ctx->depth - 2];
  return l[0].v.type == STC_INT && l[1].v.type == STC_INT ? l : nullptr;
}

// An int operator (add, subtract, multiply, remainder, the comparisons); false
// for a remainder by zero, which the table's operation reports.
inline bool IntOp(uint8_t op, uint32_t a, uint32_t b, uint32_t* r) {
  switch (op) {
    case 0x24: *r = a + b; return true;
    case 0x25: *r = a - b; return true;
    case 0x26: *r = a * b; return true;
    case 0x28:
      if (!b) return false;
      *r = int32_t(b) == -1 ? 0 : uint32_t(int32_t(a) % int32_t(b));
      return true;
    default: {
      int32_t x = int32_t(a), y = int32_t(b);
      int c = x < y ? -1 : x > y;
      bool t = op == 0x29 ? c >= 0 : op == 0x2A ? c <= 0 : op == 0x2B ? c == 0 : op == 0x2C ? c != 0
             : op == 0x2D ? c == 1 : c == -1;
      *r = t ? 1u : 0u;
      return true;
    }
  }
}

inline bool IntBinary(ScriptContext* ctx, uint8_t op) {
  ScriptValueSlot* l = IntPair(ctx);
  uint32_t r;
  if (!l || !IntOp(op, l[0].v.value, l[1].v.value, &r)) return false;
  l->v.value = r;
  l->owner = SOWN_STACK;
  DropPlain(ctx);
  return true;
}

// Continues behind the operand bytes, or goes to the target (checked by the caller).
inline void GoOrJump(ScriptContext* ctx, bool go, int32_t operandBytes, int32_t target) {
  if (go)
    ctx->pc += TAddr(operandBytes);
  else
    ctx->pc = ctx->codeStart + TAddr(target);
}

inline bool Jump(ScriptContext* ctx, int32_t target) {
  if (target < 0 || target >= ctx->codeLength) return false;
  ctx->pc = ctx->codeStart + TAddr(target);
  return true;
}

inline bool PopJumpZero(ScriptContext* ctx, const uint8_t* p) {
  if (ctx->depth == 0 || ctx->stack[ctx->depth - 1].v.type != STC_INT) return false;
  int32_t target = ReadU24(p);
  bool go = ctx->stack[ctx->depth - 1].v.value != 0;
  if (!go && (target < 0 || target >= ctx->codeLength)) return false;
  DropPlain(ctx);
  GoOrJump(ctx, go, 3, target);
  return true;
}

inline bool PushFrameSlot(ScriptContext* ctx, int32_t n, int operandBytes) {
  int32_t index = ctx->frameBase + n;
  if (index < 0 || index >= int32_t(ctx->depth) || ctx->depth >= uint32_t(SCRIPT_STACK_SIZE)) return false;
  ScriptValueSlot slot = ctx->stack[index];
  if (slot.v.type > STC_FLOAT) return false;
  PushPlain(ctx, slot.v, slot.owner);
  ctx->pc += TAddr(operandBytes);
  return true;
}

inline bool PopFrameSlot(ScriptContext* ctx, int32_t n, int operandBytes) {
  int32_t index = ctx->frameBase + n;
  if (index < 0 || index + 1 >= int32_t(ctx->depth)) return false;
  ScriptValueSlot& slot = ctx->stack[index];
  const ScriptValueSlot& top = ctx->stack[ctx->depth - 1];
  if (top.v.type != slot.v.type || top.v.type > STC_FLOAT) return false;
  slot.v.value = top.v.value;
  DropPlain(ctx);
  ctx->pc += TAddr(operandBytes);
  return true;
}

// The int form of a for loop's test on a global loop variable.
inline bool ForTest(ScriptContext* ctx, ScriptVariable* globals, const uint8_t* p) {
  int32_t ref = int32_t(p[0] | p[1] << 8);
  if (ctx->depth < 2 || ref >= SCRIPT_MAX_GLOBALS) return false;
  const ScriptValueSlot* end = &ctx->stack[ctx->depth - 2];
  if (end[0].v.type != STC_INT || end[1].v.type != STC_INT || globals[ref].value.type != STC_INT) return false;
  int32_t exit = ReadU24(p + 2);
  int32_t v = int32_t(globals[ref].value.value), limit = int32_t(end[0].v.value);
  bool go = int32_t(end[1].v.value) < 0 ? v >= limit : limit >= v;
  if (!go && (exit < 0 || exit >= ctx->codeLength)) return false;
  DropPlain(ctx);
  DropPlain(ctx);
  GoOrJump(ctx, go, 5, exit);
  return true;
}

// Which in-line form an opcode takes: chosen by the run operation the table
// holds for it, so that a replaced row never runs the wrong in-line form.
enum InlineKind : uint8_t {
  kNone, kJump, kPopJumpZero, kPushGlobal8, kPushGlobal16, kAssignGlobal8, kAssignGlobal16, kIntBinary,
  kPushSlot, kPushSlotByte, kPopSlot, kForTest, kPushConst
};
InlineKind g_inline[256];

InlineKind InlineKindOf(int op, ScriptRunOp run) {
  if (run == Script_RunJump) return kJump;
  if (run == Script_RunPopJumpZero) return kPopJumpZero;
  if (run == Script_RunPushGlobal8) return kPushGlobal8;
  if (run == Script_RunPushGlobal16) return kPushGlobal16;
  if (run == Script_RunAssignGlobal8) return kAssignGlobal8;
  if (run == Script_RunAssignGlobal16) return kAssignGlobal16;
  if ((run == Script_RunAdd && op == 0x24) || (run == Script_RunSubtract && op == 0x25) ||
      (run == Script_RunMultiply && op == 0x26) || (run == Script_RunModulo && op == 0x28) ||
      (run == Script_RunCompare && op >= 0x29 && op <= 0x2E))
    return kIntBinary;
  if (run == Script_RunPushFrameSlot && op >= 0x40 && op <= 0x43) return kPushSlot;
  if (run == Script_RunPushFrameSlot && (op == 0x4A || op == 0x4B)) return kPushSlotByte;
  if (run == Script_RunPopFrameSlot && op >= 0x44 && op <= 0x47) return kPopSlot;
  if (run == Script_RunForTest) return kForTest;
  if (run == Script_RunPushConstant && op >= 0xC0 && op <= 0xC4) return kPushConst;
  return kNone;
}

inline bool PushConst(ScriptContext* ctx, uint8_t op, const uint8_t* p) {
  switch (op) {
    case 0xC0: return PushIntConst(ctx, 0, 0);
    case 0xC1: return PushIntConst(ctx, 1, 0);
    case 0xC2: return PushIntConst(ctx, int8_t(p[0]), 1);
    case 0xC3: return PushIntConst(ctx, int16_t(uint16_t(p[0] | p[1] << 8)), 2);
    default: return PushIntConst(ctx, ReadS32(p), 4);
  }
}

inline bool InlineStep(ScriptContext* ctx, ScriptVariable* globals, uint8_t op, const uint8_t* p) {
  switch (g_inline[op]) {
    case kNone: return false;
    case kJump: return Jump(ctx, ReadU24(p));
    case kPopJumpZero: return PopJumpZero(ctx, p);
    case kPushGlobal16: return PushGlobal(ctx, globals, int32_t(int16_t(uint16_t(p[0] | p[1] << 8))), 2);
    case kPushGlobal8: return PushGlobal(ctx, globals, int32_t(int8_t(p[0])), 1);
    case kAssignGlobal16: return AssignGlobal(ctx, globals, int32_t(int16_t(uint16_t(p[0] | p[1] << 8))), 2);
    case kAssignGlobal8: return AssignGlobal(ctx, globals, int32_t(int8_t(p[0])), 1);
    case kIntBinary: return IntBinary(ctx, op);
    case kPushSlot: return PushFrameSlot(ctx, op - 0x40, 0);
    case kPushSlotByte: return PushFrameSlot(ctx, (op & 1) ? -int32_t(p[0]) : int32_t(p[0]), 1);
    case kPopSlot: return PopFrameSlot(ctx, op - 0x44, 0);
    case kForTest: return ForTest(ctx, globals, p);
    case kPushConst: return PushConst(ctx, op, p);
  }
  return false;
}

void FillRunTable() {
  for (int op = 0; op < 256; ++op) {
    g_runOps[op] = Script_DispatchRow(uint8_t(op))->run;
    g_inline[op] = InlineKindOf(op, g_runOps[op]);
  }
}

// ---- fused sequences ----
// "push a; push b; operator" with plain int operands, optionally followed by an
// assignment to a global or a conditional jump, runs as one step without
// moving the operands through the stack. The effects are those of the single
// instructions; each still counts against the budget.

struct IntOperand {
  bool ok;
  int32_t value;
  int length;
};

inline IntOperand OperandAt(const ScriptContext* ctx, const ScriptVariable* globals, const uint8_t* p) {
  uint8_t op = p[0];
  switch (g_inline[op]) {
    case kPushConst:
      switch (op) {
        case 0xC0: return {true, 0, 1};
        case 0xC1: return {true, 1, 1};
        case 0xC2: return {true, int8_t(p[1]), 2};
        case 0xC3: return {true, int16_t(uint16_t(p[1] | p[2] << 8)), 3};
        default: return {true, ReadS32(p + 1), 5};
      }
    case kPushGlobal8: {
      int32_t index = int8_t(p[1]);
      if (index < 0 || globals[index].value.type != STC_INT) break;
      return {true, int32_t(globals[index].value.value), 2};
    }
    case kPushSlot:
    case kPushSlotByte: {
      bool byte = g_inline[op] == kPushSlotByte;
      int32_t n = !byte ? op - 0x40 : (op & 1) ? -int32_t(p[1]) : int32_t(p[1]);
      int32_t index = ctx->frameBase + n;
      if (index < 0 || index >= int32_t(ctx->depth) || ctx->stack[index].v.type != STC_INT) break;
      return {true, int32_t(ctx->stack[index].v.value), byte ? 2 : 1};
    }
    default: break;
  }
  return {false, 0, 0};
}

// Sets the program counter to the offset, or to the target of a jump there
// when it fits the budget and the limit and does not lead back to start;
// the number of instructions run (0 or 1).
inline int32_t FollowJump(ScriptContext* ctx, const uint8_t* code, int32_t offset, int32_t start, int32_t budget,
                          int32_t limit, int32_t* lastOffset) {
  if (budget > 0 && offset < limit && g_inline[code[offset]] == kJump) {
    int32_t target = ReadU24(code + offset + 1);
    if (target != start && target >= 0 && target < ctx->codeLength) {
      ctx->pc = ctx->codeStart + TAddr(target);
      *lastOffset = offset;
      return 1;
    }
  }
  ctx->pc = ctx->codeStart + TAddr(offset);
  return 0;
}

// Runs a fused sequence at the program counter when one starts there and fits
// the budget and the limit offset; the number of instructions it ran, 0 for none.
// Forms: "push a; push b; operator", followed by further operators whose left
// operand is a plain int on the stack, and ended by an assignment to a global
// or a conditional jump; "push end; push step; for test".
inline int32_t RunFused(ScriptContext* ctx, ScriptVariable* globals, const uint8_t* code, int32_t budget,
                        int32_t limit, int32_t* lastOffset) {
  if (ctx->depth + 2 > uint32_t(SCRIPT_STACK_SIZE) || budget < 3) return 0;
  int32_t offset = int32_t(ctx->pc - ctx->codeStart);
  const uint8_t* p = code + offset;
  IntOperand a = OperandAt(ctx, globals, p);
  if (!a.ok) return 0;
  IntOperand b = OperandAt(ctx, globals, p + a.length);
  if (!b.ok) return 0;
  int32_t at = offset + a.length + b.length;
  uint8_t op = code[at];
  if (at >= limit) return 0;
  if (g_inline[op] == kForTest) {
    int32_t ref = int32_t(code[at + 1] | code[at + 2] << 8);
    if (ref >= SCRIPT_MAX_GLOBALS || globals[ref].value.type != STC_INT) return 0;
    int32_t v = int32_t(globals[ref].value.value);
    bool go = b.value < 0 ? v >= a.value : a.value >= v;
    int32_t exit = ReadU24(code + at + 3);
    if (!go && (exit < 0 || exit >= ctx->codeLength)) return 0;
    if (ctx->depth + 2 > ctx->peakDepth) ctx->peakDepth = ctx->depth + 2;
    ctx->stackChanged = 1;
    ctx->pc = ctx->codeStart + TAddr(go ? at + 6 : exit);
    *lastOffset = at;
    return 3;
  }
  uint32_t r;
  if (g_inline[op] != kIntBinary || !IntOp(op, uint32_t(a.value), uint32_t(b.value), &r)) return 0;
  if (ctx->depth + 2 > ctx->peakDepth) ctx->peakDepth = ctx->depth + 2;
  ctx->stackChanged = 1;
  *lastOffset = at;
  at += 1;
  int32_t count = 3;
  while (count < budget && at < limit && g_inline[code[at]] == kIntBinary && ctx->depth > 0 &&
         ctx->stack[ctx->depth - 1].v.type == STC_INT) {
    uint32_t chained;
    if (!IntOp(code[at], ctx->stack[ctx->depth - 1].v.value, r, &chained)) break;
    r = chained;
    DropPlain(ctx);
    *lastOffset = at;
    at += 1;
    ++count;
  }
  uint8_t next = code[at];
  if (count < budget && at < limit) {
    if (g_inline[next] == kAssignGlobal8) {
      int32_t index = int8_t(code[at + 1]);
      ScriptVariable* g = index >= 0 ? &globals[index] : nullptr;
      if (g && g->value.type == STC_INT) {
        if (g->value.value != r) {
          g->value.value = r;
          ctx->globalsChanged = 1;
          if (g->binding >= 0) ctx->boundChanged = 1;
        }
        *lastOffset = at;
        return count + 1 + FollowJump(ctx, code, at + 2, offset, budget - count - 1, limit, lastOffset);
      }
    } else if (g_inline[next] == kPopJumpZero) {
      int32_t target = ReadU24(code + at + 1);
      if (r || (target >= 0 && target < ctx->codeLength)) {
        ctx->pc = ctx->codeStart + TAddr(r ? at + 4 : target);
        *lastOffset = at;
        return count + 1;
      }
    }
  }
  PushPlain(ctx, {STC_INT, r}, SOWN_STACK);
  ctx->pc = ctx->codeStart + TAddr(at);
  return count;
}

// Executes the instruction at the program counter.
inline void Step(ScriptContext* ctx, const uint8_t* code, ScriptVariable* globals) {
  const uint8_t* p = code + (ctx->pc - ctx->codeStart);
  uint8_t op = *p;
  ctx->pc += 1;
  if (!InlineStep(ctx, globals, op, p + 1)) g_runOps[op](ctx);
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

// Marks the line executed and halts on a breakpoint when the line changes.
inline void EnterLine(ScriptContext* ctx, ScriptLineInfo* lines, int line, int limit, int32_t* budget,
                      int* newLine) {
  if (line < 0 || line >= limit) return;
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
  ScriptVariable* globals = Script_Globals();
  const TAddr end = ctx->codeStart + TAddr(ctx->codeLength);
  while (budget > 0 && ctx->pc >= ctx->codeStart && ctx->pc < end) {
    if (!ctx->runFlag) break;
    int32_t last;
    if (int32_t n = RunFused(ctx, globals, code, budget, ctx->codeLength, &last)) {
      budget -= n;
      continue;
    }
    --budget;
    Step(ctx, code, globals);
    if (host->errorCode) break;
  }
  return host->errorCode;
}

int DebuggerPath(ScriptContext* ctx, ScriptHost* host, int32_t budget) {
  const uint8_t* code = static_cast<const uint8_t*>(TA_ToPtr(ctx->codeStart));
  ScriptVariable* globals = Script_Globals();
  int newLine = 0;
  int32_t offset = int32_t(ctx->pc - ctx->codeStart);
  ScriptLineInfo* lines = Script_LineTable();
  int line = LineOf(ctx, lines, offset);
  EnterLine(ctx, lines, line, SCRIPT_MAX_LINES, &budget, &newLine);
  while (ctx->goFlag && budget > 0 && PcInside(ctx)) {
    if (!ctx->runFlag) {
      --budget;
      ctx->diagOffset = int32_t(ctx->pc - ctx->codeStart);
      break;
    }
    TAddr before = ctx->pc;
    // Fused sequences only while running freely and inside the current line.
    int32_t last = 0;
    int32_t fused = ctx->debugCommand <= 1 && ctx->currentLine == line
                        ? RunFused(ctx, globals, code, budget, ctx->lineCodeEnd, &last)
                        : 0;
    if (fused) {
      budget -= fused;
      ctx->diagOffset = last;
    } else {
      --budget;
      ctx->diagOffset = int32_t(ctx->pc - ctx->codeStart);
      Step(ctx, code, globals);
    }
    if (host->errorCode) break;
    if (ctx->pc == before) {
      budget = 0;  // an instruction that stays on itself: stop, end_script, a wait
    } else {
      int l = LineOf(ctx, lines, int32_t(ctx->pc - ctx->codeStart));
      if (l != line) {
        line = l;
        EnterLine(ctx, lines, line, SCRIPT_MAX_LINES - 1, &budget, &newLine);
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

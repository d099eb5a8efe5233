// Script language: the decoded engine of the run slice: the fast forms of the
// decoded instructions, fused runs, whole loops, the loop that runs them, and
// the fast path built on it.
#include "script/cli_script_fused.h"

#include <cstring>
#include <type_traits>

#include "script/cli_script_arith.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_frameless.h"
#include "script/cli_script_lines.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_paths.h"
#include "script/cli_script_step.h"
#include "script/cli_script_values.h"
#include "script/script_math_numbers.h"

namespace {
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

// A number of a fused run or an operator: an int, a float or a double.
struct Number {
  uint32_t type;  // STC_INT, STC_FLOAT or STC_DOUBLE
  uint32_t word;  // an int or a float's bits
  double d;
};

inline bool NumberAt(const ScriptValue* p, Number* n) {
  n->type = p->type;
  n->word = p->value;
  n->d = 0;
  if (p->type == STC_INT || p->type == STC_FLOAT) return true;
  if (p->type != STC_DOUBLE || !p->value) return false;
  n->d = Script_DoubleAt(p->value);
  return true;
}

inline float FloatOf(const Number& n) {
  return n.type == STC_INT ? float(int32_t(n.word)) : Script_BitsToFloat(n.word);
}
inline double DoubleOf(const Number& n) {
  return n.type == STC_DOUBLE ? n.d : n.type == STC_INT ? double(int32_t(n.word)) : double(Script_BitsToFloat(n.word));
}

template <typename T>
bool RealOp(uint8_t op, T a, T b, Number* r) {
  if (Script_IsComparison(op)) {
    *r = {STC_INT, Script_CompareHolds(op, Script_Compare3(a, b)) ? 1u : 0u, 0};
    return true;
  }
  T v;
  if (!Script_Arith(op, a, b, &v)) return false;
  if constexpr (sizeof(T) == sizeof(float)) *r = {STC_FLOAT, Script_FloatToBits(v), 0};
  else *r = {STC_DOUBLE, 0, v};
  return true;
}

// An operator on two numbers as its run operation computes it; false where
// that reports an error or normalises its operands (a remainder of non-ints).
inline bool NumberOp(uint8_t op, const Number& a, const Number& b, Number* r) {
  if (a.type == STC_INT && b.type == STC_INT) {
    r->type = STC_INT;
    return Script_IntOperate(op, a.word, b.word, &r->word);
  }
  if (op == SOP_MODULO) return false;
  if (a.type == STC_DOUBLE || b.type == STC_DOUBLE) return RealOp(op, DoubleOf(a), DoubleOf(b), r);
  return RealOp(op, FloatOf(a), FloatOf(b), r);
}

// The Math function member of one or two numbers as its run operation gives
// it (first: the first argument, on top of the second); false where that
// one records an error.
inline bool LibraryOf(uint8_t member, const Number& first, const Number& second, Number* r) {
  const bool asDouble = first.type == STC_DOUBLE || (Math_ScalarArguments(member) == 2 && second.type == STC_DOUBLE);
  double v;
  if (!Math_ScalarValue(member, DoubleOf(first), DoubleOf(second), asDouble, &v)) return false;
  *r = asDouble ? Number{STC_DOUBLE, 0, v} : Number{STC_FLOAT, Script_FloatToBits(float(v)), 0};
  return true;
}

// Frame slot n of the running function, null outside the stack's values.
inline ScriptValueSlot* FrameSlot(ScriptContext* ctx, int32_t n, uint32_t depth) {
  int32_t index = ctx->run.frameBase + n;
  return index >= 0 && index < int32_t(depth) ? &ctx->stack[index] : nullptr;
}

[[gnu::always_inline]] inline void SetGlobal(ScriptContext* ctx, ScriptVariable& g, uint32_t value) {
  if (g.value.value == value) return;
  g.value.value = value;
  ctx->globalsChanged = 1;
  if (g.binding >= 0) ctx->boundChanged = 1;
}

// g = the run's number, as the assignment of a number of g's own type does it;
// false when g's type differs or a double has no storage.
inline bool SetGlobalNumber(ScriptContext* ctx, ScriptVariable& g, const Number& r) {
  if (g.value.type != r.type) return false;
  if (r.type != STC_DOUBLE) {
    SetGlobal(ctx, g, r.word);
    return true;
  }
  if (!g.value.value) return false;
  if (Script_DoubleAt(g.value.value) != r.d) {  // a NaN always differs
    ctx->globalsChanged = 1;
    if (g.binding >= 0) ctx->boundChanged = 1;
  }
  Script_StoreDoubleAt(g.value.value, r.d);
  return true;
}

// True when a for loop on variable value goes on.
inline bool ForGoesOn(int32_t value, int32_t limit, int32_t step) { return step < 0 ? value >= limit : limit >= value; }

// The entry a select on the int goes to: by a search of its ranges, else by
// walking its cases.
inline int32_t SelectTarget(const ScriptDecodedCode* dc, const ScriptDecodedEntry& select, int32_t value) {
  if (!select.rangeCount) return Script_CaseTarget(dc->selectCases + select.firstCase, select.caseCount, value);
  const ScriptSelectCase* r = dc->selectCases + select.firstRange;
  for (int32_t low = 0, high = select.rangeCount; low < high;) {
    const int32_t mid = (low + high) / 2;
    if (value < r[mid].low) high = mid;
    else if (value > r[mid].high) low = mid + 1;
    else return r[mid].target;
  }
  return r[select.rangeCount].target;
}

// Pushes a double that the stack owns, in a block of the stack's own; false,
// with nothing changed, when none is free (the run operation then takes the heap's).
inline bool PushStackDouble(ScriptContext* ctx, double d) {
  const TAddr block = Script_TakeStackBlock();
  if (!block) return false;
  Script_StoreDoubleAt(block, d);
  PushPlain(ctx, {STC_DOUBLE, block}, SOWN_STACK);
  return true;
}

// A double with storage that a pop frees.
inline bool IsStackDouble(const ScriptValueSlot& s) {
  return s.v.type == STC_DOUBLE && s.v.value && s.owner == SOWN_STACK;
}

// An entry that a pop frees storage of.
inline bool HoldsStorage(const ScriptValueSlot& s) { return s.owner == SOWN_STACK && s.v.type > STC_FLOAT; }

// The entry a function returns to, as a return run operation finds it: the
// frame's locals hold no storage, the saved frame base and the return address
// are in order and the address is an instruction of the code; -1 where the run
// operation has more to do (an error, a call from outside, a step out).
inline int32_t ReturnTarget(const ScriptContext* ctx, const ScriptDecodedCode* dc, uint32_t depth) {
  const int32_t base = ctx->run.frameBase;
  if (base < 2 || uint32_t(base) > depth || ctx->debugCommand == 7) return -1;
  for (uint32_t k = uint32_t(base); k < depth; ++k)
    if (HoldsStorage(ctx->stack[k])) return -1;
  const ScriptValue& saved = ctx->stack[base - 1].v;
  const ScriptValue& ret = ctx->stack[base - 2].v;
  if ((saved.type & ST_ATTR_CLEAR) != STC_INT || int32_t(saved.value) < 0 || int32_t(saved.value) > 255) return -1;
  if ((ret.type & ST_ATTR_CLEAR) != STC_CODEADDR || int32_t(ret.value) < 0 || int32_t(ret.value) >= dc->codeLength)
    return -1;
  return dc->entryAt[ret.value];
}

// Leaves the function for the entry ReturnTarget gave, and drops the given
// number of plain values below its frame (the caller's arguments).
// Clears the n stack places from p on: a frame holds a few, too few for a
// call of memset (the empty asm keeps the loop a loop).
[[gnu::always_inline]] inline void ClearPlaces(ScriptValueSlot* p, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) {
    asm("" : "+r"(p));
    p[k] = {{0, 0}, 0};
  }
}

inline void Return(ScriptContext* ctx, uint32_t depth, uint32_t dropped = 0) {
  const uint32_t base = uint32_t(ctx->run.frameBase);
  const int32_t saved = int32_t(ctx->stack[base - 1].v.value);
  const uint32_t low = base - 2 - dropped;
  ClearPlaces(&ctx->stack[low], depth - low);
  ctx->depth = low;
  ctx->run.frameBase = saved;
  if (ctx->scopeDepth > 0) --ctx->scopeDepth;
  ctx->stackChanged = 1;
}

// The result slot of the running function as the return with the value on
// top of a stack of that depth finds it, when it holds no storage; else null.
[[gnu::always_inline]] inline ScriptValueSlot* ResultSlotOf(ScriptContext* ctx, uint32_t depth) {
  const int32_t countIndex = ctx->run.frameBase - 3;
  if (countIndex < 0 || countIndex >= int32_t(depth) || int32_t(depth) - 1 < ctx->run.frameBase) return nullptr;
  const ScriptValue& count = ctx->stack[countIndex].v;
  const int32_t n = int32_t(count.value);
  if ((count.type & ST_ATTR_CLEAR) != STC_INT || n < 0 || n > 16 || countIndex - 1 - n < 0) return nullptr;
  ScriptValueSlot* result = &ctx->stack[countIndex - 1 - n];
  return result->v.type <= STC_FLOAT ? result : nullptr;
}

// The same and the entry the function returns to; null where the run
// operation has more to do.
inline ScriptValueSlot* ResultSlot(ScriptContext* ctx, const ScriptDecodedCode* dc, uint32_t depth, int32_t* to) {
  ScriptValueSlot* result = ResultSlotOf(ctx, depth);
  *to = result ? ReturnTarget(ctx, dc, depth - 1) : -1;
  return *to >= 0 ? result : nullptr;
}

// The instruction alone; the next entry.
[[gnu::always_inline]] inline int32_t RunSingle(ScriptContext* ctx, ScriptVariable* globals, const ScriptDecodedEntry& e,
                                                const ScriptDecodedCode* dc, uint8_t kind) {
  const uint32_t depth = ctx->depth;
  ScriptValueSlot* top = depth ? &ctx->stack[depth - 1] : nullptr;
  switch (kind) {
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
      if (e.constant.type == STC_DOUBLE) return PushStackDouble(ctx, Script_DoubleAt(e.constant.value)) ? e.next : -1;
      PushPlain(ctx, e.constant, SOWN_STACK);
      return e.next;
    case SFAST_PUSH_GLOBAL: {
      const ScriptValue v = globals[e.arg].value;
      if (depth >= uint32_t(SCRIPT_STACK_SIZE)) return -1;
      if (v.type == STC_DOUBLE && v.value) return PushStackDouble(ctx, Script_DoubleAt(v.value)) ? e.next : -1;
      if (v.type > STC_FLOAT) return -1;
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
      if (!top || top->v.type != g.value.type) return -1;
      if (IsStackDouble(*top) && g.value.value) {  // into the global's own 8 bytes
        if (SetGlobalNumber(ctx, g, {STC_DOUBLE, 0, Script_DoubleAt(top->v.value)})) {
          Script_HeapFree(top->v.value);
          DropPlain(ctx);
          return e.next;
        }
      }
      if (top->v.type > STC_FLOAT) return -1;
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
    case SFAST_BINARY: {
      // ints, floats and arithmetic with doubles the stack owns
      Number a, b, r;
      if (depth < 2 || !NumberAt(&top[-1].v, &a) || !NumberAt(&top->v, &b)) return -1;
      const bool doubles = a.type == STC_DOUBLE || b.type == STC_DOUBLE;
      if ((doubles && (Script_IsComparison(uint8_t(e.arg)) || (a.type == STC_DOUBLE && !IsStackDouble(top[-1])) ||
                       (b.type == STC_DOUBLE && !IsStackDouble(*top)))) ||
          !NumberOp(uint8_t(e.arg), a, b, &r))
        return -1;
      if (doubles) {
        // as the operator does it: the operands' storage freed, the result's taken (one was freed: it cannot fail)
        if (b.type == STC_DOUBLE) Script_HeapFree(top->v.value);
        if (a.type == STC_DOUBLE) Script_HeapFree(top[-1].v.value);
        r.word = Script_HeapAlloc(8, SOWN_STACK);
        Script_StoreDoubleAt(r.word, r.d);
      }
      top[-1].v = {r.type, r.word};
      top[-1].owner = SOWN_STACK;
      DropPlain(ctx);
      return e.next;
    }
    case SFAST_NOTHING: return e.next;
    case SFAST_CALL:
      if (depth >= uint32_t(SCRIPT_STACK_SIZE)) return -1;
      PushPlain(ctx, {STC_CODEADDR, uint32_t(e.offset + e.length)}, SOWN_STACK);
      if (ctx->scopeDepth < SCRIPT_SCOPE_DEPTH) ctx->scopeStack[ctx->scopeDepth++] = e.arg;
      return e.target;
    case SFAST_ENTER:
      if (depth > 1 && (top->v.type & ST_ATTR_CLEAR) == STC_CODEADDR) {
        if (depth >= uint32_t(SCRIPT_STACK_SIZE)) return -1;
        PushPlain(ctx, {STC_INT, uint32_t(ctx->run.frameBase)}, SOWN_STACK);
        ctx->run.frameBase = int32_t(ctx->depth);
        return e.next;
      }
      return e.target;
    case SFAST_DROP: {
      // plain entries at once, else one by one as the pops free their storage
      const uint32_t n = uint32_t(e.arg) < depth ? uint32_t(e.arg) : depth;
      uint32_t k = depth - n;
      while (k < depth && !HoldsStorage(ctx->stack[k])) ++k;
      if (k == depth) {
        if (!n) return e.next;
        for (k = depth - n; k < depth; ++k) ctx->stack[k] = {{0, 0}, 0};
        ctx->depth = depth - n;
        ctx->stackChanged = 1;
        return e.next;
      }
      for (int32_t left = e.arg; left > 0 && ctx->depth > 0; --left) {
        if (HoldsStorage(ctx->stack[ctx->depth - 1])) Script_Pop(ctx);
        else DropPlain(ctx);
      }
      return e.next;
    }
    case SFAST_READ_ELEMENT: return Script_ReadGlobalElement(ctx, e.arg) ? e.next : -1;
    case SFAST_WRITE_ELEMENT: return Script_WriteGlobalElement(ctx, e.arg) ? e.next : -1;
    case SFAST_READ_ELEMENTS: return Script_ReadGlobalElementOf(ctx, e.arg, e.textLength) ? e.next : -1;
    case SFAST_WRITE_ELEMENTS: return Script_WriteGlobalElementOf(ctx, e.arg, e.textLength) ? e.next : -1;
    case SFAST_READ_FIELD: return Script_ReadGlobalField(ctx, e.arg, e.textLength) ? e.next : -1;
    case SFAST_WRITE_FIELD: return Script_WriteGlobalField(ctx, e.arg, e.textLength) ? e.next : -1;
    case SFAST_LIBRARY: {
      // ints and floats: the result, a float, in the place of the last argument popped
      const int n = Math_ScalarArguments(e.arg);
      if (depth < uint32_t(n)) return -1;
      ScriptValueSlot* second = top - (n - 1);
      const Number x{top->v.type, top->v.value, 0}, y{second->v.type, second->v.value, 0};
      Number r;
      if ((x.type != STC_INT && x.type != STC_FLOAT) || (y.type != STC_INT && y.type != STC_FLOAT) ||
          !LibraryOf(uint8_t(e.arg), x, y, &r))
        return -1;
      *second = {{r.type, r.word}, SOWN_STACK};
      if (n == 2) DropPlain(ctx);
      ctx->stackChanged = 1;  // also where nothing was dropped
      return e.next;
    }
    case SFAST_SELECT: {
      if (!top || top->v.type != STC_INT) return -1;
      const int32_t to = SelectTarget(dc, e, int32_t(top->v.value));
      DropPlain(ctx);
      return to;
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
        if (s->constant.type != STC_INT) return false;
        if (owners) owners[sp] = SOWN_STACK;
        r[sp++] = s->constant.value;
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
      case SMICRO_FIELD: {
        const uint32_t* field = Script_GlobalFieldToRead(ctx, s->arg, STC_INT, s->op, int32_t(r[sp - 1]));
        if (!field) return false;
        r[sp - 1] = *field;
        if (owners) owners[sp - 1] = SOWN_STACK;
        break;
      }
      case SMICRO_LIBRARY: return false;  // no int
      case SMICRO_ELEMENT: {
        if (s->op) {  // two or three indices
          int32_t idx[3];
          for (int d = 0; d < s->op; ++d) idx[d] = int32_t(r[sp - 1 - d]);
          const uint32_t* element = Script_GlobalElementToReadOf(ctx, s->arg, STC_INT, s->op, idx);
          if (!element) return false;
          sp -= s->op - 1;
          r[sp - 1] = *element;
          if (owners) owners[sp - 1] = SOWN_STACK;
          break;
        }
        const uint32_t* element = Script_GlobalElementToRead(ctx, s->arg, STC_INT, int32_t(r[sp - 1]));
        if (!element) return false;
        r[sp - 1] = *element;
        if (owners) owners[sp - 1] = SOWN_STACK;
        break;
      }
      default:
        --sp;
        if (!Script_IntOperate(s->op, r[sp - 1], r[sp], &r[sp - 1])) return false;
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

// The operands of a shaped run: frame slots are looked up in the running
// frame; false when one lies outside the stack's values.
[[gnu::always_inline]] inline bool ShapeSources(ScriptContext* ctx, const ScriptDecodedEntry& e,
                                                const ScriptValue** src) {
  for (int k = 0; k < 3; ++k) src[k] = e.source[k];
  if (!e.slotSources) return true;
  for (int k = 0; k < 3; ++k) {
    if (e.slot[k] == INT16_MIN) continue;
    const ScriptValueSlot* s = FrameSlot(ctx, e.slot[k], ctx->depth);
    if (!s) return false;
    src[k] = &s->v;
  }
  return true;
}

// The values of a fused run (its result, or end and step for a for test).
[[gnu::always_inline]] inline bool RunValues(ScriptContext* ctx, ScriptVariable* globals, const ScriptMicroStep* steps,
                      const ScriptDecodedEntry& e, uint32_t* r) {
  uint32_t a, b, c, t;
  const ScriptValue* src[3];
  if (e.shape != SSHAPE_STEPS && !ShapeSources(ctx, e, src)) return false;
  switch (e.shape) {
    case SSHAPE_ONE: return IntAt(src[0], &r[0]);
    case SSHAPE_TWO: return IntAt(src[0], &r[0]) && IntAt(src[1], &r[1]);
    case SSHAPE_BINARY: return IntAt(src[0], &a) && IntAt(src[1], &b) && Script_IntOperate(e.op1, a, b, &r[0]);
    case SSHAPE_RIGHT:
      return IntAt(src[0], &a) && IntAt(src[1], &b) && IntAt(src[2], &c) && Script_IntOperate(e.op1, b, c, &t) &&
             Script_IntOperate(e.op2, a, t, &r[0]);
    case SSHAPE_LEFT:
      return IntAt(src[0], &a) && IntAt(src[1], &b) && IntAt(src[2], &c) && Script_IntOperate(e.op1, a, b, &t) &&
             Script_IntOperate(e.op2, t, c, &r[0]);
    case SSHAPE_ELEMENT: {
      const uint32_t* x = IntAt(src[0], &a) && IntAt(src[1], &b)
                              ? Script_GlobalElementToRead(ctx, e.array, STC_INT, int32_t(b))
                              : nullptr;
      return x && Script_IntOperate(e.op1, a, *x, &r[0]);
    }
    case SSHAPE_CALL:
    case SSHAPE_OP_CALL: return false;  // a Math function gives no int
    default: {
      int sp = e.borrowed;
      return TakeBorrowed(ctx, e.borrowed, r, nullptr) &&
             RunSteps(ctx, globals, steps, e.steps, ctx->depth - e.borrowed, r, nullptr, &sp, nullptr);
    }
  }
}

// The Math function member of the arguments first (on top) and second,
// both floats or both doubles, as its run operation computes it; false for
// an error.
template <typename T>
[[gnu::always_inline]] inline bool LibraryValue(uint8_t member, T first, T second, T* v) {
  double r;
  if (!Math_ScalarValue(member, double(first), double(second), sizeof(T) == sizeof(double), &r)) return false;
  *v = T(r);
  return true;
}

// The value of a shape on three numbers of one kind (those it does not use
// ignored) with arithmetic operators; false for a division by zero or another operator.
template <typename T>
[[gnu::always_inline]] inline bool ShapeOf(uint8_t shape, uint8_t op1, uint8_t op2, T a, T b, T c, T* v) {
  T t;
  switch (shape) {
    case SSHAPE_ONE: *v = a; return true;
    case SSHAPE_BINARY: return Script_Arith(op1, a, b, v);
    case SSHAPE_RIGHT: return Script_Arith(op1, b, c, &t) && Script_Arith(op2, a, t, v);
    case SSHAPE_LEFT: return Script_Arith(op1, a, b, &t) && Script_Arith(op2, t, c, v);
    case SSHAPE_CALL: return Math_ScalarArguments(op1) == 1 ? LibraryValue(op1, a, a, v) : LibraryValue(op1, b, a, v);
    case SSHAPE_OP_CALL:
      return (Math_ScalarArguments(op2) == 1 ? LibraryValue(op2, b, b, &t) : LibraryValue(op2, c, b, &t)) &&
             Script_Arith(op1, a, t, v);
    default: return false;
  }
}

// The operands a shape reads.
inline int ShapeOperands(uint8_t shape, uint8_t op1, uint8_t op2) {
  switch (shape) {
    case SSHAPE_ONE: return 1;
    case SSHAPE_BINARY: return 2;
    case SSHAPE_CALL: return Math_ScalarArguments(op1);
    case SSHAPE_OP_CALL: return 1 + Math_ScalarArguments(op2);
    default: return 3;
  }
}

// The value of a shape whose operands are all floats, or all doubles, and
// whose operators are arithmetic, the common cases; false for any other.
template <typename T>
[[gnu::always_inline]] inline bool RealShape(uint8_t shape, uint8_t op1, uint8_t op2, const ScriptValue* s0,
                                             const ScriptValue* s1, const ScriptValue* s2, Number* r) {
  constexpr bool kFloat = sizeof(T) == sizeof(float);
  auto is = [](const ScriptValue* p) { return kFloat ? p->type == STC_FLOAT : p->type == STC_DOUBLE && p->value; };
  auto at = [](const ScriptValue* p) -> T {
    if constexpr (kFloat) return Script_BitsToFloat(p->value);
    else return Script_DoubleAt(p->value);
  };
  if (shape == SSHAPE_ONE || shape == SSHAPE_STEPS || shape == SSHAPE_TWO || shape == SSHAPE_ELEMENT) return false;
  const int n = ShapeOperands(shape, op1, op2);
  T v;
  if (!is(s0) || (n >= 2 && !is(s1)) || (n == 3 && !is(s2)) ||
      !ShapeOf<T>(shape, op1, op2, at(s0), n >= 2 ? at(s1) : T(0), n == 3 ? at(s2) : T(0), &v))
    return false;
  if constexpr (kFloat) *r = {STC_FLOAT, Script_FloatToBits(v), 0};
  else *r = {STC_DOUBLE, 0, v};
  return true;
}

// The value of a shape on numbers of mixed kinds, or with comparisons.
[[gnu::noinline]] bool MixedShape(uint8_t shape, uint8_t op1, uint8_t op2, const ScriptValue* s0,
                                  const ScriptValue* s1, const ScriptValue* s2, Number* r) {
  Number a, b, c, t;
  switch (shape) {
    case SSHAPE_ONE: return NumberAt(s0, r);
    case SSHAPE_BINARY: return NumberAt(s0, &a) && NumberAt(s1, &b) && NumberOp(op1, a, b, r);
    case SSHAPE_RIGHT:
      return NumberAt(s0, &a) && NumberAt(s1, &b) && NumberAt(s2, &c) && NumberOp(op1, b, c, &t) &&
             NumberOp(op2, a, t, r);
    case SSHAPE_LEFT:
      return NumberAt(s0, &a) && NumberAt(s1, &b) && NumberAt(s2, &c) && NumberOp(op1, a, b, &t) &&
             NumberOp(op2, t, c, r);
    case SSHAPE_CALL:
      return NumberAt(s0, &a) &&
             (Math_ScalarArguments(op1) == 1 ? LibraryOf(op1, a, a, r) : NumberAt(s1, &b) && LibraryOf(op1, b, a, r));
    case SSHAPE_OP_CALL:
      return NumberAt(s0, &a) && NumberAt(s1, &b) &&
             (Math_ScalarArguments(op2) == 1 ? LibraryOf(op2, b, b, &t)
                                            : NumberAt(s2, &c) && LibraryOf(op2, c, b, &t)) &&
             NumberOp(op1, a, t, r);
    default: return false;
  }
}

// The value of a fused run of a common shape on numbers of any kind.
inline bool NumberOfShape(uint8_t shape, uint8_t op1, uint8_t op2, const ScriptValue* s0, const ScriptValue* s1,
                          const ScriptValue* s2, Number* r) {
  return RealShape<float>(shape, op1, op2, s0, s1, s2, r) || RealShape<double>(shape, op1, op2, s0, s1, s2, r) ||
         MixedShape(shape, op1, op2, s0, s1, s2, r);
}
inline bool NumberValue(ScriptContext* ctx, const ScriptDecodedEntry& e, Number* r) {
  const ScriptValue* src[3];
  return ShapeSources(ctx, e, src) && NumberOfShape(e.shape, e.op1, e.op2, src[0], src[1], src[2], r);
}

// The value of the test of "if a op b then" (a jump unless it holds); false
// where its instructions must run.
[[gnu::always_inline]] inline bool TestValue(ScriptContext* ctx, const ScriptDecodedEntry& e, uint32_t* r) {
  uint32_t a, b;
  const ScriptValue* src[3];
  if (ctx->depth + 2 > uint32_t(SCRIPT_STACK_SIZE) || !ShapeSources(ctx, e, src)) return false;
  if (IntAt(src[0], &a) && IntAt(src[1], &b) && Script_IntOperate(e.op1, a, b, r)) return true;
  Number n;
  if (!NumberOfShape(e.shape, e.op1, e.op2, src[0], src[1], src[2], &n) || n.type != STC_INT) return false;
  *r = n.word;
  return true;
}


// The fused run starting at the entry; the next entry, or -1 with nothing
// changed when a value or the target is not as its fast form needs.
inline int32_t RunFused(ScriptContext* ctx, ScriptVariable* globals, const ScriptDecodedCode* dc,
                        const ScriptDecodedEntry& e) {
  const ScriptMicroStep* steps = dc->steps + e.firstStep;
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
    case SSINK_SELECT: next = SelectTarget(dc, dc->entries[e.sinkArg], int32_t(r[0])); break;
    case SSINK_WRITE_ELEMENT:
      if (!Script_StoreGlobalElement(ctx, e.sinkArg, {STC_INT, r[0]}, int32_t(r[1]))) return -1;
      break;
    case SSINK_WRITE_FIELD: {
      const ScriptDecodedEntry& w = dc->entries[e.sinkArg];
      if (!Script_StoreGlobalField(ctx, w.arg, w.textLength, {STC_INT, r[0]}, int32_t(r[1]))) return -1;
      break;
    }
    case SSINK_WRITE_ELEMENTS: {  // the value, then the indices with the first on top
      const ScriptDecodedEntry& w = dc->entries[e.sinkArg];
      int32_t idx[3];
      for (int d = 0; d < w.textLength; ++d) idx[d] = int32_t(r[w.textLength - d]);
      if (!Script_StoreGlobalElementOf(ctx, w.arg, {STC_INT, r[0]}, w.textLength, idx)) return -1;
      break;
    }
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

// Pushes the values of a run that takes none from the stack, straight onto
// it, as its instructions push them: numbers and their owners, ints for the
// operators. False, with the places it used cleared again, where a step's
// operand is not as its fast form needs; room: the most values at once.
inline bool PushSteps(ScriptContext* ctx, const ScriptMicroStep* s, int n, uint32_t room) {
  ScriptValueSlot* stack = ctx->stack;
  const uint32_t depth = ctx->depth;
  uint32_t sp = depth;
  for (const ScriptMicroStep* end = s + n; s < end; ++s) {
    if (const ScriptValue* source = s->source) {  // a constant or a global
      const ScriptValue v = *source;
      if (v.type > STC_FLOAT) goto refused;  // a double takes storage
      stack[sp++] = {v, SOWN_STACK};
      continue;
    }
    switch (s->kind) {
      case SMICRO_SLOT: {
        const int32_t index = ctx->run.frameBase + s->arg;
        if (index < 0 || index >= int32_t(sp) || stack[index].v.type > STC_FLOAT) goto refused;
        stack[sp] = stack[index];
        ++sp;
        break;
      }
      case SMICRO_FIELD: {
        ScriptValueSlot& top = stack[sp - 1];
        const uint32_t* x = top.v.type == STC_INT
                                ? Script_GlobalFieldToRead(ctx, s->arg, STC_INT, s->op, int32_t(top.v.value))
                                : nullptr;
        if (!x) goto refused;
        top = {{STC_INT, *x}, SOWN_STACK};
        break;
      }
      case SMICRO_LIBRARY: goto refused;  // no int
      case SMICRO_ELEMENT: {
        if (s->op) {  // two or three indices
          int32_t idx[3];
          for (int d = 0; d < s->op; ++d) {
            if (stack[sp - 1 - uint32_t(d)].v.type != STC_INT) goto refused;
            idx[d] = int32_t(stack[sp - 1 - uint32_t(d)].v.value);
          }
          const uint32_t* x = Script_GlobalElementToReadOf(ctx, s->arg, STC_INT, s->op, idx);
          if (!x) goto refused;
          for (int d = 1; d < s->op; ++d) stack[--sp] = {{0, 0}, 0};
          stack[sp - 1] = {{STC_INT, *x}, SOWN_STACK};
          break;
        }
        ScriptValueSlot& top = stack[sp - 1];
        const uint32_t* x =
            top.v.type == STC_INT ? Script_GlobalElementToRead(ctx, s->arg, STC_INT, int32_t(top.v.value)) : nullptr;
        if (!x) goto refused;
        top = {{STC_INT, *x}, SOWN_STACK};
        break;
      }
      default: {
        ScriptValueSlot& a = stack[sp - 2];
        const ScriptValueSlot& b = stack[sp - 1];
        uint32_t r;
        if (a.v.type != STC_INT || b.v.type != STC_INT || !Script_IntOperate(s->op, a.v.value, b.v.value, &r))
          goto refused;
        a = {{STC_INT, r}, SOWN_STACK};
        stack[--sp] = {{0, 0}, 0};
        break;
      }
    }
  }
  ctx->depth = sp;
  return true;
refused:
  for (uint32_t k = depth; k < depth + room; ++k) stack[k] = {{0, 0}, 0};
  return false;
}

// The value of a run that a function returns and the owner its stack entry
// would have (a frame slot's copy keeps the slot's); false where the
// instructions must run.
[[gnu::noinline]] bool AnyReturnedValue(ScriptContext* ctx, ScriptVariable* globals, const ScriptMicroStep* steps,
                                        const ScriptDecodedEntry& e, ScriptValueSlot* out) {
  uint32_t r[SCRIPT_FUSED_MAX_DEPTH];
  if (e.steps == 1 && steps[0].kind != SMICRO_OPERATOR && steps[0].kind != SMICRO_ELEMENT &&
      steps[0].kind != SMICRO_FIELD) {
    const ScriptValueSlot* slot = steps[0].kind == SMICRO_SLOT ? FrameSlot(ctx, steps[0].arg, ctx->depth) : nullptr;
    if (slot) *out = *slot;
    else if (steps[0].kind == SMICRO_SLOT) return false;
    else *out = {steps[0].kind == SMICRO_CONST ? steps[0].constant : globals[steps[0].arg].value, SOWN_STACK};
    return out->v.type <= STC_FLOAT;
  }
  if (RunValues(ctx, globals, steps, e, r)) {
    *out = {{STC_INT, r[0]}, SOWN_STACK};
    return true;
  }
  Number n;
  if (e.shape == SSHAPE_STEPS || !NumberValue(ctx, e, &n) || n.type == STC_DOUBLE) return false;
  *out = {{n.type, n.word}, SOWN_STACK};
  return true;
}

// The same, "return a op b" on ints without a call.
[[gnu::always_inline]] inline bool ReturnedValue(ScriptContext* ctx, ScriptVariable* globals,
                                                 const ScriptMicroStep* steps, const ScriptDecodedEntry& e,
                                                 ScriptValueSlot* out) {
  const ScriptValue* src[3];
  uint32_t a, b;
  if (e.shape == SSHAPE_BINARY && ShapeSources(ctx, e, src) && IntAt(src[0], &a) && IntAt(src[1], &b)) {
    *out = {{STC_INT, 0}, SOWN_STACK};
    if (Script_IntOperate(e.op1, a, b, &out->v.value)) return true;
  }
  if (e.borrowed == 2 && e.steps == 1) {  // "return f(a) + f(b)": an operator on the two values on top
    const ScriptValueSlot* top = &ctx->stack[ctx->depth - 1];
    *out = {{STC_INT, 0}, SOWN_STACK};
    return top[-1].v.type == STC_INT && top->v.type == STC_INT &&
           Script_IntOperate(steps[0].op, top[-1].v.value, top->v.value, &out->v.value);
  }
  if (e.steps == 1 && steps[0].kind == SMICRO_SLOT) {  // "return n": the slot's copy
    const ScriptValueSlot* slot = FrameSlot(ctx, steps[0].arg, ctx->depth);
    if (!slot || slot->v.type > STC_FLOAT) return false;
    *out = *slot;
    return true;
  }
  return AnyReturnedValue(ctx, globals, steps, e, out);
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

// Whether a loop may run as one form: its globals hold ints, the stack has
// room for its values and, on the debugger path, its lines have run before and
// have no breakpoint. Its steps only store ints into int globals, so this
// holds for as long as it runs.
// Bound: one of its globals is bound to a display variable.
inline bool LoopReady(const ScriptContext* ctx, const ScriptVariable* globals, const ScriptDecodedCode* dc,
                      const ScriptDecodedLoop& loop, const ScriptLineInfo* lines, bool* bound) {
  if (ctx->depth + loop.depth > uint32_t(SCRIPT_STACK_SIZE)) return false;
  // a call step's return must find the scope it pushed and the frame base it saved, and no step out
  if (loop.callStep >= 0 && (ctx->scopeDepth < 0 || ctx->scopeDepth >= SCRIPT_SCOPE_DEPTH ||
                             ctx->run.frameBase < 0 || ctx->debugCommand == 7))
    return false;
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

// What a number step of a loop computes on, found when the loop starts: its
// steps change no global's type and move no storage, so this holds while it
// runs. Kind STC_FLOAT: its values are all floats; STC_DOUBLE: all doubles
// with storage, whose host places follow; else 0: by their types each time.
struct NumberPlaces {
  uint32_t kind;
  const uint8_t* a;
  const uint8_t* b;
  const uint8_t* c;
  uint8_t* target;
};

inline NumberPlaces NumberPlacesOf(const ScriptLoopStep& s) {
  NumberPlaces p{};
  const ScriptValue* operands[3] = {s.a, s.b, s.c};
  const uint8_t* places[3] = {};
  const ScriptValue& g = s.target->value;
  for (int k = 0; k < ShapeOperands(s.shape, s.op1, s.op2); ++k) {
    const ScriptValue* v = operands[k];
    if (!v || v->type != g.type) return p;
    if (v->type == STC_DOUBLE && !(places[k] = static_cast<const uint8_t*>(TA_ToPtr(v->value, 8)))) return p;
  }
  if (g.type == STC_FLOAT) p.kind = STC_FLOAT;
  if (g.type == STC_DOUBLE && g.value) {
    p = {STC_DOUBLE, places[0], places[1], places[2], static_cast<uint8_t*>(TA_ToPtr(g.value, 8))};
    if (!p.target) p.kind = 0;
  }
  return p;
}

inline double LoadDouble(const uint8_t* p) {
  double d = 0;
  if (p) std::memcpy(&d, p, 8);
  return d;
}
inline float FloatAt(const ScriptValue* p) { return p ? Script_BitsToFloat(p->value) : 0.0f; }

// Whether an element step's index (an int's word) lies inside its array, when that is a simple one.
inline bool InArray(const ScriptArrayPlaces& x, uint32_t index) { return x.data && index < uint32_t(x.size); }

// How a loop's turns of two steps ended.
enum class Turns : uint8_t { kShort, kLeft, kRefused };

// A loop of two steps, a step that step(i) does (false where its operands
// are not as its form needs) and a for loop's step and test "i = i + d" (or
// d + i) with d not i: from the first step, whose budget is taken, the two
// run in turns with i in a register, stored as the instructions store it,
// until the budget is short of the next step (kShort), the test leaves the
// loop (kLeft, at the for step) or step refuses (kRefused, at its step).
// ran: the steps done, a test that left not counted.
template <typename Step>
[[gnu::always_inline]] inline Turns Alternate(ScriptContext* ctx, const ScriptLoopStep& first, const ScriptLoopStep& f,
                                              Step&& step, int32_t* budgetIo, int32_t* ran, bool* changed) {
  int32_t budget = *budgetIo;
  ScriptVariable& iv = *f.target;
  uint32_t i = iv.value.value;
  const uint32_t d = (f.a == &iv.value ? f.b : f.a)->value;  // the other operand: no step writes it
  const int32_t stepCost = first.count, forCost = f.count;
  int32_t turns = 0;
  Turns how = Turns::kShort;
  for (;;) {
    bool ok;
    if constexpr (std::is_invocable_v<Step&, uint32_t, int32_t*>) ok = step(i, &budget);  // may give budget back
    else ok = step(i);
    if (!ok) {
      how = Turns::kRefused;
      break;
    }
    ++turns;
    if (budget < forCost) break;
    budget -= forCost;
    const uint32_t r = i + d;
    iv.value.value = r;
    i = r;
    if (LoopGoesOn(f, r) == f.exitOnTrue) {
      how = Turns::kLeft;
      break;
    }
    ++turns;
    if (budget < stepCost) break;
    budget -= stepCost;
  }
  // each for step that ran changed i unless d is 0
  if (d && (turns >= 2 || how == Turns::kLeft)) {
    *changed = true;
    if (iv.binding >= 0) ctx->boundChanged = 1;
  }
  *budgetIo = budget;
  *ran = turns;
  return how;
}

// Whether a store of v over g changes g: a double NaN always does, a float by its bits.
inline bool Differs(double g, double v) { return g != v; }
inline bool Differs(float g, float v) { return Script_FloatToBits(g) != Script_FloatToBits(v); }
inline bool Differs(uint32_t g, uint32_t v) { return g != v; }

// The same with a first step "g = a value of g and i" on an int, float or
// double g (T) at gPlace, which stays in a register: value(g, i, &v) gives g's
// new value, false where the step's operands are not as its form needs.
template <typename T, typename Value>
[[gnu::always_inline]] inline Turns RunTurns(ScriptContext* ctx, const ScriptLoopStep& gStep, void* gPlace,
                                             const ScriptLoopStep& f, Value value, int32_t* budgetIo, int32_t* ran,
                                             bool* changed) {
  T g;
  std::memcpy(&g, gPlace, sizeof g);
  bool gChanged = false;
  const Turns how = Alternate(
      ctx, gStep, f,
      [&](uint32_t i) {
        T v;
        if (!value(g, i, &v)) return false;
        gChanged |= Differs(g, v);
        std::memcpy(gPlace, &v, sizeof v);
        g = v;
        return true;
      },
      budgetIo, ran, changed);
  if (gChanged) {
    *changed = true;
    if (gStep.target->binding >= 0) ctx->boundChanged = 1;
  }
  return how;
}

// The operands of a step "g = a value of ints" of a form: a, a and b, or a, b and c.
constexpr int IntOperands(uint8_t form) {
  return form == SLOOP_SET ? 1 : form == SLOOP_SET_BINARY || form == SLOOP_SET_ADD ? 2 : 3;
}

// The value of such a step's form on its operands' ints, as its operators
// compute it; false where one reports an error.
[[gnu::always_inline]] inline bool IntFormValue(uint8_t form, uint8_t op1, uint8_t op2, uint32_t a, uint32_t b,
                                                uint32_t c, uint32_t* r) {
  uint32_t t;
  switch (form) {
    case SLOOP_SET: *r = a; return true;
    case SLOOP_SET_ADD_PRODUCT: *r = a + b * c; return true;
    case SLOOP_SET_ADD_REMAINDER:
      if (!Script_IntOperate(SOP_MODULO, b, c, &t)) return false;
      *r = a + t;
      return true;
    case SLOOP_SET_RIGHT_ADD:
      if (!Script_IntOperate(op1, b, c, &t)) return false;
      *r = a + t;
      return true;
    case SLOOP_SET_BINARY: return Script_IntOperate(op1, a, b, r);
    case SLOOP_SET_RIGHT: return Script_IntOperate(op1, b, c, &t) && Script_IntOperate(op2, a, t, r);
    default: return Script_IntOperate(op1, a, b, &t) && Script_IntOperate(op2, t, c, r);  // SLOOP_SET_LEFT
  }
}

// The int element or field of x at the indices, read as the read instruction
// reads it; false outside x's axes.
[[gnu::always_inline]] inline bool ReadIntElement(ScriptContext* ctx, const ScriptElementPlaces& x, uint32_t i0,
                                                  uint32_t i1, uint32_t i2, uint32_t* word) {
  if (i0 >= x.size[0] || i1 >= x.size[1] || i2 >= x.size[2]) return false;
  std::memcpy(word, x.data + size_t((i0 * x.size[1] + i1) * x.size[2] + i2) * x.stride, 4);
  ctx->lastReadComponent = x.record;
  ctx->lastWrittenComponent = 0;
  return true;
}

// An int step "g = a value of its form" (g not i) in turns with the for
// step on i (see Alternate), in a function of its own: g and i stay in registers.
[[gnu::noinline]] Turns IntTurns(ScriptContext* ctx, const ScriptLoopStep& s, const ScriptLoopStep& f, int32_t* budget,
                                 int32_t* ran, bool* changed) {
  // a, b and c each g, i or a value no step writes
  const ScriptValue* gValue = &s.target->value;
  const ScriptValue* iValue = &f.target->value;
  const int operands = s.form == SLOOP_SET ? 1 : s.form == SLOOP_SET_BINARY || s.form == SLOOP_SET_ADD ? 2 : 3;
  const ScriptValue* const p[3] = {s.a, s.b, s.c};
  int from[3] = {};  // 1 g, 2 i, 0 the fixed value
  uint32_t fixed[3] = {};
  for (int o = 0; o < operands; ++o) {
    from[o] = p[o] == gValue ? 1 : p[o] == iValue ? 2 : 0;
    fixed[o] = p[o]->value;
  }
  auto pick = [](int w, uint32_t fixedValue, uint32_t g, uint32_t i) { return w == 1 ? g : w == 2 ? i : fixedValue; };
  const uint8_t form = s.form, op1 = s.op1, op2 = s.op2;
  if (form == SLOOP_SET_ADD_REMAINDER && !from[2] && fixed[2]) {
    // by a divisor that stays: no division
    const ScriptRemainderBy remainder(fixed[2]);
    return RunTurns<uint32_t>(ctx, s, &s.target->value.value, f, [&](uint32_t g, uint32_t i, uint32_t* v) {
      *v = pick(from[0], fixed[0], g, i) + remainder.Of(pick(from[1], fixed[1], g, i));
      return true;
    }, budget, ran, changed);
  }
  if (form == SLOOP_SET_ADD) {
    return RunTurns<uint32_t>(ctx, s, &s.target->value.value, f, [&](uint32_t g, uint32_t i, uint32_t* v) {
      *v = pick(from[0], fixed[0], g, i) + pick(from[1], fixed[1], g, i);
      return true;
    }, budget, ran, changed);
  }
  return RunTurns<uint32_t>(ctx, s, &s.target->value.value, f, [&](uint32_t g, uint32_t i, uint32_t* v) {
    return IntFormValue(form, op1, op2, pick(from[0], fixed[0], g, i), pick(from[1], fixed[1], g, i),
                        pick(from[2], fixed[2], g, i), v);
  }, budget, ran, changed);
}

// A step "g = a op x[...]" or "g = x[...]" on the int elements or fields x
// (g not i) in turns with the for step on i (see Alternate).
[[gnu::noinline]] Turns ElementsTurns(ScriptContext* ctx, const ScriptLoopStep& s, const ScriptLoopStep& f,
                                      const ScriptElementPlaces& x, int32_t* budget, int32_t* ran, bool* changed) {
  // a and the indices each g, i or a value no step writes
  const ScriptValue* gValue = &s.target->value;
  const ScriptValue* iValue = &f.target->value;
  auto fromOf = [&](const ScriptValue* p) { return p == gValue ? 1 : p == iValue ? 2 : 0; };
  auto pick = [](int w, uint32_t fixedValue, uint32_t g, uint32_t i) { return w == 1 ? g : w == 2 ? i : fixedValue; };
  const int from[4] = {fromOf(s.index[0]), fromOf(s.index[1]), fromOf(s.index[2]), s.a ? fromOf(s.a) : 0};
  const uint32_t fixed[4] = {s.index[0]->value, s.index[1]->value, s.index[2]->value, s.a ? s.a->value : 0};
  const bool withA = s.a;
  const uint8_t op = s.op1;
  return RunTurns<uint32_t>(ctx, s, &s.target->value.value, f, [&](uint32_t g, uint32_t i, uint32_t* v) {
    const uint32_t i0 = pick(from[0], fixed[0], g, i), i1 = pick(from[1], fixed[1], g, i),
                   i2 = pick(from[2], fixed[2], g, i);
    if (i0 >= x.size[0] || i1 >= x.size[1] || i2 >= x.size[2]) return false;
    uint32_t word;
    std::memcpy(&word, x.data + size_t((i0 * x.size[1] + i1) * x.size[2] + i2) * x.stride, 4);
    ctx->lastReadComponent = x.record;
    ctx->lastWrittenComponent = 0;
    if (!withA) {
      *v = word;
      return true;
    }
    const uint32_t a = pick(from[3], fixed[3], g, i);
    if (op == SOP_ADD) {
      *v = a + word;
      return true;
    }
    return Script_IntOperate(op, a, word, v);
  }, budget, ran, changed);
}

// The value of a shape on three ints (those it does not use ignored), as its
// operators compute it; false where one reports an error.
[[gnu::always_inline]] inline bool IntShapeValue(uint8_t shape, uint8_t op1, uint8_t op2, uint32_t a, uint32_t b,
                                                 uint32_t c, uint32_t* r) {
  uint32_t t;
  switch (shape) {
    case SSHAPE_ONE: *r = a; return true;
    case SSHAPE_BINARY: return Script_IntOperate(op1, a, b, r);
    case SSHAPE_RIGHT: return Script_IntOperate(op1, b, c, &t) && Script_IntOperate(op2, a, t, r);
    default: return Script_IntOperate(op1, a, b, &t) && Script_IntOperate(op2, t, c, r);
  }
}

// Writes r into the int element or field of x at the indices (inside its
// axes), as the write instruction does: the axes' lengths grow to take it
// (*grew then set). True when the element's value changed.
[[gnu::always_inline]] inline bool WriteIntElement(ScriptContext* ctx, const ScriptElementPlaces& x, const uint32_t* idx,
                                                   uint32_t r, bool* grew) {
  uint8_t* at = x.data + size_t((idx[0] * x.size[1] + idx[1]) * x.size[2] + idx[2]) * x.stride;
  ctx->lastWrittenComponent = x.record;
  ctx->lastReadComponent = 0;
  for (int d = 0; d < x.n; ++d) {
    if (x.len[d] <= int32_t(idx[d])) {
      x.len[d] = int32_t(idx[d]) + 1;
      *grew = true;
    }
  }
  uint32_t old;
  std::memcpy(&old, at, 4);
  std::memcpy(at, &r, 4);
  return old != r;
}

// A step "x[...] = a value of its shape" into the int elements or fields x
// in turns with the for step on i (see Alternate).
[[gnu::noinline]] Turns WriteElementsTurns(ScriptContext* ctx, const ScriptLoopStep& s, const ScriptLoopStep& f,
                                           const ScriptElementPlaces& x, const ScriptVariable& array,
                                           int32_t* budget, int32_t* ran, bool* changed) {
  // the indices and operands each i or a value no step writes
  const ScriptValue* iValue = &f.target->value;
  const ScriptValue* const p[6] = {s.index[0], s.index[1], s.index[2], s.a, s.b, s.c};
  bool isI[6] = {};
  uint32_t fixed[6] = {};
  for (int o = 0; o < 6; ++o) {
    isI[o] = p[o] == iValue;
    fixed[o] = p[o] ? p[o]->value : 0;
  }
  const uint8_t shape = s.shape, op1 = s.op1, op2 = s.op2;
  bool wrote = false, bound = false;
  const Turns how = Alternate(ctx, s, f, [&](uint32_t i) {
    uint32_t v[6];
    for (int o = 0; o < 6; ++o) v[o] = isI[o] ? i : fixed[o];
    const uint32_t idx[3] = {v[0], v[1], v[2]};
    if (idx[0] >= x.size[0] || idx[1] >= x.size[1] || idx[2] >= x.size[2]) return false;
    uint32_t r;
    if (!IntShapeValue(shape, op1, op2, v[3], v[4], v[5], &r)) return false;
    if (WriteIntElement(ctx, x, idx, r, &wrote)) wrote = bound = true;
    return true;
  }, budget, ran, changed);
  if (wrote) *changed = true;
  if (bound && array.binding >= 0) ctx->boundChanged = 1;
  return how;
}

// A select step (its cases' bodies runs "g = a value of ints") in turns with
// the for step on i (see Alternate); its cases write neither the for step's
// values nor its b (spares).
[[gnu::noinline]] Turns SelectTurns(ScriptContext* ctx, const ScriptDecodedCode* dc, const ScriptLoopStep& s,
                                    const ScriptLoopStep& f, int32_t* budget, int32_t* ran, bool* changed) {
  ScriptVariable* globals = Script_Globals();
  const ScriptDecodedEntry& e = dc->entries[s.entry];
  const ScriptDecodedEntry& select = dc->entries[e.sinkArg];
  const bool aIsI = s.a == &f.target->value;
  const uint32_t b = s.b->value;
  const uint8_t op = s.op1;
  const bool byRemainder = op == SOP_MODULO && b;
  const ScriptRemainderBy remainder(byRemainder ? b : 1);
  const int32_t* targets = dc->loopTargets + s.firstTarget;
  bool gChanged = false, gBound = false;
  const Turns how = Alternate(ctx, s, f, [&](uint32_t i, int32_t* left) {
    const uint32_t a = aIsI ? i : s.a->value;
    uint32_t r;
    if (byRemainder) r = remainder.Of(a);
    else if (!Script_IntOperate(op, a, b, &r)) return false;
    const int32_t to = !s.caseSpan                                        ? SelectTarget(dc, select, int32_t(r))
                       : r - uint32_t(s.caseLow) < uint32_t(s.caseSpan) ? targets[r - uint32_t(s.caseLow)]
                                                                         : targets[s.caseSpan];
    int32_t used = e.count + 1;  // and endselect
    if (to != s.join) {
      const ScriptDecodedEntry& body = dc->entries[to];
      uint32_t v[SCRIPT_FUSED_MAX_DEPTH];
      if (!RunValues(ctx, globals, dc->steps + body.firstStep, body, v)) return false;
      ScriptVariable& g = globals[body.sinkArg];
      const bool differs = g.value.value != v[0];
      g.value.value = v[0];
      gChanged |= differs;
      gBound |= differs && g.binding >= 0;
      used += body.count + (body.runNext != s.join);
    }
    *left += s.longest - used;  // the budget taken for the longest way given back
    return true;
  }, budget, ran, changed);
  if (gChanged) *changed = true;
  if (gBound) ctx->boundChanged = 1;
  return how;
}

// Whether the loop's steps are step q and the step and test of a for loop
// on i with a constant step, whose addend step q does not write: they may run
// in turns (Alternate).
inline bool TakesTurns(const ScriptLoopStep* steps, int32_t n, int32_t q) {
  if (n != 2) return false;
  const ScriptLoopStep& f = steps[1 - q];
  if (f.form != SLOOP_NEXT_ADD || f.stepSign == 0 || (f.a == &f.target->value) == (f.b == &f.target->value))
    return false;
  const ScriptValue* addend = f.a == &f.target->value ? f.b : f.a;
  return !steps[q].target || addend != &steps[q].target->value;
}

// The forms of a step "g = a value of ints".
inline bool IntSetForm(uint8_t form) {
  return form == SLOOP_SET || form == SLOOP_SET_BINARY || form == SLOOP_SET_RIGHT || form == SLOOP_SET_LEFT ||
         form == SLOOP_SET_ADD || form == SLOOP_SET_RIGHT_ADD || form == SLOOP_SET_ADD_REMAINDER ||
         form == SLOOP_SET_ADD_PRODUCT;
}

// The form of a Math function of the for variable that runs in turns with
// the for step: "g = f(i)" or "g = g op f(i)" (op arithmetic, f of one
// argument) on a float g, or the latter on a double g; 0 for any other step.
inline uint32_t TurnsOfLibrary(const ScriptLoopStep& s, const ScriptLoopStep& f) {
  const ScriptValue* i = &f.target->value;
  const uint32_t type = s.target->value.type;
  if (s.form != SLOOP_SET_NUMBER || i->type != STC_INT) return 0;
  if (s.shape == SSHAPE_CALL && Math_ScalarArguments(s.op1) == 1 && s.a == i && type == STC_FLOAT) return STC_FLOAT;
  if (s.shape != SSHAPE_OP_CALL || Math_ScalarArguments(s.op2) != 1 || s.a != &s.target->value || s.b != i ||
      (s.op1 != SOP_ADD && s.op1 != SOP_SUBTRACT && s.op1 != SOP_MULTIPLY && s.op1 != SOP_DIVIDE))
    return 0;
  if (type == STC_FLOAT) return STC_FLOAT;
  return type == STC_DOUBLE && s.target->value.value && TA_ToPtr(s.target->value.value, 8) ? uint32_t(STC_DOUBLE) : 0u;
}

// ---- a loop's steps, as RunLoop runs them ----
// The forms it runs beside each step's own (ScriptLoopForm): a multiply-add
// of floats or doubles, and the steps that run in turns with "next i".
enum LoopRunForm : uint8_t {
  kDoubleMadd = SLOOP_WRITE_ELEMENTS + 1,
  kFloatMadd,
  kDoubleMaddTurns,
  kFloatMaddTurns,
  kFloatLibraryTurns,
  kDoubleLibraryTurns,
  kSetElementTurns,
  kElementsTurns,
  kWriteElementsTurns,
  kSelectTurns,
  kIntTurns,
  kWriteElementTurns,
  kLoopRunForms
};

// What step s works on, as it stays while the loop runs: its numbers' places,
// its simple int array or its int elements or fields (else empty).
[[gnu::always_inline]] inline void FindStepPlaces(ScriptContext* ctx, const ScriptVariable* globals,
                                                  const ScriptLoopStep& s, NumberPlaces* number,
                                                  ScriptArrayPlaces* array, ScriptElementPlaces* elements) {
  *number = s.form == SLOOP_SET_NUMBER ? NumberPlacesOf(s) : NumberPlaces{};
  *array = {};
  if ((s.form == SLOOP_SET_ELEMENT || s.form == SLOOP_WRITE_ELEMENT) &&
      (globals[s.array].value.type != (STC_INT | ST_ARRAY1) ||
       !Script_SimpleArrayPlaces(ctx, globals[s.array].value, array)))
    *array = {};
  // ints only: the steps' values are ints (a step on another array refuses and runs by its forms)
  elements->data = nullptr;
  if ((s.form == SLOOP_SET_ELEMENTS || s.form == SLOOP_WRITE_ELEMENTS) &&
      (!Script_ElementPlacesOf(ctx, s.array, s.indices, s.component, elements) || elements->type != STC_INT))
    elements->data = nullptr;
}

// The form step q of the loop runs by (a ScriptLoopForm or a LoopRunForm).
[[gnu::always_inline]] inline uint8_t LoopFormOf(const ScriptLoopStep* steps, int32_t n, int32_t q,
                                                 const NumberPlaces& p, const ScriptArrayPlaces& array,
                                                 const ScriptElementPlaces& elements) {
  const ScriptLoopStep& s = steps[q];
  uint8_t form = s.form;
  if (s.form == SLOOP_SET_NUMBER && s.shape == SSHAPE_LEFT && s.op1 == SOP_MULTIPLY && s.op2 == SOP_ADD)
    form = p.kind == STC_DOUBLE ? uint8_t(kDoubleMadd) : p.kind == STC_FLOAT ? uint8_t(kFloatMadd) : form;
  // the forms that run in turns with "next i": where they write a global, not i
  if (!TakesTurns(steps, n, q)) return form;
  const bool notI = s.target != steps[1 - q].target;
  // "g = g * b + c" and Math functions of i (b and c not g)
  if (s.form == SLOOP_SET_NUMBER) {
    const ScriptValue* g = &s.target->value;
    if (form == kDoubleMadd && p.a == p.target && p.b != p.target && p.c != p.target) form = kDoubleMaddTurns;
    if (form == kFloatMadd && s.a == g && s.b != g && s.c != g) form = kFloatMaddTurns;
    const uint32_t library = TurnsOfLibrary(s, steps[1 - q]);
    if (library) form = library == STC_FLOAT ? kFloatLibraryTurns : kDoubleLibraryTurns;
  }
  // "g = a value of ints"
  if (IntSetForm(s.form) && notI) form = kIntTurns;
  if (s.form == SLOOP_SELECT && s.spares) form = kSelectTurns;
  // "g = a op x[b]" and "x[b] = a" on a simple array, and the same of more indices or a field
  if (s.form == SLOOP_SET_ELEMENT && array.data && notI) form = kSetElementTurns;
  if (s.form == SLOOP_WRITE_ELEMENT && array.data) form = kWriteElementTurns;
  if (s.form == SLOOP_SET_ELEMENTS && elements.data && notI) form = kElementsTurns;
  if (s.form == SLOOP_WRITE_ELEMENTS && elements.data) form = kWriteElementsTurns;
  return form;
}

// Each step below does what its instructions do and gives false, having
// changed nothing the loop must undo, where an operator reports an error or
// an index leaves its array (the step then runs by its entries). A step of an
// int result gives it in *r for the loop to store into its target.

// a op1 b.
[[gnu::always_inline]] inline bool BinaryValue(const ScriptLoopStep& s, uint32_t* r) {
  return Script_IntOperate(s.op1, s.a->value, s.b->value, r);
}

// "g = a value of ints" of form kForm.
template <uint8_t kForm>
[[gnu::always_inline]] inline bool IntStepValue(const ScriptLoopStep& s, uint32_t* r) {
  constexpr int n = IntOperands(kForm);
  if constexpr (kForm == SLOOP_SET_ADD) {
    *r = s.a->value + s.b->value;
    return true;
  }
  return IntFormValue(kForm, s.op1, s.op2, s.a->value, n > 1 ? s.b->value : 0, n > 2 ? s.c->value : 0, r);
}

// "g = a op x[b]" on a simple int array.
[[gnu::always_inline]] inline bool ElementValue(ScriptContext* ctx, const ScriptLoopStep& s,
                                                const ScriptArrayPlaces& x, uint32_t* r) {
  const uint32_t index = s.b->value;
  if (!InArray(x, index)) return false;
  Script_NoteElementRead(ctx, x);
  return Script_IntOperate(s.op1, s.a->value, x.data[index], r);
}

// "g = a op x[...]" or "g = x[...]" on int elements or fields.
[[gnu::always_inline]] inline bool ElementsValue(ScriptContext* ctx, const ScriptLoopStep& s,
                                                 const ScriptElementPlaces& x, uint32_t* r) {
  uint32_t word;
  if (!x.data || !ReadIntElement(ctx, x, s.index[0]->value, s.index[1]->value, s.index[2]->value, &word))
    return false;
  if (!s.a) {
    *r = word;
    return true;
  }
  return Script_IntOperate(s.op1, s.a->value, word, r);
}

// "x[b] = a" on a simple int array.
[[gnu::always_inline]] inline bool WriteElement(ScriptContext* ctx, const ScriptLoopStep& s,
                                                const ScriptArrayPlaces& x, const ScriptVariable& array) {
  const uint32_t index = s.b->value, value = s.a->value;
  if (!InArray(x, index)) return false;
  Script_StoreElement(ctx, x, array, int32_t(index), value);
  return true;
}

// "x[...] = a value of its shape" into int elements or fields.
[[gnu::always_inline]] inline bool WriteElements(ScriptContext* ctx, const ScriptLoopStep& s,
                                                 const ScriptElementPlaces& x, const ScriptVariable& array,
                                                 bool* changed) {
  const uint32_t idx[3] = {s.index[0]->value, s.index[1]->value, s.index[2]->value};
  uint32_t r;
  if (!x.data || idx[0] >= x.size[0] || idx[1] >= x.size[1] || idx[2] >= x.size[2] ||
      !IntShapeValue(s.shape, s.op1, s.op2, s.a->value, s.b ? s.b->value : 0, s.c ? s.c->value : 0, &r))
    return false;
  if (WriteIntElement(ctx, x, idx, r, changed)) {
    *changed = true;
    if (array.binding >= 0) ctx->boundChanged = 1;
  }
  return true;
}

// Notes a store of a number step that changed g (no int global of the loop).
[[gnu::always_inline]] inline void NoteNumber(ScriptContext* ctx, const ScriptVariable& g, bool differs,
                                              bool* changed) {
  *changed |= differs;
  if (differs && g.binding >= 0) ctx->boundChanged = 1;
}

// "g = a * b + c" on doubles through their places (never null for this form).
[[gnu::always_inline]] inline void DoubleMadd(ScriptContext* ctx, const ScriptLoopStep& s, const NumberPlaces& p,
                                              bool* changed) {
  double a, b, c, old;
  std::memcpy(&a, p.a, 8);
  std::memcpy(&b, p.b, 8);
  std::memcpy(&c, p.c, 8);
  std::memcpy(&old, p.target, 8);
  const double v = a * b + c;
  std::memcpy(p.target, &v, 8);
  NoteNumber(ctx, *s.target, old != v, changed);  // a NaN always differs
}

// "g = a * b + c" on floats.
[[gnu::always_inline]] inline void FloatMadd(ScriptContext* ctx, const ScriptLoopStep& s, bool* changed) {
  const float v = Script_BitsToFloat(s.a->value) * Script_BitsToFloat(s.b->value) + Script_BitsToFloat(s.c->value);
  const uint32_t word = Script_FloatToBits(v);
  const bool differs = s.target->value.value != word;
  s.target->value.value = word;
  NoteNumber(ctx, *s.target, differs, changed);
}

// "g = a value of its shape" on numbers: by the places when all are floats or
// all doubles, else by their types.
[[gnu::always_inline]] inline bool SetNumber(ScriptContext* ctx, const ScriptLoopStep& s, const NumberPlaces& p,
                                             bool* changed) {
  bool differs;  // a double NaN always differs
  if (p.kind == STC_DOUBLE) {  // in registers through the places
    double v;
    if (!ShapeOf<double>(s.shape, s.op1, s.op2, LoadDouble(p.a), LoadDouble(p.b), LoadDouble(p.c), &v))
      return false;
    differs = LoadDouble(p.target) != v;
    std::memcpy(p.target, &v, 8);
  } else if (p.kind == STC_FLOAT) {
    float v;
    if (!ShapeOf<float>(s.shape, s.op1, s.op2, FloatAt(s.a), FloatAt(s.b), FloatAt(s.c), &v)) return false;
    const uint32_t word = Script_FloatToBits(v);
    differs = s.target->value.value != word;
    s.target->value.value = word;
  } else {
    Number number;
    return NumberOfShape(s.shape, s.op1, s.op2, s.a, s.b, s.c, &number) && SetGlobalNumber(ctx, *s.target, number);
  }
  NoteNumber(ctx, *s.target, differs, changed);
  return true;
}

// "select a op b" whose cases each run "g = a value of ints" (stored by
// store), as their entries run them; the budget taken for the longest way
// through the select given back.
template <typename Store>
[[gnu::always_inline]] inline bool SelectStep(ScriptContext* ctx, const ScriptDecodedCode* dc,
                                              ScriptVariable* globals, const ScriptLoopStep& s, Store& store,
                                              int32_t* budget) {
  const ScriptDecodedEntry& e = dc->entries[s.entry];
  uint32_t r;
  if (!BinaryValue(s, &r)) return false;
  const int32_t to = SelectTarget(dc, dc->entries[e.sinkArg], int32_t(r));
  int32_t used = e.count + 1;  // and endselect
  if (to != s.join) {
    const ScriptDecodedEntry& body = dc->entries[to];
    uint32_t v[SCRIPT_FUSED_MAX_DEPTH];
    if (!RunValues(ctx, globals, dc->steps + body.firstStep, body, v)) return false;
    store(globals[body.sinkArg], v[0]);
    used += body.count + (body.runNext != s.join);
  }
  *budget += s.longest - used;
  return true;
}

// The test of "for i = ... to a step b".
[[gnu::always_inline]] inline bool ForHolds(const ScriptLoopStep& s) {
  return ForGoesOn(int32_t(s.target->value.value), int32_t(s.a->value), int32_t(s.b->value));
}

// ---- the steps that run in turns with the for step f (see Alternate) ----

// "g = g * b + c" on doubles through their places.
[[gnu::always_inline]] inline Turns DoubleMaddTurns(ScriptContext* ctx, const ScriptLoopStep& s,
                                                    const ScriptLoopStep& f, const NumberPlaces& p, int32_t* budget,
                                                    int32_t* ran, bool* changed) {
  double b, c;
  std::memcpy(&b, p.b, 8);
  std::memcpy(&c, p.c, 8);
  return RunTurns<double>(ctx, s, p.target, f, [b, c](double g, uint32_t, double* v) {
    *v = g * b + c;
    return true;
  }, budget, ran, changed);
}

// "g = g * b + c" on floats.
[[gnu::always_inline]] inline Turns FloatMaddTurns(ScriptContext* ctx, const ScriptLoopStep& s,
                                                   const ScriptLoopStep& f, int32_t* budget, int32_t* ran,
                                                   bool* changed) {
  const float b = Script_BitsToFloat(s.b->value), c = Script_BitsToFloat(s.c->value);
  return RunTurns<float>(ctx, s, &s.target->value.value, f, [b, c](float g, uint32_t, float* v) {
    *v = g * b + c;
    return true;
  }, budget, ran, changed);
}

// "g = f(i)" or "g = g op f(i)" on a float g: f(i) a float of the double f
// gives, then g op it in floats.
[[gnu::always_inline]] inline Turns FloatLibraryTurns(ScriptContext* ctx, const ScriptLoopStep& s,
                                                      const ScriptLoopStep& f, int32_t* budget, int32_t* ran,
                                                      bool* changed) {
  const uint8_t member = s.shape == SSHAPE_CALL ? s.op1 : s.op2, op = s.shape == SSHAPE_CALL ? 0 : s.op1;
  return RunTurns<float>(ctx, s, &s.target->value.value, f, [member, op](float g, uint32_t i, float* v) {
    double r;
    if (!Math_ScalarValue(member, double(int32_t(i)), 0, false, &r)) return false;
    if (!op) {
      *v = float(r);
      return true;
    }
    return Script_Arith(op, g, float(r), v);
  }, budget, ran, changed);
}

// "g = g op f(i)" on a double g: f(i) a float of the double f gives, then g op it in doubles.
[[gnu::always_inline]] inline Turns DoubleLibraryTurns(ScriptContext* ctx, const ScriptLoopStep& s,
                                                       const ScriptLoopStep& f, int32_t* budget, int32_t* ran,
                                                       bool* changed) {
  const uint8_t member = s.op2, op = s.op1;
  return RunTurns<double>(ctx, s, TA_ToPtr(s.target->value.value, 8), f,
                          [member, op](double g, uint32_t i, double* v) {
                            double r;
                            return Math_ScalarValue(member, double(int32_t(i)), 0, false, &r) &&
                                   Script_Arith(op, g, double(float(r)), v);
                          },
                          budget, ran, changed);
}

// "g = a op x[b]" on a simple int array, a and b each g, i or a value no step writes.
[[gnu::always_inline]] inline Turns SetElementTurns(ScriptContext* ctx, const ScriptLoopStep& s,
                                                    const ScriptLoopStep& f, const ScriptArrayPlaces& x,
                                                    int32_t* budget, int32_t* ran, bool* changed) {
  const ScriptValue* gValue = &s.target->value;
  const ScriptValue* iValue = &f.target->value;
  const int aFrom = s.a == gValue ? 1 : s.a == iValue ? 2 : 0, bFrom = s.b == gValue ? 1 : s.b == iValue ? 2 : 0;
  const uint32_t aFixed = s.a->value, bFixed = s.b->value;
  const uint8_t op = s.op1;
  return RunTurns<uint32_t>(ctx, s, &s.target->value.value, f, [&](uint32_t g, uint32_t i, uint32_t* v) {
    const uint32_t a = aFrom == 1 ? g : aFrom == 2 ? i : aFixed, index = bFrom == 1 ? g : bFrom == 2 ? i : bFixed;
    if (!InArray(x, index)) return false;
    Script_NoteElementRead(ctx, x);
    if (op == SOP_ADD) {
      *v = a + x.data[index];
      return true;
    }
    return Script_IntOperate(op, a, x.data[index], v);
  }, budget, ran, changed);
}

// "x[b] = a" on a simple int array, a and b each i or a value no step writes.
[[gnu::always_inline]] inline Turns WriteElementTurns(ScriptContext* ctx, const ScriptLoopStep& s,
                                                      const ScriptLoopStep& f, const ScriptArrayPlaces& x,
                                                      const ScriptVariable& array, int32_t* budget, int32_t* ran,
                                                      bool* changed) {
  const ScriptValue* iValue = &f.target->value;
  const bool aIsI = s.a == iValue, bIsI = s.b == iValue;
  const uint32_t aFixed = s.a->value, bFixed = s.b->value;
  return Alternate(ctx, s, f, [&](uint32_t i) {
    const uint32_t index = bIsI ? i : bFixed;
    if (!InArray(x, index)) return false;
    Script_StoreElement(ctx, x, array, int32_t(index), aIsI ? i : aFixed);
    return true;
  }, budget, ran, changed);
}

// Where a run of the loop stopped: the step it started at (k0, via the jump
// or not), the rounds of its last step, the step it stopped at (k) and
// whether a test left the loop there.
struct LoopEnd {
  int32_t k0, k, rounds;
  bool viaJump, left;
};

// What the steps that ran leave behind, the last one's move excepted (see RunLoop).
[[gnu::always_inline]] inline void FinishLoop(ScriptContext* ctx, const ScriptDecodedLoop& loop, const ScriptLoopStep* steps,
                       const ScriptDecodedEntry& jump, const LoopEnd& end, int32_t* diag, int* line, bool* crossed) {
  const int32_t n = loop.stepCount, k0 = end.k0;
  const int32_t done = end.rounds * n + end.k - k0 + (end.left ? 1 : 0);  // steps run
  const int32_t lastRun = end.left ? end.k : (end.k + n - 1) % n;
  bool passed = end.viaJump && loop.jumpCrosses && done > 0;
  uint32_t depth = 0;
  for (int32_t j = 0; j < done && j < n; ++j) {
    const ScriptLoopStep& s = steps[(k0 + j) % n];
    passed = passed || s.crossesInside || (j + 1 < done && s.crossesToNext);
    if (s.depth > depth) depth = s.depth;
  }
  if (done > n) passed = passed || loop.anyCross;
  if (loop.callStep >= 0 && done > (loop.callStep - k0 + n) % n) {
    // the call's frame was pushed and dropped again: its places cleared, its scope above the top
    const ScriptLoopStep& call = steps[loop.callStep];
    for (uint32_t q = 0; q < call.depth; ++q) ctx->stack[ctx->depth + q] = {{0, 0}, 0};
    ctx->scopeStack[ctx->scopeDepth] = call.scope;
  }
  if (done) {
    const ScriptLoopStep& last = steps[lastRun];
    *diag = last.last;
    *line = last.lastLine;
  } else if (end.viaJump) {
    *diag = jump.offset;
  }
  *crossed = passed;
  if (depth) {
    if (ctx->depth + depth > ctx->peakDepth) ctx->peakDepth = ctx->depth + depth;
    ctx->stackChanged = 1;
  }
}

// Runs a ready loop from its backward jump (first < 0) or from the start of
// its step first until it is left, the budget is short of the next step or a
// remainder is by zero; the entry where it stopped. Each step does what its
// runs do, without the checks LoopReady made. Line: the line of the last
// instruction run; crossed: a line was passed on the way.
template <bool kBound>
int32_t RunLoop(ScriptContext* ctx, const ScriptDecodedCode* dc, const ScriptDecodedLoop& loop,
                const ScriptDecodedEntry& jump, int32_t first, int32_t* budgetIo, int32_t* diag, int* line,
                bool* crossed) {
  // stores a step's int result; only a bound global's change concerns the display
  bool changed = false;
  auto set = [ctx, &changed](ScriptVariable& g, uint32_t value) {
    const bool differs = g.value.value != value;  // no branch: results often repeat in patterns
    g.value.value = value;
    changed |= differs;
    if (kBound && differs && g.binding >= 0) ctx->boundChanged = 1;
  };
  const ScriptLoopStep* steps = dc->loopSteps + loop.firstStep;
  const int32_t n = loop.stepCount;
  ScriptVariable* globals = Script_Globals();
  NumberPlaces places[SCRIPT_LOOP_MAX_STEPS];
  ScriptArrayPlaces arrays[SCRIPT_LOOP_MAX_STEPS];
  ScriptElementPlaces elements[SCRIPT_LOOP_MAX_STEPS];
  // Each form runs the step after it itself: an indirect jump of its own
  // predicts better than one shared jump.
  static const void* const kForms[] = {
      &&f_set, &&f_set_binary, &&f_set_right, &&f_set_left, &&f_if, &&f_for, &&f_next, &&f_set_add,
      &&f_set_right_add, &&f_next_add, &&f_set_add_remainder, &&f_set_add_product, &&f_set_number,
      &&f_set_element, &&f_write_element, &&f_select, &&f_set_elements, &&f_write_elements,
      // LoopRunForm
      &&f_double_madd, &&f_float_madd, &&f_double_madd_turns, &&f_float_madd_turns, &&f_float_library_turns,
      &&f_double_library_turns, &&f_set_element_turns, &&f_elements_turns, &&f_write_elements_turns,
      &&f_select_turns, &&f_int_turns, &&f_write_element_turns};
  static_assert(sizeof kForms / sizeof kForms[0] == kLoopRunForms);
  const void* formOf[SCRIPT_LOOP_MAX_STEPS];
  for (int32_t q = 0; q < n; ++q)
    FindStepPlaces(ctx, globals, steps[q], &places[q], &arrays[q], &elements[q]);
  for (int32_t q = 0; q < n; ++q) formOf[q] = kForms[LoopFormOf(steps, n, q, places[q], arrays[q], elements[q])];
  const bool viaJump = first < 0;
  const int32_t k0 = viaJump ? 0 : first;
  int32_t budget = *budgetIo - (viaJump ? 1 : 0);  // the jump
  int32_t rounds = 0;  // times the last step was run
  int32_t k = k0;
  bool left = false;  // a test left the loop at step k
  int32_t stop;
  const ScriptLoopStep* s;  // the step being run
  uint32_t r;
  Turns how;
  int32_t ran;
#define XUT_STEP()             \
  do {                         \
    s = &steps[k];             \
    if (budget < s->count) {   \
      stop = s->entry;         \
      goto done;               \
    }                          \
    budget -= s->count;        \
    goto* formOf[k];           \
  } while (0)
#define XUT_NEXT()                 \
  do {                             \
    if (++k == n) k = 0, ++rounds; \
    XUT_STEP();                    \
  } while (0)
  // a step that gives an int (true where it ran) stored into its target
#define XUT_SET(gives)          \
  do {                          \
    if (!(gives)) goto refused; \
    set(*s->target, r);         \
  } while (0)
  // a test leaves the loop on one side (every test has an exit)
#define XUT_TEST(holds)                  \
  do {                                   \
    if (bool(holds) == s->exitOnTrue) {  \
      stop = s->exit;                    \
      left = true;                       \
      goto done;                         \
    }                                    \
    XUT_NEXT();                          \
  } while (0)
  // the steps from step k on ran in turns with the for step
#define XUT_TURNS(turns) \
  do {                   \
    how = (turns);       \
    goto turned;         \
  } while (0)
  XUT_STEP();
f_set:
  XUT_SET(IntStepValue<SLOOP_SET>(*s, &r));
  XUT_NEXT();
f_set_add:
  XUT_SET(IntStepValue<SLOOP_SET_ADD>(*s, &r));
  XUT_NEXT();
f_set_binary:
  XUT_SET(IntStepValue<SLOOP_SET_BINARY>(*s, &r));
  XUT_NEXT();
f_set_right:
  XUT_SET(IntStepValue<SLOOP_SET_RIGHT>(*s, &r));
  XUT_NEXT();
f_set_right_add:
  XUT_SET(IntStepValue<SLOOP_SET_RIGHT_ADD>(*s, &r));
  XUT_NEXT();
f_set_add_remainder:
  XUT_SET(IntStepValue<SLOOP_SET_ADD_REMAINDER>(*s, &r));
  XUT_NEXT();
f_set_add_product:
  XUT_SET(IntStepValue<SLOOP_SET_ADD_PRODUCT>(*s, &r));
  XUT_NEXT();
f_set_left:
  XUT_SET(IntStepValue<SLOOP_SET_LEFT>(*s, &r));
  XUT_NEXT();
f_set_element:
  XUT_SET(ElementValue(ctx, *s, arrays[k], &r));
  XUT_NEXT();
f_set_elements:
  XUT_SET(ElementsValue(ctx, *s, elements[k], &r));
  XUT_NEXT();
f_write_element:
  if (!WriteElement(ctx, *s, arrays[k], globals[s->array])) goto refused;
  XUT_NEXT();
f_write_elements:
  if (!WriteElements(ctx, *s, elements[k], globals[s->array], &changed)) goto refused;
  XUT_NEXT();
f_double_madd:
  DoubleMadd(ctx, *s, places[k], &changed);
  XUT_NEXT();
f_float_madd:
  FloatMadd(ctx, *s, &changed);
  XUT_NEXT();
f_set_number:
  if (!SetNumber(ctx, *s, places[k], &changed)) goto refused;
  XUT_NEXT();
f_select:
  if (!SelectStep(ctx, dc, globals, *s, set, &budget)) goto refused;
  XUT_NEXT();
f_if:
  if (!BinaryValue(*s, &r)) goto refused;
  XUT_TEST(r != 0);
f_for:
  XUT_TEST(ForHolds(*s));
f_next_add:
  XUT_SET(IntStepValue<SLOOP_SET_ADD>(*s, &r));
  XUT_TEST(LoopGoesOn(*s, r));
f_next:  // the step and test of a for loop
  XUT_SET(BinaryValue(*s, &r));
  XUT_TEST(LoopGoesOn(*s, r));
f_double_madd_turns:
  XUT_TURNS(DoubleMaddTurns(ctx, *s, steps[k ^ 1], places[k], &budget, &ran, &changed));
f_float_madd_turns:
  XUT_TURNS(FloatMaddTurns(ctx, *s, steps[k ^ 1], &budget, &ran, &changed));
f_float_library_turns:
  XUT_TURNS(FloatLibraryTurns(ctx, *s, steps[k ^ 1], &budget, &ran, &changed));
f_double_library_turns:
  XUT_TURNS(DoubleLibraryTurns(ctx, *s, steps[k ^ 1], &budget, &ran, &changed));
f_set_element_turns:
  XUT_TURNS(SetElementTurns(ctx, *s, steps[k ^ 1], arrays[k], &budget, &ran, &changed));
f_write_element_turns:
  XUT_TURNS(WriteElementTurns(ctx, *s, steps[k ^ 1], arrays[k], globals[s->array], &budget, &ran, &changed));
f_elements_turns:
  XUT_TURNS(ElementsTurns(ctx, *s, steps[k ^ 1], elements[k], &budget, &ran, &changed));
f_write_elements_turns:
  XUT_TURNS(WriteElementsTurns(ctx, *s, steps[k ^ 1], elements[k], globals[s->array], &budget, &ran, &changed));
f_select_turns:
  XUT_TURNS(SelectTurns(ctx, dc, *s, steps[k ^ 1], &budget, &ran, &changed));
f_int_turns:
  XUT_TURNS(IntTurns(ctx, *s, steps[k ^ 1], &budget, &ran, &changed));
#undef XUT_TURNS
#undef XUT_TEST
#undef XUT_SET
#undef XUT_NEXT
#undef XUT_STEP
turned:
  // the steps done from step k on (of two), then where the turns ended
  rounds += (k + ran) / 2;
  k = (k + ran) % 2;
  s = &steps[k];
  if (how == Turns::kRefused) goto refused;
  left = how == Turns::kLeft;
  stop = left ? s->exit : s->entry;
  goto done;
refused:
  budget += s->count;
  stop = s->entry;
done:
  if (changed) ctx->globalsChanged = 1;
  FinishLoop(ctx, loop, steps, jump, {k0, k, rounds, viaJump, left}, diag, line, crossed);
  *budgetIo = budget;
  return stop;
}

// The engine's loop for both paths (see Script_RunDecodedDebugger); kDebugger
// adds the debugger path's line tracking.
template <bool kDebugger>
bool RunDecoded(ScriptContext* ctx, ScriptHost* host, const ScriptDecodedCode* dc, int32_t* budgetIo,
                ScriptLineState* ls) {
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
  // A test's jump to an instruction that does nothing (its endif) runs that
  // one with it when the budget has room; the entry to go on at.
  auto PastNothing = [&](int32_t to) {
    const ScriptDecodedEntry& nothing = entries[to];
    if (nothing.handler != SFAST_NOTHING || budget <= 0 ||
        (kDebugger && nothing.line != line && !Script_QuietLine(ls->lines, nothing.line)))
      return to;
    if (kDebugger && nothing.line != line) passInto(nothing.line);
    --budget;
    diag = nothing.offset;
    return nothing.next;
  };
  const ScriptDecodedEntry* ep = nullptr;  // the entry being run
  int32_t next = -1;
  uint32_t leaveDepth = 0;  // the depth a return leaves its frame at
  uint32_t plainBelow = 0;  // values below the frame known to hold no storage
  // The handlers by ScriptFastKind. Each one dispatches the entry after it
  // itself: an indirect jump of its own predicts better than one shared jump.
  static const void* const kHandlers[] = {
      &&h_generic, &&h_end, &&h_jump, &&h_jump_zero, &&h_push_const,
      &&h_push_global, &&h_push_slot, &&h_assign_global, &&h_pop_slot, &&h_binary,
      &&h_for_test, &&h_nothing, &&h_select, &&h_call, &&h_enter,
      &&h_return, &&h_return_value, &&h_drop, &&h_read_element, &&h_write_element,
      &&h_read_elements, &&h_write_elements, &&h_read_field, &&h_write_field, &&h_library,
      &&h_run, &&h_run_set, &&h_run_if, &&h_run_for, &&h_run_next,
      &&h_loop, &&h_append, &&h_run_values, &&h_jump_nothing, &&h_run_call,
      &&h_run_return, &&h_run_select, &&h_loop_step, &&h_frameless, &&h_run_prefix};
  static_assert(sizeof kHandlers / sizeof kHandlers[0] == SFAST_RUN_PREFIX + 1);
#define XUT_DISPATCH()                                                                                   \
  do {                                                                                                   \
    if (budget <= 0) goto out;                                                                           \
    ep = &entries[i];                                                                                    \
    goto* kHandlers[budget >= ep->count ? ep->handler : ep->sink ? uint8_t(SFAST_RUN_PREFIX) : ep->kind]; \
  } while (0)
  // on to entry n; the debugger path tracks the line at the label first
#define XUT_GO(n, label)       \
  do {                         \
    next = (n);                \
    if (kDebugger) goto label; \
    i = next;                  \
    XUT_DISPATCH();            \
  } while (0)
#define XUT_DONE(n) XUT_GO(n, tracked)
  // a form that moved on even where it arrives at its own entry (a call or return)
#define XUT_MOVED(n) XUT_GO(n, moved)
  // a fused run's checks failed: its first instruction runs alone
#define XUT_RUN_ALONE goto* kHandlers[ep->kind]
  // an instruction alone, by its fast form or else its run operation
#define XUT_SINGLE(kind)                                 \
  do {                                                   \
    const int32_t to = RunSingle(ctx, globals, *ep, dc, kind); \
    if (to < 0) goto operation;                          \
    --budget;                                            \
    diag = ep->offset;                                   \
    XUT_DONE(to);                                        \
  } while (0)

  XUT_DISPATCH();
h_end:
  goto out;
h_generic:
  goto operation;
h_jump:
  if (ep->target < 0) goto operation;
  --budget;
  diag = ep->offset;
  XUT_DONE(ep->target);
h_jump_zero:
  XUT_SINGLE(SFAST_JUMP_ZERO);
h_push_const:
  XUT_SINGLE(SFAST_PUSH_CONST);
h_push_global:
  XUT_SINGLE(SFAST_PUSH_GLOBAL);
h_push_slot:
  XUT_SINGLE(SFAST_PUSH_SLOT);
h_assign_global:
  XUT_SINGLE(SFAST_ASSIGN_GLOBAL);
h_pop_slot:
  XUT_SINGLE(SFAST_POP_SLOT);
h_binary:
  XUT_SINGLE(SFAST_BINARY);
h_for_test:
  XUT_SINGLE(SFAST_FOR_TEST);
h_nothing:
  XUT_SINGLE(SFAST_NOTHING);
h_select:
  XUT_SINGLE(SFAST_SELECT);
h_call:
  XUT_SINGLE(SFAST_CALL);
h_enter:
  XUT_SINGLE(SFAST_ENTER);
h_return:
  // a return whose frame's locals hold no storage
  leaveDepth = ctx->depth;
  if ((next = ReturnTarget(ctx, dc, leaveDepth)) < 0) goto operation;
  --budget;
  diag = ep->offset;
  goto leave;
h_return_value : {
  // the same with the value on top as the function's result
  leaveDepth = ctx->depth;
  ScriptValueSlot* result = leaveDepth ? ResultSlot(ctx, dc, leaveDepth, &next) : nullptr;
  if (!result) goto operation;
  *result = ctx->stack[leaveDepth - 1];
  --budget;
  diag = ep->offset;
  goto leave;
}
h_drop:
  XUT_SINGLE(SFAST_DROP);
h_read_element:
  XUT_SINGLE(SFAST_READ_ELEMENT);
h_write_element:
  XUT_SINGLE(SFAST_WRITE_ELEMENT);
h_read_elements:
  XUT_SINGLE(SFAST_READ_ELEMENTS);
h_write_elements:
  XUT_SINGLE(SFAST_WRITE_ELEMENTS);
h_read_field:
  XUT_SINGLE(SFAST_READ_FIELD);
h_write_field:
  XUT_SINGLE(SFAST_WRITE_FIELD);
h_library:
  XUT_SINGLE(SFAST_LIBRARY);
h_run_set : {
  const ScriptDecodedEntry& e = *ep;
  ScriptVariable& g = globals[e.sinkArg];
  uint32_t r[SCRIPT_FUSED_MAX_DEPTH];  // RunValues may use as many
  Number n;
  if (ctx->depth + e.depth > uint32_t(SCRIPT_STACK_SIZE)) XUT_RUN_ALONE;
  if (g.value.type == STC_INT && RunValues(ctx, globals, dc->steps + e.firstStep, e, r))
    SetGlobal(ctx, g, r[0]);
  else if (!NumberValue(ctx, e, &n) || !SetGlobalNumber(ctx, g, n))
    XUT_RUN_ALONE;
  XUT_DONE(RunDone(ctx, e, &budget, &diag));
}
h_run_if : {
  const ScriptDecodedEntry& e = *ep;
  uint32_t r;
  if (!TestValue(ctx, e, &r)) XUT_RUN_ALONE;
  RunDone(ctx, e, &budget, &diag);
  if (!r) XUT_DONE(PastNothing(e.runTarget));
  XUT_DONE(e.runNext);
}
h_run_select : {
  const ScriptDecodedEntry& e = *ep;
  uint32_t a, b, r;
  const ScriptValue* src[3];
  if (ctx->depth + 2 > uint32_t(SCRIPT_STACK_SIZE) || !ShapeSources(ctx, e, src) || !IntAt(src[0], &a) ||
      !IntAt(src[1], &b) || !Script_IntOperate(e.op1, a, b, &r))
    XUT_RUN_ALONE;
  RunDone(ctx, e, &budget, &diag);
  XUT_DONE(SelectTarget(dc, entries[e.sinkArg], int32_t(r)));
}
h_run_for : {
  const ScriptDecodedEntry& e = *ep;
  uint32_t limit, step;
  const ScriptValue& v = globals[e.sinkArg].value;
  if (ctx->depth + 2 > uint32_t(SCRIPT_STACK_SIZE) || !IntAt(e.source[0], &limit) || !IntAt(e.source[1], &step) ||
      v.type != STC_INT)
    XUT_RUN_ALONE;
  RunDone(ctx, e, &budget, &diag);
  XUT_DONE(ForGoesOn(int32_t(v.value), int32_t(limit), int32_t(step)) ? e.runNext : e.runTarget);
}
h_run_next : {
  // jump, step the loop variable, test: as the three entries would one after the other
  const ScriptDecodedEntry& e = *ep;
  const ScriptDecodedEntry& s = entries[e.target];
  const ScriptDecodedEntry& f = entries[s.runNext];
  ScriptVariable& g = globals[s.sinkArg];
  uint32_t a, b, r, limit, step;
  if ((kDebugger && s.line != line && !Script_QuietLine(ls->lines, s.line)) ||
      ctx->depth + 2 > uint32_t(SCRIPT_STACK_SIZE) || !IntAt(s.source[0], &a) || !IntAt(s.source[1], &b) ||
      g.value.type != STC_INT || !Script_IntOperate(s.op1, a, b, &r) || !IntAt(f.source[0], &limit) ||
      !IntAt(f.source[1], &step))
    XUT_RUN_ALONE;
  if (kDebugger && s.line != line) passInto(s.line);
  SetGlobal(ctx, g, r);
  RunDone(ctx, f, &budget, &diag);
  budget -= e.count - f.count;
  const int32_t to = ForGoesOn(int32_t(r), int32_t(limit), int32_t(step)) ? f.runNext : f.runTarget;
  if (kDebugger && to == s.runNext) budget = 0;  // the test stays on itself
  XUT_DONE(to);
}
h_loop : {
  const ScriptDecodedEntry& e = *ep;
  bool bound;
  if (!LoopReady(ctx, globals, dc, dc->loops[e.loop], kDebugger ? ls->lines : nullptr, &bound))
    goto* kHandlers[e.runHandler];
  int stepLine = line;
  bool crossed = false;
  const ScriptDecodedLoop& loop = dc->loops[e.loop];
  const int32_t to = bound ? RunLoop<true>(ctx, dc, loop, e, -1, &budget, &diag, &stepLine, &crossed)
                           : RunLoop<false>(ctx, dc, loop, e, -1, &budget, &diag, &stepLine, &crossed);
  if (kDebugger && (crossed || stepLine != line)) passInto(stepLine);
  XUT_DONE(to);
}
h_loop_step : {
  // where a slice stopped inside a loop, or where one begins: the loop from this step
  const ScriptDecodedEntry& e = *ep;
  const int32_t at = dc->loopStepAt[i];
  const ScriptDecodedLoop& loop = dc->loops[at / SCRIPT_LOOP_MAX_STEPS];
  bool bound;
  if (!LoopReady(ctx, globals, dc, loop, kDebugger ? ls->lines : nullptr, &bound)) goto* kHandlers[e.runHandler];
  int stepLine = line;
  bool crossed = false;
  const int32_t before = budget;
  const ScriptDecodedEntry& jump = e;  // not run: the loop is entered behind it
  const int32_t to =
      bound ? RunLoop<true>(ctx, dc, loop, jump, at % SCRIPT_LOOP_MAX_STEPS, &budget, &diag, &stepLine, &crossed)
            : RunLoop<false>(ctx, dc, loop, jump, at % SCRIPT_LOOP_MAX_STEPS, &budget, &diag, &stepLine, &crossed);
  if (to == i && budget == before) goto* kHandlers[e.runHandler];  // its first step ran not
  if (kDebugger && (crossed || stepLine != line)) passInto(stepLine);
  XUT_MOVED(to);  // it may stop at its own entry after whole rounds
}
h_frameless : {
  // the calls of an int function's body without stack places, as far as they go
  int stepLine = line;
  bool crossed = false;
  const int32_t before = budget;
  const int32_t to = Script_RunFrameless(ctx, dc, i, &budget, &diag, kDebugger ? ls->lines : nullptr, &stepLine,
                                         &crossed);
  if (budget == before) goto* kHandlers[ep->runHandler];  // nothing ran: the entry's own form
  if (kDebugger && (crossed || stepLine != line)) passInto(stepLine);
  XUT_MOVED(to);
}
h_append : {
  const ScriptDecodedEntry& e = *ep;
  ScriptVariable& g = globals[e.arg];
  if (ctx->depth + 2 > uint32_t(SCRIPT_STACK_SIZE) || g.value.type != e.constant.type) XUT_RUN_ALONE;
  const int done = Script_AppendToString(&g.value, static_cast<const char*>(TA_ToPtr(e.constant.value)),
                                         e.textLength, e.arg);
  if (done <= 0) XUT_RUN_ALONE;  // no storage: the instructions report it
  if (e.textLength) {
    ctx->globalsChanged = 1;
    if (g.binding >= 0) ctx->boundChanged = 1;
  }
  XUT_DONE(RunDone(ctx, e, &budget, &diag));
}
h_jump_nothing : {
  // on the debugger path the line of the instruction jumped to must be one to pass
  const ScriptDecodedEntry& e = *ep;
  const ScriptDecodedEntry& nothing = entries[e.target];
  if (kDebugger && nothing.line != line && !Script_QuietLine(ls->lines, nothing.line)) XUT_RUN_ALONE;
  if (kDebugger && nothing.line != line) passInto(nothing.line);
  budget -= 2;
  diag = nothing.offset;
  XUT_DONE(nothing.next);
}
h_run_values : {
  const ScriptDecodedEntry& e = *ep;
  const int32_t to = RunPrefix(ctx, globals, dc->steps + e.firstStep, e, i, e.count);
  if (to < 0) XUT_RUN_ALONE;
  budget -= e.count;
  diag = e.runLast;
  XUT_DONE(to);
}
h_run_prefix : {
  // the values of the run's first instructions; a call or return after them runs alone
  const ScriptDecodedEntry& e = *ep;
  const int k = budget < e.steps ? budget : e.steps;
  const int32_t to = RunPrefix(ctx, globals, dc->steps + e.firstStep, e, i, k);
  if (to < 0) XUT_RUN_ALONE;
  diag = entries[to - 1].offset;
  budget -= k;
  XUT_DONE(to);
}
h_run_call : {
  // the values, the return address and scope the call pushes, the caller's frame base the header pushes
  const ScriptDecodedEntry& e = *ep;
  const ScriptDecodedEntry& call = entries[e.sinkArg];
  const ScriptDecodedEntry& header = entries[call.target];
  const uint32_t depth = ctx->depth;
  if (depth + e.depth > uint32_t(SCRIPT_STACK_SIZE) ||
      (kDebugger && header.line != line && !Script_QuietLine(ls->lines, header.line)) ||
      !PushSteps(ctx, dc->steps + e.firstStep, e.steps, e.depth))
    XUT_RUN_ALONE;
  ScriptValueSlot* stack = ctx->stack;
  uint32_t sp = ctx->depth;
  stack[sp++] = {{STC_CODEADDR, uint32_t(call.offset + call.length)}, SOWN_STACK};
  if (ctx->scopeDepth < SCRIPT_SCOPE_DEPTH) ctx->scopeStack[ctx->scopeDepth++] = call.arg;
  stack[sp++] = {{STC_INT, uint32_t(ctx->run.frameBase)}, SOWN_STACK};
  ctx->depth = sp;
  ctx->run.frameBase = int32_t(sp);
  if (depth + e.depth > ctx->peakDepth) ctx->peakDepth = depth + e.depth;
  ctx->stackChanged = 1;
  budget -= e.count;
  diag = header.offset;
  if (kDebugger && header.line != line) passInto(header.line);
  {
    // a body that starts "if a op b then" has it decided here, on the frame
    // just built; a body that then only returns a value ("return a + b")
    // returns it here: the frame's locals, saved frame base and return
    // address are as the return needs them
    int32_t at = header.next;
    if (entries[at].handler == SFAST_RUN_IF_BINARY) {
      const ScriptDecodedEntry& test = entries[at];
      uint32_t holds;
      if (budget < test.count || (kDebugger && test.line != line && !Script_QuietLine(ls->lines, test.line)) ||
          !TestValue(ctx, test, &holds))
        XUT_MOVED(at);
      if (kDebugger && test.line != line) passInto(test.line);
      RunDone(ctx, test, &budget, &diag);
      if (!holds) XUT_MOVED(PastNothing(test.runTarget));
      at = test.runNext;
    }
    const ScriptDecodedEntry& body = entries[at];
    ScriptValueSlot value;
    ScriptValueSlot* result;
    if (body.handler != SFAST_RUN_RETURN || body.borrowed || budget < body.count || ctx->debugCommand == 7 ||
        call.offset + call.length >= dc->codeLength ||
        (kDebugger && body.line != line && !Script_QuietLine(ls->lines, body.line)) ||
        sp + body.depth > uint32_t(SCRIPT_STACK_SIZE) || !(result = ResultSlotOf(ctx, sp + 1)) ||
        !ReturnedValue(ctx, globals, dc->steps + body.firstStep, body, &value))
      XUT_MOVED(at);
    if (kDebugger && body.line != line) passInto(body.line);
    if (sp + body.depth > ctx->peakDepth) ctx->peakDepth = sp + body.depth;
    *result = value;
    budget -= body.count;
    diag = body.runLast;
    leaveDepth = sp;
    plainBelow = sp - 2 - depth;  // the values the call's run pushed
    next = call.next;
    goto leave;
  }
}
h_run_return : {
  // the value into the result slot, the frame and the stack's values dropped
  const ScriptDecodedEntry& e = *ep;
  const uint32_t depth = ctx->depth;
  ScriptValueSlot value;
  int32_t to;
  ScriptValueSlot* result;
  if (depth < e.borrowed || depth - e.borrowed + e.depth > uint32_t(SCRIPT_STACK_SIZE) ||
      !ReturnedValue(ctx, globals, dc->steps + e.firstStep, e, &value) ||
      !(result = ResultSlot(ctx, dc, depth - e.borrowed + 1, &to)))
    XUT_RUN_ALONE;
  if (depth - e.borrowed + e.depth > ctx->peakDepth) ctx->peakDepth = depth - e.borrowed + e.depth;
  *result = value;
  budget -= e.count;
  diag = e.runLast;
  leaveDepth = depth;
  next = to;
  goto leave;
}
leave : {
  // the frame left for entry next; the caller's drop of its arguments there
  // goes with it when they hold no storage
  const ScriptDecodedEntry& drop = entries[next];
  const uint32_t below = uint32_t(ctx->run.frameBase) - 2;  // the depth the return leaves
  uint32_t dropped = 0;
  if (drop.kind == SFAST_DROP && budget > 0 && uint32_t(drop.arg) <= below &&
      (!kDebugger || drop.line == line || Script_QuietLine(ls->lines, drop.line))) {
    uint32_t k = uint32_t(drop.arg) <= plainBelow ? below : below - uint32_t(drop.arg);
    while (k < below && !HoldsStorage(ctx->stack[k])) ++k;
    if (k == below) {
      if (kDebugger && drop.line != line) passInto(drop.line);
      dropped = uint32_t(drop.arg);
      --budget;
      diag = drop.offset;
      next = drop.next;
    }
  }
  Return(ctx, leaveDepth, dropped);
  plainBelow = 0;
  XUT_MOVED(next);
}
h_run : {
  const ScriptDecodedEntry& e = *ep;
  const int32_t to = RunFused(ctx, globals, dc, e);
  if (to < 0) XUT_RUN_ALONE;
  budget -= e.count;
  diag = e.runLast;
  XUT_DONE(to);
}
tracked:  // the debugger path's line tracking between the forms; no step command can be done
  if (next == i) {
    budget = 0;  // an instruction that stays on itself
    XUT_DISPATCH();
  }
moved : {
  const int l = entries[next].line;
  if (l != line) {
    if (Script_QuietLine(ls->lines, l)) {
      passInto(l);
    } else {
      store();
      Script_ChangeLine(ctx, ls, l, &budget);
      line = ls->line;
      if (!ctx->goFlag || line != ctx->currentLine) {
        i = next;
        goto out;
      }
    }
  }
  i = next;
  XUT_DISPATCH();
}
operation : {
  // the run operation, which may move the program counter anywhere
  const ScriptDecodedEntry& e = *ep;
  --budget;
  diag = e.offset;
  store();
  ctx->pc = ctx->codeStart + TAddr(e.offset + 1);
  g_scriptRunOps[e.opcode](ctx);
  diag = ctx->diagOffset;
  if (host->errorCode || Script_CodeStamp() != stamp) {
    i = -1;  // where the operation stopped, or the code it compiled anew
    goto out;
  }
  const int32_t to = int32_t(ctx->pc - ctx->codeStart);
  next = to >= 0 && to <= dc->codeLength ? dc->entryAt[to] : -1;
  if (kDebugger) {
    if (next < 0) Script_SyncLineRange(ctx, ls);
    const int toLine = next >= 0 ? entries[next].line : Script_LineOfOffset(ctx, ls->lines, to);
    Script_AfterDebuggerStep(ctx, ls, e.offset, to, toLine, &budget);
    line = ls->line;
  }
  i = next;
  if (next < 0 || !ctx->run.runFlag ||
      (kDebugger && (!ctx->goFlag || ctx->debugCommand > 1 || line != ctx->currentLine))) {
    i = -1;
    goto out;
  }
  XUT_DISPATCH();
}
#undef XUT_MOVED
#undef XUT_GO
#undef XUT_SINGLE
#undef XUT_RUN_ALONE
#undef XUT_DONE
#undef XUT_DISPATCH
out:
  store();
  if (i >= 0) ctx->pc = ctx->codeStart + TAddr(entries[i].offset);  // else the operation has set it
  if (kDebugger) Script_SyncLineRange(ctx, ls);
  *budgetIo = budget;
  return true;
}
}  // namespace

int Script_RunFastPath(ScriptContext* ctx, ScriptHost* host, int32_t budget) {
  const uint8_t* code = static_cast<const uint8_t*>(TA_ToPtr(ctx->codeStart));
  while (budget > 0 && Script_PcInside(ctx)) {
    if (!ctx->run.runFlag) break;
    if (!RunDecoded<false>(ctx, host, Script_RunningDecodedCode(ctx), &budget, nullptr)) {
      --budget;
      Script_StepInstruction(ctx, code);
    }
    if (host->errorCode) break;
  }
  return host->errorCode;
}

bool Script_RunDecodedDebugger(ScriptContext* ctx, ScriptHost* host, const ScriptDecodedCode* dc, int32_t* budgetIo,
                               ScriptLineState* ls) {
  return RunDecoded<true>(ctx, host, dc, budgetIo, ls);
}

// Script language: the decoded engine of the run slice: the operations of the
// decoded groups, the loop that runs them, and the fast path built on it.
#include "script/cli_script_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "base/code_pages.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "script/cli_script_arith.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_lines.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_step.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/script_math_numbers.h"

namespace {

// Whether a double's 8 bytes at a lie in the arena (TA_IsValid(a, 8) in one comparison).
[[gnu::always_inline]] inline bool DoubleFits(TAddr a) {
  return uint32_t(a - TA_FIRST_ADDR) <= TA_ARENA_SIZE - 8u - TA_FIRST_ADDR;
}
// The double at a script address (0 where there is none) and a store, as
// Script_DoubleAt and Script_StoreDoubleAt do them, always inline here (the
// engine maps the arena before it runs).
[[gnu::always_inline]] inline double DoubleAt(TAddr a) {
  double d = 0;
  if (DoubleFits(a)) std::memcpy(&d, g_taArena.load(std::memory_order_relaxed) + a, 8);
  return d;
}
[[gnu::always_inline]] inline void StoreDoubleAt(TAddr a, double d) {
  if (DoubleFits(a)) std::memcpy(g_taArena.load(std::memory_order_relaxed) + a, &d, 8);
}
// The same on the arena's base the engine holds (a checked by DoubleFits).
[[gnu::always_inline]] inline double DoubleIn(const uint8_t* arena, TAddr a) {
  double d;
  std::memcpy(&d, arena + a, 8);
  return d;
}

// ---- numbers as the operators' run operations take them ----

// The real of the register whose cell is place p, a double just written there (Regs::Double).
[[gnu::always_inline]] inline double HandedReal(const uint8_t* arena, const ScriptPlace& p) {
  static_assert(offsetof(ScriptRegisters, real) == sizeof(ScriptValue) * SCRIPT_REGISTERS);
  double d;
  std::memcpy(&d, arena + p.offset + offsetof(ScriptRegisters, real), 8);
  return d;
}
// A number: an int (or a narrower int type made one), a float or a double.
struct Number {
  uint32_t type;  // STC_INT, STC_FLOAT or STC_DOUBLE
  uint32_t word;  // an int or a float's bits
  double d;
};

inline double DoubleOf(const Number& n) {
  return n.type == STC_DOUBLE ? n.d : n.type == STC_INT ? double(int32_t(n.word)) : double(Script_BitsToFloat(n.word));
}
inline float FloatOf(const Number& n) {
  return n.type == STC_INT ? float(int32_t(n.word)) : Script_BitsToFloat(n.word);
}

// The int a byte, word, dword, int16 or bool stands for, as an operator makes it one.
inline bool NarrowInt(uint32_t type, uint32_t value, uint32_t* out) {
  switch (type) {
    case STC_BYTE: *out = value & 0xFFu; return true;
    case STC_WORD: *out = value & 0xFFFFu; return true;
    case STC_INT16: *out = uint32_t(int32_t(int16_t(uint16_t(value)))); return true;
    case STC_DWORD:
    case STC_BOOL: *out = value; return true;
    default: return false;
  }
}

// An int form's operand (its number's type R): an int, or the int a narrower one stands for.
template <typename R>
[[gnu::always_inline]] inline bool NarrowOperand(const ScriptValue* v, R* out) {
  uint32_t n = v->value;
  return (v->type == STC_INT || NarrowInt(v->type, v->value, &n)) && (*out = R(n), true);
}

// The value as a number, the narrower ints (and a colour where the operator
// takes it as an int) made ints; false for anything else.
inline bool NumberOf(const ScriptValue* v, bool colour, Number* n) {
  n->type = v->type;
  n->word = v->value;
  n->d = 0;
  if (v->type == STC_INT || v->type == STC_FLOAT) return true;
  if (v->type == STC_DOUBLE) {
    if (!v->value) return false;
    n->d = DoubleAt(v->value);
    return true;
  }
  n->type = STC_INT;
  if (colour && v->type == STC_COLOR) return true;
  return NarrowInt(v->type, v->value, &n->word);
}

// The int of a value that an operator takes as an int only; false otherwise.
inline bool IntOf(const ScriptValue* v, bool colour, bool above, uint32_t* out) {
  if (v->type == STC_INT) return *out = v->value, true;
  if ((colour || above) && (v->type == STC_COLOR || (above && v->type == STC_CHAR))) return *out = v->value, true;
  return NarrowInt(v->type, v->value, out);
}

// ---- registers ----

struct Regs {
  ScriptRegisters* r;
  uint64_t firstCell;  // register 0's cell holding a double: its type and the address of its real
  [[gnu::always_inline]] void Int(int k, uint32_t v, uint32_t type = STC_INT) { r->cell[k] = {type, v}; }
  // a value of a type known only when it runs, in one store
  [[gnu::always_inline]] void Typed(int k, uint32_t v, uint32_t type) {
    const uint64_t cell = uint64_t(v) << 32 | type;
    std::memcpy(&r->cell[k], &cell, 8);
  }
  [[gnu::always_inline]] void Float(int k, float f) { r->cell[k] = {STC_FLOAT, Script_FloatToBits(f)}; }
  [[gnu::always_inline]] void Double(int k, double d) {
    r->real[k] = d;
    // a cell of a double always holds the address of its own real: written where it held another type
    if (r->cell[k].type != STC_DOUBLE) [[unlikely]] {
      const uint64_t cell = firstCell + (uint64_t(k) << 35);
      static_assert(sizeof(ScriptValue) == 8 && offsetof(ScriptValue, value) == 4);
      std::memcpy(&r->cell[k], &cell, 8);
    }
  }
  [[gnu::always_inline]] void Put(int k, const Number& n) {
    if (n.type == STC_DOUBLE) Double(k, n.d);
    else Int(k, n.word, n.type);
  }
};

// +, -, * or / of a and b as the instructions compute them; false where
// they do something else (an error, a string, a colour).
template <uint8_t kOp>
[[gnu::always_inline]] inline bool Arith(const ScriptValue* a, const ScriptValue* b, Regs& regs, int dst) {
  if (a->type == STC_INT && b->type == STC_INT) {
    uint32_t r;
    if (!Script_IntOperate(kOp, a->value, b->value, &r)) return false;
    regs.Int(dst, r);
    return true;
  }
  Number x{}, y{};
  if (!NumberOf(a, kOp == SOP_DIVIDE, &x) || !NumberOf(b, kOp == SOP_DIVIDE, &y)) return false;
  if (x.type == STC_DOUBLE || y.type == STC_DOUBLE) {
    double r;
    if (!Script_Arith(kOp, DoubleOf(x), DoubleOf(y), &r)) return false;
    regs.Double(dst, r);
    return true;
  }
  if (x.type == STC_COLOR || y.type == STC_COLOR) return false;
  if (x.type == STC_INT && y.type == STC_INT) {
    uint32_t r;
    if (!Script_IntOperate(kOp, x.word, y.word, &r)) return false;
    regs.Int(dst, r);
    return true;
  }
  float r;
  if (!Script_Arith(kOp, FloatOf(x), FloatOf(y), &r)) return false;
  regs.Float(dst, r);
  return true;
}

// The int a remainder's operand becomes (a real's truncated, saturating).
inline bool ModuloOperand(const ScriptValue* v, uint32_t* out) {
  if (IntOf(v, true, false, out)) return true;
  if (v->type == STC_FLOAT) return *out = uint32_t(DoubleToInt32(Script_BitsToFloat(v->value))), true;
  if (v->type == STC_DOUBLE && v->value) return *out = uint32_t(DoubleToInt32(DoubleAt(v->value))), true;
  return false;
}

// Whether two string types' texts are alike (no encoding counts as Windows-1252).
inline bool SameEncoding(uint32_t a, uint32_t b) {
  auto effective = [](uint32_t t) {
    const uint32_t e = t & ST_ENC_MASK;
    return e ? e : 2u << 20;
  };
  return effective(a) == effective(b);
}

// The order of two texts of other encodings by the code points of their first 80 bytes each.
[[gnu::noinline]] int CompareCodePoints(const char* p, uint32_t typeP, const char* q, uint32_t typeQ) {
  char cutP[81], cutQ[81];
  StrCopyBounded(cutP, p, int(sizeof cutP));
  StrCopyBounded(cutQ, q, int(sizeof cutQ));
  return Script_CompareText(cutP, typeP, cutQ, typeQ);
}

// Two strings' order as the comparison finds it, read where they lie: by their first 80 bytes
// each, an empty text as none (as its copy on the stack has none).
[[gnu::noinline]] bool CompareStrings(const ScriptValue* a, const ScriptValue* b, int* c) {
  if (!Script_IsPlainString(*a) || !Script_IsPlainString(*b)) return false;
  constexpr size_t kCompared = 80;
  const char *p = Script_TextOf(a), *q = Script_TextOf(b);
  if (!p || !p[0] || !q || !q[0]) return *c = !p || !p[0] ? (!q || !q[0] ? 0 : -1) : 1, true;
  // byte by byte (signed) while the encodings are alike or both bytes are ASCII
  const bool same = SameEncoding(a->type, b->type);
  for (size_t i = 0; i < kCompared; ++i) {
    const uint8_t x = uint8_t(p[i]), y = uint8_t(q[i]);
    if (!same && ((x | y) & 0x80)) return *c = CompareCodePoints(p, a->type, q, b->type), true;
    if (x != y) return *c = int8_t(x) < int8_t(y) ? -1 : 1, true;
    if (!x) break;
  }
  return *c = 0, true;
}

// A comparison's three-way result; false where the instruction does otherwise.
inline bool Compare(const ScriptValue* a, const ScriptValue* b, int* c) {
  if (a->type == STC_INT && b->type == STC_INT) {
    *c = Script_Compare3(int32_t(a->value), int32_t(b->value));
    return true;
  }
  Number x{}, y{};
  auto of = [](const ScriptValue* v, Number* n) {
    if (v->type == STC_CHAR) return n->type = STC_INT, n->word = v->value, true;
    return NumberOf(v, true, n);
  };
  if (!of(a, &x) || !of(b, &y)) return false;
  if (x.type == STC_DOUBLE || y.type == STC_DOUBLE) *c = Script_Compare3(DoubleOf(x), DoubleOf(y));
  else if (x.type == STC_INT && y.type == STC_INT) *c = Script_Compare3(int32_t(x.word), int32_t(y.word));
  else *c = Script_Compare3(FloatOf(x), FloatOf(y));
  return true;
}

// Whether a condition holds; false where testing it is an error.
inline bool Truth(const ScriptValue* v, bool* holds) {
  switch (v->type) {
    case STC_INT: case STC_BYTE: case STC_WORD: case STC_DWORD: case STC_INT16: case STC_BOOL: case STC_COLOR:
      *holds = v->value != 0;
      return true;
    case STC_FLOAT: {
      const float f = Script_BitsToFloat(v->value);
      *holds = f != 0.0f && !std::isnan(f);
      return true;
    }
    case STC_DOUBLE: {
      if (!v->value) return false;
      const double d = DoubleAt(v->value);
      *holds = d != 0.0 && !std::isnan(d);
      return true;
    }
    default: return false;
  }
}

// Whether the assignment of v to the variable's value converts a number to a
// number (a double with storage) or copies a string, nothing else.
inline bool Assignable(const ScriptValue& v, const ScriptValue& to) {
  auto number = [](const ScriptValue& x) {
    const uint32_t t = x.type;
    return t <= STC_FLOAT || (t >= STC_BYTE && t <= STC_BOOL) || t == STC_COLOR || (t == STC_DOUBLE && x.value);
  };
  const bool strings = (v.type & ~ST_ENC_MASK) == STC_STRING && (to.type & ~ST_ENC_MASK) == STC_STRING;
  return (number(v) && number(to)) || strings;
}

// The bits of a variable's value of an int type (below 16) that an int stored
// into it keeps: a narrower one its other bits; all (~0) for another type.
constexpr uint32_t KeptBits(uint32_t type) {
  return type == STC_INT || type == STC_DWORD || type == STC_COLOR ? 0u
         : type == STC_BYTE || type == STC_CHAR                    ? 0xFFFFFF00u
         : type == STC_WORD || type == STC_INT16                   ? 0xFFFF0000u
                                                                   : ~0u;
}
constexpr uint32_t kKeptBits[16] = {
    KeptBits(0),  KeptBits(1),  KeptBits(2),  KeptBits(3),  KeptBits(4),  KeptBits(5),  KeptBits(6),  KeptBits(7),
    KeptBits(8),  KeptBits(9),  KeptBits(10), KeptBits(11), KeptBits(12), KeptBits(13), KeptBits(14), KeptBits(15)};

// The int w into a variable's value of an int type as the assignment converts
// it (a narrower one keeps its other bits); false for another type.
[[gnu::always_inline]] inline bool StoreWhole(uint32_t w, ScriptValue* to) {
  const uint32_t type = to->type;
  if (type >= 16) return false;
  const uint32_t keep = kKeptBits[type];
  if (keep == ~0u) return false;
  to->value = (to->value & keep) | (w & ~keep);
  return true;
}

// The float of bits f into a variable's value of an int type, truncated as the
// assignment converts it; false for another type or a float beyond the int range.
[[gnu::always_inline]] inline bool StoreTruncated(uint32_t f, ScriptValue* to) {
  const float x = Script_BitsToFloat(f);
  return std::fabs(x) < 2147483648.0f && StoreWhole(uint32_t(int32_t(x)), to);
}

// An int, a float or a double (one with its block) as a double, exactly; false for another.
[[gnu::always_inline]] inline bool RealOf(const ScriptValue* v, const uint8_t* arena, double* d) {
  if (v->type == STC_INT) *d = double(int32_t(v->value));
  else if (v->type == STC_FLOAT) *d = double(Script_BitsToFloat(v->value));
  else if (v->type != STC_DOUBLE || !DoubleFits(v->value)) return false;
  else *d = DoubleIn(arena, v->value);
  return true;
}
// A number d (an int, float or double value) into a variable's value of a
// float, a double with its block or an int type as the assignment converts it
// (an int truncated toward zero); false where it takes the general way (an int
// beyond the int range, NaN, another type).
[[gnu::always_inline]] inline bool AssignReal(double d, ScriptValue* to, uint8_t* arena) {
  const uint32_t t = to->type;
  if (t == STC_FLOAT) {
    to->value = Script_FloatToBits(float(d));
    return true;
  }
  if (t == STC_DOUBLE) {
    if (!DoubleFits(to->value)) return false;
    std::memcpy(arena + to->value, &d, 8);
    return true;
  }
  return std::fabs(d) < 2147483648.0 && StoreWhole(uint32_t(int32_t(d)), to);
}
// The same for an int, a float or a double v (out of line: the engine's loop keeps its registers).
[[gnu::noinline]] bool AssignConverted(const ScriptValue* v, ScriptValue* to, uint8_t* arena) {
  double d;
  return RealOf(v, arena, &d) && AssignReal(d, to, arena);
}

// The assignment of an int, a float or a double v to a variable's value of
// another plain number type, or of a narrower int (a byte, char, word, int16,
// dword or bool) to one of an int type, converted as the assignment converts
// it (which counts as a change); false where it takes the general way.
inline bool AssignNumber(const ScriptValue* v, ScriptValue* to) {
  const uint32_t ts = v->type;
  if (ts == to->type) return false;
  if (!(ts == STC_INT || ts == STC_FLOAT || (ts == STC_DOUBLE && DoubleFits(v->value)))) {
    uint32_t w;
    switch (ts) {
      case STC_BYTE: case STC_CHAR: w = v->value & 0xFFu; break;
      case STC_WORD: w = v->value & 0xFFFFu; break;
      case STC_INT16: w = uint32_t(int32_t(int16_t(uint16_t(v->value)))); break;
      case STC_DWORD: case STC_BOOL: w = v->value; break;
      default: return false;
    }
    return StoreWhole(w, to);
  }
  auto whole = [&] { return uint32_t(ts == STC_INT ? int32_t(v->value) : Script_ValueToInt(v)); };
  auto real = [&] {
    return ts == STC_INT ? double(int32_t(v->value)) : ts == STC_FLOAT ? double(Script_BitsToFloat(v->value))
                                                                       : DoubleAt(v->value);
  };
  switch (to->type) {
    case STC_FLOAT: to->value = Script_FloatToBits(float(real())); return true;
    case STC_DOUBLE:
      if (!DoubleFits(to->value)) return false;
      StoreDoubleAt(to->value, real());
      return true;
    default: return StoreWhole(whole(), to);
  }
}

// A double v into double variable to's own block (the variable keeps its
// block): whether its value changed; -1 where either has no block.
[[gnu::always_inline]] inline int KeepDouble(const ScriptValue* v, ScriptValue* to) {
  if (to->type != STC_DOUBLE || v->type != STC_DOUBLE || !to->value || !v->value) return -1;
  const double d = DoubleAt(v->value);
  const bool changed = DoubleAt(to->value) != d;
  StoreDoubleAt(to->value, d);
  return changed;
}

// The assignment of v to global g (number index) other than of a plain value
// of its own type or a double: whether it changed, -1 where the instruction
// does otherwise.
[[gnu::noinline]] int AssignGlobal(const ScriptValue* v, ScriptVariable& g, int32_t index) {
  if (AssignNumber(v, &g.value)) return 1;
  if (!Assignable(*v, g.value)) return -1;
  Script_AssignValue(v, &g.value, index);
  return *Script_AssignmentChangedFlag() != 0;
}

// The same for a frame slot; false where the instruction does otherwise.
[[gnu::noinline]] bool AssignSlot(const ScriptValue* v, ScriptValueSlot* slot) {
  if (AssignNumber(v, &slot->v)) return true;
  if (!Assignable(*v, slot->v)) return false;
  if (KeepDouble(v, &slot->v) < 0) Script_AssignValue(v, &slot->v, slot->owner);
  return true;
}

// A variable's value changed: the indicators the debugger and watch views poll.
inline void NoteChange(ScriptContext* ctx, const ScriptVariable& g) {
  ctx->globalsChanged = 1;
  if (g.binding >= 0) ctx->boundChanged = 1;
}
// The same for a global, or a frame slot's variable (null: no binding).
inline void NoteChange(ScriptContext* ctx, const ScriptVariable* g) {
  ctx->globalsChanged = 1;
  if (g && g->binding >= 0) ctx->boundChanged = 1;
}

// ---- the stack ----

inline void Clear(ScriptValueSlot* s) { *s = {{0, 0}, 0}; }

// What lies at addresses fixed for the process, taken when the engine first
// runs: the stack's own blocks (where the stack's doubles and short strings
// live while one is free), the ranges a string copied onto the stack may lie
// in, the array marks, the globals and the registers.
struct StackBlocks {
  ScriptStackBlocks* pool;
  TAddr base;
  TAddr heap, code;  // the heap (the stack's blocks behind it), the code area
  TAddr* marks;      // Script_ArrayMarks
  ScriptVariable* globals;
  uint64_t firstCell;  // the registers' first cell holding a double (Regs)
};
StackBlocks g_blocks{};
inline const StackBlocks& Blocks() { return g_blocks; }
// Whether an array's header lies where arrays are: the heap or the stack's blocks behind it.
constexpr uint32_t kArraySpan = SCRIPT_HEAP_SIZE + SCRIPT_STACK_BLOCKS * SCRIPT_BLOCK_SIZE;
[[gnu::always_inline]] inline bool ArrayPlace(TAddr a) { return a - g_blocks.heap < kArraySpan; }
// The index of the stack's block at the address, -1 for any other address.
inline int StackBlockAt(TAddr a) {
  // inside the blocks and at a block's start: no bit set outside the block number's
  static_assert((SCRIPT_STACK_BLOCKS & (SCRIPT_STACK_BLOCKS - 1)) == 0 && (SCRIPT_BLOCK_SIZE & (SCRIPT_BLOCK_SIZE - 1)) == 0);
  constexpr uint32_t kNumber = (SCRIPT_STACK_BLOCKS - 1) * SCRIPT_BLOCK_SIZE;
  const uint32_t off = a - Blocks().base;
  return (off & ~kNumber) == 0 ? int(off / SCRIPT_BLOCK_SIZE) : -1;
}
// The stack's block b given back to its pool (a taken block is on no free
// list: the list has room for it).
[[gnu::always_inline]] inline void GiveBackBlock(int b) {
  ScriptStackBlocks* const p = Blocks().pool;
  if (!p->used[b]) return;
  p->used[b] = 0;
  p->free[p->freeCount++] = int16_t(b);
}
// A double's or a string's block freed as the release of the value frees it.
[[gnu::always_inline]] inline void FreeBlock(TAddr a) {
  const int b = StackBlockAt(a);
  if (b < 0) return Script_HeapFree(a);
  GiveBackBlock(b);
}

// Frees what the stack owns of a value it drops.
[[gnu::noinline]] void Release(ScriptValueSlot* e) {
  if (e->owner != SOWN_STACK) return;
  if (e->v.type == STC_DOUBLE || (e->v.type & ST_ATTR_CLEAR) == STC_STRING) FreeBlock(e->v.value);
  else Script_FreeValue(&e->v);
}

// A dropped double's block of the stack's own (kStrings: a string's too) given
// back; false where Release has the value's work.
template <bool kStrings>
[[gnu::always_inline]] inline bool GaveBack(const ScriptValueSlot* e) {
  const uint32_t t = e->v.type;
  if ((t != STC_DOUBLE && (!kStrings || (t & ST_ATTR_CLEAR) != STC_STRING)) || e->owner != SOWN_STACK) return false;
  const int b = StackBlockAt(e->v.value);
  ScriptStackBlocks* const p = Blocks().pool;
  if (b < 0 || !p->used[b]) return false;
  p->used[b] = 0;
  p->free[p->freeCount++] = int16_t(b);
  return true;
}

void DropDownFrom(ScriptValueSlot* at, ScriptValueSlot* bottom);

// Drops the values below top down to bottom, top down, freeing what the stack
// owns of them (kHere 1: a double's block of the stack's own given back here,
// 2: a string's too; 3: plain values cleared here, from the first other one on
// out of line, DropDownFrom, from that value at on).
template <int kHere = 0>
[[gnu::always_inline]] inline void DropDown(ScriptValueSlot* top, ScriptValueSlot* const bottom) {
  for (ScriptValueSlot* e = top; e > bottom;) {
    --e;
    if (e->v.type > STC_FLOAT) [[unlikely]] {
      if constexpr (kHere == 3) return DropDownFrom(e, bottom);
      if (kHere == 0 || !GaveBack<kHere == 2>(e)) Release(e);
    }
    Clear(e);
  }
}

// Leaving a built frame, from top down: its values down to its words, the words (the
// count at w and the two above it), then the dropped - 1 values below the count.
template <int kHere = 0>
[[gnu::always_inline]] inline void DropBuiltFrame(ScriptValueSlot* top, ScriptValueSlot* w, uint32_t dropped) {
  DropDown<kHere>(top, w + 3);
  std::memset(static_cast<void*>(w), 0, 3 * sizeof *w);  // (the three words at once)
  DropDown<kHere>(w, w + 1 - dropped);
}
// DropDown<2> out of line: the blocks of the stack's own given back here, any
// other value from there on by Release; the usual frame takes no saved registers.
[[gnu::noinline]] void DropRest(ScriptValueSlot* top, ScriptValueSlot* bottom) { DropDown<2>(top, bottom); }
[[gnu::noinline]] void DropDownFrom(ScriptValueSlot* const at, ScriptValueSlot* const bottom) {
  for (ScriptValueSlot* e = at + 1; e > bottom;) {
    --e;
    if (e->v.type > STC_FLOAT && !GaveBack<true>(e)) [[unlikely]] return DropRest(e + 1, bottom);
    Clear(e);
  }
}

// Drops the stack's values from index low on, freeing what the stack owns of them
// (kHere as DropDown's).
template <int kHere = 0>
[[gnu::always_inline]] inline void DropFrom(ScriptContext* ctx, uint32_t low) {
  DropDown<kHere>(ctx->stack + ctx->depth, ctx->stack + low);
  ctx->depth = low;
}

// A block of the stack's own, zeroed as the heap gives one, with the n bytes
// at from at its start; 0 where none is free.
[[gnu::always_inline]] inline TAddr TakeBlock(const void* from, size_t n) {
  ScriptStackBlocks* const p = Blocks().pool;
  if (p->freeCount <= 0) return 0;
  const int b = p->free[--p->freeCount];
  p->used[b] = 1;
  std::memset(p->block[b], 0, SCRIPT_BLOCK_SIZE);
  std::memcpy(p->block[b], from, n);
  return Blocks().base + TAddr(b) * SCRIPT_BLOCK_SIZE;
}
// A block of the stack's own holding double d; 0 where none is free. Only a
// double's 8 bytes are written: nothing reads a double's block past them, and
// every other taker (a string here, the heap's allocation) zeroes the block.
[[gnu::always_inline]] inline TAddr TakeDoubleBlock(double d) {
  ScriptStackBlocks* const p = Blocks().pool;
  if (p->freeCount <= 0) return 0;
  const int b = p->free[--p->freeCount];
  p->used[b] = 1;
  std::memcpy(p->block[b], &d, sizeof d);
  return Blocks().base + TAddr(b) * SCRIPT_BLOCK_SIZE;
}

// A double the stack owns, in a block of the stack's own when one is free.
inline bool StackDouble(ScriptValueSlot* e, double d) {
  TAddr block = TakeDoubleBlock(d);
  if (!block) [[unlikely]] {
    block = Script_HeapAlloc(8, SOWN_STACK);
    if (!block) return false;
    StoreDoubleAt(block, d);
  }
  *e = {{STC_DOUBLE, block}, SOWN_STACK};
  return true;
}

// A copy of string v of type t that the stack owns, as copying the value
// makes it: no storage for an empty one, a block of the stack's own for a
// short text; false where the copy takes the general way (a longer text, no
// free block, an address outside the heap and the code).
[[gnu::always_inline]] inline bool StackString(ScriptValueSlot* e, uint32_t t, TAddr a) {
  constexpr size_t kShort = SCRIPT_BLOCK_SIZE - 8;  // the longest text a block takes
  if ((t & ~ST_ENC_MASK) != STC_STRING) return false;  // another attribute: the general way keeps it
  if (!a) return *e = {{t, 0}, SOWN_STACK}, true;
  if (a - Blocks().heap >= SCRIPT_HEAP_SIZE + sizeof(ScriptStackBlocks::block) && a - Blocks().code >= SCRIPT_CODE_SIZE)
    return false;
  const char* const text = reinterpret_cast<const char*>(g_taArena.load(std::memory_order_relaxed) + a);
  const size_t n = strnlen(text, kShort + 1);
  if (n > kShort) return false;
  const TAddr block = n ? TakeBlock(text, n) : 0;
  if (n && !block) return false;
  *e = {{t, block}, SOWN_STACK};
  return true;
}

// The value of a place as the instruction that pushed it leaves it on the
// stack; false where storage could not be had.
[[gnu::always_inline]] inline bool Materialise(ScriptValueSlot* e, const ScriptPlace& p, const ScriptValue* v) {
  const uint32_t t = v->type;
  const bool plain = t <= STC_FLOAT || (t & (ST_REF | ST_PTR));
  if (plain || ((p.kind == SPK_CONSTANT || p.kind == SPK_REGISTER) && t != STC_DOUBLE &&
                (t & ST_ATTR_CLEAR) != STC_STRING)) {
    // a slot's plain value keeps the slot's owner word
    // a global's address is owned by the global
    *e = {*v, plain && p.kind == SPK_SLOT      ? reinterpret_cast<const ScriptValueSlot*>(v)->owner
              : p.kind == SPK_ADDRESS ? int32_t(p.slot)
                                      : SOWN_STACK};
    return true;
  }
  if (t == STC_DOUBLE && v->value) return StackDouble(e, DoubleAt(v->value));
  if ((t & ST_ATTR_CLEAR) == STC_STRING && StackString(e, t, v->value)) return true;
  *e = {{0, 0}, SOWN_STACK};
  if ((t & ST_ATTR_CLEAR) == STC_STRING && (p.kind == SPK_CONSTANT || p.kind == SPK_REGISTER)) {
    e->v.type = t;
    return !v->value || Script_SetString(&e->v, Script_TextOf(v), t & ST_ENC_MASK, SOWN_STACK) != 0;
  }
  return Script_CopyValue(v, &e->v, SOWN_STACK) != 0;
}

// The value of place p as its push leaves it at e where that is quick: a
// plain one copied (a slot's with the slot's owner word), a double into a
// block of the stack's own; false where it takes the general way.
[[gnu::always_inline]] inline bool QuickValue(ScriptValueSlot* e, const ScriptPlace& p, const ScriptValue* v,
                                              const uint8_t* arena) {
  // the type and value moved as one word (the type its low half)
  static_assert(std::endian::native == std::endian::little);
  uint64_t word;
  std::memcpy(&word, v, sizeof word);
  if (uint32_t(word) <= STC_FLOAT) [[likely]] {
    std::memcpy(&e->v, &word, sizeof word);
    e->owner = p.kind == SPK_SLOT ? reinterpret_cast<const ScriptValueSlot*>(v)->owner : int32_t(SOWN_STACK);
    return true;
  }
  if (v->type != STC_DOUBLE || !DoubleFits(v->value) || Blocks().pool->freeCount <= 0) return false;
  const double d = DoubleIn(arena, v->value);
  *e = {{STC_DOUBLE, TakeDoubleBlock(d)}, SOWN_STACK};
  return true;
}

// The values of places k.. up to last put at to[k].. as their instructions
// push them, the general way; false where storage could not be had for one.
[[gnu::noinline]] bool MaterialiseFrom(ScriptValueSlot* to, const ScriptPlace* p, int k, int last,
                                       uint8_t* const* bases) {
  bool ok = true;
  for (; k < last; ++k)
    ok = Materialise(&to[k], p[k], reinterpret_cast<const ScriptValue*>(bases[p[k].base] + p[k].offset)) && ok;
  return ok;
}

// The same the quick way where it is one (a loop that keeps few registers; a
// short string into a block of the stack's own; any other value the general way).
[[gnu::noinline]] bool PlaceValues(ScriptValueSlot* to, const ScriptPlace* p, int k, int last, uint8_t* const* bases) {
  bool ok = true;
  for (; k < last; ++k) {
    const ScriptValue* const v = reinterpret_cast<const ScriptValue*>(bases[p[k].base] + p[k].offset);
    if (QuickValue(&to[k], p[k], v, bases[0])) [[likely]] continue;
    const uint32_t t = v->type;
    if ((t & ST_ATTR_CLEAR) == STC_STRING && StackString(&to[k], t, v->value)) continue;
    ok = MaterialiseFrom(to, p, k, k + 1, bases) && ok;
  }
  return ok;
}

// The values of the operation's list pushed as their instructions push them;
// false where storage could not be had.
inline bool PushPlaces(ScriptContext* ctx, const ScriptOp& op, const ScriptPlace* places, uint8_t* const* bases) {
  const bool ok = PlaceValues(ctx->stack + ctx->depth, places + op.list, 0, op.n, bases);
  ctx->depth += op.n;
  return ok;
}

// ---- elements ----

// An index of an int type as the walk pops it (Script_ValueToInt); false for another type.
inline bool IndexOf(const ScriptValue* v, int32_t* i) {
  switch (v->type) {
    case STC_INT: case STC_DWORD: case STC_BOOL: *i = int32_t(v->value); return true;
    case STC_BYTE: case STC_CHAR: *i = int32_t(v->value & 0xFF); return true;
    case STC_WORD: *i = int32_t(v->value & 0xFFFF); return true;
    case STC_INT16: *i = int16_t(uint16_t(v->value)); return true;
    default: return false;
  }
}

// Where an element of array variable g at the indices is (and the field
// component of it when below 224): its address and type; the header for a
// write's used lengths. False where the general walk has work to do.
struct Element {
  uint8_t* p;
  uint32_t type;
  ScriptArrayHeader* header;
  int32_t index[3];
};
inline bool ElementOf(const ScriptValue& array, const ScriptValue* const* idx, int n, const ScriptOp& op,
                      uint8_t* arena, Element* el) {
  const uint32_t type = array.type;
  const uint8_t component = op.op;
  if (!(type & ST_ARRAY_MASK) || (type & (ST_REF | ST_PTR)) || !ArrayPlace(array.value)) return false;
  // inside the heap, so the header is in the arena
  ScriptArrayHeader* h = reinterpret_cast<ScriptArrayHeader*>(arena + array.value);
  const int dims = (type & ST_ARRAY3) ? 3 : (type & ST_ARRAY2) ? 2 : 1;
  if (n != dims) return false;  // a part of an array: the walk's
  int64_t linear = 0;
  for (int k = 0; k < n; ++k) {
    int32_t i;
    if (!IndexOf(idx[k], &i) || i < 0 || i >= h->size[k]) return false;  // the walk reports it
    linear = linear * h->size[k] + i;
    el->index[k] = i;
  }
  uint32_t base = type & ST_BASE_MASK & ~ST_HAS_STRINGS;
  // the size the array's type had when the code was decoded, else its own
  const int32_t size = type == uint32_t(op.aux) ? op.aux2 : Script_ElementSize(base);
  TAddr address = (h->externalData ? h->externalData : array.value + 64) + TAddr(linear * size);
  if (component != 255) {
    ScriptTypeDesc* desc = Script_GetTypeDescriptor(base);
    if (!desc || component >= desc->count) return false;
    const ScriptTypeComponent& row = Script_DescComponents(desc)[component];
    if (row.access || row.dim[0] > 0 || (row.type & (ST_ARRAY_MASK | ST_REF | ST_PTR))) return false;
    address += row.offset;
    base = row.type;
  }
  if (address < TA_FIRST_ADDR || uint64_t(address) + 8 > TA_ARENA_SIZE) return false;
  el->p = arena + address;
  el->type = base;
  el->header = h;
  return true;
}

// Where field component of variable v is, or of the structure v points to
// (a global's or a stack slot's value); false where the walk has work to do.
// The value pointer v points to where it is a global's or a stack slot's; null else.
inline const ScriptValue* PointedValue(const ScriptContext* ctx, const ScriptValue& v, const ScriptVariable* globals,
                                       uint8_t* arena) {
  const TAddr to = v.value, first = TAddr(reinterpret_cast<const uint8_t*>(globals) - arena);
  const TAddr stack = TAddr(reinterpret_cast<const uint8_t*>(ctx->stack) - arena);
  if (to % 4 || (to - first >= SCRIPT_MAX_GLOBALS * sizeof(ScriptVariable) &&
                 to - stack >= ctx->depth * sizeof(ScriptValueSlot)))
    return nullptr;
  return reinterpret_cast<const ScriptValue*>(arena + to);
}
inline bool FieldOf(const ScriptContext* ctx, const ScriptValue& v, uint8_t component, uint8_t* arena, Element* el) {
  const ScriptValue* s = (v.type & (ST_REF | ST_PTR)) == ST_PTR ? PointedValue(ctx, v, Script_Globals(), arena) : &v;
  if (!s) return false;
  if (s->type & (ST_REF | ST_PTR | ST_ARRAY_MASK | ST_CODE)) return false;
  ScriptTypeDesc* desc = Script_GetTypeDescriptor(s->type & ST_BASE_MASK);
  if (!desc || component >= desc->count) return false;
  const ScriptTypeComponent& row = Script_DescComponents(desc)[component];
  if (row.access || row.dim[0] > 0 || (row.type & (ST_ARRAY_MASK | ST_REF | ST_PTR))) return false;
  const TAddr address =
      (desc->size > 4 ? s->value : TAddr(reinterpret_cast<const uint8_t*>(&s->value) - arena)) + row.offset;
  if (address < TA_FIRST_ADDR || uint64_t(address) + 8 > TA_ARENA_SIZE) return false;
  el->p = arena + address;
  el->type = row.type;
  el->header = nullptr;
  return true;
}

// The element's value into register k as the read pushes it; false for a type the walk loads.
inline bool LoadElement(const Element& el, Regs& regs, int k) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(el.p);
  switch (el.type & ~ST_ENC_MASK) {
    case STC_INT: case STC_DWORD: case STC_BOOL: case STC_COLOR: case STC_FLOAT: {
      if (at % 4) return false;
      uint32_t w;
      std::memcpy(&w, el.p, 4);
      regs.Int(k, w, el.type);
      return true;
    }
    case STC_BYTE: case STC_CHAR: regs.Int(k, el.p[0], el.type); return true;
    case STC_WORD: case STC_INT16: {
      if (at % 2) return false;
      uint16_t w;
      std::memcpy(&w, el.p, 2);
      regs.Int(k, el.type == STC_WORD ? uint32_t(w) : uint32_t(int32_t(int16_t(w))), el.type);
      return true;
    }
    case STC_DOUBLE: {
      double d;
      std::memcpy(&d, el.p, 8);
      regs.Double(k, d);
      return true;
    }
    case STC_STRING: {
      TAddr text;
      std::memcpy(&text, el.p, 4);
      uint32_t enc = el.type & ST_ENC_MASK;
      if (!enc) enc = 3u << 20;
      const char* s = static_cast<const char*>(TA_ToPtr(text, 1));
      regs.Int(k, s && s[0] ? text : 0, STC_STRING | enc);
      return true;
    }
    default: return false;
  }
}

// Stores v into the element as the write does (the used lengths already
// set); whether it changed; false for a value or type the walk stores.
inline bool StoreElement(const Element& el, const ScriptValue* v, bool* changed) {
  if (!(v->type <= STC_FLOAT || v->type == STC_DOUBLE || (v->type >= STC_BYTE && v->type <= STC_BOOL)) ||
      (v->type == STC_DOUBLE && !v->value))
    return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(el.p);
  switch (el.type) {
    case STC_INT: case STC_BOOL: case STC_COLOR: case STC_DWORD: case STC_FLOAT: {
      if (at % 4) return false;
      const uint32_t w = el.type == STC_FLOAT ? Script_FloatToBits(Script_ValueToFloat(v))
                         : v->type == STC_INT ? v->value
                                              : uint32_t(Script_ValueToInt(v));
      uint32_t old;
      std::memcpy(&old, el.p, 4);
      *changed = old != w;
      std::memcpy(el.p, &w, 4);
      return true;
    }
    case STC_BYTE: case STC_CHAR: {
      const uint8_t b = uint8_t(Script_ValueToInt(v));
      *changed = el.p[0] != b;
      el.p[0] = b;
      return true;
    }
    case STC_WORD: case STC_INT16: {
      if (at % 2) return false;
      const uint16_t w = uint16_t(Script_ValueToInt(v));
      uint16_t old;
      std::memcpy(&old, el.p, 2);
      *changed = old != w;
      std::memcpy(el.p, &w, 2);
      return true;
    }
    case STC_DOUBLE: {
      if (v->type != STC_DOUBLE) return false;  // the walk reports it
      const double d = DoubleAt(v->value);
      std::memcpy(el.p, &d, 8);
      *changed = true;
      return true;
    }
    default: return false;
  }
}

// ---- returns ----

// The operation a return of the running function goes on at: its saved frame
// base and return address in order, the address at a group; -1 where the run
// operation has more to do (a call from outside, an error). Built: the frame's
// words are as the engine's call wrote them, and its continuation is drop where that is not below 0.
[[gnu::always_inline]] inline int32_t ReturnTo(const ScriptContext* ctx, const ScriptDecodedCode* dc, bool built,
                                               int32_t drop, int32_t* saved) {
  const int32_t base = ctx->run.frameBase;
  if (ctx->debugCommand == 7 || (!built && (base < 2 || uint32_t(base) > ctx->depth))) return -1;
  const ScriptValue& s = ctx->stack[base - 1].v;
  const ScriptValue& ret = ctx->stack[base - 2].v;
  // the words a call leaves; any other form (attributes, a call from outside) the run operation takes
  if (!built && (s.type != STC_INT || s.value > 255u || ret.type != STC_CODEADDR || ret.value >= uint32_t(dc->codeLength)))
    return -1;
  *saved = int32_t(s.value);
  return built && drop >= 0 ? drop : dc->opAt[ret.value];
}

// Leaves the running function: its frame's values dropped down to the return
// address and the frame base of the caller back; then, where below is
// above 0, that many more values (the caller's drop of the count and the
// arguments), in the order the drop takes them. The caller's frame slots.
// Counted: the value below the words is the count as the call wrote it.
[[gnu::always_inline]] inline uint8_t* Leave(ScriptContext* ctx, int32_t saved, uint32_t below = 0,
                                             bool counted = false) {
  const uint32_t base = uint32_t(ctx->run.frameBase);
  // top down in one pass, as the drops one after another take them; the two
  // words (the return address and the caller's frame base) own nothing, nor does a count
  ScriptValueSlot* const words = ctx->stack + base - 2;
  DropDown<1>(ctx->stack + ctx->depth, words + 2);
  Clear(words + 1);
  Clear(words);
  if (counted && below) {
    Clear(words - 1);
    DropDown(words - 1, words - below);
  } else {
    DropDown(words, words - below);
  }
  ctx->depth = base - 2 - below;
  ctx->run.frameBase = saved;
  return reinterpret_cast<uint8_t*>(ctx->stack + saved);  // the caller's frame slots
}

// The values the caller's drop at operation next takes right after a return
// that leaves depth values, where the return may run it too: the drop of a
// single instruction, budget left for it, on the running line (the debugger
// path); 0 otherwise.
// Built: the frame of a call of SVMF_RESUMES, whose drop the decoding found so.
[[gnu::always_inline]] inline uint32_t DropAfter(const ScriptOp* next, uint32_t depth, int32_t budget, bool sameLine,
                                                 bool built) {
  if (built) [[likely]] return budget > 0 && sameLine ? next->n : 0;
  return next->kind == SVM_DROP && next->count == 1 && budget > 0 && sameLine && next->n <= depth ? next->n : 0;
}

// ---- strings ----

// The text of a string value of the type and its length; false for anything
// else. A part of a chain may be of another encoding that the text of the
// target's takes without change.
inline bool TextOf(const ScriptValue* v, uint32_t type, const char** text, int32_t* n) {
  if ((v->type & ~ST_ENC_MASK) != STC_STRING || !SameEncoding(v->type, type)) return false;
  *text = Script_TextOf(v);
  *n = *text ? int32_t(strnlen(*text, size_t(SCRIPT_MAX_TEXT) + 1)) : 0;
  return true;
}

// A string argument read where it lies: no text, or one in the heap (the
// stack's blocks too) or the code, as its push copies it (another kind: the
// function's own error).
inline bool TextInPlace(const ScriptValue* v) {
  const TAddr a = v->value;
  return !a || !Script_IsPlainString(*v) || a - Blocks().heap < SCRIPT_HEAP_SIZE + sizeof(ScriptStackBlocks::block) ||
         a - Blocks().code < SCRIPT_CODE_SIZE;
}

// A text function's number of its arguments where they lie (see
// Script_TextNumber) into r; false where its instruction must run (an
// argument of another kind, the function's error).
[[gnu::noinline]] bool TextNumberOf(int sub, const ScriptValue* a, const ScriptValue* b, const ScriptValue* c,
                                    ScriptValue* r) {
  const bool find = sub >= 4 && sub <= 8;  // (haystack, needle, start), else (text, digits, start)
  if ((!find && b->type != STC_INT && b->type != STC_FLOAT) || (c->type != STC_INT && c->type != STC_FLOAT))
    return false;
  return TextInPlace(a) && TextInPlace(b) && Script_TextNumber(sub, a, b, c, r, true);
}

// A chain's text built apart ("s = a + b ...") before it is assigned.
char g_chain[SCRIPT_MAX_TEXT + 1];

// The result of a chain's text function (ScriptTextFunction) as its run
// operation leaves it: the text (a substring where it lies in its source),
// its length, its string type, and whether an empty one is kept in a block.
struct PartText {
  const char* text;
  int32_t n;
  uint32_t type;
  bool kept;
  char digits[48];
};
PartText g_partText;  // the text function's result on its way into the chain
// ftoa and the chr functions, as FunctionText below computes a part's text.
[[gnu::noinline]] bool OtherText(uint8_t function, const ScriptValue* const* a, PartText* r) {
  switch (function) {
    case STF_FTOA: {
      if (a[0]->type != STC_FLOAT || a[1]->type != STC_INT || a[2]->type != STC_INT) return false;
      const int32_t before = std::clamp(int32_t(a[1]->value), 0, 15), after = std::clamp(int32_t(a[2]->value), 0, 15);
      const float f = Script_BitsToFloat(a[0]->value);
      r->n = FloatToFixedText(r->digits, before + after + 8, before, after, f) < 0 ? 0 : int32_t(std::strlen(r->digits));
      return true;
    }
    case STF_CHR_DOS:
    case STF_CHR_ANSI: {  // a character of the code page (a code beyond it: UTF-8, which the run operation makes)
      if (a[0]->type != STC_INT || int32_t(a[0]->value) < 0 || int32_t(a[0]->value) > 255) return false;
      r->type = STC_STRING | (function == STF_CHR_DOS ? 1u << 20 : 2u << 20);
      r->digits[0] = char(a[0]->value);
      r->n = a[0]->value ? 1 : 0;
      return true;
    }
    default: return false;
  }
}

// It computed from the arguments' values; false where the run operation
// must compute it (other argument types, a UTF-8 source beyond ASCII).
[[gnu::noinline]] bool FunctionText(uint8_t function, const ScriptValue* const* a, PartText* r) {
  r->text = r->digits;
  r->type = STC_STRING;
  r->kept = false;
  switch (function) {
    case STF_ITOA: {  // a sign, then the decimal digits or exactly the digits asked for (one fewer after a sign)
      if (a[0]->type != STC_INT || a[1]->type != STC_INT) return false;
      int32_t digits = std::clamp(int32_t(a[1]->value), 0, 15);
      const bool negative = int32_t(a[0]->value) < 0;
      if (negative && digits > 0) --digits;
      const uint32_t u = negative ? 0u - a[0]->value : a[0]->value;
      char* const p = r->digits + (negative ? 1 : 0);
      r->digits[0] = '-';
      if (digits > 0) UIntToFixedDecimal(u, p, digits);
      r->n = (negative ? 1 : 0) + (digits > 0 ? digits : UIntToDecimal(u, p, 10, 0));
      return true;
    }
    case STF_HEX:
    case STF_BINARY: {  // exactly the digits asked for, the lowest last
      if (a[0]->type != STC_INT || a[1]->type != STC_INT) return false;
      const int32_t digits = std::clamp(int32_t(a[1]->value), 0, function == STF_HEX ? 15 : 32);
      SignedDigitsText(r->digits, int32_t(a[0]->value), digits, function == STF_HEX ? 4 : 1);
      r->n = digits;
      return true;
    }
    case STF_SUBSTR: {
      if ((a[0]->type & ~ST_ENC_MASK) != STC_STRING || a[1]->type != STC_INT || a[2]->type != STC_INT)
        return false;
      const int32_t start = int32_t(a[1]->value), length = int32_t(a[2]->value);
      const char* t = Script_TextOf(a[0]);
      r->type = a[0]->type;
      r->text = t;
      r->n = 0;
      if (!t || !t[0]) return true;
      // measured only as far as the part reaches; a UTF-8 text only where it is ASCII up to
      // there and the byte after (its characters then its bytes)
      const size_t reach = size_t(std::clamp<int64_t>(int64_t(start) + length, 0, SCRIPT_MAX_TEXT));
      if (Script_EncodingOfType(a[0]->type) == 3 && start >= 0 && length > 0 &&
          !AsciiBytes(t, strnlen(t, reach + 1)))
        return false;
      const int32_t chars = int32_t(strnlen(t, reach));
      const int32_t n = std::min(start < 0 ? 0 : chars - start, length);
      if (n <= 0) return r->kept = true;
      r->text = t + start;
      r->n = n;
      return true;
    }
    default: return OtherText(function, a, r);
  }
}

// Appends n bytes to the string of length *length in place, as an assignment
// of the longer text would leave it; false (nothing changed) where it would not fit.
inline bool AppendText(ScriptValue* s, int32_t owner, int32_t* length, const char* text, int32_t n) {
  if (!n) return true;
  const int32_t total = *length + n;
  if (total >= SCRIPT_MAX_TEXT) return false;
  if (Script_HeapCapacityAt(s->value) >= total) {
    char* to = static_cast<char*>(TA_ToPtr(s->value, uint32_t(total + 1)));
    std::memcpy(to + *length, text, size_t(n));
    to[total] = 0;
  } else {
    // room for more than this part: a chain grows its string in steps
    const TAddr block = Script_HeapAlloc(total + total / 2 + 8, owner);
    char* to = block ? static_cast<char*>(TA_ToPtr(block, uint32_t(total + 1))) : nullptr;
    if (!to) return false;
    if (*length) std::memcpy(to, Script_TextOf(s), size_t(*length));
    std::memcpy(to + *length, text, size_t(n));
    to[total] = 0;
    Script_HeapFree(s->value);
    s->value = block;
  }
  *length = total;
  return true;
}

// A part of a chain after its text so far of the given length: s's own text
// in place, else (fresh) the text built apart in g_chain; the new length, -1
// where it cannot be appended.
int32_t AppendPart(bool fresh, ScriptValue* s, int32_t owner, int32_t length, const char* t, int32_t n) {
  if (!fresh) return AppendText(s, owner, &length, t, n) ? length : -1;
  if (length + n >= SCRIPT_MAX_TEXT) return -1;
  if (n) std::memcpy(g_chain + length, t, size_t(n));
  g_chain[length += n] = 0;
  return length;
}

// A text's n bytes (not ended) into s's block where they fit, else into a
// new one: false where there is no block for it.
inline bool PutText(ScriptValue* s, int32_t owner, const char* text, int32_t n, uint32_t type) {
  if (n && s->value && Script_HeapCapacityAt(s->value) >= n) {
    char* const to = static_cast<char*>(TA_ToPtr(s->value, uint32_t(n + 1)));
    std::memmove(to, text, size_t(n));
    to[n] = 0;
    s->type = STC_STRING | (type & ST_ENC_MASK);
    return true;
  }
  return Script_SetStringN(s, text, type & ST_ENC_MASK, owner, n);
}

// A chain of one part built apart, assigned to s straight from where the
// part's text lies (its n bytes, not ended) as the assignment of the text
// built would leave s (global: s's variable, where a change is noted): 1
// stored, 0 no block for it, -1 where the text must be built (texts of two
// encodings compared, one too long).
[[gnu::noinline]] int AssignText(ScriptContext* ctx, ScriptValue* s, int32_t owner, const ScriptVariable* global,
                                 const PartText& r) {
  const int32_t n = r.n;
  if (n >= SCRIPT_MAX_TEXT) return -1;
  bool changed = false;
  if (global) {
    const char* was = Script_TextOf(s);
    const bool now = n || r.kept;  // else no text
    if (!now || !was) changed = now || was;
    else if (!SameEncoding(r.type, s->type)) return -1;
    else changed = std::strncmp(was, r.text, size_t(n)) != 0 || was[n] != 0;
  }
  const int stored = PutText(s, owner, r.text, n, r.type) ? 1 : 0;
  if (changed) NoteChange(ctx, *global);
  return stored;
}

// No block for a value: the memory's error on the line of the instruction
// before offset at, which the run goes on from.
[[gnu::cold, gnu::noinline]] void NoBlock(ScriptContext* ctx, int32_t at) {
  ctx->pc = ctx->codeStart + TAddr(at);
  Script_Error(ctx, IE_OUT_OF_MEMORY);
}

// A chain's text so far as the instructions leave it, in stack entry k, and s
// as before the chain (its first `before` bytes).
void Unappend(ScriptContext* ctx, uint32_t k, bool fresh, ScriptValue* s, uint32_t type, int32_t length,
              int32_t before) {
  ScriptValueSlot sofar{{0, 0}, SOWN_STACK};
  Script_SetStringN(&sofar.v, fresh ? g_chain : Script_TextOf(s), type & ST_ENC_MASK, SOWN_STACK, length);
  if (char* t = !fresh && length > before && s->value ? static_cast<char*>(TA_ToPtr(s->value, 1)) : nullptr)
    t[before] = 0;
  ctx->stack[k] = sofar;
}

// ---- typed forms ----

// An operator on two values of one type: X(name, generic kind, opcode (0: the
// kind's only one), operand type, result (I int, F float, D double, C the
// comparison's three-way result, L a truth), what must hold or the
// instructions run alone, the result of a and b).
#define XUT_TYPED_FORMS(X)                                                                                       \
  X(add_i, SVM_ADD, 0, STC_INT, I, true, a + b)                                                                  \
  X(sub_i, SVM_SUBTRACT, 0, STC_INT, I, true, a - b)                                                             \
  X(mul_i, SVM_MULTIPLY, 0, STC_INT, I, true, a * b)                                                             \
  X(div_i, SVM_DIVIDE, 0, STC_INT, I, b != 0,                                                                    \
    int32_t(a) == INT32_MIN && int32_t(b) == -1 ? a : uint32_t(int32_t(a) / int32_t(b)))                         \
  X(mod_i, SVM_MODULO, 0, STC_INT, I, b != 0, int32_t(b) == -1 ? 0u : uint32_t(int32_t(a) % int32_t(b)))         \
  X(and_i, SVM_BITWISE, 0x31, STC_INT, I, true, a & b)                                                           \
  X(or_i, SVM_BITWISE, 0x32, STC_INT, I, true, a | b)                                                            \
  X(xor_i, SVM_BITWISE, 0x33, STC_INT, I, true, a ^ b)                                                           \
  X(shl_i, SVM_SHIFT, 0x34, STC_INT, I, true, a << (b & 31))                                                     \
  X(shr_i, SVM_SHIFT, 0x35, STC_INT, I, true, uint32_t(int32_t(a) >> (b & 31)))                                  \
  X(cmp_i, SVM_COMPARE, 0, STC_INT, C, true, Three(int32_t(a), int32_t(b)))                                       \
  X(add_f, SVM_ADD, 0, STC_FLOAT, F, true, a + b)                                                                \
  X(sub_f, SVM_SUBTRACT, 0, STC_FLOAT, F, true, a - b)                                                           \
  X(mul_f, SVM_MULTIPLY, 0, STC_FLOAT, F, true, a * b)                                                           \
  X(div_f, SVM_DIVIDE, 0, STC_FLOAT, F, b != 0.0f, a / b)                                                        \
  X(cmp_f, SVM_COMPARE, 0, STC_FLOAT, C, true, Three(a, b))                                                       \
  X(add_d, SVM_ADD, 0, STC_DOUBLE, D, true, a + b)                                                               \
  X(sub_d, SVM_SUBTRACT, 0, STC_DOUBLE, D, true, a - b)                                                          \
  X(mul_d, SVM_MULTIPLY, 0, STC_DOUBLE, D, true, a * b)                                                          \
  X(div_d, SVM_DIVIDE, 0, STC_DOUBLE, D, b != 0.0, a / b)                                                        \
  X(cmp_d, SVM_COMPARE, 0, STC_DOUBLE, C, true, Three(a, b))
// The same of && and || on ints: one operation for both, the operator in op, for
// operands in the space (kLogicalSpace) and one for any places (kLogicalInt).
#define XUT_LOGICAL_FORMS(X)                                   \
  X(land_i, SVM_LOGICAL, 0x2F, STC_INT, L, true, a && b)       \
  X(lor_i, SVM_LOGICAL, 0x30, STC_INT, L, true, a || b)
// The int comparison whose branch is of SVM_BRANCH_CHECKED (SVMF_CHECKED_NEXT): on into
// the branch with a < b or a == b, turned round (see TypedKind).
#define XUT_FUSED_FORMS(X) X(cmpb_i, SVM_COMPARE, 0, STC_INT)
// The fused forms' test in the mask's other bits: a == b (else a < b), and whether it is turned round.
constexpr uint32_t kEqualTest = 8, kTurned = 1u << 31;

// The three-way result of a comparison (0 where a NaN is unordered), without a branch.
template <typename T>
[[gnu::always_inline]] inline int Three(T a, T b) {
  return int(a > b) - int(a < b);
}

// The int a value of an int-like type (checked before) stands for to an
// operator: the narrower ones by their bits' shift, a byte's 24, a word's and
// an int16's 16 (signed).
inline int32_t IntOfType(uint32_t type, uint32_t value) {
  static_assert(STC_BYTE == 4 && STC_WORD == 5 && STC_INT16 == 7 && STC_CHAR < 16);
  static constexpr uint8_t kShift[16] = {0, 0, 0, 0, 24, 16, 0, 16};
  const uint32_t shift = kShift[type & 15], bits = value << shift;
  return type == STC_INT16 ? int32_t(bits) >> shift : int32_t(bits >> shift);
}

// An operand of a typed form: whether a value is one of the form's type, and
// its number; From: the number of a value of the operand's other type want
// (an int-like one, a float beside a double, a real that a remainder takes as
// an int), as the run operation converts it; false where the value is not of
// type want.
template <uint32_t T>
struct Operand;
template <>
struct Operand<STC_INT> {
  static bool Is(const ScriptValue* v) { return v->type == STC_INT; }
  static uint32_t Of(const ScriptValue* v, const uint8_t*) { return v->value; }
  static uint32_t Bits(const int32_t* w) { return uint32_t(*w); }
  static bool From(const ScriptValue* v, uint32_t want, const uint8_t* arena, uint32_t* out) {
    if (v->type != want) return false;
    if ((1u << want) & (1u << STC_FLOAT | 1u << STC_DOUBLE)) [[unlikely]] {
      uint32_t n = 0;  // (out stays a register's)
      const bool ok = Truncated(v, arena, &n);
      return *out = n, ok;
    }
    *out = uint32_t(IntOfType(want, v->value));
    return true;
  }
  // a real as a remainder takes it
  [[gnu::noinline]] static bool Truncated(const ScriptValue* v, const uint8_t* arena, uint32_t* out) {
    if (v->type == STC_DOUBLE && !DoubleFits(v->value)) return false;
    *out = uint32_t(DoubleToInt32(v->type == STC_FLOAT ? double(Script_BitsToFloat(v->value)) : DoubleIn(arena, v->value)));
    return true;
  }
};
template <>
struct Operand<STC_FLOAT> {
  static bool Is(const ScriptValue* v) { return v->type == STC_FLOAT; }
  static float Of(const ScriptValue* v, const uint8_t*) { return Script_BitsToFloat(v->value); }
  static float Bits(const int32_t* w) { return Script_BitsToFloat(uint32_t(*w)); }
  static bool From(const ScriptValue* v, uint32_t want, const uint8_t*, float* out) {
    if (v->type != want) return false;
    *out = float(want == STC_INT ? int32_t(v->value) : IntOfType(want, v->value));
    return true;
  }
};
template <>
struct Operand<STC_DOUBLE> {
  // a block outside the arena (never one of the heap's) takes the generic operation
  static bool Is(const ScriptValue* v) { return v->type == STC_DOUBLE && DoubleFits(v->value); }
  static double Of(const ScriptValue* v, const uint8_t* arena) { return DoubleIn(arena, v->value); }
  static double Bits(const int32_t* w) {  // the word before w and w
    double d;
    std::memcpy(&d, w - 1, 8);
    return d;
  }
  static bool From(const ScriptValue* v, uint32_t want, const uint8_t*, double* out) {
    if (v->type != want || want == STC_DOUBLE) return false;
    *out = want == STC_FLOAT ? double(Script_BitsToFloat(v->value))
           : want == STC_INT ? double(int32_t(v->value))
                             : double(IntOfType(want, v->value));
    return true;
  }
};
// An operand's number as the typed form of type T takes it: of that type, else converted.
template <uint32_t T, typename R>
[[gnu::always_inline]] inline bool Read(const ScriptValue* v, uint32_t want, const uint8_t* arena, R* out) {
  if (Operand<T>::Is(v)) [[likely]] return *out = Operand<T>::Of(v, arena), true;
  return Operand<T>::From(v, want, arena, out);
}

// A barrier: a cold path after it reads its values from memory again (the hot
// path before it holds none in registers for it).
[[gnu::always_inline]] inline void Reload() { asm volatile("" ::: "memory"); }

// A real form's operand not of its type: an int or (beside a double) a float
// of the type the form was made for, converted; beside an operand of the
// form's type that the operation does not hold (any), whatever type it was
// made for (the result's type is the form's all the same); false for the
// others (which Converted takes).
template <uint32_t T, typename R>
[[gnu::always_inline]] inline bool Widened(const ScriptValue* v, bool any, uint32_t want, R* out) {
  if (v->type == STC_INT && (any || want == STC_INT)) return *out = R(int32_t(v->value)), true;
  if (T == STC_DOUBLE && v->type == STC_FLOAT && (any || want == STC_FLOAT))
    return *out = R(Script_BitsToFloat(v->value)), true;
  return false;
}

// Where a typed form's operand is: an address of the space, a frame slot, or
// a constant whose value the operation holds, of a type known when the form
// is made, so never checked again. A binary operation has no target, and an
// arg and a list only where it reads elements: an int or float of a lies in
// arg, b's in aux; a double of a in target and arg, b's in list and aux. Its n
// holds the types its operands had then (a's in the low four bits): an
// operand of another type than the form's is read as one of that type.
enum : uint8_t { kInSpace, kInFrame, kInline };
inline const int32_t* InlineA(const ScriptOp& op) { return &op.arg; }
inline const int32_t* InlineB(const ScriptOp& op) { return &op.aux; }
inline int32_t* InlineA(ScriptOp& op) { return &op.arg; }
inline int32_t* InlineB(ScriptOp& op) { return &op.aux; }
static_assert(offsetof(ScriptOp, arg) == offsetof(ScriptOp, target) + 4 &&
              offsetof(ScriptOp, aux) == offsetof(ScriptOp, list) + 4);
// Both operands of a typed form where one is not of its type: each read as
// the form's type or converted from the type the operation recorded for it
// (an operand the operation holds, x or y null, from there); not ok where
// either is of neither.
template <typename R>
struct ConvertedPair {
  R a, b;
  bool ok;
};
template <uint32_t T>
[[gnu::noinline]] auto Converted(const ScriptValue* x, const ScriptValue* y, const ScriptOp& op, const uint8_t* arena) {
  ConvertedPair<decltype(Operand<T>::Bits(nullptr))> r{};
  r.ok = (x ? Read<T>(x, op.n & 15u, arena, &r.a) : (r.a = Operand<T>::Bits(InlineA(op)), true)) &&
         (y ? Read<T>(y, op.n >> 4, arena, &r.b) : (r.b = Operand<T>::Bits(InlineB(op)), true));
  return r;
}
// The constant's value as one of the form's type (as the run operation
// converts it) into the operation at to (its first word).
inline void InlineConstant(const ScriptValue* v, uint32_t type, int32_t* to) {
  const uint8_t* const arena = g_taArena.load(std::memory_order_relaxed);
  if (type == STC_DOUBLE) {
    double d = 0;
    Read<STC_DOUBLE>(v, v->type, arena, &d);
    std::memcpy(to - 1, &d, 8);
  } else if (type == STC_FLOAT) {
    float f = 0;
    Read<STC_FLOAT>(v, v->type, arena, &f);
    *to = int32_t(Script_FloatToBits(f));
  } else {
    uint32_t n = 0;
    Read<STC_INT>(v, v->type, arena, &n);
    *to = int32_t(n);
  }
}
// The type operation op computes in on operands of types ta and tb, as its
// run operation makes them: the ints of every width (and where the operator
// takes them as ints, a colour or a character) ints, an int beside a float a
// float, a double beside any number a double, a remainder's operands ints;
// 0 where that is not a number of a typed form (a colour that stays one, a
// real where only ints are taken, any other type). A unary operator's
// operand is both a and b.
uint32_t ComputedType(const ScriptOp& op, uint32_t ta, uint32_t tb) {
  auto rank = [&](uint32_t t) {
    switch (t) {
      case STC_INT: case STC_BYTE: case STC_WORD: case STC_DWORD: case STC_INT16: case STC_BOOL: return 1;
      case STC_COLOR:
        return op.kind == SVM_DIVIDE || op.kind == SVM_MODULO || op.kind == SVM_COMPARE || op.kind == SVM_LOGICAL ||
                       op.kind == SVM_SHIFT || (op.kind >= SVM_NEGATE && op.kind <= SVM_COMPLEMENT)
                   ? 1
                   : 0;
      case STC_CHAR:
        return op.kind == SVM_MODULO || op.kind == SVM_COMPARE || op.kind == SVM_SHIFT || op.kind == SVM_NOT ||
                       op.kind == SVM_COMPLEMENT
                   ? 1
                   : 0;
      case STC_FLOAT: return 2;
      case STC_DOUBLE: return 3;
      default: return 0;
    }
  };
  const int ra = rank(ta), rb = rank(tb);
  if (!ra || !rb) return 0;
  if (op.kind == SVM_MODULO) return STC_INT;
  const int r = std::max(ra, rb);
  if (r > 1 && op.kind > SVM_DIVIDE && op.kind != SVM_COMPARE && op.kind != SVM_NEGATE) return 0;
  return r == 1 ? STC_INT : r == 2 ? STC_FLOAT : STC_DOUBLE;
}
// The typed forms' operations: eight for each, by where its operands are.
constexpr uint8_t kFormVariant[3][3] = {{0, 1, 4}, {2, 3, 5}, {6, 7, 0}};
constexpr int kVariants = 8;
struct TypedForm {
  uint8_t generic, opcode;
  uint32_t type;
};
#define XUT_FORM_ROW(name, generic, opcode, type, result, check, expr) {generic, opcode, type},
constexpr TypedForm kTypedForms[] = {XUT_TYPED_FORMS(XUT_FORM_ROW) XUT_LOGICAL_FORMS(XUT_FORM_ROW)};
#undef XUT_FORM_ROW
constexpr int kTypedFormCount = int(sizeof kTypedForms / sizeof kTypedForms[0]);
#define XUT_FORM_INDEX(name, ...) kForm_##name,
enum : uint8_t { XUT_TYPED_FORMS(XUT_FORM_INDEX) kPlacedForms, kForm_land_i = kPlacedForms, kForm_lor_i };
#undef XUT_FORM_INDEX
static_assert(kForm_lor_i + 1 == kTypedFormCount);

// Typed element operations: an array of one to three indices whose type is the
// one the code was decoded with (a frame slot's: the one it had when the
// operation was made typed), at int indices, an element or a field of it
// (its offset in b.offset, a plain read's index constant there instead (a plain write's: see Unplain),
// its value type in b.slot (see ReadType), a write's value type in b.base); reads of 4-byte, byte, 2-byte,
// double and string values, writes of an int (or another int type's value
// that keeps the element's bits, see ValueKind) into 4-byte, byte and 2-byte
// int ones, of a float (or an int, converted) into a float one and of a double into a double one.
// Each has a plain form (one index, no field) and a general one.
enum : uint8_t {
  kReadWord = SVM_KIND_COUNT + kVariants * kPlacedForms,
  kReadByte, kReadDouble, kWriteWord, kWriteByte, kReadHalf, kWriteHalf, kWriteDouble, kReadString,
  kGeneralElement,  // the general forms follow in the same order, then the field forms
  kFieldElement = kGeneralElement + kGeneralElement - kReadWord,
  // an int for test with a constant step: the end a value (kForInt) or a constant it holds (kForInline)
  kForInt = kFieldElement + kGeneralElement - kReadWord,
  kForInline,
  // a for's next on an int global or frame slot whose step and end are ints, or whose test is a
  // statement of its own; the same on a float one (next_float)
  kNextGlobal,
  kNextFrame,
  kNextGlobalConstants,  // the same with a constant step and end
  kNextFrameConstants,
  kUnary,  // - ! ~ on a number of the type it was made for (the operator's form in aux2)
  kIntMixed,  // an int form whose operands' types (in n) are narrower ints too, read where they are
              // (a constant too): the form's index in target's low byte, the int form's kind in the top
              // one where the fast path takes that instead (0 none)
  kLogicalSpace,  // && || (op) on two ints of the space (registers, globals, constants)
  kLogicalInt,    // the same read where they are
  kCompareBranch,  // cmp_i's forms for SVMF_CHECKED_NEXT (XUT_FUSED_FORMS), by the same variants
  kCompareEqual = kCompareBranch + kVariants,  // the same of ==: ss, sf, sk, fk (ff by kCompareBranch's)
  kCompareUnequal = kCompareEqual + 4,         // the same of <> (the debugger path takes kCompareBranch's)
};
constexpr int kKindCount = kCompareUnequal + 4;

// How an int operator widens a value of an int-like type (below 16, see IntOfType): its
// bits' mask and the sign bit it extends, ((value & mask) ^ sign) - sign.
struct Narrowing {
  uint32_t mask, sign;
};
constexpr Narrowing NarrowingOf(uint32_t type) {
  return type == STC_BYTE ? Narrowing{0xFFu, 0} : type == STC_WORD ? Narrowing{0xFFFFu, 0}
         : type == STC_INT16 ? Narrowing{0xFFFFu, 0x8000u} : Narrowing{~0u, 0};
}
constexpr Narrowing kNarrowings[16] = {
    NarrowingOf(0), NarrowingOf(1), NarrowingOf(2),   NarrowingOf(3),   NarrowingOf(4),   NarrowingOf(5),
    NarrowingOf(6), NarrowingOf(7), NarrowingOf(8),   NarrowingOf(9),   NarrowingOf(10),  NarrowingOf(11),
    NarrowingOf(12), NarrowingOf(13), NarrowingOf(14), NarrowingOf(15)};
[[gnu::always_inline]] inline uint32_t Widened(uint32_t value, const Narrowing& n) {
  return ((value & n.mask) ^ n.sign) - n.sign;
}

// The unary operators' forms: - on an int, a float, a double; ! and ~ on an int; a narrower
// int's + 0 (an element's index made an int; the debugger path's only, see narrow).
enum : uint8_t { kNegateInt, kNegateFloat, kNegateDouble, kNotInt, kComplementInt, kWidenInt };

// The typed operation of op for operands x and y, 0 where it has none; a
// constant operand's value goes into the operation, widened to the other
// operand's type where the operation computes in that. A value the group took
// from the stack is read as the frame place it is at, the group's start taken
// slots above the frame base, which pins its head, the group checked last, to
// that depth (SVMF_PINNED), at which the values it takes lie above the base.
[[gnu::noinline]] uint8_t TypedKind(ScriptOp& op, uint8_t* const* bases, int32_t taken, ScriptOp* head) {
  const ScriptValue* x = reinterpret_cast<const ScriptValue*>(bases[op.a.base] + op.a.offset);
  const ScriptValue* y = reinterpret_cast<const ScriptValue*>(bases[op.b.base] + op.b.offset);
  const bool takes = op.a.base == SPLACE_STACK || op.b.base == SPLACE_STACK;
  // its head a value operation (no statement's end, a call's in particular)
  if (takes && (!head || (head->flags & (SVMF_TAKES | SVMF_STACK)) != SVMF_TAKES || taken < head->borrowed || taken > 254 ||
                ((head->flags & SVMF_PINNED) && head->need != taken + 1)))
    return 0;
  const uint32_t ta = ComputedType(op, x->type, y->type);
  if (!ta) return 0;
  for (int f = 0; f < kTypedFormCount; ++f) {
    const TypedForm& t = kTypedForms[f];
    if (t.generic != op.kind || t.type != ta || (t.opcode && t.opcode != op.op)) continue;
    bool fused = f == kForm_cmp_i && (op.flags & SVMF_CHECKED_NEXT);
    if (fused) {
      // the fused form tests a < b or a == b (kEqualTest), turned round where kTurned is
      // set: > and <= with their operands swapped, the mask's ends with them
      uint32_t m = uint32_t(op.aux2) & 7;
      if (m == 4 || m == 3) {
        std::swap(op.a, op.b), std::swap(x, y);
        m = (m & 2) | m >> 2 | (m & 1) << 2;
        op.flags = uint8_t((op.flags & ~(SVMF_HANDED_A | SVMF_HANDED_B)) | (op.flags & SVMF_HANDED_A) << 1 |
                           (op.flags & SVMF_HANDED_B) >> 1);
      }
      fused = m == 1 || m == 6 || m == 2 || m == 5;
      op.aux2 = int32_t(m | (m == 2 || m == 5 ? kEqualTest : 0u) | (m == 6 || m == 5 ? kTurned : 0u));
    }
    auto where = [&](const ScriptPlace& p) {
      return p.kind == SPK_CONSTANT ? kInline : p.base == SPLACE_SPACE ? kInSpace : kInFrame;
    };
    // an equality's operands in the order of its forms (a space one first, a constant last)
    if (fused && (op.aux2 & kEqualTest) && where(op.a) > where(op.b)) std::swap(op.a, op.b), std::swap(x, y);
    const uint8_t v = kFormVariant[where(op.a)][where(op.b)];
    if (v == 4 || v == 5) InlineConstant(y, ta, InlineB(op));
    if (v == 6 || v == 7) InlineConstant(x, ta, InlineA(op));
    op.n = uint8_t(x->type | y->type << 4);
    // an int operator on a character or colour, and && || on any narrower int: the mixed form
    // (the fast path's int forms read the narrower ints themselves, see NarrowOperand)
    auto whole = [](uint32_t t) { return t < 16 && t != STC_FLOAT && t != STC_DOUBLE; };
    auto read = [&](uint32_t t) { return t == STC_INT || (f < kPlacedForms && t >= STC_BYTE && t <= STC_BOOL); };
    const bool mixed = ta == STC_INT && whole(x->type) && whole(y->type) && !(read(x->type) && read(y->type));
    if (ta == STC_INT && whole(x->type) && whole(y->type)) op.target = f;
    if (takes) {
      for (ScriptPlace* p : {&op.a, &op.b}) {
        if (p->base != SPLACE_STACK) continue;
        p->base = SPLACE_FRAME;
        p->offset += taken * int32_t(sizeof(ScriptValueSlot));
      }
      head->need = uint8_t(taken + 1);
      head->flags |= SVMF_PINNED;
    }
    if (mixed) return kIntMixed;
    if (f >= kPlacedForms) return uint8_t(v ? kLogicalInt : kLogicalSpace);
    static constexpr uint8_t kEqualVariant[kVariants] = {0, 1, 0, kVariants, 2, 3, 0, 0};
    const uint8_t form = !fused ? uint8_t(SVM_KIND_COUNT + kVariants * f + v)
                         : op.aux2 & kEqualTest && kEqualVariant[v] < kVariants
                             ? uint8_t((op.aux2 & kTurned ? kCompareUnequal : kCompareEqual) + kEqualVariant[v])
                             : uint8_t(kCompareBranch + v);
    // an int form on narrower ints: the mixed form's too, which the debugger path takes (see k_int_mixed)
    if (ta == STC_INT && whole(x->type) && whole(y->type)) op.target |= int32_t(uint32_t(form) << 24);
    return form;
  }
  return 0;
}

// The typed unary operation of op for operand x, 0 where it has none: the form in aux2, x's type in n.
uint8_t UnaryKind(ScriptOp& op, const ScriptValue* x) {
  const uint32_t t = ComputedType(op, x->type, x->type);
  if (!t) return 0;
  op.aux2 = op.kind == SVM_NOT ? kNotInt : op.kind == SVM_COMPLEMENT ? kComplementInt
            : t == STC_INT ? kNegateInt : t == STC_FLOAT ? kNegateFloat : kNegateDouble;
  op.n = uint8_t(x->type);
  return kUnary;
}

// The typed for test of op (variable var at its offset in the space or the frame, end and step ints,
// the step a constant, its group taking no values), 0 where it has none: the variable's offset in aux,
// in aux2 the step's sign (1: negative) and 2 where the variable is a frame slot, the end's value in
// list where it is a constant.
uint8_t ForKind(ScriptOp& op, const ScriptValue* var, int32_t offset, bool inFrame, const ScriptValue* end,
                const ScriptValue* step) {
  if (op.b.kind != SPK_CONSTANT || op.a.base == SPLACE_STACK || op.borrowed || var->type != STC_INT ||
      end->type != STC_INT || step->type != STC_INT)
    return 0;
  op.aux = offset;
  op.aux2 = (int32_t(step->value) < 0) | (inFrame ? 2 : 0);
  if (op.a.kind != SPK_CONSTANT) return kForInt;
  op.list = int32_t(end->value);
  return kForInline;
}

static_assert(offsetof(ScriptVariable, value) == 0);

// Marks the array block of a typed element operation's variable where it is
// a heap block of its own elements, all of which lie in it at the operation's
// element size (its field's values of the size too); false where it is not.
bool MarkArray(TAddr block, const ScriptOp& op, int size) {
  if (!ArrayPlace(block)) return false;
  const ScriptArrayHeader* h = static_cast<const ScriptArrayHeader*>(TA_ToPtr(block, sizeof(ScriptArrayHeader)));
  int64_t total = 1;
  for (int k = 0; k < op.n; ++k) total *= h->size[k] < 0 ? 0 : h->size[k];
  const int64_t room = Script_HeapSizeAt(block) - int64_t(sizeof(ScriptArrayHeader));
  if (h->externalData || op.aux2 <= 0 || op.b.offset < 0 || op.b.offset + size > op.aux2 || total * op.aux2 > room)
    return false;
  g_blocks.marks[Script_ArrayMarkSlot(block)] = block;
  return true;
}

// Where the value of the operation's element at its kN indices is in the arena
// (values of kSize bytes); false where the general walk has work to do: an
// index out of range, or an array block not marked (see MarkArray), whose
// index checks against its sizes would not keep the element inside it.
template <int kSize, bool kPlain, int kN>
[[gnu::always_inline]] inline bool ElementAt(const ScriptValue& array, const ScriptOp& op, uint32_t i0, uint32_t i1,
                                             uint32_t i2, uint8_t* arena, ScriptArrayHeader** header,
                                             uint8_t** at) {
  const TAddr block = array.value;
  if (Script_ArrayMarkOf(g_blocks.marks, block) != block) return false;
  ScriptArrayHeader* h = reinterpret_cast<ScriptArrayHeader*>(arena + block);
  // an array's sizes are never negative (one without elements has no header):
  // one unsigned comparison rejects a negative index too
  if (i0 >= uint32_t(h->size[0])) return false;
  uint64_t linear = i0;
  if (kN > 1) {
    if (i1 >= uint32_t(h->size[1])) return false;
    linear = linear * uint32_t(h->size[1]) + i1;
    if (kN > 2) {
      if (i2 >= uint32_t(h->size[2])) return false;
      linear = linear * uint32_t(h->size[2]) + i2;
    }
  }
  // inside the arena still where a write through a pointer changed the sizes since the mark
  const uint64_t end = block + sizeof(ScriptArrayHeader) +
                       (kPlain ? linear * kSize : linear * uint32_t(op.aux2) + uint32_t(op.b.offset));
  if (end > TA_ARENA_SIZE - 8) return false;
  *header = h;
  *at = arena + end;
  return true;
}

// A plain form's index constant (j + c, j - c) added to its index, by an addition that reads
// it from the operation (no load of its own).
[[gnu::always_inline]] inline void AddIndexConstant(uint32_t* index, const int32_t& c) {
#if defined(__x86_64__) && defined(__GNUC__)
  uint64_t x = *index;
  asm("addl %1, %k0" : "+r"(x) : "m"(c));  // (the 32-bit addition clears the upper half)
  if (x >> 32) __builtin_unreachable();
  *index = uint32_t(x);
#else
  *index += uint32_t(c);
#endif
}

// A write at index i of a dimension: its used length taken past it.
[[gnu::always_inline]] inline void UseLength(ScriptContext* ctx, int32_t* len, uint32_t i) {
  if (*len <= int32_t(i)) {
    *len = int32_t(i) + 1;
    ctx->globalsChanged = 1;
  }
}

// The debugger views' variables of the last component read and written, in one store.
[[gnu::always_inline]] inline void NoteComponent(ScriptContext* ctx, TAddr read, TAddr written) {
  static_assert(offsetof(ScriptContext, lastWrittenComponent) == offsetof(ScriptContext, lastReadComponent) + 4);
  const uint64_t both = uint64_t(written) << 32 | read;
  std::memcpy(reinterpret_cast<uint8_t*>(ctx) + offsetof(ScriptContext, lastReadComponent), &both, 8);
}
// The variable of the last element or field an operation read, or written (bit 0 set),
// as the run keeps it till anything else may look (0: none since).
inline uintptr_t ComponentOf(const ScriptValue& start, bool written) {
  static_assert(alignof(ScriptValue) >= 2);
  return reinterpret_cast<uintptr_t>(&start) + uintptr_t(written);
}
// Into the context: the run operations and the debugger views read it there.
inline void NoteComponent(ScriptContext* ctx, uintptr_t component, const uint8_t* arena) {
  const TAddr at = TAddr((component & ~uintptr_t(1)) - reinterpret_cast<uintptr_t>(arena));
  NoteComponent(ctx, component & 1 ? 0 : at, component & 1 ? at : 0);
}

// The typed operation (its plain form) of a read of a value of type el, or of a write of v into one.
uint8_t ValueKind(uint32_t el, const ScriptValue* v) {
  const bool word = el == STC_INT || el == STC_DWORD || el == STC_BOOL || el == STC_COLOR;
  const bool byte = el == STC_BYTE || el == STC_CHAR;
  const bool half = el == STC_WORD || el == STC_INT16;
  // a float into a float element as its bits, a double into a double one, an int into an int one
  if (v && v->type == STC_FLOAT) return el == STC_FLOAT ? kWriteWord : 0;
  if (v && el == STC_FLOAT) return v->type == STC_INT ? kWriteWord : 0;  // converted: a general form's
  if (v && v->type == STC_DOUBLE) return el == STC_DOUBLE && v->value ? kWriteDouble : 0;
  if (v) {
    // a value whose word is the int it stands for, and those whose low bits are the element's
    const uint32_t t = v->type;
    const bool whole = t == STC_INT || t == STC_DWORD || t == STC_BOOL;
    const bool low16 = whole || t == STC_WORD || t == STC_INT16;
    return word ? (whole ? kWriteWord : 0) : byte ? (low16 || t == STC_BYTE ? kWriteByte : 0)
           : half && low16 ? kWriteHalf : 0;
  }
  return word || el == STC_FLOAT ? kReadWord : byte ? kReadByte : half ? kReadHalf : el == STC_DOUBLE ? kReadDouble
         : el == STC_STRING ? kReadString : 0;
}
// The type a typed read gives its value: a byte, word or dword that only an operator takes
// as the int it stands for (which it is to every operator; the read widens it so), so that
// the operator runs typed on ints alone.
inline int16_t ReadType(const ScriptOp& op, uint32_t el, const ScriptValue* v) {
  const bool narrow = el == STC_BYTE || el == STC_WORD || el == STC_DWORD;
  return int16_t(!v && (op.flags & SVMF_AS_INT) && narrow ? STC_INT : el);
}
// The typed operation (0 where none) of a read of a field (or write of value v) of type el of
// a structure variable or of the structure a pointer variable points to (FieldOf found it): the
// variable's type word in aux, the structure's in aux2 where it is pointed to, the field's offset
// and type in b, b.kind set where the structure's data are a block of its own; a write's value type in b.base.
uint8_t TypedFieldKind(ScriptOp& op, const ScriptValue& start, uint32_t el, const ScriptValue* v) {
  const ScriptValue* s =
      start.type & ST_PTR ? static_cast<const ScriptValue*>(TA_ToPtr(start.value, sizeof(ScriptValue))) : &start;
  ScriptTypeDesc* desc = s ? Script_GetTypeDescriptor(s->type & ST_BASE_MASK) : nullptr;
  if (!desc || op.op >= desc->count) return 0;
  const uint8_t kind = ValueKind(el, v);
  if (!kind) return 0;
  op.aux = int32_t(start.type);
  op.aux2 = start.type & ST_PTR ? int32_t(s->type) : 0;
  op.b = {int32_t(Script_DescComponents(desc)[op.op].offset), uint8_t(v ? v->type : 0), uint8_t(desc->size > 4),
          ReadType(op, el, v)};
  return uint8_t(kind - kReadWord + kFieldElement);
}

// Where the value of a typed field operation's field is in the arena (values of kSize bytes);
// false where the general walk has work to do.
template <int kSize>
[[gnu::always_inline]] inline bool FieldAt(const ScriptContext* ctx, const ScriptValue& start, const ScriptOp& op,
                                           const ScriptVariable* globals, uint8_t* arena, uint8_t** at) {
  const ScriptValue* s = &start;
  if (op.aux & ST_PTR) {
    s = PointedValue(ctx, start, globals, arena);
    if (!s || s->type != uint32_t(op.aux2)) return false;
  }
  const uint64_t address =
      uint64_t(op.b.kind ? s->value : TAddr(reinterpret_cast<const uint8_t*>(&s->value) - arena)) + uint32_t(op.b.offset);
  if (address - TA_FIRST_ADDR > TA_ARENA_SIZE - 8 - TA_FIRST_ADDR || (kSize < 8 && address % kSize)) return false;
  *at = arena + address;
  return true;
}

// The typed element operation of op (read, or write of value v) on a value
// of type el at the indices, its field's offset and type noted in b; 0 where it has none.
uint8_t TypedElementKind(ScriptOp& op, const ScriptValue& array, const ScriptValue* const* index, uint32_t el,
                         const ScriptValue* v, const ScriptPlace* places) {
  if (op.n == 0) return TypedFieldKind(op, array, el, v);
  // a frame slot's array: of the type it has now (the decoder could not know it)
  const bool inFrame = op.arg >= SCRIPT_MAX_GLOBALS;
  if (inFrame && !op.aux) {
    op.aux = int32_t(array.type);
    op.aux2 = Script_ElementSize(array.type & ST_BASE_MASK & ~ST_HAS_STRINGS);
  }
  if (op.n > 3 || array.type != uint32_t(op.aux)) return 0;
  for (int k = 0; k < op.n; ++k)
    if (index[k]->type != STC_INT) return 0;
  int32_t offset = 0;
  if (op.op != 255) {
    ScriptTypeDesc* desc = Script_GetTypeDescriptor(array.type & ST_BASE_MASK & ~ST_HAS_STRINGS);
    if (!desc || op.op >= desc->count) return 0;
    offset = Script_DescComponents(desc)[op.op].offset;
  }
  const uint8_t kind = ValueKind(el, v);
  const int32_t size = kind == kReadDouble || kind == kWriteDouble ? 8 : kind == kReadByte || kind == kWriteByte ? 1
                       : kind == kReadHalf || kind == kWriteHalf ? 2 : 4;
  // elements whose values a layout of structures leaves unaligned stay with the walk
  if (!kind || (size < 8 && (op.aux2 % size || offset % size))) return 0;
  // the variable's value, where the typed form reads it: in the space (b.kind 0) or the frame (1)
  op.b = {offset, uint8_t(v ? v->type : 0), uint8_t(inFrame), ReadType(op, el, v)};
  if (!MarkArray(array.value, op, size)) return 0;
  op.target = inFrame ? Script_SlotOfRef(op.arg) * int32_t(sizeof(ScriptValueSlot)) : int32_t(TA_FromPtr(&array));
  if (!v) op.a = places[op.list];            // a read's first index, where the typed form reads it
  const bool converts = v && v->type != STC_FLOAT && el == STC_FLOAT;
  if (op.n != 1 || op.op != 255 || op.aux2 != size || converts) return uint8_t(kind - kReadWord + kGeneralElement);
  if (v) {
    op.b = places[op.list], op.b.kind = uint8_t(v->type), op.op = uint8_t(inFrame);
    op.aux2 = places[op.list].slot;
  } else {
    op.b.offset = places[op.list].slot;  // a plain read's field offset (none): its index's constant
  }
  return kind;
}

// An element's first index held as a place j and an int c in its slot: j + c,
// into shifted, as the addition computes it where j is of an int type (a narrower one widened); false
// where it is not.
inline bool ShiftIndex(const ScriptPlace& p, const ScriptValue** index, ScriptValue* shifted) {
  if (!p.slot) return true;
  const uint32_t t = (*index)->type;
  if (t != STC_INT && !(t >= STC_BYTE && t <= STC_BOOL)) return false;
  *shifted = {STC_INT, uint32_t(IntOfType(t, (*index)->value)) + uint32_t(int32_t(p.slot))};
  *index = shifted;
  return true;
}

// A plain typed write (one index, no field) holds its index's place in b (its value's
// type in its kind), the index's constant in aux2 and where its array's variable lies (1: the frame) in op:
// back to the general write, which finds the element size and the component there.
inline void Unplain(ScriptOp* op) {
  op->kind = SVM_WRITE_ELEMENT, op->op = 255;
  op->aux2 = Script_ElementSize(uint32_t(op->aux) & ST_BASE_MASK & ~ST_HAS_STRINGS);
}

// Operation i of ops, i read as unsigned (operation numbers are never
// negative): its load zero-extends it, so that a jump's next operation is a
// load, a shift and an add after the one before (a loop's carried chain).
inline ScriptOp* OpAt(ScriptOp* ops, uint32_t i) {
  return reinterpret_cast<ScriptOp*>(reinterpret_cast<uintptr_t>(ops) + uintptr_t(i) * sizeof(ScriptOp));
}

// The operation delta bytes from op (a jump's or a branch's way, a next's test).
inline ScriptOp* OpFrom(ScriptOp* op, int32_t delta) {
  return reinterpret_cast<ScriptOp*>(reinterpret_cast<uintptr_t>(op) + uintptr_t(intptr_t(delta)));
}

// ---- the engine ----

// By frame base: the mark (g_scriptResumeMark) under which a call of
// SVMF_RESUMES built the frame, its words as the call wrote them. A frame a
// function header's run operation builds has its entry cleared, and every
// writer of frames outside the runs takes a new mark, so an older mark names
// no frame of the run.
// The mark in the high bits, the call's continuation (the operation of the caller's drop) in the low ones.
constexpr uint64_t kResumeStep = uint64_t(SVM_RESUME_OPS);
uint64_t g_resumes[SCRIPT_STACK_SIZE + 1];

// The engine's calls push no scope and its returns from the frames they
// built pop none: the frames above this base are the run's own, their scopes
// not on the scope stack; the frames at or below it have theirs there. Taken
// as the frame base where the run starts and after each run operation.
int32_t g_scopedBase = 0;

// A return address's function's scope (the function its call calls), kept
// for the code of one stamp.
struct ReturnScope {
  uint32_t to;  // the return address + 1, 0 none
  int32_t scope;
};
ReturnScope g_returnScopes[64];
uint32_t g_returnScopesStamp = 0;

// The scopes of the frames above g_scopedBase onto the scope stack, the
// innermost last, as their calls' pushes would have left it (each frame's
// function is its return address's call's).
[[gnu::noinline]] void PushFrameScopes(ScriptContext* ctx) {
  if (g_returnScopesStamp != Script_CodeStamp()) [[unlikely]] {
    std::fill(std::begin(g_returnScopes), std::end(g_returnScopes), ReturnScope{});
    g_returnScopesStamp = Script_CodeStamp();
  }
  const ScriptValueSlot* const stack = ctx->stack;
  const int32_t top = ctx->run.frameBase, low = std::max(g_scopedBase, 1);
  g_scopedBase = top;
  int32_t n = 0;
  for (int32_t b = top; b > low; b = int32_t(stack[b - 1].v.value)) ++n;
  const int32_t depth = ctx->scopeDepth;
  const int32_t fit = std::min(n, depth < SCRIPT_SCOPE_DEPTH ? SCRIPT_SCOPE_DEPTH - depth : 0);
  ctx->scopesSkipped += n - fit;
  ctx->scopeDepth = depth + fit;
  int32_t b = top;
  for (int32_t k = n - fit; k > 0; --k) b = int32_t(stack[b - 1].v.value);  // pushed past the depth: counted only
  // the rest from the top entry down
  for (int32_t* e = ctx->scopeStack + depth + fit; e > ctx->scopeStack + depth; b = int32_t(stack[b - 1].v.value)) {
    const uint32_t ret = stack[b - 2].v.value;
    ReturnScope& r = g_returnScopes[ret % std::size(g_returnScopes)];
    if (r.to != ret + 1) [[unlikely]]
      r = {ret + 1, Script_FunctionScopeAt(ctx, int32_t(Script_ReadU24(Script_CodeArea() + ret - 3)))};
    *--e = r.scope;
  }
}

// A run from the program counter, inside the code (start: the group there, below 0 none).
template <bool kDebugger>
bool RunDecoded(ScriptContext* ctx, ScriptHost* host, const ScriptDecodedCode* dc, int32_t* budgetIo,
                ScriptLineState* ls, int32_t start) {
  const int32_t at = int32_t(ctx->pc - ctx->codeStart);
  if (kDebugger && ls->line != ctx->currentLine) return false;
  if (!g_blocks.pool) [[unlikely]]
    g_blocks = {Script_StackBlocks(), TA_FromPtr(Script_StackBlocks()->block), Script_HeapAddr(),
                Script_CodeAddr(),    Script_ArrayMarks(),  Script_Globals(),
                uint64_t(TA_FromPtr(dc->registers->real)) << 32 | STC_DOUBLE};
  // (taken again where a group made for the slice's end may have moved them)
  ScriptOp* ops = dc->ops;
  const ScriptPlace* places = dc->places;
  ScriptVariable* const globals = g_blocks.globals;
  Regs regs{dc->registers, g_blocks.firstCell};
  int32_t budget = *budgetIo;
  int32_t diag = ctx->diagOffset;
  const uint32_t stamp = Script_CodeStamp();  // the decoded form is this code's
  uint8_t* bases[3] = {TA_Base(), nullptr, nullptr};
  uint8_t* const arena = bases[0];
  const uint8_t* const code = arena + ctx->codeStart;  // (the slice runs inside the code, in the space)
  // the running function's frame: its base, read where the context keeps it (no
  // copy of the loop's), and its slots (as bases[1]), taken again where a call, a
  // return or a run operation may have moved it
  uint8_t*& frame = bases[1];
#define fb (ctx->run.frameBase)
#define XUT_FRAME()                                                   \
  do {                                                                \
    frame = reinterpret_cast<uint8_t*>(ctx->stack + fb);              \
  } while (0)
  XUT_FRAME();
  g_scopedBase = fb;
  // a frame left, the caller's base saved: its scope taken back where it is on the scope stack
#define XUT_SCOPE_LEFT(saved)                                        \
  do {                                                               \
    if (int32_t(saved) < g_scopedBase) [[unlikely]] {                \
      Script_PopScope(ctx);                                          \
      g_scopedBase = int32_t(saved);                                 \
    }                                                                \
  } while (0)
  // the scope stack made right where anything else may look at it
#define XUT_SCOPES()                                                 \
  do {                                                               \
    if (ctx->run.frameBase > g_scopedBase) [[unlikely]] PushFrameScopes(ctx); \
  } while (0)
  // The debugger path's current line, stored when anything else may look at it
  // (a line passed quietly is a new line where it is not the one stored last).
  int line = kDebugger ? ls->line : 0;
#define XUT_STORE()                                                   \
  do {                                                                \
    if (kDebugger) {                                                  \
      ctx->diagOffset = diag;                                         \
      if (line != ls->line) ls->newLine = 1, ls->rangeStale = true;   \
      ctx->currentLine = ls->line = line;                             \
    }                                                                 \
  } while (0)
  // operations whose lines were found quiet hold the mark, taken back where the line table changed
  // (a breakpoint set meanwhile stops the next run)
  // (an int next's quietWay: the lines it goes on into quiet too)
  constexpr uint8_t mark = SCRIPT_QUIET_MARK;
  if (kDebugger) Script_DecodedQuietMarks();
  // the debugger path may go on into operation o's line without stopping: the current line, or one
  // run before and without a breakpoint
  auto quiet = [&](ScriptOp* o) {
    if (o->quiet == mark) [[likely]] return true;
    if (Script_QuietLine(ls->lines, o->line)) {
      o->quiet = mark;
      return true;
    }
    return o->line == line;
  };
  // the debugger path into operation o's line where it may go on, else on at label otherwise
#define XUT_INTO(o, otherwise)                  \
  do {                                          \
    if (kDebugger) {                            \
      if (!quiet(o)) goto otherwise;            \
      line = (o)->line;                         \
    }                                           \
  } while (0)
  // both paths read the context from memory where it is used: the register goes to
  // the dispatch table's base (the debugger path: to above, which else lives on the stack)
  asm("" : : "r"(&ctx) : "memory");
  ScriptOp* op = nullptr;           // the operation being run
  uint32_t depth0 = 0;              // the depth at the group's start
  int32_t cur = -1;                 // the instruction the run operations run next (offset)
  int32_t pc = at;                  // where the run goes on when it stops (offset)
  // the most values the groups' statements had on the stack, 0 where none
  // had any: stored when the run stops (the run operations keep the
  // context's own indicators, so the peak is the higher one)
  uint32_t seen = 0;
  uint32_t above = 0;  // 1 + the most of them beyond depth0 since it was taken, 0 none
  // those folded into seen before depth0 is taken again
#define XUT_SEEN()                                 \
  do {                                             \
    if (above) seen = std::max(seen, depth0 + above - 1); \
    above = 0;                                     \
  } while (0)
  // the group whose checks were made last, where the run has stayed in its run since, and the
  // operations of the run after it (far off: none), taken at the first jump after the checks
  // (nullptr till then): a jump to one of them finds the stack and the frame as they were then
  const ScriptOp* checked = nullptr;
  const ScriptOp* checkedEnd = nullptr;  // before checked where that is of no run
#define XUT_CHECKED() (checked = op, checkedEnd = nullptr)
  // this run's mark of the frames its calls of SVMF_RESUMES built (g_resumes)
  uint64_t runMark = g_scriptResumeMark;
  bool resume = false;  // a return goes on at the group after the caller's drop unchecked
  uint32_t left = 0, callerBase = 0;  // the depth and the frame base a return leaves
  bool holds = false;  // a branch's condition
  uint32_t word = 0, wordType = 0;  // a typed operation's result on its way to a variable
  double real = 0;                  // the same for a double
  ScriptValue* nextVar = nullptr;   // a float for's next: its variable and step (next_float)
  const ScriptValue* nextStep = nullptr;
  uintptr_t component = 0;  // see ComponentOf
#define XUT_COMPONENT()                                 \
  do {                                                  \
    if (component) {                                    \
      NoteComponent(ctx, component, arena);             \
      component = 0;                                    \
    }                                                   \
  } while (0)
#define XUT_PLACE(p) reinterpret_cast<const ScriptValue*>(bases[(p).base] + (p).offset)
  // the variable of an element or field operation: a global, or a frame slot for a reference to one
#define XUT_START(op) \
  ((op)->arg < SCRIPT_MAX_GLOBALS ? globals[(op)->arg].value : ctx->stack[ctx->run.frameBase + Script_SlotOfRef((op)->arg)].v)
#define XUT_VARIABLE(op) ((op)->arg < SCRIPT_MAX_GLOBALS ? &globals[(op)->arg] : nullptr)
  // by kind, then the same after a double result (kKindCount on): a double form's operation that takes
  // it as an operand (SVMF_HANDED_A, SVMF_HANDED_B) reads it from there, not from its register
#define XUT_KIND_LABELS(forms)                                                                                    \
  &&k_generic, &&k_end, &&k_add, &&k_subtract, &&k_multiply, &&k_divide, &&k_modulo, &&k_compare, &&k_logical,   \
      &&k_bitwise, &&k_shift, &&k_negate, &&k_not, &&k_complement, &&k_math, &&k_element, &&k_set_global,        \
      &&k_set_slot, &&k_write_element, &&k_branch, &&k_for, &&k_select, &&k_push, &&k_call, &&k_return_value,    \
      &&k_return, &&k_drop, &&k_jump, &&k_nothing, &&k_append, &&k_length, &&k_next, &&k_locals, &&k_call_frame, \
      &&k_skip,                                                                                                   \
      XUT_TYPED_FORMS(forms) XUT_ELEMENT_LABELS() XUT_ELEMENT_LABELS(_g) XUT_ELEMENT_LABELS(_f) &&k_for_int,      \
      &&k_for_inline, &&k_next_global, &&k_next_frame, &&k_next_global_k, &&k_next_frame_k, &&k_unary,           \
      &&k_int_mixed, &&k_logical_space, &&k_logical_int, XUT_FUSED_FORMS(forms) &&k_cmpe_i_ss, &&k_cmpe_i_sf, \
      &&k_cmpe_i_sk, &&k_cmpe_i_fk, &&k_cmpn_i_ss, &&k_cmpn_i_sf, &&k_cmpn_i_sk, &&k_cmpn_i_fk,
#define XUT_FORM_LABELS(name, ...) \
  &&k_##name##_ss, &&k_##name##_sf, &&k_##name##_fs, &&k_##name##_ff, \
  &&k_##name##_sk, &&k_##name##_fk, &&k_##name##_ks, &&k_##name##_kf,
#define XUT_HANDED_LABELS(name, generic, opcode, T, ...) XUT_HANDED_LABELS_##T(name)
#define XUT_HANDED_LABELS_STC_INT(name) XUT_FORM_LABELS(name)
#define XUT_HANDED_LABELS_STC_FLOAT(name) XUT_FORM_LABELS(name)
#define XUT_HANDED_LABELS_STC_DOUBLE(name) \
  &&k_##name##_ss_h, &&k_##name##_sf_h, &&k_##name##_fs_h, &&k_##name##_ff, \
  &&k_##name##_sk_h, &&k_##name##_fk, &&k_##name##_ks_h, &&k_##name##_kf,
#define XUT_ELEMENT_LABELS(x) \
  &&k_read_word##x, &&k_read_byte##x, &&k_read_double##x, &&k_write_word##x, &&k_write_byte##x, \
  &&k_read_half##x, &&k_write_half##x, &&k_write_double##x, &&k_read_string##x,
  static const void* const kLabels[] = {XUT_KIND_LABELS(XUT_FORM_LABELS) XUT_KIND_LABELS(XUT_HANDED_LABELS)};
#undef XUT_KIND_LABELS
#undef XUT_FORM_LABELS
#undef XUT_HANDED_LABELS
#undef XUT_HANDED_LABELS_STC_INT
#undef XUT_HANDED_LABELS_STC_FLOAT
#undef XUT_HANDED_LABELS_STC_DOUBLE
#undef XUT_ELEMENT_LABELS
  static_assert(sizeof kLabels / sizeof kLabels[0] == 2 * kKindCount && kKindCount <= 256);
  // the next operation of the group
#define XUT_NEXT()           \
  do {                       \
    ++op;                    \
    goto* kLabels[op->kind]; \
  } while (0)
  // the same after a double result written to register dst (see kLabels)
#define XUT_NEXT_HANDED()                   \
  do {                                      \
    ++op;                                   \
    goto* kLabels[kKindCount + op->kind];   \
  } while (0)
  // the values a group takes; where its typed operations read them as frame
  // places, at the depth they were made for only (a call's SVMF_FRAME, on a statement's end, is no pin)
#define XUT_TAKEN()                                                                                       \
  do {                                                                                                    \
    bases[2] = reinterpret_cast<uint8_t*>(ctx->stack + depth0);                                           \
    if ((op->flags & (SVMF_PINNED | SVMF_STACK)) == SVMF_PINNED && op->need != depth0 - fb + 1) goto alone; \
  } while (0)
  // a group's start: its checks before anything of it runs
  // a group h's slots not all inside the frame and below depth0 (a slot below the
  // stack's bottom makes the left side 2^31 or more)
#define XUT_SLOTS_OUTSIDE(h) (uint64_t(uint32_t(fb + (h)->slotLow)) + (h)->slotReach >= depth0)
#define XUT_HEAD()                                                                                        \
  do {                                                                                                    \
    XUT_SEEN();                                                                                           \
    depth0 = ctx->depth;                                                                                  \
    /* its first statement's budget, room for its values */                                               \
    if (budget < op->statement || depth0 > op->limit) goto alone;                                         \
    if (op->flags & (SVMF_SLOTS | SVMF_TAKES)) {                                                          \
      /* its slots inside the frame, else below its taken values */                                       \
      if (op->flags & SVMF_SLOTS ? XUT_SLOTS_OUTSIDE(op) : depth0 < op->borrowed)                         \
        goto alone;                                                                                       \
      if (op->flags & SVMF_TAKES) XUT_TAKEN();                                                            \
    }                                                                                                     \
    XUT_CHECKED();                                                                                        \
  } while (0)
  // what every group's end does: its budget, diagnostic offset, stack indicators
#define XUT_DONE()                                                                             \
  do {                                                                                         \
    XUT_SPENT();                                                                               \
    above = std::max<uint32_t>(above, op->need);                                              \
  } while (0)
  // the same for a statement of no values (a jump, one doing nothing)
#define XUT_SPENT()                                                                            \
  do {                                                                                         \
    budget -= op->dst;                                                                         \
    if (kDebugger) diag = op->last;                                                            \
  } while (0)
  // the end of a statement, its taken values dropped: a group that takes
  // values is one statement, and the group after it may go on from here
  // (SVMR_ON) at the depth it leaves, the peak's count kept (the statement's
  // need is at least 1)
#define XUT_FINISH()                           \
  do {                                         \
    XUT_DONE();                                \
    if (const uint32_t taken = op->borrowed) { \
      depth0 -= taken;                         \
      DropFrom<3>(ctx, depth0);                \
      above += taken;                          \
    }                                          \
  } while (0)
  // on after the operation, or at its target
  // on at operation op, its budget only: a statement that the checks made
  // before cover (each place that goes on has a jump of its own, which the
  // processor predicts apart); the debugger path into a line it may not go on in through arrive
#define XUT_BUDGETED()                                 \
  do {                                                 \
    XUT_INTO(op, arrive);                              \
    if (budget < op->statement) goto alone;            \
    goto* kLabels[op->kind];                           \
  } while (0)
  // on at operation op, whose budget the statement before checked (SVMF_ON_BUDGETED)
#define XUT_BUDGETED_BEFORE()                          \
  do {                                                 \
    XUT_INTO(op, arrive);                              \
    goto* kLabels[op->kind];                           \
  } while (0)
  // a for next into its loop's body at op: where it runs on into it (SVMR_ON), the
  // next checked the body's first statement's budget with its own
#define XUT_INTO_BODY()                                  \
  do {                                                   \
    if (!(op->run & SVMR_ON)) XUT_FALL();                \
    if constexpr (kDebugger) XUT_BUDGETED_BEFORE();      \
    goto* kLabels[op->kind];                             \
  } while (0)
  // the same where the next's mark holds the body's first line quiet
#define XUT_INTO_QUIET_BODY()                            \
  do {                                                   \
    if (!(op->run & SVMR_ON)) XUT_FALL();                \
    if constexpr (kDebugger) line = op->line;            \
    goto* kLabels[op->kind];                             \
  } while (0)
  // on at the statement after the operation: one of the group or of its run,
  // else a group's head
#define XUT_FALL()                                        \
  do {                                                    \
    if (!(op->run & SVMR_ON)) {                           \
      XUT_INTO(op, arrive);                               \
      goto enter;                                         \
    }                                                     \
    XUT_BUDGETED();                                       \
  } while (0)
  // on at a jump's target: a group of the run of the group checked last, else through arrived
#define XUT_JUMPED()                                                                     \
  do {                                                                                   \
    if (op < checked || op > checkedEnd || !(op->run & SVMR_PURE)) goto jumped;          \
    XUT_BUDGETED();                                                                      \
  } while (0)
  // on after the operation, or at its target
#define XUT_ON(goes)             \
  do {                           \
    if (goes) {                  \
      ++op;                      \
      XUT_FALL();                \
    }                            \
    op = OpAt(ops, op->target);  \
    XUT_JUMPED();                \
  } while (0)
  // on at the group's next statement (SVMF_ON_NEXT: one its head checked, whose budget
  // this statement's check held, no values taken)
#define XUT_NEXT_STATEMENT()          \
  do {                                \
    if (op->flags & SVMF_ON_NEXT) {   \
      XUT_DONE();                     \
      ++op;                           \
      XUT_BUDGETED_BEFORE();          \
    }                                 \
    XUT_FINISH();                     \
    XUT_ON(true);                     \
  } while (0)
  // on at operation op, the group after a return's drop, at depth d with the caller's frame at base:
  // the call's group checked its room and slots; its budget and the values it takes
#define XUT_AFTER_DROP(d, base)                                                                          \
  do {                                                                                                   \
    if (budget < op->statement) goto alone;                                                              \
    XUT_AFTER_DROP_BUDGETED(d, base);                                                                    \
  } while (0)
  // the same where the return checked its budget with its own (the fast path's)
#define XUT_AFTER_DROP_BUDGETED(d, base)                                                                 \
  do {                                                                                                   \
    if (op->flags & SVMF_TAKES) {                                                                        \
      bases[2] = reinterpret_cast<uint8_t*>(ctx->stack + (d));                                           \
      /* (a pin's depth holds the values taken: see TypedKind) */                                        \
      if ((op->flags & (SVMF_PINNED | SVMF_STACK)) != SVMF_PINNED) {                                     \
        if ((d) < op->borrowed) goto alone;                                                              \
      } else if (op->need != (d) - (base) + 1) goto alone;                                               \
    }                                                                                                    \
    XUT_CHECKED();                                                                                       \
    goto* kLabels[op->kind];                                                                             \
  } while (0)
  // a binary operation that ran generically becomes the typed one for its operands' types
#define XUT_QUICKEN() XUT_BECOME(TypedKind(*op, bases, int32_t(depth0) - fb, const_cast<ScriptOp*>(checked)))
  // the operation made the typed one of that kind; where it has none, it stays generic
#define XUT_BECOME(form)                            \
  if (!(op->flags & SVMF_GENERIC)) {                \
    const uint8_t typed = (form);                   \
    if (typed) op->kind = typed;                    \
    else op->flags |= SVMF_GENERIC;                 \
  }
  // an int or float result into its register, or where the next operation
  // writes it to a variable of its type, straight there
#define XUT_RESULT_WORD(e, t)                     \
  word = (e);                                     \
  if (op->flags & SVMF_STORE_NEXT) {              \
    wordType = t;                                 \
    goto store;                                   \
  }                                               \
  regs.Int(op->dst, word, t);                     \
  XUT_NEXT()
  // a place of the space (k 0) or of the frame (k 1)
#define XUT_AT(k, p) reinterpret_cast<const ScriptValue*>(((k) == kInFrame ? frame : arena) + (p).offset)

  cur = at;
  if (start < 0) goto operation;
  op = OpAt(ops, start);
  goto arrived;

k_generic:
  goto alone;
k_end:
  pc = dc->codeLength;
  goto out;

  // + - * / by the instructions' rules, made typed for the operands they meet
#define XUT_ARITH(name, sop)                                                            \
  k_##name : {                                                                          \
    if (!Arith<sop>(XUT_PLACE(op->a), XUT_PLACE(op->b), regs, op->dst)) goto alone;    \
    XUT_QUICKEN();                                                                      \
    XUT_NEXT();                                                                         \
  }
  XUT_ARITH(add, SOP_ADD)
  XUT_ARITH(subtract, SOP_SUBTRACT)
  XUT_ARITH(multiply, SOP_MULTIPLY)
  XUT_ARITH(divide, SOP_DIVIDE)
#undef XUT_ARITH
k_modulo : {
  uint32_t a, b, r;
  if (!ModuloOperand(XUT_PLACE(op->a), &a) || !ModuloOperand(XUT_PLACE(op->b), &b) ||
      !Script_IntOperate(SOP_MODULO, a, b, &r))
    goto alone;
  regs.Int(op->dst, r);
  XUT_QUICKEN();
  XUT_NEXT();
}
k_compare : {
  int c;
  if (!Compare(XUT_PLACE(op->a), XUT_PLACE(op->b), &c) && !CompareStrings(XUT_PLACE(op->a), XUT_PLACE(op->b), &c))
    goto alone;
  holds = (op->aux2 >> (c + 1)) & 1;  // (before the typed form, which may swap the operands)
  XUT_QUICKEN();
truth:
  if (op->flags & SVMF_CHECKED_NEXT) {
    ++op;
    goto branch_checked;
  }
  if (!(op->flags & SVMF_BRANCH_NEXT)) {
    if (!kDebugger && (op->flags & SVMF_TRUTH_NEXT)) [[unlikely]] {
      // the && / || of it and an earlier truth (an int 0 or 1 in its register); the
      // debugger path runs the && / || itself (its registers stay where they are)
      ++op;
      const uint32_t other = XUT_AT(kInSpace, op->a)->value;
      holds = op->op == 0x2F ? holds && other : holds || other;
      goto truth;
    }
    regs.Int(op->dst, holds);
    XUT_NEXT();
  }
  ++op;  // the branch on it, of the same statement, or the skip after it: only they take the result
  goto branch;
}
k_logical : {
  uint32_t a, b;
  if (!IntOf(XUT_PLACE(op->a), true, false, &a) || !IntOf(XUT_PLACE(op->b), true, false, &b)) goto alone;
  holds = op->op == 0x2F ? (a && b) : (a || b);
  XUT_QUICKEN();
  goto truth;
}
k_bitwise : {
  uint32_t a, b;
  const ScriptValue *x = XUT_PLACE(op->a), *y = XUT_PLACE(op->b);
  if (x->type == STC_COLOR || y->type == STC_COLOR || !IntOf(x, false, false, &a) || !IntOf(y, false, false, &b))
    goto alone;
  regs.Int(op->dst, op->op == 0x31 ? a & b : op->op == 0x32 ? a | b : a ^ b);
  XUT_QUICKEN();
  XUT_NEXT();
}
k_shift : {
  uint32_t a, b;
  if (!IntOf(XUT_PLACE(op->a), false, true, &a) || !IntOf(XUT_PLACE(op->b), false, true, &b)) goto alone;
  regs.Int(op->dst, op->op == 0x34 ? a << (b & 31) : uint32_t(int32_t(a) >> (b & 31)));
  XUT_QUICKEN();
  XUT_NEXT();
}
k_negate : {
  Number n;
  if (!NumberOf(XUT_PLACE(op->a), true, &n)) goto alone;
  if (n.type == STC_DOUBLE) regs.Double(op->dst, -n.d);
  else regs.Int(op->dst, n.type == STC_FLOAT ? n.word ^ 0x80000000u : 0u - n.word, n.type);
  XUT_BECOME(UnaryKind(*op, XUT_PLACE(op->a)));
  XUT_NEXT();
}
k_not : {
  uint32_t a;
  if (!IntOf(XUT_PLACE(op->a), false, true, &a)) goto alone;
  XUT_BECOME(UnaryKind(*op, XUT_PLACE(op->a)));
  holds = a == 0;
  goto truth;
}
k_complement : {
  uint32_t a;
  if (!IntOf(XUT_PLACE(op->a), false, true, &a)) goto alone;
  regs.Int(op->dst, ~a);
  XUT_BECOME(UnaryKind(*op, XUT_PLACE(op->a)));
  XUT_NEXT();
}
k_length : {
  // strlen(a), or CharAt(a, b): the string read where it lies
  const ScriptValue* a = XUT_PLACE(op->a);
  if ((a->type & ST_ATTR_CLEAR) != STC_STRING || (a->type & (ST_REF | ST_PTR))) goto alone;
  if (op->op == SCRIPT_OP_CHAR_AT) {
    const ScriptValue* b = XUT_PLACE(op->b);
    if (b->type != STC_INT) goto alone;
    const char* t = Script_TextOf(a);
    regs.Int(op->dst, t ? CharCodeAt(t, Script_EncodingOfType(a->type), int32_t(b->value)) : 0u);
  } else if (op->op == SCRIPT_OP_STRLEN) {
    regs.Int(op->dst, uint32_t(Script_StringLength(a)));
  } else if (!TextNumberOf(op->op, a, XUT_PLACE(op->b), XUT_PLACE(places[op->list]), &regs.r->cell[op->dst])) {
    goto alone;
  }
  XUT_NEXT();
}
k_math : {
  Number first, second{STC_INT, 0, 0};
  const ScriptValue* a = XUT_PLACE(op->a);
  if ((a->type != STC_INT && a->type != STC_FLOAT && a->type != STC_DOUBLE) || !NumberOf(a, false, &first)) goto alone;
  const bool two = Math_ScalarArguments(op->op) == 2;
  if (two) {
    const ScriptValue* b = XUT_PLACE(op->b);
    if ((b->type != STC_INT && b->type != STC_FLOAT && b->type != STC_DOUBLE) || !NumberOf(b, false, &second))
      goto alone;
  }
  const bool asDouble = first.type == STC_DOUBLE || (two && second.type == STC_DOUBLE);
  double v;
  if (!Math_ScalarValue(op->op, DoubleOf(first), DoubleOf(second), asDouble, &v)) goto alone;
  if (asDouble) {
    regs.Double(op->dst, v);
    XUT_NEXT_HANDED();
  }
  regs.Float(op->dst, float(v));
  XUT_NEXT();
}
k_element : {
  const ScriptValue* idx[3];
  for (int k = 0; k < op->n; ++k) idx[k] = XUT_PLACE(places[op->list + k]);
  ScriptValue shifted;
  if (op->n && !ShiftIndex(places[op->list], idx, &shifted)) goto alone;
  ScriptValue& array = XUT_START(op);
  if (op->n == 1 && op->op == 255 && (array.type & ST_ATTR_CLEAR) == STC_STRING) {
    // a string's character: the byte of its block, as the walk reads it (a string without
    // a block: 0 at index 0)
    int32_t i = 0;
    if (!IndexOf(idx[0], &i)) goto alone;
    const int32_t capacity = Script_HeapCapacityAt(array.value);
    if (uint32_t(i) >= uint32_t(capacity > 0 ? capacity : 1)) goto alone;
    regs.Int(op->dst, capacity > 0 ? arena[array.value + uint32_t(i)] : 0u, STC_CHAR);
    component = ComponentOf(array, false);
    XUT_NEXT();
  }
  Element el;
  if (!(op->n ? ElementOf(array, idx, op->n, *op, arena, &el) : FieldOf(ctx, array, op->op, arena, &el)) ||
      !LoadElement(el, regs, op->dst))
    goto alone;
  XUT_BECOME(TypedElementKind(*op, array, idx, el.type, nullptr, places));
  component = ComponentOf(array, false);
  XUT_NEXT();
}
  // the typed element operations: an array of another type or an index of
  // another type makes the operation the generic one again
#define XUT_ELEMENT(kSize, kGenericKind, kGenericLabel, kWrite)                                       \
  constexpr bool kHeld = kWrite && kPlain; /* see Unplain */                                         \
  ScriptValue& start =                                                                                \
      kField ? XUT_START(op)                                                                          \
             : *reinterpret_cast<ScriptValue*>(bases[kHeld ? op->op : op->b.kind] + op->target); \
  const ScriptPlace& p0 = !kWrite ? op->a : kHeld ? op->b : places[op->list];                        \
  const ScriptValue* const i0 = kField ? &start : XUT_PLACE(p0);                                      \
  const ScriptValue* const v = kWrite ? XUT_PLACE(op->a) : nullptr;                                   \
  uint32_t index0 = i0->value + (kN == 1 && !kPlain ? uint32_t(int32_t(p0.slot)) : 0u);               \
  if (kPlain) AddIndexConstant(&index0, kWrite ? op->aux2 : op->b.offset);                            \
  uint32_t index1 = 0, index2 = 0;                                                                    \
  bool other = start.type != uint32_t(op->aux) || (!kField && i0->type != STC_INT) ||                 \
               (kWrite && v->type != (kHeld ? op->b.kind : op->b.base));                              \
  if (kN > 1) {                                                                                       \
    const ScriptValue* const i1 = XUT_PLACE(places[op->list + 1]);                                    \
    other |= i1->type != STC_INT;                                                                     \
    index1 = i1->value;                                                                               \
    if (kN > 2) {                                                                                     \
      const ScriptValue* const i2 = XUT_PLACE(places[op->list + 2]);                                  \
      other |= i2->type != STC_INT;                                                                   \
      index2 = i2->value;                                                                             \
    }                                                                                                 \
  }                                                                                                   \
  if (other) [[unlikely]] {                                                                           \
    if (kHeld) Unplain(op);                                                                           \
    op->kind = kGenericKind, op->flags |= SVMF_GENERIC;                                               \
    goto kGenericLabel;                                                                               \
  }                                                                                                   \
  ScriptArrayHeader* h = nullptr;                                                                     \
  uint8_t* p;                                                                                         \
  if (kField ? !FieldAt<kSize>(ctx, start, *op, globals, arena, &p)                                   \
             : !ElementAt<kSize, kPlain, kN>(start, *op, index0, index1, index2, arena, &h, &p))      \
  goto kGenericLabel
  // an element operation's plain form (k_name), its general one (k_name_g, made for each count
  // of indices kN) and its field form (k_name_f)
#define XUT_PLAIN_AND_GENERAL(name, body) \
  k_##name : {                            \
    constexpr bool kPlain = true;         \
    constexpr bool kField = false;        \
    constexpr int kN = 1;                 \
    body();                               \
  }                                       \
  k_##name##_g : {                        \
    constexpr bool kPlain = false;        \
    constexpr bool kField = false;        \
    /* one index: one comparison */      \
    if (const int n = op->n; n != 1) {    \
      if (n < 3) {                        \
        constexpr int kN = 2;             \
        body();                           \
      }                                   \
      constexpr int kN = 3;               \
      body();                             \
    }                                     \
    constexpr int kN = 1;                 \
    body();                               \
  }                                       \
  k_##name##_f : {                        \
    constexpr bool kPlain = false;        \
    constexpr bool kField = true;         \
    constexpr int kN = 0;                 \
    body();                               \
  }
#define XUT_READ_DONE() component = ComponentOf(start, false)
  // a read's int-like value into its register, or straight to the variable the next operation writes
#define XUT_READ_RESULT(e)                     \
  word = (e);                                  \
  if (op->flags & SVMF_STORE_NEXT) {           \
    wordType = uint32_t(op->b.slot);           \
    goto store;                                \
  }                                            \
  regs.Typed(op->dst, word, uint32_t(op->b.slot)); \
  XUT_NEXT()
#define XUT_READ_WORD()                          \
  XUT_ELEMENT(4, SVM_ELEMENT, k_element, false); \
  uint32_t w;                                      \
  std::memcpy(&w, p, 4);                           \
  XUT_READ_DONE();                                 \
  XUT_READ_RESULT(w)
#define XUT_READ_BYTE()                            \
  XUT_ELEMENT(1, SVM_ELEMENT, k_element, false); \
  XUT_READ_DONE();                                 \
  XUT_READ_RESULT(p[0])
#define XUT_READ_DOUBLE()                          \
  XUT_ELEMENT(8, SVM_ELEMENT, k_element, false); \
  double d;                                        \
  std::memcpy(&d, p, 8);                           \
  regs.Double(op->dst, d);                         \
  XUT_READ_DONE();                                 \
  XUT_NEXT_HANDED()
#define XUT_READ_HALF()                                                                   \
  XUT_ELEMENT(2, SVM_ELEMENT, k_element, false);                                     \
  uint16_t w;                                                                             \
  std::memcpy(&w, p, 2);                                                                  \
  XUT_READ_DONE();                                                                        \
  XUT_READ_RESULT(op->b.slot != STC_INT16 ? uint32_t(w) : uint32_t(int32_t(int16_t(w))))
  /* a string element: its text where it lies, as the read pushes it (no encoding: UTF-8) */
#define XUT_READ_STRING()                                                   \
  XUT_ELEMENT(4, SVM_ELEMENT, k_element, false);                       \
  TAddr text;                                                               \
  std::memcpy(&text, p, 4);                                                 \
  const char* t = static_cast<const char*>(TA_ToPtr(text, 1));             \
  regs.Int(op->dst, t && t[0] ? text : 0, STC_STRING | (3u << 20));        \
  XUT_READ_DONE();                                                          \
  XUT_NEXT()
  XUT_PLAIN_AND_GENERAL(read_word, XUT_READ_WORD)
  XUT_PLAIN_AND_GENERAL(read_byte, XUT_READ_BYTE)
  XUT_PLAIN_AND_GENERAL(read_double, XUT_READ_DOUBLE)
  XUT_PLAIN_AND_GENERAL(read_half, XUT_READ_HALF)
  XUT_PLAIN_AND_GENERAL(read_string, XUT_READ_STRING)
#undef XUT_READ_WORD
#undef XUT_READ_BYTE
#undef XUT_READ_DOUBLE
#undef XUT_READ_HALF
#undef XUT_READ_STRING
#undef XUT_READ_RESULT

k_set_global : {
  ScriptVariable& g = *reinterpret_cast<ScriptVariable*>(arena + op->aux);
  const ScriptValue* v = XUT_PLACE(op->a);
  if (v->type == g.value.type && v->type <= STC_FLOAT) [[likely]] {
    if (v->value != g.value.value) {
      g.value.value = v->value;
      NoteChange(ctx, g);
    }
  } else if (v->type == STC_INT && StoreWhole(v->value, &g.value)) {
    NoteChange(ctx, g);  // (converted: a change)
  } else if (const int kept = KeepDouble(v, &g.value); kept >= 0) {
    if (kept) NoteChange(ctx, g);
  } else if (v->type == STC_FLOAT && StoreTruncated(v->value, &g.value)) {
    NoteChange(ctx, g);  // (converted: a change)
  } else if (AssignConverted(v, &g.value, arena)) {
    NoteChange(ctx, g);  // (converted: a change)
  } else {
    const int changed = AssignGlobal(v, g, op->arg);
    if (changed < 0) goto alone;
    if (changed) NoteChange(ctx, g);
  }
  XUT_NEXT_STATEMENT();
}
k_set_slot : {
  const ScriptValue* v = XUT_PLACE(op->a);
  ScriptValueSlot* slot = reinterpret_cast<ScriptValueSlot*>(frame) + op->arg;
  if (v->type == slot->v.type && v->type <= STC_FLOAT) [[likely]] {
    slot->v.value = v->value;
    XUT_NEXT_STATEMENT();  // (its own copy: the common move goes on without a jump)
  }
  if (v->type == STC_INT && StoreWhole(v->value, &slot->v)) {
    // (an int into a narrower int slot, converted)
  } else if (KeepDouble(v, &slot->v) < 0 && !AssignConverted(v, &slot->v, arena) && !AssignSlot(v, slot)) {
    goto alone;
  }
  XUT_NEXT_STATEMENT();
}
k_write_element : {
  if (op->kind >= kWriteWord && op->kind <= kWriteDouble) Unplain(op);  // a plain form's
  const ScriptValue* idx[3];
  for (int k = 0; k < op->n; ++k) idx[k] = XUT_PLACE(places[op->list + k]);
  ScriptValue shifted;
  if (op->n && !ShiftIndex(places[op->list], idx, &shifted)) goto alone;
  ScriptValue& start = XUT_START(op);
  Element el;
  const ScriptValue* v = XUT_PLACE(op->a);
  if (!(op->n ? ElementOf(start, idx, op->n, *op, arena, &el) : FieldOf(ctx, start, op->op, arena, &el)))
    goto alone;
  // the value's kind first: where the store would not take it, nothing is changed
  if (el.type == STC_DOUBLE ? v->type != STC_DOUBLE || !v->value
                            : !(v->type <= STC_FLOAT || (v->type >= STC_BYTE && v->type <= STC_BOOL) ||
                                (v->type == STC_DOUBLE && v->value)) ||
                                  !(el.type == STC_INT || el.type == STC_BOOL || el.type == STC_COLOR ||
                                    el.type == STC_DWORD || el.type == STC_FLOAT || el.type == STC_BYTE ||
                                    el.type == STC_CHAR || el.type == STC_WORD || el.type == STC_INT16))
    goto alone;
  if ((reinterpret_cast<uintptr_t>(el.p) % (el.type == STC_WORD || el.type == STC_INT16 ? 2 : 4)) &&
      el.type != STC_BYTE && el.type != STC_CHAR && el.type != STC_DOUBLE)
    goto alone;
  component = ComponentOf(start, true);
  for (int k = 0; k < op->n; ++k) {
    if (el.header->len[k] <= el.index[k]) {
      el.header->len[k] = el.index[k] + 1;
      ctx->globalsChanged = 1;
    }
  }
  bool changed = false;
  StoreElement(el, v, &changed);
  XUT_BECOME(TypedElementKind(*op, start, idx, el.type, v, places));
  if (changed) NoteChange(ctx, XUT_VARIABLE(op));
  XUT_NEXT_STATEMENT();
}
  // a typed write: the used length, the element, the change
#define XUT_WRITE_DONE(changed)                                                   \
  component = ComponentOf(start, true);                                           \
  if (!kField) {                                                                  \
    UseLength(ctx, &h->len[0], index0);                                           \
    if (kN > 1) {                                                                 \
      UseLength(ctx, &h->len[1], index1);                                         \
      if (kN > 2) UseLength(ctx, &h->len[2], index2);                             \
    }                                                                             \
  }                                                                               \
  /* the array's variable: a global's (its value first), none for a frame slot's */ \
  if (changed)                                                                    \
    NoteChange(ctx, kField ? XUT_VARIABLE(op)                                     \
                    : (kPlain ? op->op : op->b.kind) ? nullptr : reinterpret_cast<ScriptVariable*>(&start)); \
  XUT_NEXT_STATEMENT()
  /* an int into a float element (a general or field form) as the float it stands for */
#define XUT_WRITE_WORD()                                                                         \
  XUT_ELEMENT(4, SVM_WRITE_ELEMENT, k_write_element, true);                                      \
  uint32_t old, w = v->value;                                                                    \
  if (!kPlain && op->b.base == STC_INT && op->b.slot == STC_FLOAT) w = Script_FloatToBits(float(int32_t(w))); \
  std::memcpy(&old, p, 4);                                                                       \
  std::memcpy(p, &w, 4);                                                                         \
  XUT_WRITE_DONE(old != w)
#define XUT_WRITE_BYTE()                                                           \
  XUT_ELEMENT(1, SVM_WRITE_ELEMENT, k_write_element, true);  \
  const uint8_t old = p[0];                                                        \
  p[0] = uint8_t(v->value);                                                        \
  XUT_WRITE_DONE(old != p[0])
#define XUT_WRITE_HALF()                                                           \
  XUT_ELEMENT(2, SVM_WRITE_ELEMENT, k_write_element, true);  \
  uint16_t old;                                                                    \
  std::memcpy(&old, p, 2);                                                         \
  const uint16_t w = uint16_t(v->value);                                           \
  std::memcpy(p, &w, 2);                                                           \
  XUT_WRITE_DONE(old != w)
  /* a double from its block (a variable's, a register's); the write counts as a change */
#define XUT_WRITE_DOUBLE()                                                            \
  XUT_ELEMENT(8, SVM_WRITE_ELEMENT, k_write_element, true);  \
  if (!v->value) goto k_write_element;                                                \
  const double d = DoubleAt(v->value);                                                \
  std::memcpy(p, &d, 8);                                                              \
  XUT_WRITE_DONE(true)
  XUT_PLAIN_AND_GENERAL(write_word, XUT_WRITE_WORD)
  XUT_PLAIN_AND_GENERAL(write_byte, XUT_WRITE_BYTE)
  XUT_PLAIN_AND_GENERAL(write_half, XUT_WRITE_HALF)
  XUT_PLAIN_AND_GENERAL(write_double, XUT_WRITE_DOUBLE)
#undef XUT_WRITE_WORD
#undef XUT_WRITE_BYTE
#undef XUT_WRITE_HALF
#undef XUT_WRITE_DOUBLE
#undef XUT_ELEMENT
#undef XUT_PLAIN_AND_GENERAL
#undef XUT_READ_DONE
#undef XUT_WRITE_DONE
k_branch:
  if (!Truth(XUT_PLACE(op->a), &holds)) goto alone;
branch:
  // both ways checked, no values taken: on by the distances with the budget only
  if (op->n == SVM_BRANCH_CHECKED) [[likely]] {
  branch_checked:
    XUT_DONE();
    if (holds) {
      op = OpFrom(op, op->aux2);
      XUT_BUDGETED();
    }
    op = OpFrom(op, op->aux);
    XUT_BUDGETED();
  }
  if (op->kind == SVM_SKIP) [[unlikely]] {
    // the skip after the truth: on at the && / || where the truth decides it, else the truth
    // into its register and on at the skip's next operation (the debugger path: at the skip)
    if (!kDebugger && holds == op->op && XUT_PLACE(op->a)->type == STC_INT && XUT_PLACE(op->b)->type == STC_INT) {
      op += op->aux;
      goto truth;
    }
    regs.Int((op - 1)->dst, holds);
    if (kDebugger) goto* kLabels[op->kind];
    XUT_NEXT();
  }
  if (op->flags & SVMF_FALLS_ON) {
    XUT_DONE();  // (where it holds, on at aux2: the next operation unless SVMF_ON_AT)
  } else {
    XUT_FINISH();
    if (holds && !(op->flags & SVMF_ON_AT)) {
      ++op;
      XUT_FALL();
    }
  }
  // into a loop's body where it holds, else on at the target; where the group's head checked
  // the group there, with its budget only
  if (holds) {
    const bool folded = op->flags & SVMF_ON_CHECKED;
    op = OpFrom(op, op->aux2);
    if (folded) XUT_BUDGETED();
    XUT_JUMPED();
  }
  {
    const bool folded = op->flags & SVMF_TARGET_CHECKED;
    op = OpFrom(op, op->aux);
    if (folded) XUT_BUDGETED();
  }
  XUT_JUMPED();

k_for : {
  const ScriptValue* end = XUT_PLACE(op->a);
  const ScriptValue* step = XUT_PLACE(op->b);
  const uint32_t stepType = step->type & ST_ATTR_CLEAR, endType = end->type & ST_ATTR_CLEAR;
  if (stepType != STC_INT && stepType != STC_FLOAT) goto alone;
  const bool negative =
      stepType == STC_FLOAT ? !(Script_BitsToFloat(step->value) >= 0.0f) : int32_t(step->value) < 0;
  ScriptValue* var;
  const bool inFrame = op->arg & 0x8000;
  if (inFrame) {
    var = &ctx->stack[ctx->run.frameBase + Script_SlotOfRef(op->arg)].v;
  } else if (op->arg < SCRIPT_MAX_GLOBALS) {
    var = &globals[op->arg].value;
  } else {
    goto alone;
  }
  if (endType != (var->type & ST_ATTR_CLEAR) || (endType != STC_INT && endType != STC_FLOAT)) goto alone;
  bool go;
  if (endType == STC_INT) {
    const int32_t v = int32_t(var->value), limit = int32_t(end->value);
    go = negative ? v >= limit : limit >= v;
    XUT_BECOME(ForKind(*op, var, int32_t((inFrame ? Script_SlotOfRef(op->arg) * int32_t(sizeof(ScriptValueSlot))
                                                   : int32_t(TA_FromPtr(var)))),
                       inFrame, end, step));
  } else {
    const float v = Script_ValueToFloat(var), limit = Script_ValueToFloat(end);
    go = negative ? v >= limit : !(v > limit);
  }
  XUT_FINISH();
  XUT_ON(go);
}
  // the typed int for test: a variable or an end of another type makes it the generic one again
#define XUT_FOR_INT(limitValue)                                                                            \
  const ScriptValue* const var = reinterpret_cast<const ScriptValue*>((op->aux2 & 2 ? frame : arena) + op->aux); \
  if (var->type != STC_INT || !(typed)) [[unlikely]] {                                                      \
    op->kind = SVM_FOR, op->flags |= SVMF_GENERIC;                                                          \
    goto k_for;                                                                                             \
  }                                                                                                         \
  const int32_t v = int32_t(var->value), limit = (limitValue);                                              \
  XUT_DONE();  /* (its group took no values) */                                                             \
  XUT_ON(op->aux2 & 1 ? v >= limit : limit >= v)
k_for_int : {
  const ScriptValue* const end = XUT_PLACE(op->a);
  const bool typed = end->type == STC_INT;
  XUT_FOR_INT(int32_t(end->value));
}
k_for_inline : {
  constexpr bool typed = true;
  XUT_FOR_INT(op->list);
}
#undef XUT_FOR_INT
k_select : {
  const ScriptValue* v = XUT_PLACE(op->a);
  if (v->type != STC_INT) goto alone;
  const int32_t value = int32_t(v->value);
  int32_t at;  // the case's place in the list
  if (op->aux2) {
    // by the table from its lowest value on, else the entry after it
    const ScriptSelectCase* t = dc->cases + op->aux;
    const uint32_t k = uint32_t(value) - uint32_t(t->low);
    at = t[k < uint32_t(op->aux2) ? k : uint32_t(op->aux2)].high;
  } else {
    at = Script_CaseOf(dc->cases + op->list, op->n, value);
  }
  if (op->borrowed) DropFrom(ctx, depth0 - op->borrowed);
  XUT_DONE();
  // the case's operation read at a fixed place of the list, picked by a jump of
  // its own: the processor predicts the jump, and the operations after it need
  // not wait for the value (the first 16 cases)
  {
    const ScriptSelectCase* const c = dc->cases + op->list;
#define XUT_CASE(k) \
  case k: op = OpAt(ops, c[k].target); break;
    switch (at) {
      XUT_CASE(0) XUT_CASE(1) XUT_CASE(2) XUT_CASE(3) XUT_CASE(4) XUT_CASE(5) XUT_CASE(6) XUT_CASE(7)
      XUT_CASE(8) XUT_CASE(9) XUT_CASE(10) XUT_CASE(11) XUT_CASE(12) XUT_CASE(13) XUT_CASE(14) XUT_CASE(15)
      default: op = OpAt(ops, c[at].target);
    }
#undef XUT_CASE
  }
  XUT_JUMPED();
}
k_push : {
  // the values read, the taken ones dropped, the values put where the instructions leave them
  if (op->borrowed) DropFrom(ctx, depth0 - op->borrowed);
  const bool ok = PushPlaces(ctx, *op, places, bases);
  XUT_DONE();
  ++op;
  if (!ok) {
    NoBlock(ctx, pc = op->entry);
    goto out;
  }
  if (!kDebugger && budget <= 0) {
    pc = op->entry;  // (the slice's end: the debugger path enters the line there first)
    goto out;
  }
  goto arrived;
}
k_call : {
  // (the debugger path: through the function's header line, and for a call that enters the body
  // into its first line, where both may be passed quietly, found so once a run; else the call's
  // instructions enter them)
  if (kDebugger && uint16_t(op->b.slot) != mark) {
    if (!Script_QuietLine(ls->lines, op->aux2) ||
        (op->flags & SVMF_ENTERS && !Script_QuietLine(ls->lines, ops[op->target].line)))
      goto alone;
    op->b.slot = int16_t(mark);
  }
  if (op->borrowed) DropFrom(ctx, depth0 - op->borrowed);
  // the frame's words and the callee's frame base, then the values from k on
  // up to end: the quick ones here, from the first other one on as their
  // pushes leave them (no storage for one: the memory's error at the call, out
  // of the way of the quick ones)
#define XUT_CALL_WORDS()                                                                      \
  const int n = op->n;                                                                        \
  const uint32_t sp = ctx->depth + uint32_t(n) + 2; /* the callee's frame base */             \
  ScriptValueSlot* const to = ctx->stack + ctx->depth;                                        \
  const ScriptPlace* const p = places + op->list;                                             \
  /* the return address and the caller's frame base (no value is read from there) */          \
  ScriptValueSlot* const words = to + n;                                                      \
  words[0] = {{STC_CODEADDR, uint32_t(op->aux)}, SOWN_STACK};                                 \
  words[1] = {{STC_INT, uint32_t(fb)}, SOWN_STACK};                                           \
  /* the callee's frame before its values (no copy reads the depth or the frame base) */      \
  ctx->depth = sp;                                                                            \
  /* the mark with the continuation of a call of SVMF_RESUMES; for any other an older one */  \
  g_resumes[sp] = runMark + uint64_t(int64_t(op->a.offset));                                  \
  ctx->run.frameBase = int32_t(sp)
#define XUT_ARGUMENTS(k, end)                                                    \
  for (int x = (k); x < (end); ++x)                                              \
    if (!QuickValue(&to[x], p[x], XUT_PLACE(p[x]), arena)) [[unlikely]] {       \
      if (!PlaceValues(to, p, x, (end), bases)) NoBlock(ctx, int32_t(op->aux)); \
      break;                                                                     \
    }
  // the whole list is the frame: the result slot and the count written directly
#define XUT_WHOLE_FRAME()                          \
  to[0] = {{STC_INT, 0}, SOWN_STACK};              \
  words[-1] = {{STC_INT, uint32_t(n - 2)}, SOWN_STACK}; \
  XUT_ARGUMENTS(1, n - 1)
  XUT_CALL_WORDS();
  if ((op->flags & SVMF_FRAME) && !op->op) {
    XUT_WHOLE_FRAME();
  } else {
    XUT_ARGUMENTS(0, n);
  }
  frame = reinterpret_cast<uint8_t*>(words + 2);
  XUT_DONE();
  const bool entered = op->flags & SVMF_ENTERS;
  if (kDebugger && !entered) line = op->aux2;
  op = OpFrom(op, op->b.offset);
  if (!entered) goto arrived;
  if (kDebugger) line = op->line;  // (a quiet line, as the call found it)
  // the callee's first group: the frame just built proved its slots; the call's
  // values are counted in above (a call's need is at least 1)
  seen = std::max(seen, depth0 + above - 1), above = 0;
  depth0 = ctx->depth;  // (sp, not kept across the values)
  if (budget < op->statement || depth0 > op->limit) goto alone;
  XUT_CHECKED();
  goto* kLabels[op->kind];
}
k_call_frame : {
  // a call whose list is the whole frame, no values taken, into the body's first group (as k_call
  // goes; the debugger path takes k_call's way)
  if (kDebugger) goto k_call;
  XUT_CALL_WORDS();
  // (the first argument before the others' loop)
  to[0] = {{STC_INT, 0}, SOWN_STACK};
  words[-1] = {{STC_INT, uint32_t(n - 2)}, SOWN_STACK};
  if (n > 2) {
    if (QuickValue(&to[1], p[1], XUT_PLACE(p[1]), arena)) [[likely]] {
      XUT_ARGUMENTS(2, n - 1)
    } else if (!PlaceValues(to, p, 1, n - 1, bases)) {
      NoBlock(ctx, int32_t(op->aux));
    }
  }
#undef XUT_WHOLE_FRAME
#undef XUT_ARGUMENTS
#undef XUT_CALL_WORDS
  frame = reinterpret_cast<uint8_t*>(words + 2);
  XUT_DONE();
  op = OpFrom(op, op->b.offset);
  // the peak's count moves up with the depth (the call's need holds its frame: it stays above 0)
  const uint32_t d = ctx->depth;
  above -= d - depth0;
  depth0 = d;
  if (budget < op->statement || depth0 > op->limit) goto alone;
  XUT_CHECKED();
  goto* kLabels[op->kind];
}
k_return_value : {
  // as the return moves the value into the result slot and leaves the frame
  // the frame's words below its base: the count, the return address, the caller's frame base
  // a frame the engine's call built lies below the callee's values with its
  // words as written; any other form (attributes, a call from outside) the
  // run operations take
  // (a step out: the debugger path's only; the fast path runs without the debugger)
  if (kDebugger && ctx->debugCommand == 7) goto alone;
  const ScriptValueSlot* const words = reinterpret_cast<const ScriptValueSlot*>(frame);
  const ScriptValue &count = words[-3].v, &ret = words[-2].v, &caller = words[-1].v;
  {
    // a built frame's plain result with budget left for the caller's drop (the debugger
    // path: on its line, where it may be passed quietly): the result written, then left with the drop
    // (its mark read again below: nothing kept from here for the other ways)
    const uint64_t r = g_resumes[fb];
    const bool built = (r ^ runMark) < kResumeStep;
    const ScriptValue* const v = XUT_PLACE(op->a);
    ScriptOp* const next = built ? OpAt(ops, int32_t(r & (kResumeStep - 1))) : op;
    if (built && v->type <= STC_FLOAT && op->a.kind != SPK_BORROWED &&
        budget > int32_t(op->dst) + (kDebugger ? 0 : next[1].statement) && (!kDebugger || quiet(next))) [[likely]] {
      // (the type and value moved as one word)
      ScriptValueSlot* const result = const_cast<ScriptValueSlot*>(words) - 4 - int32_t(count.value);
      std::memcpy(&result->v, v, sizeof result->v);
      result->owner = op->a.kind == SPK_SLOT ? reinterpret_cast<const ScriptValueSlot*>(v)->owner : int32_t(SOWN_STACK);
      XUT_DONE();
      op = next;
      callerBase = caller.value;
      goto leave_built;
    }
    if constexpr (kDebugger) {
      // a double result where the last argument is a double in a block of the stack's own, as on
      // the fast path below
      const ScriptValueSlot& last = words[-4];
      if (built && v->type == STC_DOUBLE && op->a.kind != SPK_BORROWED && next->n >= 2 && count.value &&
          budget > int32_t(op->dst) && DoubleFits(v->value) && last.v.type == STC_DOUBLE &&
          last.owner == SOWN_STACK && StackBlockAt(last.v.value) >= 0 && quiet(next))
        goto return_double;
    }
  }
  uint64_t r = g_resumes[fb];
  if constexpr (kDebugger) asm("" : "+r"(r));  // (the debugger path: read again, nothing kept from above)
  resume = (r ^ runMark) < kResumeStep;
  if (!kDebugger && resume) {
    // (the fast path) a double result where the last argument is a double in a block of the stack's own
    // (its type read again here: the plain way keeps nothing of it)
    const ScriptValue* v = XUT_PLACE(op->a);
    asm("" : "+r"(v));
    const ScriptOp* const next = OpAt(ops, int32_t(r & (kResumeStep - 1)));
    const ScriptValueSlot& last = words[-4];
    if (v->type == STC_DOUBLE && op->a.kind != SPK_BORROWED && next->n >= 2 && count.value &&
        budget > int32_t(op->dst) + next[1].statement && DoubleFits(v->value) && last.v.type == STC_DOUBLE &&
        last.owner == SOWN_STACK && StackBlockAt(last.v.value) >= 0)
      goto return_double;
  }
  const int32_t countIndex = fb - 3;
  if (!resume) [[unlikely]] {
    if (countIndex < 0 || uint32_t(fb) > depth0 - op->borrowed) goto alone;
    if (count.type != STC_INT || count.value > 16u || countIndex - 1 - int32_t(count.value) < 0 ||
        caller.type != STC_INT || caller.value > 255u || ret.type != STC_CODEADDR ||
        ret.value >= uint32_t(dc->codeLength))
      goto alone;
    if (dc->opAt[ret.value] < 0) goto alone;
  }
  // (a built frame's continuation is its call's, the caller's drop the decoding found)
  const int32_t n = int32_t(count.value);
  const int32_t to = resume ? int32_t(r & (kResumeStep - 1)) : dc->opAt[ret.value];
  const int32_t saved = int32_t(caller.value);
  ScriptOp* const next = OpAt(ops, to);
  // (the debugger path: the caller's drop only where its line may be passed quietly)
  const uint32_t dropped =
      !kDebugger || quiet(next) ? DropAfter(next, uint32_t(fb - 2), budget - op->dst, true, resume) : 0;
  // (the slot below the count and the n values: stack[countIndex - 1 - n])
  ScriptValueSlot& result = const_cast<ScriptValueSlot*>(words)[-4 - n];
  const ScriptValue* const v = XUT_PLACE(op->a);
  if (v->type <= STC_FLOAT && op->a.kind != SPK_BORROWED) [[likely]] {
    // a plain value copied, a slot's with its owner word (a built frame's result slot holds the call's 0)
    if (!resume && result.v.type > STC_FLOAT) Script_FreeValue(&result.v);
    result = {*v, op->a.kind == SPK_SLOT ? reinterpret_cast<const ScriptValueSlot*>(v)->owner : int32_t(SOWN_STACK)};
  } else {
    ScriptValueSlot* arg = nullptr;  // a double argument whose block the drop would free
    if (dropped >= 2 && v->type == STC_DOUBLE && DoubleFits(v->value) && op->a.kind != SPK_BORROWED) {
      // the count is dropped first, then the arguments from the last on
      // (the last argument is the slot below the count: stack[countIndex - 1])
      ScriptValueSlot* a = const_cast<ScriptValueSlot*>(words) - 4;
      ScriptValueSlot* const past = a - std::min<int32_t>(n, int32_t(dropped) - 1);
      for (; a > past; --a) {
        if (a->v.type == STC_DOUBLE && a->owner == SOWN_STACK && StackBlockAt(a->v.value) >= 0) {
          arg = a;
          break;
        }
      }
    }
    if (arg) [[likely]] {
      // the double into that block, which moves to the result (a built frame's result slot holds the call's 0)
      if (v != &arg->v) std::memcpy(arena + arg->v.value, arena + v->value, 8);
      if (!resume && result.v.type > STC_FLOAT) Script_FreeValue(&result.v);
      result = *arg;
      Clear(arg);
    } else {
      ScriptValueSlot value;
      if (op->a.kind == SPK_BORROWED) {
        // the value on the stack moves, its owner with it
        ScriptValueSlot* from = const_cast<ScriptValueSlot*>(reinterpret_cast<const ScriptValueSlot*>(v));
        value = *from;
        Clear(from);
      } else if (!PlaceValues(&value, &op->a, 0, 1, bases)) {
        goto alone;
      }
      if (result.v.type > STC_FLOAT) Script_FreeValue(&result.v);
      result = value;
    }
  }
  XUT_DONE();
  op = next;
  if (kDebugger && resume && dropped) {
    // (the debugger path) a built frame's other result (a double, a string, a value on the stack) left with the drop too
    callerBase = uint32_t(saved);
    goto leave_built;
  }
  if (!kDebugger) left = uint32_t(fb) - 2 - dropped, callerBase = uint32_t(saved);
  frame = Leave(ctx, saved, dropped, true);
  XUT_SCOPE_LEFT(saved);
  if (dropped) goto dropped;
  goto arrived;
}
k_return : {
  int32_t saved;
  {
    // (its mark read again below: nothing kept from here for the other ways)
    const uint64_t r = g_resumes[fb];
    if ((r ^ runMark) < kResumeStep &&
        budget > int32_t(op->dst) + (kDebugger ? 0 : OpAt(ops, int32_t(r & (kResumeStep - 1)))[1].statement) &&
        ctx->debugCommand != 7) [[likely]] {
      // a built frame left with the caller's drop (the debugger path: where its line may be passed quietly)
      ScriptOp* const next = OpAt(ops, int32_t(r & (kResumeStep - 1)));
      if (!kDebugger || quiet(next)) {
        XUT_DONE();
        op = next;
        callerBase = reinterpret_cast<const ScriptValueSlot*>(frame)[-1].v.value;
        goto leave_built;
      }
    }
  }
  const uint64_t r = g_resumes[fb];
  resume = (r ^ runMark) < kResumeStep;
  const int32_t to = ReturnTo(ctx, dc, resume, int32_t(r & (kResumeStep - 1)), &saved);
  if (to < 0) goto alone;
  XUT_DONE();
  ctx->stackChanged = 1;
  op = OpAt(ops, to);
  const uint32_t dropped =
      !kDebugger || quiet(op) ? DropAfter(op, uint32_t(ctx->run.frameBase - 2), budget, true, resume) : 0;
  if (!kDebugger) left = uint32_t(ctx->run.frameBase) - 2 - dropped, callerBase = uint32_t(saved);
  frame = Leave(ctx, saved, dropped, resume);
  XUT_SCOPE_LEFT(saved);
  if (dropped) goto dropped;
  goto arrived;
}
return_double : {
  // a built frame's double result into the block of its last argument, a double the caller's
  // drop frees, left with the drop
  ScriptValueSlot* const words = reinterpret_cast<ScriptValueSlot*>(frame);
  ScriptValueSlot* const a = words - 4;
  const ScriptValue* const v = XUT_PLACE(op->a);
  if (v != &a->v) std::memcpy(arena + a->v.value, arena + v->value, 8);
  words[-4 - int32_t(words[-3].v.value)] = *a;
  Clear(a);
  XUT_DONE();
  op = OpAt(ops, int32_t(g_resumes[fb] & (kResumeStep - 1)));
  callerBase = words[-1].v.value;
  goto leave_built;
}
leave_built : {
  // a frame of a call of SVMF_RESUMES left, its result written, and the caller's drop at op run:
  // the frame, its words, the count and the arguments dropped, on at the group after the drop
  // (the debugger path: on the drop's line, into the next one where it may go on)
  ScriptValueSlot* const w = reinterpret_cast<ScriptValueSlot*>(frame) - 3;  // the count
  ScriptValueSlot* const top = ctx->stack + ctx->depth;
  const uint32_t dropped = op->n;
  // the depth and the frame base written first: read back after the drops, kept in no register across them
  ctx->depth = uint32_t(fb) - 2 - dropped;
  ctx->run.frameBase = int32_t(callerBase);
  // (the fast path: plain values cleared here, any other on out of line)
  DropBuiltFrame<kDebugger ? 0 : 3>(top, w, dropped);
  const uint32_t d = ctx->depth;
  const int32_t saved = fb;
  XUT_SCOPE_LEFT(saved);
  frame = reinterpret_cast<uint8_t*>(ctx->stack + saved);
  --budget;
  if (kDebugger) line = op->line, diag = op->last;
  ctx->stackChanged = 1;
  ++op;
  if (above) above += depth0 - d;
  depth0 = d;
  XUT_INTO(op, arrived);
  // (the fast path: the return checked the budget of the group after the drop with its own)
  if constexpr (kDebugger) {
    XUT_AFTER_DROP(d, uint32_t(saved));
  } else {
    XUT_AFTER_DROP_BUDGETED(d, uint32_t(saved));
  }
}
dropped:
  // the caller's drop at op, done by the return (the debugger path: on its
  // line, entered quietly where it is another): its budget and diagnostic offset
  if (kDebugger) line = op->line;
  --budget;
  if (kDebugger) diag = op->last;
  ctx->stackChanged = 1;
  ++op;
  // (the debugger path: into its line where it may go on)
  if (kDebugger && resume) XUT_INTO(op, arrived);
  if (resume) {
    // the group after it: the call's group checked its room and slots; the
    // depth is below the callee's, so the peak's count moves down with it
    // (the fast path: the depth and the frame base as the return left them, not read back)
    const uint32_t d = kDebugger ? ctx->depth : left;
    if (above) above += depth0 - d;
    depth0 = d;
    XUT_AFTER_DROP(d, (kDebugger ? uint32_t(fb) : callerBase));
  }
  goto arrived;
k_drop : {
  const uint32_t n = op->n < ctx->depth ? op->n : ctx->depth;
  DropFrom(ctx, ctx->depth - n);
  XUT_DONE();
  if (n) ctx->stackChanged = 1;
  ++op;
  goto arrived;
}
k_locals : {
  // the values pushed as the declaration pushes them (its head checked their room)
  const uint32_t low = ctx->depth;
  ScriptValueSlot* const to = ctx->stack + low;
  const ScriptPlace* const types = places + op->list;
  bool ok = true;
  for (int k = 0; k < op->n; ++k) {
    const uint32_t t = uint32_t(types[k].offset);
    if ((t & ST_ATTR_CLEAR) != STC_DOUBLE) [[likely]] {
      to[k] = {{t, 0}, SOWN_STACK};
      continue;
    }
    // a double's block as the declaration takes it: a free one of the stack's own holding 0.0 (the
    // built-in double's descriptor has no hook); else by the declaration's way, the values before
    // it on the stack
    if (t == STC_DOUBLE && Blocks().pool->freeCount > 0) {
      to[k] = {{STC_DOUBLE, TakeDoubleBlock(0.0)}, SOWN_STACK};
      continue;
    }
    to[k] = {{0, 0}, SOWN_STACK};
    ctx->depth = low + uint32_t(k) + 1;
    if (!Script_ChangeValueType(&to[k].v, t, SOWN_STACK)) Script_Error(ctx, IE_TYPE_CONFLICT), ok = false;
  }
  ctx->depth = low + op->n;
  ctx->peakDepth = std::max(ctx->peakDepth, ctx->depth);
  ctx->stackChanged = 1;
  XUT_DONE();
  ++op;
  if (!ok) {
    pc = op->entry;
    goto out;
  }
  if (op->run & SVMR_ON) {
    // the group after them: their head checked its room and slots
    XUT_SEEN();
    depth0 = ctx->depth;
    XUT_BUDGETED();
  }
  goto arrived;
}
k_jump : {
  const uint8_t flags = op->flags;  // ON_CHECKED: the group's head checked the target's
  if (kDebugger && (flags & SVMF_ON_BUDGETED) && uint16_t(op->b.slot) != mark) {
    // the lines of the statements doing nothing there, found quiet once a mark
    const ScriptOp* k = OpFrom(op, op->aux2);
    const ScriptOp* const past = OpFrom(op, op->aux);
    while (k < past && Script_QuietLine(ls->lines, k->line)) ++k;
    if (k == past) op->b.slot = int16_t(mark);
  }
  if ((flags & SVMF_ON_BUDGETED) && (!kDebugger || uint16_t(op->b.slot) == mark)) {
    // past the statements doing nothing there (the debugger path: their lines passed quietly)
    budget -= op->arg;
    if (kDebugger) diag = op->list;
    op = OpFrom(op, op->aux);
  } else {
    XUT_SPENT();
    op = OpFrom(op, op->aux2);
  }
  if (flags & SVMF_ON_BUDGETED) XUT_BUDGETED_BEFORE();
  if (flags & SVMF_ON_CHECKED) XUT_BUDGETED();
  XUT_JUMPED();
}
k_next : {
  {
  // a for loop's next: the jump back, the step and the test as their instructions do them, where
  // the budget takes them all and the step's group's checks hold; else the jump alone
  ScriptOp* const top = OpAt(ops, op->target);
  if (budget < op->n) goto next_jump;
  ScriptValue* const var = reinterpret_cast<ScriptValue*>((op->flags & SVMF_NEXT_FRAME ? frame : arena) + op->arg);
  const ScriptValue* const step = XUT_PLACE(op->a);
  if (var->type == STC_FLOAT && (step->type == STC_FLOAT || step->type == STC_INT)) {
    // the float form from now on
    if (!(op->flags & SVMF_GENERIC)) op->kind = op->flags & SVMF_NEXT_FRAME ? kNextFrame : kNextGlobal;
    nextVar = var, nextStep = step;
    goto next_float;
  }
  if (var->type != STC_INT || step->type != STC_INT) goto next_jump;
  const uint32_t value = step->value + var->value;
  // (its group's head checked the step's group)
  XUT_INTO(top, next_jump);
  if (kDebugger && Script_QuietLine(ls->lines, top->line)) {
    // the typed forms' mark: the step's line and, where the test runs on into it, the body's first line quiet
    const ScriptOp* const body = OpFrom(op, op->aux2) + 1;
    if (!(body->run & SVMR_ON) || Script_QuietLine(ls->lines, body->line)) op->quietWay = mark;
  }
  if (op->flags & SVMF_NEXT_FRAME) {
    var->value = value;
  } else if (var->value != value) {
    var->value = value;
    NoteChange(ctx, *reinterpret_cast<const ScriptVariable*>(var));
  }
  budget -= op->op;
  above = std::max<uint32_t>(above, top[1].need);
  const ScriptOp* const test = OpFrom(op, op->aux2);
  const ScriptValue* const end = XUT_PLACE(op->b);
  if (!(op->flags & SVMF_NEXT_TEST) || end->type != var->type) {
    // the test's statement by its operations; of an int variable and step, the int form from now on
    if (!(op->flags & (SVMF_NEXT_TEST | SVMF_GENERIC)))
      op->kind = op->flags & SVMF_NEXT_FRAME ? kNextFrame : kNextGlobal;
    if (kDebugger) diag = top[1].last;
    op = OpAt(ops, op->list);
    goto* kLabels[op->kind];
  }
  const int32_t v = int32_t(value), limit = int32_t(end->value);
  const bool go = int32_t(step->value) < 0 ? v >= limit : limit >= v;
  // the int form from now on
  if (!(op->flags & SVMF_GENERIC)) {
    const bool constants = op->a.kind == SPK_CONSTANT && op->b.kind == SPK_CONSTANT;
    op->kind = uint8_t((op->flags & SVMF_NEXT_FRAME ? kNextFrame : kNextGlobal) + (constants ? 2 : 0));
    if (constants) op->aux = int32_t(step->value), op->list = limit;  // (the test is of place b)
  }
  budget -= op->n - op->op;
  above = std::max<uint32_t>(above, test->need);
  if (kDebugger) diag = test->last;
  if (go) {
    op = const_cast<ScriptOp*>(test) + 1;
    XUT_FALL();
  }
  op = OpAt(ops, test->target);
  XUT_JUMPED();
  }
next_float : {
  // the same on a float variable (nextVar) and a float or int step (nextStep), as the run operations
  // add them and test the end
  ScriptOp* const top = OpAt(ops, op->target);
  if (budget < op->borrowed) goto next_jump;
  XUT_INTO(top, next_jump);
  // (an int step's sign is that of the float it becomes)
  const float by = nextStep->type == STC_INT ? float(int32_t(nextStep->value)) : Script_BitsToFloat(nextStep->value);
  const bool negative = !(by >= 0.0f);
  const float v = by + Script_BitsToFloat(nextVar->value);
  const uint32_t value = Script_FloatToBits(v);
  if (op->flags & SVMF_NEXT_FRAME) {
    nextVar->value = value;
  } else if (nextVar->value != value) {
    nextVar->value = value;
    NoteChange(ctx, *reinterpret_cast<const ScriptVariable*>(nextVar));
  }
  const ScriptValue* const end = XUT_PLACE(op->b);
  if (!(op->flags & SVMF_NEXT_TEST) || end->type != STC_FLOAT) {
    budget -= op->op;
    above = std::max<uint32_t>(above, top[1].need);
    if (kDebugger) diag = top[1].last;
    op = OpAt(ops, op->list);
    goto* kLabels[op->kind];
  }
  // the step's statement and the test's at once (need: the most of either)
  const ScriptOp* const test = OpFrom(op, op->aux2);
  budget -= op->n;
  above = std::max<uint32_t>(above, op->need);
  if (kDebugger) diag = test->last;
  const float limit = Script_BitsToFloat(end->value);
  if (negative ? v >= limit : !(v > limit)) {
    op = const_cast<ScriptOp*>(test) + 1;
    XUT_INTO_BODY();
  }
  op = OpAt(ops, test->target);
  XUT_JUMPED();
}
next_jump:
  XUT_SPENT();
  op = OpAt(ops, op->target);
  XUT_JUMPED();
}
  // the same on an int variable (kConstants: the step and the end constants, their ints in aux and
  // list; else the step and the end values wherever they are, or the test a statement of its own);
  // the debugger path into the step's line quietly; where the budget or a breakpoint do not let it,
  // the general form
#define XUT_NEXT_INT(kFrame, kConstants)                                                                       \
  {                                                                                                            \
    ScriptValue* const var = reinterpret_cast<ScriptValue*>((kFrame ? frame : arena) + op->arg);               \
    const ScriptValue* const step = XUT_PLACE(op->a);                                                         \
    const ScriptValue* const end = XUT_PLACE(op->b);                                                          \
    if (var->type != STC_INT || (!kConstants && (step->type != STC_INT || end->type != STC_INT))) [[unlikely]] { \
      if (!kConstants && var->type == STC_FLOAT && (step->type == STC_FLOAT || step->type == STC_INT)) {       \
        nextVar = var, nextStep = step;                                                                        \
        goto next_float;                                                                                       \
      }                                                                                                        \
      op->kind = SVM_NEXT, op->flags |= SVMF_GENERIC;                                                          \
      goto k_next;                                                                                             \
    }                                                                                                          \
    if (budget < op->borrowed) goto k_next;                                                                    \
    if constexpr (kDebugger) {                                                                                 \
      /* the step's line, quiet by the mark */                                                                 \
      if (op->quietWay != mark) [[unlikely]] goto k_next;                                                 \
      line = OpAt(ops, op->target)->line;                                                                      \
    }                                                                                                          \
    const int32_t by = kConstants ? op->aux : int32_t(step->value);                                            \
    const uint32_t value = uint32_t(by) + var->value;                                                          \
    if (kFrame) {                                                                                              \
      var->value = value;                                                                                      \
    } else if (var->value != value) {                                                                          \
      var->value = value;                                                                                      \
      NoteChange(ctx, *reinterpret_cast<const ScriptVariable*>(var));                                          \
    }                                                                                                          \
    int32_t limit = kConstants ? op->list : int32_t(end->value);                                              \
    if (!kConstants && !(op->flags & SVMF_NEXT_TEST)) {                                                        \
      /* an end that is the sum or difference of two ints (place b the first): computed here */              \
      const ScriptValue* const y = XUT_PLACE(OpAt(ops, op->list)->b);                                          \
      if (!(op->flags & SVMF_NEXT_SUM) || y->type != STC_INT) {                                                \
        /* the test's statement by its operations (place b is the step's or the sum's first) */              \
        budget -= op->op;                                                                                      \
        above = std::max<uint32_t>(above, OpAt(ops + 1, op->target)->need);                                    \
        if (kDebugger) diag = OpAt(ops + 1, op->target)->last;                                                 \
        op = OpAt(ops, op->list);                                                                              \
        goto* kLabels[op->kind];                                                                               \
      }                                                                                                        \
      const uint32_t negate = 0u - ((op->flags / SVMF_NEXT_DIFFERENCE) & 1u);                                  \
      limit = int32_t(uint32_t(limit) + ((y->value ^ negate) - negate));                                        \
    }                                                                                                          \
    budget -= op->n;                                                                                           \
    above = std::max<uint32_t>(above, op->need);                                                               \
    ScriptOp* const test = OpFrom(op, op->aux2);                                                               \
    if (kDebugger) diag = test->last;                                                                          \
    if (kDebugger ? (by < 0 ? int32_t(value) >= limit : limit >= int32_t(value))                              \
                  : (int32_t(value) ^ (by >> 31)) <= (limit ^ (by >> 31))) {                                   \
      op = test + 1;                                                                                           \
      XUT_INTO_QUIET_BODY();                                                                                   \
    }                                                                                                          \
    op = OpAt(ops, test->target);                                                                              \
    XUT_JUMPED();                                                                                              \
  }
k_next_global:
  XUT_NEXT_INT(false, false)
k_next_frame:
  XUT_NEXT_INT(true, false)
k_next_global_k:
  XUT_NEXT_INT(false, true)
k_next_frame_k:
  XUT_NEXT_INT(true, true)
#undef XUT_NEXT_INT
k_nothing : {
  XUT_SPENT();
  ++op;
  if ((op - 1)->flags & SVMF_ON_BUDGETED) XUT_BUDGETED_BEFORE();
  XUT_FALL();
}
k_skip : {
  // the truth decides the && / || ahead: there, where the operations before it compute on ints only
  holds = op->op;
  if ((reinterpret_cast<const ScriptValue*>(arena + op->arg)->value != 0) == holds &&
      XUT_PLACE(op->a)->type == STC_INT && XUT_PLACE(op->b)->type == STC_INT) {
    op += op->aux;
    goto truth;
  }
  XUT_NEXT();
}
k_append : {
  // s = s + a + b ...: the parts appended to s in place; s = a + b ...
  // (fresh): built apart, then assigned to s as the assignment does; where a
  // part cannot be, the stack and s are made as the instructions would have
  // them there
  const bool fresh = op->flags & SVMF_FRESH;
  ScriptValue* s;
  int32_t owner;
  int stored;  // the text assigned (0: no block for it)
  if (op->flags & SVMF_GLOBAL_TARGET) {
    s = &globals[op->arg].value;
    owner = op->arg;
  } else {
    ScriptValueSlot* slot = &ctx->stack[ctx->run.frameBase + op->arg];
    s = &slot->v;
    owner = fresh ? slot->owner : int32_t(SOWN_STACK);
  }
  uint32_t type = s->type;  // the chain's: s's, or its first part's where it is fresh
  const char* text;
  int32_t length = 0;
  if ((type & ~ST_ENC_MASK) != STC_STRING) {
    // a frame slot of a number (the decoder could not know its type), "v = v + a + b ...": the
    // sums as the operator makes them, then the assignment
    if (fresh || (op->flags & SVMF_GLOBAL_TARGET)) goto alone;
    const ScriptValue* sum = s;
    for (const ScriptAppendPart* part = dc->parts + op->list; part < dc->parts + op->list + op->n; ++part) {
      if (part->n || !Arith<SOP_ADD>(sum, XUT_PLACE(part->place), regs, 0)) goto alone;
      sum = &regs.r->cell[0];
    }
    if (sum->type == type && type <= STC_FLOAT) s->value = sum->value;
    else if (!AssignSlot(sum, reinterpret_cast<ScriptValueSlot*>(s))) goto alone;
    XUT_DONE();
    ++op;
    goto arrived;
  }
  if (!fresh) {
    if ((s->value && !Script_IsHeapAddress(s->value)) || !TextOf(s, type, &text, &length) || length >= SCRIPT_MAX_TEXT)
      goto alone;
    if (s->value) Script_HeapFindAllocation(s->value, nullptr, nullptr, &owner);
  }
  const int32_t before = length;
  bool kept = !fresh && s->value;  // an empty text so far that the instructions keep in a block
  const ScriptAppendPart* parts = dc->parts + op->list;
  int32_t ran = fresh ? 0 : 1;  // instructions done: the push of s
  int32_t at2 = fresh ? op->entry : op->entry + Script_InstructionOperandLength(code + op->entry) + 1;  // the next one
  int32_t lastAt = op->entry;
  uint32_t width = 1;  // the most values the instructions had on the stack so far
  for (int k = 0; k < op->n; ++k) {
    const ScriptAppendPart& part = parts[k];
    const bool first = fresh && !k;  // no text so far, no addition after it
    const char* t;
    int32_t n;
    int32_t grown;  // the length after the part
    if (!part.n) {
      const ScriptValue* v = XUT_PLACE(part.place);
      if (first) {
        if ((v->type & ~ST_ENC_MASK) != STC_STRING) goto alone;
        type = v->type;
      }
      if (!TextOf(v, type, &t, &n) || (grown = AppendPart(fresh, s, owner, length, t, n)) < 0) {
        // before the part: the text so far on the stack
        Unappend(ctx, ctx->depth++, fresh, s, type, length, before);
        budget -= ran;
        diag = lastAt;
        if (depth0 + width > ctx->peakDepth) ctx->peakDepth = depth0 + width;
        ctx->stackChanged = 1;
        cur = at2;
        goto operation;
      }
      length = grown;
      width = width > 2 || first ? width : 2;
      ran += first ? 1 : 2;
      lastAt = first ? part.last : part.end;  // the addition
      at2 = first ? part.end : part.end + 1;
      continue;
    }
    const uint32_t w = (first ? 0 : 1) + uint32_t(part.values);
    if (part.function) {
      // computed from its arguments' values where they are of the types it takes
      const ScriptValue* args[3] = {};
      for (int32_t q = 0; q < part.argc && q < 3; ++q) args[q] = XUT_PLACE(places[part.args + q]);
      PartText& r = g_partText;
      if (FunctionText(part.function, args, &r)) {
        if (first && op->n == 1 &&
            (stored = AssignText(ctx, s, owner, op->flags & SVMF_GLOBAL_TARGET ? &globals[op->arg] : nullptr, r)) >= 0)
          goto assigned;  // the function alone: its text assigned from where it lies
        if ((first || SameEncoding(r.type, type)) && (grown = AppendPart(fresh, s, owner, length, r.text, r.n)) >= 0) {
          length = grown;
          if (first) type = r.type, kept = r.kept;
          width = width > w ? width : w;
          ran += first ? part.n : part.n + 1;
          lastAt = first ? part.last : part.end;
          at2 = first ? part.end : part.end + 1;
          continue;
        }
      }
    }
    // a text function: its instructions by their run operations, above a
    // stand-in for the text so far
    const uint32_t low = ctx->depth;
    if (!first) ctx->stack[ctx->depth++] = {{type, 0}, 0};
    XUT_COMPONENT();
    XUT_SCOPES();
    for (int32_t q = 0; q < part.n; ++q) {
      ctx->pc = ctx->codeStart + TAddr(at2 + 1);
      lastAt = at2;
      g_scriptRunOps[code[at2]](ctx);
      XUT_FRAME();
      g_scopedBase = fb;
      at2 = int32_t(ctx->pc - ctx->codeStart);
      ++ran;
      if (host->errorCode || Script_CodeStamp() != stamp) {
        if (!first) Unappend(ctx, low, fresh, s, type, length, before);
        budget -= ran;
        diag = lastAt;
        pc = -1;
        goto out;
      }
    }
    runMark = g_scriptResumeMark;  // (a call from outside inside it moves it on)
    const ScriptValueSlot& top = ctx->stack[ctx->depth - 1];
    const uint32_t values = first ? 1 : 2;  // the result, above the text so far
    if (first && (top.v.type & ~ST_ENC_MASK) == STC_STRING) type = top.v.type;
    if (ctx->depth != low + values || !TextOf(&top.v, type, &t, &n) ||
        (grown = AppendPart(fresh, s, owner, length, t, n)) < 0) {
      // the function's result stays above the text so far; the addition runs alone
      if (!first) Unappend(ctx, low, fresh, s, type, length, before);
      budget -= ran;
      diag = lastAt;
      cur = at2;
      goto operation;
    }
    length = grown;
    if (first) kept = top.v.value != 0;
    if (low + values > ctx->peakDepth) ctx->peakDepth = low + values;
    Script_Pop(ctx);
    if (!first) Clear(&ctx->stack[--ctx->depth]);
    width = width > w ? width : w;
    if (!first) {
      ++ran;
      lastAt = at2;
      at2 += 1;
    }
  }
  stored = 1;
  if (fresh) {
    // the assignment: a global's change noted where the text differs
    bool changed = false;
    if (op->flags & SVMF_GLOBAL_TARGET) {
      const char* now = length || kept ? g_chain : nullptr;
      const char* was = Script_TextOf(s);
      changed = !now || !was                   ? now != was
                : SameEncoding(type, s->type) ? std::strcmp(now, was) != 0
                                              : Script_CompareText(now, type, was, s->type) != 0;
    }
    stored = PutText(s, owner, g_chain, length, type);
    if (changed) NoteChange(ctx, globals[op->arg]);
  } else if ((length != before || (!before && kept)) && (op->flags & SVMF_GLOBAL_TARGET)) {
    // (the instructions' sum of nothing onto an empty text in a block has none: a change)
    NoteChange(ctx, globals[op->arg]);
  }
assigned:
  XUT_DONE();
  ++op;
  if (!stored) [[unlikely]] {
    NoBlock(ctx, pc = op->entry);
    goto out;
  }
  goto arrived;
}

store:
  ++op;
  if (wordType > STC_INT16) {
  } else if (op->kind == SVM_SET_GLOBAL) {
    ScriptVariable& g = *reinterpret_cast<ScriptVariable*>(arena + op->aux);
    if (g.value.type == wordType) {
      if (g.value.value != word) {
        g.value.value = word;
        NoteChange(ctx, g);
      }
      XUT_NEXT_STATEMENT();
    }
    // into a variable of another number type, converted (an int into a narrower int one by its bits)
    if (const ScriptValue v{wordType, word};
        (wordType == STC_INT && StoreWhole(word, &g.value)) ||
        (wordType == STC_FLOAT && StoreTruncated(word, &g.value)) ||
        AssignNumber(&v, &g.value)) {
      NoteChange(ctx, g);
      XUT_NEXT_STATEMENT();
    }
  } else if (op->kind == SVM_SET_SLOT) {
    ScriptValueSlot* slot = reinterpret_cast<ScriptValueSlot*>(frame) + op->arg;
    if (slot->v.type == wordType) {
      slot->v.value = word;
      XUT_NEXT_STATEMENT();
    }
    if (const ScriptValue v{wordType, word};
        (wordType == STC_INT && StoreWhole(word, &slot->v)) || AssignNumber(&v, &slot->v))
      XUT_NEXT_STATEMENT();
  }
  // the write takes it from the register after all
  regs.Int((op - 1)->dst, word, wordType);
  goto* kLabels[op->kind];
store_double:
  // a double into a double variable's own block, as the assignment leaves it
  ++op;
  if (op->kind == SVM_SET_GLOBAL) {
    ScriptVariable& g = *reinterpret_cast<ScriptVariable*>(arena + op->aux);
    if (g.value.type == STC_DOUBLE && DoubleFits(g.value.value)) {
      const bool changed = DoubleIn(arena, g.value.value) != real;
      std::memcpy(arena + g.value.value, &real, 8);
      if (changed) NoteChange(ctx, g);
      XUT_NEXT_STATEMENT();
    }
  } else if (op->kind == SVM_SET_SLOT) {
    ScriptValueSlot* slot = reinterpret_cast<ScriptValueSlot*>(frame) + op->arg;
    if (slot->v.type == STC_DOUBLE && DoubleFits(slot->v.value)) {
      std::memcpy(arena + slot->v.value, &real, 8);
      XUT_NEXT_STATEMENT();
    }
  }
  regs.Double((op - 1)->dst, real);
  goto* kLabels[op->kind];
  // the typed forms: on operands of another type the operation is the generic one again
#define XUT_RESULT_I(e) XUT_RESULT_WORD(e, STC_INT)
#define XUT_RESULT_F(e) XUT_RESULT_WORD(Script_FloatToBits(e), STC_FLOAT)
#define XUT_RESULT_D(e)                               \
  real = (e);                                         \
  if (op->flags & SVMF_STORE_NEXT) goto store_double; \
  regs.Double(op->dst, real);                         \
  XUT_NEXT_HANDED()
#define XUT_RESULT_C(e) holds = (op->aux2 >> ((e) + 1)) & 1; goto truth
#define XUT_RESULT_L(e) holds = (e); goto truth
#define XUT_RESULT_B(e)                   \
  holds = (e);                            \
  ++op;                                   \
  goto branch_checked
#define XUT_TYPED(name, generic, opcode, T, result, check, expr, ka, kb)                     \
  {                                                                                          \
    const ScriptValue* const x = ka == kInline ? nullptr : XUT_AT(ka, op->a);                \
    const ScriptValue* const y = kb == kInline ? nullptr : XUT_AT(kb, op->b);                \
    decltype(Operand<T>::Bits(nullptr)) a, b;                                                \
    const bool ra = ka == kInline || Operand<T>::Is(x), rb = kb == kInline || Operand<T>::Is(y); \
    if (ra && rb) [[likely]] {                                                               \
      a = ka == kInline ? Operand<T>::Bits(InlineA(*op)) : Operand<T>::Of(x, arena);         \
      b = kb == kInline ? Operand<T>::Bits(InlineB(*op)) : Operand<T>::Of(y, arena);         \
    } else if (T == STC_DOUBLE && !kDebugger && ka != kInline && kb != kInline && ra &&      \
               y->type == STC_INT) {                                                         \
      /* (the fast path: an int on the right of a double, widened) */                        \
      a = Operand<T>::Of(x, arena);                                                          \
      b = decltype(b)(int32_t(y->value));                                                    \
    } else if (T != STC_INT && (Reload(), true) &&                                           \
               (ra ? (a = ka == kInline ? Operand<T>::Bits(InlineA(*op)) : Operand<T>::Of(x, arena), true) \
                   : Widened<T>(x, kb != kInline && rb, op->n & 15u, &a)) &&                 \
               (rb ? (b = kb == kInline ? Operand<T>::Bits(InlineB(*op)) : Operand<T>::Of(y, arena), true) \
                   : Widened<T>(y, ka != kInline && ra, op->n >> 4, &b))) {                  \
    } else if (T == STC_INT && !kDebugger && (Reload(), true) &&                             \
               (ka == kInline ? (a = Operand<T>::Bits(InlineA(*op)), true) : NarrowOperand(x, &a)) && \
               (kb == kInline ? (b = Operand<T>::Bits(InlineB(*op)), true) : NarrowOperand(y, &b))) { \
    } else {                                                                                 \
      /* (the debugger path: narrower ints by the mixed form) */                             \
      if (T == STC_INT && kDebugger && uint32_t(op->target) >> 24 == op->kind) goto narrow;  \
      const auto r = Converted<T>(x, y, *op, arena);                                         \
      if (!r.ok) {                                                                           \
        op->kind = generic, op->flags |= SVMF_GENERIC;                                       \
        goto* kLabels[generic];                                                              \
      }                                                                                      \
      a = r.a, b = r.b;                                                                      \
    }                                                                                        \
    if (!(check)) goto alone;                                                                \
    XUT_RESULT_##result(expr);                                                               \
  }
  // a unary operator: on an operand of another type the operation is the generic one again
k_unary : {
  const ScriptValue* const x = XUT_PLACE(op->a);
  uint32_t a;
  float f;
  if constexpr (kDebugger) {
    if (op->aux2 == kWidenInt && x->type == (op->n & 15u)) [[likely]] {
      XUT_RESULT_I(Widened(x->value, kNarrowings[op->n & 15u]));
    }
  }
  switch (op->aux2) {
    case kNegateInt: if (Read<STC_INT>(x, op->n, arena, &a)) { XUT_RESULT_I(0u - a); } break;
    case kNegateFloat: if (Read<STC_FLOAT>(x, op->n, arena, &f)) { XUT_RESULT_F(-f); } break;
    case kNegateDouble:  // (made for a double only: any other operand takes the generic form)
      if (Operand<STC_DOUBLE>::Is(x)) [[likely]] { XUT_RESULT_D(-Operand<STC_DOUBLE>::Of(x, arena)); }
      break;
    case kNotInt: if (Read<STC_INT>(x, op->n, arena, &a)) { XUT_RESULT_L(a == 0); } break;
    default:  // (kWidenInt: below)
      if (op->aux2 == kComplementInt && Read<STC_INT>(x, op->n, arena, &a)) { XUT_RESULT_I(~a); }
      break;
  }
  if (op->aux2 == kWidenInt) {  // the int form takes it on (see narrow)
    op->kind = uint8_t(uint32_t(op->target) >> 24);
    goto* kLabels[op->kind];
  }
  op->kind = op->aux2 == kNotInt ? SVM_NOT : op->aux2 == kComplementInt ? SVM_COMPLEMENT : SVM_NEGATE;
  op->flags |= SVMF_GENERIC;
  goto* kLabels[op->kind];
}
  // the debugger path's int form on narrower ints: a narrower int's + 0 the unary form, the rest mixed
narrow:
  if (uint32_t(op->kind - (SVM_KIND_COUNT + kVariants * kForm_add_i + 4)) < 2u && !*InlineB(*op) &&
      op->n >> 4 == STC_INT) {
    op->kind = kUnary;
    op->aux2 = kWidenInt;  // (its operand's type stays in n's low half)
    goto k_unary;
  }
  op->kind = kIntMixed;
  // an int form on narrower ints: each operand of the type it had, widened as the operator takes it
k_int_mixed : {
  const uint32_t at = uint32_t(op->target);
  if (!kDebugger && at >> 24) {  // the fast path reads narrower ints in the int form (see TypedKind)
    op->kind = uint8_t(at >> 24);
    goto* kLabels[op->kind];
  }
  const ScriptValue* const x = XUT_PLACE(op->a);
  const ScriptValue* const y = XUT_PLACE(op->b);
  const uint32_t tx = op->n & 15u, ty = op->n >> 4;
  if (x->type == tx && y->type == ty) [[likely]] {
    const uint32_t a = Widened(x->value, kNarrowings[tx]), b = Widened(y->value, kNarrowings[ty]);
    switch (at & 255) {
#define XUT_MIXED_STC_INT(name, result, check, expr) \
  case kForm_##name:                                 \
    if (!(check)) goto alone;                        \
    XUT_RESULT_##result(expr);
#define XUT_MIXED_STC_FLOAT(...)
#define XUT_MIXED_STC_DOUBLE(...)
#define XUT_MIXED_CASE(name, generic, opcode, T, result, check, expr) XUT_MIXED_##T(name, result, check, expr)
      XUT_TYPED_FORMS(XUT_MIXED_CASE)
      XUT_LOGICAL_FORMS(XUT_MIXED_CASE)
#undef XUT_MIXED_CASE
#undef XUT_MIXED_STC_INT
#undef XUT_MIXED_STC_FLOAT
#undef XUT_MIXED_STC_DOUBLE
      default: __builtin_unreachable();  // (only the int forms are made so)
    }
  }
  op->kind = kTypedForms[at & 255].generic;
  op->flags |= SVMF_GENERIC;
  goto* kLabels[op->kind];
}
#define XUT_LOGICAL_INT(xa, yb)                                              \
  {                                                                          \
    const ScriptValue *const x = (xa), *const y = (yb);                      \
    if (x->type == STC_INT && y->type == STC_INT) [[likely]] {               \
      holds = op->op == 0x2F ? x->value && y->value : x->value || y->value;  \
      goto truth;                                                            \
    }                                                                        \
    op->kind = SVM_LOGICAL;                                                  \
    op->flags |= SVMF_GENERIC;                                               \
    goto k_logical;                                                          \
  }
k_logical_space : XUT_LOGICAL_INT(XUT_AT(kInSpace, op->a), XUT_AT(kInSpace, op->b))
k_logical_int : XUT_LOGICAL_INT(XUT_PLACE(op->a), XUT_PLACE(op->b))
#undef XUT_LOGICAL_INT
  // a double form's operation after a double result: the operand that is its register read from the
  // register's real (written just before), the other where it is (an int or a float beside it widened);
  // where that is of another type, or neither is handed, the operation as it stands
#define XUT_HANDED(name, v, generic, opcode, T, result, check, expr, ka, kb)                      \
  {                                                                                               \
    double a, b;                                                                                  \
    if (ka == kInSpace && (op->flags & SVMF_HANDED_A)) {                                          \
      a = HandedReal(arena, op->a);                                                               \
      if (kb == kInline) b = Operand<T>::Bits(InlineB(*op));                                      \
      else if (const ScriptValue* const y = XUT_AT(kb, op->b); Operand<T>::Is(y)) b = Operand<T>::Of(y, arena); \
      else if (!Widened<T>(y, true, 0, &b)) goto k_##name##_##v;                                  \
    } else if (kb == kInSpace && (op->flags & SVMF_HANDED_B)) {                                   \
      b = HandedReal(arena, op->b);                                                               \
      if (ka == kInline) a = Operand<T>::Bits(InlineA(*op));                                      \
      else if (const ScriptValue* const x = XUT_AT(ka, op->a); Operand<T>::Is(x)) a = Operand<T>::Of(x, arena); \
      else if (!Widened<T>(x, true, 0, &a)) goto k_##name##_##v;                                  \
    } else {                                                                                      \
      goto k_##name##_##v;                                                                        \
    }                                                                                             \
    if (!(check)) goto alone;                                                                     \
    XUT_RESULT_##result(expr);                                                                    \
  }
#define XUT_FORM_HANDLERS(name, ...)                          \
  k_##name##_ss : XUT_TYPED(name, __VA_ARGS__, kInSpace, kInSpace)  \
  k_##name##_sf : XUT_TYPED(name, __VA_ARGS__, kInSpace, kInFrame)  \
  k_##name##_fs : XUT_TYPED(name, __VA_ARGS__, kInFrame, kInSpace)  \
  k_##name##_ff : XUT_TYPED(name, __VA_ARGS__, kInFrame, kInFrame)  \
  k_##name##_sk : XUT_TYPED(name, __VA_ARGS__, kInSpace, kInline)   \
  k_##name##_fk : XUT_TYPED(name, __VA_ARGS__, kInFrame, kInline)   \
  k_##name##_ks : XUT_TYPED(name, __VA_ARGS__, kInline, kInSpace)   \
  k_##name##_kf : XUT_TYPED(name, __VA_ARGS__, kInline, kInFrame)
  XUT_TYPED_FORMS(XUT_FORM_HANDLERS)
  // the fused forms (XUT_FUSED_FORMS): < (or == where kEqualTest, in the two frame slots' one and on
  // the debugger path, which takes the == and <> forms by these), then == and <> (the fast path's)
#define XUT_LESS (int32_t(a) < int32_t(b)) ^ (uint32_t(op->aux2) >> 31)
#define XUT_EQUAL (a == b) ^ (uint32_t(op->aux2) >> 31)
#define XUT_LESS_OR(both) (kDebugger || (both)) && (op->aux2 & kEqualTest) ? XUT_EQUAL : XUT_LESS
#define XUT_FUSED(expr, ka, kb) XUT_TYPED(cmpb_i, SVM_COMPARE, 0, STC_INT, B, true, expr, ka, kb)
  k_cmpb_i_ss : XUT_FUSED(XUT_LESS_OR(false), kInSpace, kInSpace)
  k_cmpb_i_sf : XUT_FUSED(XUT_LESS_OR(false), kInSpace, kInFrame)
  k_cmpb_i_fs : XUT_FUSED(XUT_LESS_OR(false), kInFrame, kInSpace)
  k_cmpb_i_ff : XUT_FUSED(XUT_LESS_OR(true), kInFrame, kInFrame)
  k_cmpb_i_sk : XUT_FUSED(XUT_LESS_OR(false), kInSpace, kInline)
  k_cmpb_i_fk : XUT_FUSED(XUT_LESS_OR(false), kInFrame, kInline)
  k_cmpb_i_ks : XUT_FUSED(XUT_LESS_OR(false), kInline, kInSpace)
  k_cmpb_i_kf : XUT_FUSED(XUT_LESS_OR(false), kInline, kInFrame)
  k_cmpe_i_ss : if (kDebugger) goto k_cmpb_i_ss;
  XUT_FUSED(a == b, kInSpace, kInSpace)
  k_cmpe_i_sf : if (kDebugger) goto k_cmpb_i_sf;
  XUT_FUSED(a == b, kInSpace, kInFrame)
  k_cmpe_i_sk : if (kDebugger) goto k_cmpb_i_sk;
  XUT_FUSED(a == b, kInSpace, kInline)
  k_cmpe_i_fk : if (kDebugger) goto k_cmpb_i_fk;
  XUT_FUSED(a == b, kInFrame, kInline)
  k_cmpn_i_ss : if (kDebugger) goto k_cmpb_i_ss;
  XUT_FUSED(a != b, kInSpace, kInSpace)
  k_cmpn_i_sf : if (kDebugger) goto k_cmpb_i_sf;
  XUT_FUSED(a != b, kInSpace, kInFrame)
  k_cmpn_i_sk : if (kDebugger) goto k_cmpb_i_sk;
  XUT_FUSED(a != b, kInSpace, kInline)
  k_cmpn_i_fk : if (kDebugger) goto k_cmpb_i_fk;
  XUT_FUSED(a != b, kInFrame, kInline)
#undef XUT_FUSED
#undef XUT_LESS_OR
#undef XUT_EQUAL
#undef XUT_LESS
#define XUT_HANDED_HANDLERS(name, generic, opcode, T, ...) XUT_HANDED_##T(name, generic, opcode, T, __VA_ARGS__)
#define XUT_HANDED_STC_INT(...)
#define XUT_HANDED_STC_FLOAT(...)
#define XUT_HANDED_STC_DOUBLE(name, ...)                                  \
  k_##name##_ss_h : XUT_HANDED(name, ss, __VA_ARGS__, kInSpace, kInSpace) \
  k_##name##_sf_h : XUT_HANDED(name, sf, __VA_ARGS__, kInSpace, kInFrame) \
  k_##name##_fs_h : XUT_HANDED(name, fs, __VA_ARGS__, kInFrame, kInSpace) \
  k_##name##_sk_h : XUT_HANDED(name, sk, __VA_ARGS__, kInSpace, kInline)  \
  k_##name##_ks_h : XUT_HANDED(name, ks, __VA_ARGS__, kInline, kInSpace)
  XUT_TYPED_FORMS(XUT_HANDED_HANDLERS)
#undef XUT_HANDED_HANDLERS
#undef XUT_HANDED_STC_INT
#undef XUT_HANDED_STC_FLOAT
#undef XUT_HANDED_STC_DOUBLE
#undef XUT_HANDED
#undef XUT_FORM_HANDLERS
#undef XUT_TYPED
#undef XUT_RESULT_I
#undef XUT_RESULT_WORD
#undef XUT_RESULT_F
#undef XUT_RESULT_D
#undef XUT_RESULT_C
#undef XUT_RESULT_L
#undef XUT_RESULT_B

jumped:  // at a jump's target outside the run as known: the run's end taken where it was not yet
  if (!checkedEnd && checked) {
    checkedEnd = checked + (checked->run >> SVMR_SPAN_SHIFT) - 1;
    if (op >= checked && op <= checkedEnd && (op->run & SVMR_PURE)) XUT_BUDGETED();
  }
  goto arrived;

arrived:  // at operation op from another statement: its line, and a group's head
  XUT_INTO(op, arrive);
enter:
  // a group's head, a later statement of it its budget (where the slice ends
  // inside the group, the statements before run whole)
  if (!op->count) {
    if (const uint16_t back = op->limit) {
      // a later statement entered from outside its group: the head's checks (of no taken values)
      const ScriptOp* const head = op - back;
      XUT_SEEN();
      depth0 = ctx->depth;
      if (depth0 > head->limit ||
          (head->flags & SVMF_SLOTS && XUT_SLOTS_OUTSIDE(head)))
        goto alone;
      checked = head, checkedEnd = nullptr;
    }
    if (budget < op->statement) goto alone;
    goto* kLabels[op->kind];
  }
  XUT_HEAD();
  goto* kLabels[op->kind];

arrive : {
  // the debugger path into a line it may not simply go on in: entered as the instructions enter it
  XUT_STORE();
  runMark = g_scriptResumeMark += kResumeStep;
  budget = Script_ChangeLine(ctx, ls, op->line, budget);
  line = ls->line;
  if (!ctx->goFlag || line != ctx->currentLine || budget <= 0) {
    pc = op->entry;
    goto out;
  }
  goto enter;
}

alone:
  cur = op->entry;
  if (budget <= 0) {
    pc = cur;
    goto out;
  }
  if (budget < op->statement) {
    // the budget ends inside the statement: its first instructions run as a group of their own
    // (which ends the slice), else by their run operations
    int32_t part = Script_DecodedMade(dc, cur, budget);
    if (part < 0) part = Script_DecodedStart(dc, cur, budget), ops = dc->ops, places = dc->places;
    checked = checkedEnd = nullptr;
    if (part < 0 || ops[part].statement > budget || !ops[part].count) goto operation;
    op = OpAt(ops, part);
    goto arrived;
  }
  // the statement's first instruction by its run operation, then the others as they come
  goto operation;

operation : {
  // the run operation, which may move the program counter anywhere
  if (budget <= 0) {
    pc = cur;
    goto out;
  }
  --budget;
  diag = cur;
  XUT_STORE();
  XUT_COMPONENT();
  XUT_SCOPES();
  ctx->pc = ctx->codeStart + TAddr(cur + 1);
  g_scriptRunOps[code[cur]](ctx);
  runMark = g_scriptResumeMark;  // (a call from outside inside it moves it on)
  g_scopedBase = fb;
  diag = cur;
  if (host->errorCode || Script_CodeStamp() != stamp) {
    pc = -1;  // where the operation stopped, or the code it compiled anew
    goto out;
  }
  const int32_t to = int32_t(ctx->pc - ctx->codeStart);
  if (kDebugger) {
    Script_SyncLineRange(ctx, ls);  // the cached range is the current line's
    const int toLine = Script_LineOfOffset(ctx, ls->lines, to);
    budget = Script_AfterDebuggerStep(ctx, ls, cur, to, toLine, budget);
    line = ls->line;
  }
  XUT_FRAME();
  if (to < 0 || to >= dc->codeLength || !ctx->run.runFlag ||
      (kDebugger && (!ctx->goFlag || ctx->debugCommand > 1 || line != ctx->currentLine))) {
    pc = -1;
    goto out;
  }
  cur = to;
  goto offset;
}

offset : {
  // on at the instruction at offset cur: its group, else its run operation
  const int32_t next = dc->opAt[cur];
  if (next < 0) goto operation;
  op = OpAt(ops, next);
  goto arrived;
}

#undef XUT_QUICKEN
#undef XUT_INTO
#undef XUT_BECOME
#undef XUT_AT
#undef XUT_NEXT_STATEMENT
#undef XUT_ON
#undef XUT_BUDGETED
#undef XUT_FALL
#undef XUT_JUMPED
#undef XUT_FINISH
#undef XUT_DONE
#undef XUT_SPENT
#undef XUT_BUDGETED_BEFORE
#undef XUT_HEAD
#undef XUT_INTO_BODY
#undef XUT_INTO_QUIET_BODY
#undef XUT_AFTER_DROP
#undef XUT_AFTER_DROP_BUDGETED
#undef XUT_SLOTS_OUTSIDE
#undef XUT_TAKEN
#undef XUT_FRAME
#undef fb
#undef XUT_NEXT
#undef XUT_NEXT_HANDED
#undef XUT_PLACE
#undef XUT_CHECKED
out:
  XUT_SEEN();
#undef XUT_SEEN
  XUT_SCOPES();
#undef XUT_SCOPES
#undef XUT_SCOPE_LEFT
  XUT_COMPONENT();
#undef XUT_COMPONENT
  if (seen) {
    ctx->peakDepth = std::max(ctx->peakDepth, seen);
    ctx->stackChanged = 1;
  }
  XUT_STORE();
  if (pc >= 0) ctx->pc = ctx->codeStart + TAddr(pc);  // else the operation has set it
  if (kDebugger) Script_SyncLineRange(ctx, ls);
#undef XUT_STORE
  *budgetIo = budget;
  return true;
}

// A run from the program counter on, where it starts inside a group or the
// budget ends inside the statement there at a group made for it.
template <bool kDebugger>
bool RunFrom(ScriptContext* ctx, ScriptHost* host, const ScriptDecodedCode* dc, int32_t* budgetIo,
             ScriptLineState* ls) {
  if (!dc) return false;
  const int32_t at = int32_t(ctx->pc - ctx->codeStart);
  if (uint32_t(at) >= uint32_t(dc->codeLength)) return false;
  int32_t start = Script_DecodedMade(dc, at, *budgetIo);
  if (start < 0) start = Script_DecodedStart(dc, at, *budgetIo);
  return RunDecoded<kDebugger>(ctx, host, dc, budgetIo, ls, start);
}
}  // namespace

void Script_ForgetResume(uint32_t base) {
  if (base <= uint32_t(SCRIPT_STACK_SIZE)) g_resumes[base] = 0;
}

int Script_RunFastPath(ScriptContext* ctx, ScriptHost* host, int32_t budget) {
  if (budget <= 0) return host->errorCode;
  do {
    if (!RunFrom<false>(ctx, host, Script_RunningDecodedCode(ctx), &budget, nullptr)) [[unlikely]] {
      --budget;
      Script_StepInstruction(ctx, static_cast<const uint8_t*>(TA_ToPtr(ctx->codeStart)));
    }
    if (host->errorCode) break;
  } while (budget > 0 && Script_PcInside(ctx) && ctx->run.runFlag);
  return host->errorCode;
}

bool Script_RunDecodedDebugger(ScriptContext* ctx, ScriptHost* host, const ScriptDecodedCode* dc, int32_t* budgetIo,
                               ScriptLineState* ls) {
  return RunFrom<true>(ctx, host, dc, budgetIo, ls);
}

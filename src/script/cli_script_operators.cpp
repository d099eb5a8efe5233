// Run operations of the operators and explicit conversions.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/common_numbers.h"
#include "base/common_text.h"
#include "script/cli_script_arith.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
// Runs the operators and explicit conversions of the script's stack machine on the entries at the
// top of ctx->stack. A binary operator takes the left operand from the second entry, turns small
// integer types into STC_INT, writes the result over the left entry and drops the right one. An
// operator shared by several opcodes reads its own from the byte just before the program counter.
// An entry whose owner is SOWN_STACK owns its text or double storage, which has to be freed before
// the entry is overwritten. Operand types that do not fit end in IE_TYPE_CONFLICT.
uint32_t Masked(const ScriptValueSlot* e) { return e->v.type & ST_ATTR_CLEAR; }

float AsFloat(uint32_t bits) { return Script_BitsToFloat(bits); }
uint32_t Bits(float f) { return Script_FloatToBits(f); }

bool InRange(uint32_t t, uint32_t lo, uint32_t hi) { return t >= lo && t <= hi; }

// Normalises the entry when its masked type is one the operator names.
void NormaliseIf(ScriptValueSlot* e, bool byteToBool, bool color, bool charToo, bool aboveColor) {
  // The flags select types by their masked number. A selected type that Script_ValueToIntInPlace
  // has no case for stays as it is, so callers must test the type again afterwards.
  uint32_t t = Masked(e);
  if ((byteToBool && InRange(t, STC_BYTE, STC_BOOL)) || (color && t == STC_COLOR) || (charToo && t == STC_CHAR) ||
      (aboveColor && t >= STC_COLOR && !(t & (ST_REF | ST_PTR | ST_ARRAY_MASK)) && t != STC_DOUBLE))
    Script_ValueToIntInPlace(e);
}

// The two operands of a binary operator; false and error 101 with fewer than two.
bool Operands(ScriptContext* ctx, ScriptValueSlot** l, ScriptValueSlot** r) {
  // The left operand was pushed first and so lies deeper: for 7 - 2 the 7 is at depth - 2 and the
  // 2 at depth - 1. Both pointers lead into the stack itself, so writing through them changes the
  // entries.
  if (ctx->depth < 2) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return false;
  }
  *l = &ctx->stack[ctx->depth - 2];
  *r = &ctx->stack[ctx->depth - 1];
  return true;
}

// Replaces L by a plain result and drops R.
void SetResult(ScriptContext* ctx, ScriptValueSlot* l, uint32_t type, uint32_t value) {
  // A value with another owner is still in use elsewhere, so only stack-owned storage is released.
  // The caller must have computed the value from both operands before this call.
  if (l->owner == SOWN_STACK) Script_FreeValue(&l->v);
  l->v = {type, value};
  l->owner = SOWN_STACK;
  Script_Pop(ctx);
}

void SetDoubleResult(ScriptContext* ctx, ScriptValueSlot* l, double d) {
  // The number arrives by value, so both operands can be dropped before it is stored.
  Script_Pop(ctx);
  if (l->owner == SOWN_STACK) Script_FreeValue(&l->v);
  l->owner = SOWN_STACK;
  Script_SetDouble(&l->v, d);
  // The value field of a double entry is the address of its storage. The number can be written
  // there only once the storage exists.
  if (!Script_EnsureDoubleStorage(&l->v, SOWN_STACK)) {
    Script_Error(ctx, IE_OUT_OF_MEMORY);
    return;
  }
  Script_StoreDoubleAt(l->v.value, d);
}

// A string repeated n times (at most 255), in place of L.
void Repeat(ScriptContext* ctx, ScriptValueSlot* l, const ScriptValue& text, int32_t n) {
  // The result is built completely before either operand is dropped, because the text may belong
  // to one of them. "ab" times 3 gives "ababab", a count of 0 or less gives an empty string, and
  // 300 is cut to 255 copies.
  const char* t = Script_TextOf(&text);
  uint32_t type = text.type;
  std::string s;
  if (t && n > 0)
    for (int32_t i = 0; i < n && i < 255; ++i) s += t;
  // The result keeps the encoding bits of the repeated text. An empty result needs no storage and
  // keeps the value 0.
  ScriptValue result = {STC_STRING | (type & ST_ENC_MASK), 0};
  if (!s.empty() && !Script_SetString(&result, s.c_str(), type & ST_ENC_MASK, SOWN_STACK)) {
    Script_Error(ctx, IE_OUT_OF_MEMORY);
    return;
  }
  Script_Pop(ctx);
  if (l->owner == SOWN_STACK) Script_FreeValue(&l->v);
  l->v = result;
  l->owner = SOWN_STACK;
}

// ADD, SUBTRACT, MULTIPLY or DIVIDE (op is the opcode).
void Arithmetic(ScriptContext* ctx, uint8_t op) {
  ScriptValueSlot *l, *r;
  if (!Operands(ctx, &l, &r)) return;
  // Shortcut for two plain integers. The test uses the full type, so an entry with attribute bits
  // takes the longer way below. Integers own no storage, so nothing has to be freed.
  if (l->v.type == STC_INT && r->v.type == STC_INT) {
    uint32_t result;
    if (!Script_IntOperate(op, l->v.value, r->v.value, &result)) {
      Script_Error(ctx, IE_DIV_ZERO);
      return;
    }
    l->v.value = result;
    l->owner = SOWN_STACK;
    Script_Pop(ctx);
    return;
  }
  // Colours become integers only for a division, which therefore gives an INT. With the other
  // three operators they stay colours here, and the last branch gives the result the type
  // STC_COLOR.
  const bool divide = op == SOP_DIVIDE;
  NormaliseIf(l, true, divide, false, false);
  NormaliseIf(r, true, divide, false, false);
  uint32_t lt = Masked(l), rt = Masked(r);
  // One double operand is enough to compute in double. This has to come before the pair tests,
  // which handle only INT, FLOAT and STRING.
  if (l->v.type == STC_DOUBLE || r->v.type == STC_DOUBLE) {
    double result;
    if (!Script_Arith(op, Script_ValueToDouble(&l->v), Script_ValueToDouble(&r->v), &result)) {
      Script_Error(ctx, IE_DIV_ZERO);
      return;
    }
    SetDoubleResult(ctx, l, result);
    return;
  }
  // Packs both types into one byte, the left one in the high digit: INT (1) with FLOAT (2) gives
  // 0x12. The test for types up to 0xF is needed because larger ones would alias: 0x21 with 1 is
  // also cut to 0x11.
  uint32_t pair = ((lt & 0xFF) << 4 | (rt & 0xFF)) & 0xFF;
  bool simple = lt <= 0xF && rt <= 0xF;
  if (simple && pair == 0x11) {
    uint32_t result;
    if (!Script_IntOperate(op, l->v.value, r->v.value, &result)) return void(Script_Error(ctx, IE_DIV_ZERO));
    return SetResult(ctx, l, STC_INT, result);
  }
  if (simple && (pair == 0x12 || pair == 0x21 || pair == 0x22)) {
    // Mixed operands are computed in single precision, so an integer beyond 24 bits loses its low
    // digits: 16777217 becomes 16777216.
    float a = lt == STC_INT ? float(int32_t(l->v.value)) : AsFloat(l->v.value);
    float b = rt == STC_INT ? float(int32_t(r->v.value)) : AsFloat(r->v.value);
    float result;
    if (!Script_Arith(op, a, b, &result)) return void(Script_Error(ctx, IE_DIV_ZERO));
    return SetResult(ctx, l, STC_FLOAT, Bits(result));
  }
  // The right text is appended within the left entry, so only the right one is dropped. Two
  // strings with any other operator end in the type conflict below.
  if (simple && pair == 0x33 && op == SOP_ADD) {
    if (!Script_ConcatStrings(&l->v, &r->v)) return void(Script_Error(ctx, IE_OUT_OF_MEMORY));
    Script_Pop(ctx);
    return;
  }
  if (simple && pair == 0x13 && op == SOP_MULTIPLY) return Repeat(ctx, l, r->v, int32_t(l->v.value));
  if (simple && pair == 0x31 && op == SOP_MULTIPLY) {
    ScriptValue text = l->v;
    int32_t n = int32_t(r->v.value);
    // Repeat overwrites both value and owner of this entry with the result. This copy remembers
    // the old ones, so that the source text can still be freed afterwards.
    ScriptValueSlot keep = *l;
    l->owner = 0;  // the text stays alive until the copy is made
    Repeat(ctx, l, text, n);
    if (keep.owner == SOWN_STACK) Script_FreeValue(&keep.v);
    return;
  }
  if ((lt == STC_COLOR || rt == STC_COLOR) && (Script_IsIntegerType(lt) || lt == STC_COLOR) &&
      (Script_IsIntegerType(rt) || rt == STC_COLOR)) {
    // The colour's whole value takes part as one integer, not channel by channel.
    Script_ValueToIntInPlace(l);
    Script_ValueToIntInPlace(r);
    uint32_t result;
    if (!Script_IntOperate(op, l->v.value, r->v.value, &result)) return void(Script_Error(ctx, IE_DIV_ZERO));
    return SetResult(ctx, l, STC_COLOR, result);
  }
  Script_Error(ctx, IE_TYPE_CONFLICT);
}
}  // namespace

void Script_ValueToIntInPlace(ScriptValueSlot* e) {
  if (!e) return;
  // Types without a case keep their entry unchanged and no error is raised, so it is the caller
  // who checks for STC_INT. The owner field is not touched either.
  uint32_t t = Masked(e);
  int32_t n;
  switch (t) {
    case STC_INT: return;
    case STC_FLOAT: n = DoubleToInt32(AsFloat(e->v.value)); break;
    case STC_STRING: {
      // A string counts as the signed code of its first character, not as the number it spells:
      // "A" gives 65 and "12" gives 49. An empty string gives 0. The character is read before the
      // text is freed.
      const char* s = Script_TextOf(&e->v);
      n = s ? int32_t(int8_t(s[0])) : 0;
      if (e->owner == SOWN_STACK) Script_FreeValue(&e->v);
      break;
    }
    case STC_BYTE: n = int32_t(e->v.value & 0xFF); break;
    case STC_WORD: n = int32_t(e->v.value & 0xFFFF); break;
    // Sign-extends the low 16 bits: 0xFFFF gives -1 here, but 65535 as a WORD.
    case STC_INT16: n = int16_t(uint16_t(e->v.value)); break;
    case STC_DWORD:
    case STC_BOOL:
    case STC_COLOR:
    case STC_CHAR: n = int32_t(e->v.value); break;
    case STC_DOUBLE:
      // The value is the address of the number, and 0 stands for a double without storage, which
      // counts as 0.
      n = e->v.value ? DoubleToInt32(Script_DoubleAt(e->v.value)) : 0;
      if (e->owner == SOWN_STACK) Script_FreeValue(&e->v);
      break;
    default: return;
  }
  e->v = {STC_INT, uint32_t(n)};
}

void Script_RunAdd(ScriptContext* ctx) { Arithmetic(ctx, SOP_ADD); }
void Script_RunSubtract(ScriptContext* ctx) { Arithmetic(ctx, SOP_SUBTRACT); }
void Script_RunMultiply(ScriptContext* ctx) { Arithmetic(ctx, SOP_MULTIPLY); }
void Script_RunDivide(ScriptContext* ctx) { Arithmetic(ctx, SOP_DIVIDE); }

void Script_RunModulo(ScriptContext* ctx) {
  ScriptValueSlot *l, *r;
  if (!Operands(ctx, &l, &r)) return;
  // Modulo knows only integers, so floats, doubles and strings are converted too: "A" % 10 is 65 %
  // 10, which gives 5.
  Script_ValueToIntInPlace(l);
  Script_ValueToIntInPlace(r);
  if (Masked(l) != STC_INT || Masked(r) != STC_INT) return void(Script_Error(ctx, IE_TYPE_CONFLICT));
  uint32_t result;
  if (!Script_IntOperate(SOP_MODULO, l->v.value, r->v.value, &result)) return void(Script_Error(ctx, IE_DIV_ZERO));
  SetResult(ctx, l, STC_INT, result);
}

int Script_CompareTop(ScriptContext* ctx) {
  ScriptValueSlot *l, *r;
  // The result 2 means that no order was found. Here Operands has already reported the error.
  if (!Operands(ctx, &l, &r)) return 2;
  int result = 2;
  if (l->v.type == STC_INT && r->v.type == STC_INT) {
    result = Script_Compare3(int32_t(l->v.value), int32_t(r->v.value));
  } else {
    NormaliseIf(l, true, true, true, false);
    NormaliseIf(r, true, true, true, false);
    uint32_t lt = Masked(l), rt = Masked(r);
    // Against an integer, a string counts as its first character, so "A" and 65 compare as equal.
    if (lt == STC_INT && rt == STC_STRING) Script_ValueToIntInPlace(r), rt = STC_INT;
    if (lt == STC_STRING && rt == STC_INT) Script_ValueToIntInPlace(l), lt = STC_INT;
    if (l->v.type == STC_DOUBLE || r->v.type == STC_DOUBLE) {
      result = Script_Compare3(Script_ValueToDouble(&l->v), Script_ValueToDouble(&r->v));
    } else if (lt == STC_INT && rt == STC_INT) {
      result = Script_Compare3(int32_t(l->v.value), int32_t(r->v.value));
    } else if ((lt == STC_INT || lt == STC_FLOAT) && (rt == STC_INT || rt == STC_FLOAT)) {
      float a = lt == STC_INT ? float(int32_t(l->v.value)) : AsFloat(l->v.value);
      float b = rt == STC_INT ? float(int32_t(r->v.value)) : AsFloat(r->v.value);
      result = Script_Compare3(a, b);
    } else if (lt == STC_STRING && rt == STC_STRING) {
      // At most 81 bytes of each text take part, so strings that differ only further on compare as
      // equal. A missing text is passed on as null, because its buffer was not filled.
      char a[81], b[81];
      const char* ta = Script_TextOf(&l->v);
      const char* tb = Script_TextOf(&r->v);
      if (ta) StrCopyBounded(a, ta, sizeof a);
      if (tb) StrCopyBounded(b, tb, sizeof b);
      result = Script_CompareText(ta ? a : nullptr, l->v.type, tb ? b : nullptr, r->v.type);
    } else if ((lt == STC_FLOAT && rt == STC_STRING) || (lt == STC_STRING && rt == STC_FLOAT) ||
               (lt == STC_STRING && rt == 0)) {
      result = 0;
    } else if ((l->v.type & (ST_REF | ST_PTR)) && (r->v.type & (ST_REF | ST_PTR))) {
      // Two references or pointers are compared by the addresses they hold, not by what lies
      // there.
      result = Script_Compare3(l->v.value, r->v.value);
    }
  }
  // On a conflict both operands stay on the stack. They are popped only when there is a result.
  if (result == 2) {
    Script_Error(ctx, IE_TYPE_CONFLICT);
    return 2;
  }
  Script_PopN(ctx, 2);
  return result;
}

void Script_RunCompare(ScriptContext* ctx) {
  uint8_t op = Script_PcPtr(ctx)[-1];
  ScriptValueSlot *l, *r;
  if (!Operands(ctx, &l, &r)) return;
  int c;
  // The shortcut reuses the left entry for the result, while Script_CompareTop drops both entries
  // and a new one must be pushed.
  if (l->v.type == STC_INT && r->v.type == STC_INT) {
    c = Script_Compare3(int32_t(l->v.value), int32_t(r->v.value));
    Script_Pop(ctx);
  } else {
    c = Script_CompareTop(ctx);
    if (c == 2) return;
    l = Script_PushEmpty(ctx);  // room is certain: two entries were just dropped
  }
  // c is -1, 0 or 1, and the opcode decides which of these make the comparison true. Scripts see 1
  // or 0.
  l->v = {STC_INT, Script_CompareHolds(op, c) ? 1u : 0u};
  l->owner = SOWN_STACK;
}

void Script_RunBoolean(ScriptContext* ctx) {
  uint8_t op = Script_PcPtr(ctx)[-1];
  ScriptValueSlot *l, *r;
  if (!Operands(ctx, &l, &r)) return;
  NormaliseIf(l, true, true, false, false);
  NormaliseIf(r, true, true, false, false);
  if (Masked(l) != STC_INT || Masked(r) != STC_INT) return void(Script_Error(ctx, IE_TYPE_CONFLICT));
  // Both operands were evaluated before this runs, so there is no short circuit. Any nonzero value
  // is true: 2 and 4 give 1, while the bitwise operator would give 0.
  bool a = l->v.value != 0, b = r->v.value != 0;
  SetResult(ctx, l, STC_INT, (op == 0x2F ? (a && b) : (a || b)) ? 1u : 0u);
}

void Script_RunBitwise(ScriptContext* ctx) {
  uint8_t op = Script_PcPtr(ctx)[-1];
  ScriptValueSlot *l, *r;
  if (!Operands(ctx, &l, &r)) return;
  // Shifts convert colours and the plain types above them to INT and give an INT. The other three
  // operators keep STC_COLOR if one operand is a colour.
  bool shift = op == 0x34 || op == 0x35;
  uint32_t resultType = STC_INT;
  if (shift) {
    NormaliseIf(l, true, false, false, true);
    NormaliseIf(r, true, false, false, true);
  } else {
    NormaliseIf(l, true, false, false, false);
    NormaliseIf(r, true, false, false, false);
    if (Masked(l) == STC_COLOR || Masked(r) == STC_COLOR) {
      // Next to a colour, a float or string operand is converted as well. Without a colour it
      // stays what it is and fails the test below.
      Script_ValueToIntInPlace(l);
      Script_ValueToIntInPlace(r);
      resultType = STC_COLOR;
    }
  }
  if (Masked(l) != STC_INT || Masked(r) != STC_INT) return void(Script_Error(ctx, IE_TYPE_CONFLICT));
  uint32_t a = l->v.value, b = r->v.value, v = 0;
  switch (op) {
    case 0x31: v = a & b; break;
    case 0x32: v = a | b; break;
    case 0x33: v = a ^ b; break;
    // Only the low five bits of the count are used, since C++ does not define a shift of a 32-bit
    // value by 32 or more. A count of 33 shifts by 1.
    case 0x34: v = a << (b & 31); break;
    // Shifts as a signed number and so copies the sign bit: -8 >> 1 gives -4.
    case 0x35: v = uint32_t(int32_t(a) >> (b & 31)); break;
    default: break;
  }
  SetResult(ctx, l, resultType, v);
}

namespace {
ScriptValueSlot* UnaryOperand(ScriptContext* ctx) {
  // The unary operators change the top entry in place, so the depth of the stack stays the same.
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
  return e;
}
}  // namespace

void Script_RunNot(ScriptContext* ctx) {
  ScriptValueSlot* e = UnaryOperand(ctx);
  if (!e) return;
  NormaliseIf(e, true, false, false, true);
  if (Masked(e) != STC_INT) return void(Script_Error(ctx, IE_TYPE_CONFLICT));
  e->v.value = e->v.value == 0 ? 1u : 0u;
}

void Script_RunBitNot(ScriptContext* ctx) {
  ScriptValueSlot* e = UnaryOperand(ctx);
  if (!e) return;
  NormaliseIf(e, true, false, false, true);
  if (Masked(e) != STC_INT) return void(Script_Error(ctx, IE_TYPE_CONFLICT));
  e->v.value = ~e->v.value;
}

void Script_RunUnaryMinus(ScriptContext* ctx) {
  ScriptValueSlot* e = UnaryOperand(ctx);
  if (!e) return;
  NormaliseIf(e, true, true, false, false);
  switch (Masked(e)) {
    // Unsigned subtraction wraps without overflow, so the smallest integer, 0x80000000, stays as
    // it is.
    case STC_INT: e->v.value = 0u - e->v.value; break;
    // Flips only the sign bit of the float, which also turns 0.0 into -0.0.
    case STC_FLOAT: e->v.value ^= 0x80000000u; break;
    case STC_DOUBLE:
      if (e->v.value) Script_StoreDoubleAt(e->v.value, -Script_DoubleAt(e->v.value));
      break;
    default: Script_Error(ctx, IE_TYPE_CONFLICT); break;
  }
}

namespace {
// The entry's value as the formatter writes it (a string stays whole); false
// with error 11 for a value without text.
bool ToTextInPlace(ScriptContext* ctx, ScriptValueSlot* e) {
  if (Masked(e) == STC_STRING) return true;
  char text[1024];
  uint32_t encoding = 0;
  // The value is formatted into a local buffer first, because its storage is freed before the text
  // is put into the entry.
  if (!Script_FormatValue(ctx, &e->v, text, &encoding, 0, int(sizeof text))) {
    Script_Error(ctx, IE_TYPE_CONFLICT);
    return false;
  }
  if (e->owner == SOWN_STACK) Script_FreeValue(&e->v);
  e->v = {STC_STRING | encoding, 0};
  e->owner = SOWN_STACK;
  if (!Script_SetString(&e->v, text, encoding, SOWN_STACK)) Script_Error(ctx, IE_OUT_OF_MEMORY);
  return true;
}

// Replaces the entry by a stack-owned value of its own.
void Replace(ScriptValueSlot* e, ScriptValue v) {
  // The old storage goes first, so v must not point into it. Callers pass a finished number or a
  // fresh copy.
  if (e->owner == SOWN_STACK) Script_FreeValue(&e->v);
  e->v = v;
  e->owner = SOWN_STACK;
}

bool IsIntTarget(uint32_t t) { return t == STC_INT || (t >= STC_BYTE && t <= STC_BOOL) || t == STC_COLOR; }
}  // namespace

void Script_RunConvert(ScriptContext* ctx) {
  const uint8_t* p = Script_PcPtr(ctx);
  uint8_t op = p[-1];
  uint32_t target = 0;
  if (op == 0x50) {
    target = Script_ReadU32(p);
    // The type operand is skipped before the stack is checked, so the program counter is past the
    // whole instruction even after an underflow.
    ctx->pc += 4;
  } else {
    static const uint32_t kTargets[] = {STC_INT, STC_FLOAT, STC_STRING, STC_BYTE, STC_WORD, STC_DWORD};
    // The short opcodes start at 0x51 and index the table directly: 0x52 - 0x51 = 1 selects
    // STC_FLOAT.
    target = kTargets[op - 0x51];
  }
  ScriptValueSlot* e = UnaryOperand(ctx);
  if (!e) return;
  if (target == STC_STRING) return void(ToTextInPlace(ctx, e));
  if ((target & ST_ATTR_CLEAR) == STC_INT && Masked(e) == STC_FLOAT) {
    e->v = {target, uint32_t(DoubleToInt32(AsFloat(e->v.value)))};
    return;
  }
  if (!Script_ChangeValueType(&e->v, target, e->owner)) Script_Error(ctx, IE_TYPE_CONFLICT);
}

void Script_RunConvertWithArguments(ScriptContext* ctx) {
  const uint8_t* p = Script_PcPtr(ctx);
  uint32_t target = Script_ReadU32(p);
  int32_t n = p[4];
  ctx->pc += 5;
  // The instruction holds a four-byte type and a count byte n. The value to convert lies below its
  // n arguments, so n + 1 entries are needed.
  if (ctx->depth < uint32_t(n) + 1) return void(Script_Error(ctx, IE_RPN_STACK_UNDERFLOW));
  ScriptValueSlot* e = Script_StackTop(ctx, n);
  ScriptValue source = e->v;
  // A pointer to a value is followed one step. source is only a shallow copy and the entry keeps
  // the pointer until a result replaces it.
  if ((Masked(e) & ST_PTR) && Script_MemoryKindOf(ctx, e->v.value) > 0)
    if (const ScriptValue* pointed = Script_Ptr<ScriptValue>(e->v.value)) source = *pointed;
  uint32_t t = target & ST_ATTR_CLEAR;
  uint32_t st = source.type & ST_ATTR_CLEAR;
  if (IsIntTarget(t)) {
    uint32_t v = uint32_t(Script_ValueToInt(&source));
    // Narrow targets keep the low bits only: 300 becomes 44 as a BYTE, and 40000 becomes -25536 as
    // an INT16.
    if (t == STC_BYTE) v &= 0xFFu;
    if (t == STC_WORD) v &= 0xFFFFu;
    if (t == STC_INT16) v = uint32_t(int32_t(int16_t(uint16_t(v))));
    Replace(e, {target, v});
  } else if (t == STC_FLOAT) {
    float f;
    if (st == STC_STRING) {
      const char* text = Script_TextOf(&source);
      f = text ? Script_ParseFloatText(&text, 1023) : 0.0f;
    } else {
      f = Script_ValueToFloat(&source);
    }
    Replace(e, {STC_FLOAT, Bits(f)});
  } else if (t == STC_STRING && st == (STC_BYTE | ST_ARRAY1)) {
    int32_t start = 0, length = 0;
    // With two or more arguments the first pushed is the start and the next the length. A single
    // argument is the length, and the text then starts at 0.
    if (n >= 2) Script_PeekInt(ctx, n - 1, &start), Script_PeekInt(ctx, n - 2, &length);
    if (n == 1) Script_PeekInt(ctx, 0, &length);
    const auto* h = Script_MemoryKindOf(ctx, source.value) > 0 ? Script_Ptr<ScriptArrayHeader>(source.value) : nullptr;
    std::string text;
    if (h && start >= 0) {
      TAddr data = h->externalData ? h->externalData : source.value + 64;
      const uint8_t* bytes = static_cast<const uint8_t*>(TA_ToPtr(data, uint32_t(h->size[0] > 0 ? h->size[0] : 1)));
      // Copying ends at the array's size, at a zero byte or after length bytes, and a length of 0
      // or less sets no limit. For the bytes of "abc", start 1 and length 1 give "b".
      for (int32_t i = start; bytes && i < h->size[0] && (length <= 0 || i - start < length) && bytes[i]; ++i)
        text += char(bytes[i]);
    }
    ScriptValue v = {STC_STRING | (target & ST_ENC_MASK), 0};
    if (!text.empty() && !Script_SetString(&v, text.c_str(), target & ST_ENC_MASK, SOWN_STACK))
      return void(Script_Error(ctx, IE_OUT_OF_MEMORY));
    Replace(e, v);
  } else if (t == STC_STRING) {
    // source differs from the entry only after a pointer was followed. The conversion then needs a
    // copy of its own, or it would work on the variable pointed to.
    if (e->v.type != source.type || e->v.value != source.value) {
      ScriptValue copy = {0, 0};
      if (!Script_CopyValue(&source, &copy, SOWN_STACK)) return void(Script_Error(ctx, IE_OUT_OF_MEMORY));
      Replace(e, copy);
    }
    if (!ToTextInPlace(ctx, e)) return;
  } else {
    if (e->v.type != source.type || e->v.value != source.value) {
      ScriptValue copy = {0, 0};
      if (!Script_CopyValue(&source, &copy, SOWN_STACK)) return void(Script_Error(ctx, IE_OUT_OF_MEMORY));
      Replace(e, copy);
    }
    if (!Script_ChangeValueType(&e->v, target, e->owner)) return void(Script_Error(ctx, IE_TYPE_CONFLICT));
  }
  // The arguments go last, since the text branch still reads them by their place on the stack.
  Script_PopN(ctx, n);
}

// Run operation of the text functions of opcode 0xAD: parsing, number texts,
// searching and sub-texts.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/code_pages.h"
#include "base/common_numbers.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
// Computes the script's text functions from three operands, with a byte after the opcode choosing
// the function. Script_RunTextFunction takes the operands from the stack; searches and number
// parsing go through Script_TextNumber, which works on plain values and leaves the stack alone,
// while number formatting and sub-texts are done in its own switch. A start argument may be a
// reference to an int variable; parsing then moves that variable past the number it read. Results
// are built in locals before the operands are popped, except for a sub-text, which is cut inside
// the operand's own buffer.
bool IsText(const ScriptValueSlot* e) { return e && Script_IsPlainString(e->v); }

// The int a start argument designates: the value, or the variable behind a reference.
int32_t* StartVariable(const ScriptValue* e) {
  if (!(e->type & (ST_REF | ST_PTR))) return nullptr;
  ScriptValue* v = Script_Ptr<ScriptValue>(e->value);
  return v && (v->type & ST_ATTR_CLEAR) == STC_INT ? reinterpret_cast<int32_t*>(&v->value) : nullptr;
}

// digits limits the index into the text, so a sign or prefix counts towards it: "-123" with digits
// 3 gives -12 and *used 3. Values beyond 32 bits wrap around. *used is 0 when no digit was read,
// which tells the caller to leave its start variable alone.
int32_t ParseInt(const char* p, int sub, int32_t digits, int* used) {
  int i = 0;
  uint32_t value = 0;
  bool negative = false;
  int base = sub == 12 ? 16 : sub == 13 ? 2 : 10;
  if (base == 10 && (p[0] == '-' || p[0] == '+') && digits > 1) negative = p[i++] == '-';
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2]) i = 2;
  if (base == 2 && p[0] == '0' && (p[1] == 'b' || p[1] == 'B') && p[2]) i = 2;
  int start = i;
  for (; p[i] && i < digits; ++i) {
    int d = std::isdigit(uint8_t(p[i])) ? p[i] - '0' : std::isxdigit(uint8_t(p[i])) ? (std::toupper(p[i]) - 'A' + 10) : 99;
    if (d >= base) break;
    value = value * uint32_t(base) + uint32_t(d);
  }
  *used = i == start ? 0 : i;
  return int32_t(negative ? 0u - value : value);
}

// Returns a byte offset in hay, or -1. Subs 7 and 8 search backwards from start, 6 and 8 ignore
// case, and 5 returns the offset behind the match. For "bc" in "abcabc", sub 4 from 2 gives 4, sub
// 5 gives 6, and sub 7 from 3 gives 1.
int32_t Find(const char* hay, int32_t hl, const char* needle, int32_t nl, int sub, int32_t start) {
  if (nl == 0 || nl > hl) return -1;
  bool nocase = sub == 6 || sub == 8;
  auto match = [&](int32_t at) {
    for (int32_t k = 0; k < nl; ++k) {
      char a = hay[at + k], b = needle[k];
      if (nocase ? std::tolower(uint8_t(a)) != std::tolower(uint8_t(b)) : a != b) return false;
    }
    return true;
  };
  if (sub == 7 || sub == 8) {
    for (int32_t at = start < hl - nl ? start : hl - nl; at >= 0; --at)
      if (match(at)) return at;
    return -1;
  }
  int32_t at = start < 0 ? 0 : start;
  if (!nocase) {
    // the needle's first byte found by memchr, the rest compared there
    while (at <= hl - nl) {
      // The window ends at the last offset where the whole needle still fits, so the memcmp below
      // stays inside hay.
      const void* f = std::memchr(hay + at, needle[0], size_t(hl - nl - at + 1));
      if (!f) return -1;
      at = int32_t(static_cast<const char*>(f) - hay);
      if (!std::memcmp(hay + at + 1, needle + 1, size_t(nl - 1))) return sub == 5 ? at + nl : at;
      ++at;
    }
    return -1;
  }
  for (; at <= hl - nl; ++at)
    if (match(at)) return at;
  return -1;
}

// A number argument as the run operation takes it.
inline int32_t IntOf(const ScriptValue* v) { return v->type == STC_INT ? int32_t(v->value) : Script_ValueToInt(v); }

// The length of text t (null: empty); false where it is read in place and is longer
// than the copy its push makes would keep.
bool TextLength(const char* t, bool inPlace, int32_t* n) {
  if (!t) return *n = 0, true;
  *n = inPlace ? int32_t(strnlen(t, SCRIPT_MAX_TEXT + 1)) : int32_t(std::strlen(t));
  return *n <= SCRIPT_MAX_TEXT || !inPlace;
}
}  // namespace

// Returns false when a text operand is not a plain string or, with inPlace, is longer than
// SCRIPT_MAX_TEXT; *r is then untouched. Subs 4 to 8 search, 2 and 11 parse a float, and the rest
// parse an integer.
bool Script_TextNumber(int sub, const ScriptValue* a, const ScriptValue* b, const ScriptValue* c, ScriptValue* r,
                       bool inPlace) {
  if (sub >= 4 && sub <= 8) {
    if (!Script_IsPlainString(*a) || !Script_IsPlainString(*b)) return false;
    const char* h = Script_TextOf(a);
    const char* n = Script_TextOf(b);
    int32_t hl, nl;
    if (!TextLength(h, inPlace, &hl) || !TextLength(n, inPlace, &nl)) return false;
    *r = {STC_INT, uint32_t(Find(h ? h : "", hl, n ? n : "", nl, sub, IntOf(c)))};
    return true;
  }
  if (!Script_IsPlainString(*a)) return false;
  int32_t digits = IntOf(b);
  int32_t* startVar = StartVariable(c);
  int32_t start = startVar ? *startVar : IntOf(c);
  const char* t = Script_TextOf(a);
  int32_t n;
  if (!TextLength(t, inPlace, &n)) return false;
  if (!t) t = "";
  // Clamping keeps p inside the text. Where skip differs from start, the start lay outside 0..n,
  // and the result is 0 with the start variable unchanged.
  int32_t skip = start < 0 ? 0 : (start < n ? start : n);
  const char* p = t + skip;
  if (digits <= 0) digits = 0x7FFFFFFF;
  if (sub == 2 || sub == 11) {
    const char* q = p;
    float f = skip == start ? Script_ParseFloatText(&q, digits) : 0.0f;
    if (startVar && q != p) *startVar = int32_t(q - t);
    *r = {STC_FLOAT, Script_FloatToBits(f)};
    return true;
  }
  int used = 0;
  int32_t v = skip == start ? ParseInt(p, sub, digits, &used) : 0;
  // The variable receives an offset from the start of the text: for "12 34" with start 3, two
  // characters are used and it becomes 5.
  if (startVar && used) *startVar = skip + used;
  *r = {STC_INT, uint32_t(v)};
  return true;
}

void Script_RunTextFunction(ScriptContext* ctx) {
  int sub = *Script_PcPtr(ctx);
  ctx->pc += 1;
  if (sub >= 14) return;
  if (ctx->depth < 3) return void(Script_Error(ctx, IE_STACK_UNDERFLOW));
  ScriptValueSlot* a = Script_StackTop(ctx, 2);
  ScriptValueSlot* b = Script_StackTop(ctx, 1);
  ScriptValueSlot* c = Script_StackTop(ctx, 0);
  if (Script_TextNumberMember(sub)) {
    ScriptValue r;
    if (!Script_TextNumber(sub, &a->v, &b->v, &c->v, &r, false)) return void(Script_Error(ctx, IE_STRING_EXPECTED));
    Script_PopN(ctx, 3);
    return r.type == STC_FLOAT ? Script_PushFloat(ctx, r.value) : Script_PushInt(ctx, int32_t(r.value));
  }
  switch (sub) {
    case 1: {  // itoa
      int32_t value = Script_ValueToInt(&a->v), digits = Script_ValueToInt(&b->v);
      Script_Clamp(&digits, 0, 15);
      char text[24];
      int k = 0;
      int64_t v = value;
      // With a width the sign takes one place: -42 in 5 gives "-0042", and 1234 in 3 keeps the low
      // digits "234". Width 0 writes as many digits as needed. The 64-bit v lets the smallest
      // int32 be negated without overflow.
      if (v < 0 && digits > 0) text[k++] = '-', v = -v, --digits;
      if (digits <= 0) {
        if (v < 0) text[k++] = '-', v = -v;
        UIntToDecimal(uint32_t(v), text + k, int(sizeof text) - k - 1, 0);
      } else {
        for (int i = digits - 1; i >= 0; --i, v /= 10) text[k + i] = char('0' + (v % 10 + 10) % 10);
        text[k + digits] = 0;
      }
      Script_PopN(ctx, 3);
      return Script_PushString(ctx, text, 0);
    }
    case 3: {  // ftoa
      float f = Script_ValueToFloat(&a->v);
      int32_t before = Script_ValueToInt(&b->v), after = Script_ValueToInt(&c->v);
      Script_Clamp(&before, 0, 15);
      Script_Clamp(&after, 0, 15);
      char text[48];
      if (FloatToFixedText(text, before + after + 8, before, after, f) < 0) text[0] = 0;  // too large, not a number
      Script_PopN(ctx, 3);
      return Script_PushString(ctx, text, 0);
    }
    case 9: {  // substr, in place on the text entry
      if (!IsText(a)) return void(Script_Error(ctx, IE_STRING_EXPECTED));
      int32_t start = Script_ValueToInt(&b->v), length = Script_ValueToInt(&c->v);
      // Only the two numbers are popped; the text entry stays on top as the result.
      Script_PopN(ctx, 2);
      ScriptValueSlot* e = Script_StackTop(ctx, 0);
      char* t = e->v.value ? static_cast<char*>(TA_ToPtr(e->v.value)) : nullptr;
      if (!t) return;
      bool utf8 = Script_EncodingOfType(e->v.type) == 3;
      int32_t chars = utf8 ? Utf8CharCount(t, 1 << 30) : int32_t(std::strlen(t));
      if (chars > SCRIPT_MAX_TEXT) chars = SCRIPT_MAX_TEXT;
      // Counts are characters for UTF-8 and bytes otherwise. "Hello" with start 1 and length 3 has
      // 4 characters left, cut to 3, giving "ell". A negative start, or one at or past the end,
      // gives an empty text.
      int32_t n = start < 0 ? 0 : chars - start;
      if (n > length) n = length;
      if (n <= 0) {
        t[0] = 0;
        return;
      }
      int32_t from = utf8 ? Utf8SkipChars(t, start) : start;
      int32_t bytes = utf8 ? Utf8SkipChars(t + from, n) : n;
      // Source and target overlap in the same buffer, which memmove allows and memcpy does not.
      std::memmove(t, t + from, size_t(bytes));
      t[bytes] = 0;
      return;
    }
    default: return;
  }
}

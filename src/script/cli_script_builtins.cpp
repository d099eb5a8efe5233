// Run operations of the simple built-in functions: sine table, random numbers,
// characters, digit texts and bit casts.
#include <cmath>
#include <cstring>

#include "base/code_pages.h"
#include "base/common_numbers.h"
#include "platform/clock.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

// Counts characters in a UTF-8 text and bytes in any other encoding. A missing text has length 0.
int32_t Script_StringLength(const ScriptValue* v) {
  const char* t = Script_TextOf(v);
  if (!t) return 0;
  int32_t n = Script_EncodingOfType(v->type) == 3 ? Utf8CharCount(t, 1 << 30) : int32_t(std::strlen(t));
  return n > SCRIPT_MAX_TEXT ? SCRIPT_MAX_TEXT : n;
}

namespace {
constexpr uint32_t kEncDos = 1u << 20, kEncAnsi = 2u << 20, kEncUtf8 = 3u << 20;

// A quarter of a sine wave at 1024 steps to the circle, scaled to 32767. The ten stored pairs
// replace computed entries: entry 255 computes to 32766 but must read 32767.
struct SineTable {
  int32_t v[256];
  SineTable() {
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 256; ++i) v[i] = int32_t(std::lround(32767.0 * std::sin(2.0 * pi * i / 1024.0)));
    static const int32_t kStored[][2] = {{21, 4211},   {67, 13095},  {78, 15091},  {129, 23312}, {140, 24812},
                                         {183, 29535}, {252, 32756}, {253, 32760}, {254, 32766}, {255, 32767}};
    for (const auto& s : kStored) v[s[0]] = s[1];
  }
};

// Returns the number of bytes written and adds no terminator, so the caller supplies a zeroed
// buffer of five. 0x20AC becomes E2 82 AC.
int Utf8Encode(uint32_t cp, char* out) {
  if (cp < 0x80) return out[0] = char(cp), 1;
  if (cp < 0x800) return out[0] = char(0xC0 | cp >> 6), out[1] = char(0x80 | (cp & 0x3F)), 2;
  if (cp < 0x10000)
    return out[0] = char(0xE0 | cp >> 12), out[1] = char(0x80 | ((cp >> 6) & 0x3F)), out[2] = char(0x80 | (cp & 0x3F)),
           3;
  // The four-byte form has room for 21 bits; higher ones would spoil the lead byte.
  cp &= 0x1FFFFF;
  out[0] = char(0xF0 | cp >> 18);
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

// Codes 1 to 255 become one byte when a byte encoding is asked for. Other nonzero codes become
// UTF-8 whatever was asked: 300 gives C4 AC, marked kEncUtf8. Code 0 pushes an empty text in the
// requested encoding.
void PushChar(ScriptContext* ctx, int32_t code, uint32_t byteEncoding) {
  char text[5] = {0};
  uint32_t enc = byteEncoding;
  if (code != 0) {
    if (byteEncoding && code > 0 && code < 256) {
      text[0] = char(code);
    } else {
      Utf8Encode(uint32_t(code), text);
      enc = kEncUtf8;
    }
  }
  Script_PushString(ctx, text, enc);
}

// Exactly n digits of bitsPerDigit each, least significant last, arithmetic shifts.
void PushDigits(ScriptContext* ctx, int32_t value, int32_t n, int bitsPerDigit) {
  char text[40];
  SignedDigitsText(text, value, n, bitsPerDigit);
  Script_PushString(ctx, text, 0);
}

// A shift register: each step moves the state right by one and, if a 1 bit fell out, mixes in the
// constant, so 1 is followed by 0xD0000001. State 0 means not yet seeded. A step never leads from
// a nonzero state back to 0, so the clock is not consulted again.
uint32_t Random(ScriptContext* ctx) {
  if (ctx->randomState == 0) {
    ctx->randomState = uint32_t(Clock_Ticks40k());
    if (!ctx->randomState) ctx->randomState = 1;
  }
  uint32_t s = ctx->randomState;
  ctx->randomState = (s >> 1) ^ ((s & 1u) ? 0xD0000001u : 0u);
  return ctx->randomState;
}

// Checks the depth first, so an underflow removes nothing. The last argument is on top, hence the
// downward loop; out[0] receives the first one pushed.
bool PopArgs(ScriptContext* ctx, int n, int32_t* out) {
  if (ctx->depth < uint32_t(n)) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);
    return false;
  }
  for (int i = n - 1; i >= 0; --i) Script_PopInt(ctx, &out[i]);
  return true;
}

void Limit(int32_t* v, int32_t lo, int32_t hi) { *v = *v < lo ? lo : (*v > hi ? hi : *v); }
}  // namespace

// Mirrors and negates the quarter table to cover the circle. Steps 255 and 256 both read entry
// 255, giving 32767, and step 768 gives -32767.
int32_t Script_IntSine(int32_t i) {
  static const SineTable table;
  // The added amount is a multiple of 1024, so it does not change the step: -1 still becomes 1023.
  if (i < 0) i = int32_t(uint32_t(i) + 0x40000000u);
  int32_t k = i & 1023;
  if (k < 256) return table.v[k];
  if (k < 512) return table.v[511 - k];
  if (k < 768) return -table.v[k - 512];
  return -table.v[1023 - k];
}

// The program counter is already past the opcode, hence the index -1. A completed case leaves one
// result in place of its arguments; after an error none is pushed.
void Script_RunBuiltin(ScriptContext* ctx) {
  uint8_t op = Script_PcPtr(ctx)[-1];
  int32_t a[8] = {0};
  switch (op) {
    case 0xB5:  // isin
      if (PopArgs(ctx, 1, a)) Script_PushInt(ctx, Script_IntSine(a[0]));
      return;
    case 0xB4: {  // random
      if (!PopArgs(ctx, 1, a)) return;
      uint32_t s = Random(ctx);
      int32_t n = a[0], r = 0;
      // 0 would divide by zero, so it yields 0, as does -1. Up to 65536 the upper 17 bits are
      // used, which are not negative after the cast: state 0xD0000001 with n = 10 gives 106496 %
      // 10 = 6.
      if (n != 0 && n != -1) r = n <= 65536 ? int32_t(s >> 15) % n : int32_t(s) % n;
      Script_PushInt(ctx, r);
      return;
    }
    case 0xAC:
    case 0xD0:
    case 0xB9:  // chr, ansi_chr, unicode_chr
      if (PopArgs(ctx, 1, a)) PushChar(ctx, a[0], op == 0xAC ? kEncDos : op == 0xD0 ? kEncAnsi : 0);
      return;
    case 0xBA: {  // char_encoding
      ScriptValueSlot* e = Script_StackTop(ctx, 0);
      if (!e) return void(Script_Error(ctx, IE_STACK_UNDERFLOW));
      int32_t enc = Script_EncodingOfType(e->v.type);
      Script_Pop(ctx);
      Script_PushInt(ctx, enc);
      return;
    }
    case 0xBB: {  // CharAt
      ScriptValueSlot* s = Script_StackTop(ctx, 1);
      if (!s) return void(Script_Error(ctx, IE_STACK_UNDERFLOW));
      if ((s->v.type & ST_ATTR_CLEAR) != STC_STRING) return void(Script_Error(ctx, IE_STRING_EXPECTED));
      int32_t index = 0;
      Script_PopInt(ctx, &index);
      // Popping the index moved the string to the top, so its slot is fetched again. The string is
      // popped only after its text has been read.
      s = Script_StackTop(ctx, 0);
      const char* t = Script_TextOf(&s->v);
      int32_t code = t ? int32_t(CharCodeAt(t, Script_EncodingOfType(s->v.type), index)) : 0;
      Script_Pop(ctx);
      Script_PushInt(ctx, code);
      return;
    }
    case 0xB6: {  // strlen
      ScriptValueSlot* s = Script_StackTop(ctx, 0);
      if (!s) return void(Script_Error(ctx, IE_STACK_UNDERFLOW));
      if ((s->v.type & ST_ATTR_CLEAR) != STC_STRING || (s->v.type & (ST_REF | ST_PTR)))
        return void(Script_Error(ctx, IE_STRING_EXPECTED));
      int32_t n = Script_StringLength(&s->v);
      Script_Pop(ctx);
      Script_PushInt(ctx, n);
      return;
    }
    case 0xB1:  // hex, HexString
      if (!PopArgs(ctx, 2, a)) return;
      Limit(&a[1], 0, 15);
      PushDigits(ctx, a[0], a[1], 4);
      return;
    case 0xB2:  // BinaryString
      if (!PopArgs(ctx, 2, a)) return;
      Limit(&a[1], 0, 32);
      PushDigits(ctx, a[0], a[1], 1);
      return;
    case 0x58: {  // BytesToFloat
      if (!PopArgs(ctx, 4, a)) return;
      // The first argument is the most significant byte: 0x3F, 0x80, 0, 0 make 0x3F800000, which
      // is 1.0.
      uint32_t bits = uint32_t(a[0] & 0xFF) << 24 | uint32_t(a[1] & 0xFF) << 16 | uint32_t(a[2] & 0xFF) << 8 |
                      uint32_t(a[3] & 0xFF);
      Script_PushFloat(ctx, bits);
      return;
    }
    case 0x5A: {  // BytesToDouble
      if (!PopArgs(ctx, 8, a)) return;
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = bits << 8 | uint64_t(a[i] & 0xFF);
      double d;
      std::memcpy(&d, &bits, 8);
      // The result is pushed as a 32-bit float, so the double loses precision here.
      float f = float(d);
      uint32_t fb;
      std::memcpy(&fb, &f, 4);
      Script_PushFloat(ctx, fb);
      return;
    }
    case 0x59: {  // BinaryToFloat
      ScriptValueSlot* e = Script_StackTop(ctx, 0);
      if (!e) return void(Script_Error(ctx, IE_STACK_UNDERFLOW));
      // A float already has the wanted form and stays on the stack; any other value gives its
      // integer's bits as a float.
      if ((e->v.type & ST_ATTR_CLEAR) == STC_FLOAT) return;
      if (PopArgs(ctx, 1, a)) Script_PushFloat(ctx, uint32_t(a[0]));
      return;
    }
    case 0x5B: {  // FloatToBinary
      float f = 0;
      if (!Script_PopFloat(ctx, &f)) return;
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      Script_PushInt(ctx, int32_t(bits));
      return;
    }
    default: Script_Error(ctx, IE_NOT_IMPLEMENTED); return;
  }
}

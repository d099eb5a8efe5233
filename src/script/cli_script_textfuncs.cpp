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
bool IsText(const ScriptValueSlot* e) { return e && Script_IsPlainString(e->v); }

// The int a start argument designates: the value, or the variable behind a reference.
int32_t* StartVariable(ScriptValueSlot* e) {
  if (!(e->v.type & (ST_REF | ST_PTR))) return nullptr;
  ScriptValue* v = Script_Ptr<ScriptValue>(e->v.value);
  return v && (v->type & ST_ATTR_CLEAR) == STC_INT ? reinterpret_cast<int32_t*>(&v->value) : nullptr;
}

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

int32_t Find(const char* hay, const char* needle, int sub, int32_t start) {
  int32_t hl = int32_t(std::strlen(hay)), nl = int32_t(std::strlen(needle));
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
  for (int32_t at = start < 0 ? 0 : start; at + nl <= hl; ++at)
    if (match(at)) return sub == 5 ? at + nl : at;
  return -1;
}
}  // namespace

void Script_RunTextFunction(ScriptContext* ctx) {
  int sub = *Script_PcPtr(ctx);
  ctx->pc += 1;
  if (sub >= 14) return;
  if (ctx->depth < 3) return void(Script_Error(ctx, IE_STACK_UNDERFLOW));
  ScriptValueSlot* a = Script_StackTop(ctx, 2);
  ScriptValueSlot* b = Script_StackTop(ctx, 1);
  ScriptValueSlot* c = Script_StackTop(ctx, 0);
  switch (sub) {
    case 0: case 10: case 12: case 13: case 2: case 11: {
      if (!IsText(a)) return void(Script_Error(ctx, IE_STRING_EXPECTED));
      int32_t digits = Script_ValueToInt(&b->v);
      int32_t* startVar = StartVariable(c);
      int32_t start = startVar ? *startVar : Script_ValueToInt(&c->v);
      const char* t = Script_TextOf(&a->v);
      if (!t) t = "";
      int32_t n = int32_t(std::strlen(t)), skip = start < 0 ? 0 : (start < n ? start : n);
      const char* p = t + skip;
      if (digits <= 0) digits = 0x7FFFFFFF;
      if (sub == 2 || sub == 11) {
        const char* q = p;
        float f = skip == start ? Script_ParseFloatText(&q, digits) : 0.0f;
        if (startVar && q != p) *startVar = int32_t(q - t);
        Script_PopN(ctx, 3);
        return Script_PushFloat(ctx, Script_FloatToBits(f));
      }
      int used = 0;
      int32_t v = skip == start ? ParseInt(p, sub, digits, &used) : 0;
      if (startVar && used) *startVar = skip + used;
      Script_PopN(ctx, 3);
      return Script_PushInt(ctx, v);
    }
    case 1: {  // itoa
      int32_t value = Script_ValueToInt(&a->v), digits = Script_ValueToInt(&b->v);
      Script_Clamp(&digits, 0, 15);
      char text[24];
      int k = 0;
      int64_t v = value;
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
    case 4: case 5: case 6: case 7: case 8: {
      if (!IsText(a) || !IsText(b)) return void(Script_Error(ctx, IE_STRING_EXPECTED));
      const char* h = Script_TextOf(&a->v);
      const char* n = Script_TextOf(&b->v);
      int32_t start = Script_ValueToInt(&c->v);
      int32_t r = Find(h ? h : "", n ? n : "", sub, start);
      Script_PopN(ctx, 3);
      return Script_PushInt(ctx, r);
    }
    case 9: {  // substr, in place on the text entry
      if (!IsText(a)) return void(Script_Error(ctx, IE_STRING_EXPECTED));
      int32_t start = Script_ValueToInt(&b->v), length = Script_ValueToInt(&c->v);
      Script_PopN(ctx, 2);
      ScriptValueSlot* e = Script_StackTop(ctx, 0);
      char* t = e->v.value ? static_cast<char*>(TA_ToPtr(e->v.value)) : nullptr;
      if (!t) return;
      bool utf8 = Script_EncodingOfType(e->v.type) == 3;
      int32_t chars = utf8 ? Utf8CharCount(t, 1 << 30) : int32_t(std::strlen(t));
      if (chars > SCRIPT_MAX_TEXT) chars = SCRIPT_MAX_TEXT;
      int32_t n = start < 0 ? 0 : chars - start;
      if (n > length) n = length;
      if (n <= 0) {
        t[0] = 0;
        return;
      }
      int32_t from = utf8 ? Utf8SkipChars(t, start) : start;
      int32_t bytes = utf8 ? Utf8SkipChars(t + from, n) : n;
      std::memmove(t, t + from, size_t(bytes));
      t[bytes] = 0;
      return;
    }
    default: return;
  }
}

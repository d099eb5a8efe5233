// Texts of script values: quoting, encoded copies, scalars, and the value
// formatter behind string conversion.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "model/code_pages.h"
#include "model/common_text.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_timer.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"

namespace {
// The code page of the encoding bits 20-21 of a type word; -1 for none.
int CodePageOf(uint32_t encodingBits) {
  switch ((encodingBits & ST_ENC_MASK) >> 20) {
    case 1: return ENC_CP850;
    case 2: return ENC_CP1252;
    case 3: return ENC_UTF8;
    default: return -1;
  }
}

const char* ConstantNameOfType(uint32_t value, uint32_t type) {
  for (int i = 0; i < kScriptConstantCount; ++i)
    if (kScriptConstants[i].type == type && kScriptConstants[i].value == value) return kScriptConstants[i].name;
  return nullptr;
}

int Print(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int Print(char* buffer, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, size_t(size), format, args);
  va_end(args);
  return 1;
}

float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
}  // namespace

int Script_QuoteString(const char* text, char* buffer, int size) {
  if (!buffer || size < 2) return 0;
  int n = 0;
  buffer[n++] = '"';
  for (const char* p = text; p && *p; ++p) {
    char escaped = *p == '\n' ? 'n' : *p == '\r' ? 'r' : *p == '"' ? '"' : *p == '\\' ? '\\' : 0;
    int need = escaped ? 2 : 1;
    if (n + need + 2 > size) break;  // room for the closing quote and the terminator
    if (escaped) {
      buffer[n++] = '\\';
      buffer[n++] = escaped;
    } else {
      buffer[n++] = *p;
    }
  }
  if (n + 2 <= size) buffer[n++] = '"';
  buffer[n < size ? n : size - 1] = 0;
  return n;
}

int Script_CopyStringEncoded(const char* text, int sourceEncoding, char* buffer, int size, int targetEncoding) {
  if (!buffer || size <= 0) return 0;
  char work[256];
  if (text == buffer) {
    StrCopyBounded(work, text, sizeof work);
    text = work;
  }
  int n = 0;
  if (!text) {
    buffer[0] = 0;
    return 0;
  }
  if (sourceEncoding >= 0 && targetEncoding >= 0 && sourceEncoding != targetEncoding) {
    while (*text && size - n >= 4 + 1) {
      uint32_t cp[2] = {0, 0};
      int used = 0;
      if (DecodeText(text, sourceEncoding, cp, &used, 1) < 1 || used <= 0) {
        cp[0] = 0xFFFD;
        used = 1;
      }
      text += used;
      n += EncodeText(cp, 1, targetEncoding, buffer + n, size - n);
    }
  } else {
    while (*text && n + 1 < size) buffer[n++] = *text++;
  }
  buffer[n < size ? n : size - 1] = 0;
  return n;
}

int Script_FormatSimpleValue(const ScriptValue* v, char* buffer, int size, int flags) {
  if (!v || !buffer || size < 10) return 0;
  uint32_t t = v->type & ST_ATTR_CLEAR;
  uint32_t w = v->value;
  switch (t) {
    case STC_INT: return Print(buffer, size, "%ld", long(int32_t(w)));
    case STC_FLOAT: return Print(buffer, size, "%f", double(AsFloat(w)));
    case STC_BYTE: return Print(buffer, size, "%d", int(w & 0xFF));
    case STC_WORD: return Print(buffer, size, "%u", unsigned(w & 0xFFFF));
    case STC_DWORD: return Print(buffer, size, "%lu", static_cast<unsigned long>(w));
    case STC_INT16: return Print(buffer, size, "%d", int(int16_t(uint16_t(w))));
    case STC_BOOL: {
      const char* name = ConstantNameOfType(w, STC_BOOL);
      return name ? Print(buffer, size, "%s", name) : Print(buffer, size, "%ld", long(int32_t(w)));
    }
    case STC_DOUBLE:
      if (!w) return Print(buffer, size, "NAN");
      return Print(buffer, size, size < 20 ? "%.8lg" : "%.16lg", Script_DoubleAt(w));
    case STC_COLOR: {
      if (const char* name = ConstantNameOfType(w, STC_COLOR)) return Print(buffer, size, "%s", name);
      int r = int(((w >> 11) & 31) * 255 + 30) / 31;
      int g = int(((w >> 5) & 63) * 255 + 62) / 63;
      int b = int((w & 31) * 255 + 30) / 31;
      return Print(buffer, size, "RGB(%d,%d,%d)", r, g, b);
    }
    case STC_CHAR: {
      char c = char(w & 0xFF);
      const char* quote = (flags & 1) ? "'" : "";
      if (!c) return Print(buffer, size, "%s\\0%s", quote, quote);
      if (c == '\'' && (flags & 1)) return Print(buffer, size, "'\\''");
      return Print(buffer, size, "%s%c%s", quote, c, quote);
    }
    case STC_CODEADDR: {
      const ScriptSymbol* s = Script_FindCallableByValue(int32_t(w));
      const char* name = s && s->name[0] ? s->name : nullptr;
      return name ? Print(buffer, size, "&%s", name) : Print(buffer, size, "c:%05X", unsigned(w));
    }
    default:
      StrCopyBounded(buffer, "??", size_t(size));
      return 0;
  }
}

int Script_FormatValue(ScriptContext* ctx, const ScriptValue* value, char* buffer, uint32_t* encodingOut, int flags,
                       int size) {
  if (!ctx) ctx = Script_HostContext();
  if (!buffer || size < 40) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  buffer[0] = 0;
  if (!value) return 0;
  ScriptValue v = *value;
  if (v.type == STC_PTR) {
    const ScriptValue* target = Script_IsValidPointer(v.value) ? Script_Ptr<ScriptValue>(v.value) : nullptr;
    if (!target) return Print(buffer, size, "<invalid ptr>"), 0;
    v = *target;
  }
  uint32_t encoding = v.type & ST_ENC_MASK;
  if (flags & 2) encoding = 1u << 20;
  if (flags & 4) encoding = 2u << 20;
  if (encodingOut) *encodingOut = encoding;
  uint32_t t = v.type & ST_ATTR_CLEAR;
  if (Script_FormatSimpleValue(&v, buffer, size, flags)) return 1;
  if (t == STC_ANY) return Print(buffer, size, "<type unknown>"), 0;
  if (t == STC_STRING) {
    const char* text = Script_TextOf(&v);
    int room = size < 1024 ? size : 1024;
    if (flags & 1) {
      char plain[1024];
      Script_CopyStringEncoded(text, CodePageOf(v.type), plain, room, CodePageOf(encoding));
      Script_QuoteString(plain, buffer, room);
    } else {
      Script_CopyStringEncoded(text, CodePageOf(v.type), buffer, room, CodePageOf(encoding));
    }
    return 1;
  }
  if (t == STC_TIMER || t == (STC_TIMER | ST_REF)) {
    const auto* timer = v.value ? static_cast<const ScriptTimerRecord*>(TA_ToPtr(v.value, sizeof(ScriptTimerRecord)))
                                : nullptr;
    if (!timer) return Print(buffer, size, "NULL");
    char user[40];
    Script_FormatSimpleValue(&timer->user, user, int(sizeof user), 0);
    return Print(buffer, size, "{ p=%ld n=%ld e=%d r=%d u=%s }", long(timer->periodTicks), long(timer->nextExpiry),
                 timer->expired, timer->running, user);
  }
  if (t == STC_MESSAGE || t == (STC_MESSAGE | ST_REF)) {
    const auto* m = v.value ? static_cast<const int32_t*>(TA_ToPtr(v.value, 24)) : nullptr;
    if (!m) return Print(buffer, size, "NULL");
    const char* name = Script_ConstantName(uint32_t(m[2]), "wm");
    int n = name ? std::snprintf(buffer, size_t(size), "{ msg=%s", name)
                 : std::snprintf(buffer, size_t(size), "{ msg=0x%lX", static_cast<unsigned long>(uint32_t(m[2])));
    if (n < 0 || n >= size) return 1;
    return Print(buffer + n, size - n, ",rcvr=0x%lX,sndr=0x%lX,p1=%ld,p2=%ld,p3=%ld }",
                 static_cast<unsigned long>(uint32_t(m[0])), static_cast<unsigned long>(uint32_t(m[1])), long(m[3]),
                 long(m[4]), long(m[5]));
  }
  if (t & ST_PTR) {
    TAddr globals = Script_GlobalsAddr();
    TAddr end = globals + TAddr(SCRIPT_MAX_GLOBALS) * TAddr(sizeof(ScriptVariable));
    if (v.value >= globals && v.value < end && (v.value - globals) % sizeof(ScriptVariable) == 0) {
      const ScriptVariable& g = Script_Globals()[(v.value - globals) / sizeof(ScriptVariable)];
      if (g.name[0]) return Print(buffer, size, "&%s", g.name);
    }
    return Print(buffer, size, "0x%08lX", static_cast<unsigned long>(v.value));
  }
  if (t & ST_REF) {
    const ScriptTypeDesc* d = Script_GetTypeDescriptor(t & ~ST_REF);
    if (d) return Print(buffer, size, "( 'raw' ptr to %s)", Script_DescName(d));
    return Print(buffer, size, "(can't eval 'raw' ptr, type 0x%X)", unsigned(t));
  }
  if (t & ST_ARRAY_MASK) {
    const ScriptArrayHeader* h = Script_IsValidPointer(v.value) ? Script_Ptr<ScriptArrayHeader>(v.value) : nullptr;
    if (!h) return Print(buffer, size, "NULL-array");
    int n = Print(buffer, size, "[");
    for (int i = 0; i < 3; ++i)
      if (h->size[i] > 0) {
        int used = int(std::strlen(buffer));
        std::snprintf(buffer + used, size_t(size - used), "%d,", int(h->size[i]));
      }
    int used = int(std::strlen(buffer));
    if (used > 1 && buffer[used - 1] == ',') --used;
    if (used + 2 <= size) buffer[used++] = ']';
    buffer[used < size ? used : size - 1] = 0;
    return n;
  }
  // Structure texts are not built yet: a named structure has no text here.
  const ScriptTypeDesc* d = Script_GetTypeDescriptor(t);
  if (!d) return Print(buffer, size, "(type#%d?)", int(t)), 0;
  if (!Script_DescName(d)[0]) return Print(buffer, size, "(illegal type)"), 0;
  return 0;
}

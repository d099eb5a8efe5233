/*
 * Turns script values, structures and referenced data into short bounded texts, and hashes the
 * script's state so that a poller can tell when it changed. Text goes through a cursor and an end:
 * an append that writes leaves the text terminated and moves the cursor on, so calls chain.
 * Script_FormatStructValue walks a structure's component rows and passes them to
 * Script_FormatReferencedValue, which comes back to it for a nested structure. Script addresses
 * become host pointers before a read; one that fails gives a placeholder, a zero or an unchanged
 * hash. The checksums feed the running hash in as the next seed, so the order of entries counts.
 */
#include "script/cli_script_debug_texts.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/code_pages.h"
#include "base/common_hash.h"
#include "base/common_text.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_timer.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "script/script_can.h"

namespace {

// Host bytes of [a, a+n) when a is script memory the views may read.
const uint8_t* Readable(TAddr a, uint32_t n) {
  if (!a || !Script_IsValidPointer(a)) return nullptr;
  return static_cast<const uint8_t*>(TA_ToPtr(a, n));
}

// A copy of the record at a (addresses need not be aligned); false when unreadable.
template <typename T>
bool ReadRecord(TAddr a, T* out, uint32_t n = sizeof(T)) {
  const uint8_t* p = Readable(a, n);
  if (!p) return false;
  std::memcpy(out, p, n);
  return true;
}

// A formatted append through the cursor.
int AppendF(char** cursor, char* end, const char* format, ...) __attribute__((format(printf, 3, 4)));
int AppendF(char** cursor, char* end, const char* format, ...) {
  // One formatted piece holds at most 159 characters; vsnprintf cuts the rest before the cursor's
  // own limit is applied.
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return Script_TextAppend(cursor, end, text);
}

int CodePageOfBits(uint32_t type) {
  // The encoding number sits in the type word from bit 20 up; 0 and numbers without a case read as
  // Windows-1252.
  switch ((type & ST_ENC_MASK) >> 20) {
    case 1: return ENC_CP850;
    case 2: return ENC_CP1252;
    case 3: return ENC_UTF8;
    default: return ENC_CP1252;
  }
}

}  // namespace

// ---- names ---------------------------------------------------------------------

const char* Script_ValueToText(const ScriptValue* value) {
  // The buffer is shared by all calls, so a caller must use or copy the text before asking for
  // another one.
  static char buf[80];
  Script_FormatValue(nullptr, value, buf, nullptr, 0x15, int(sizeof buf));
  return buf;
}

// ---- text cursor ------------------------------------------------------------------

int Script_TextAppend(char** cursor, char* end, const char* text) {
  if (!cursor || !*cursor || !end || !text) return 0;
  char* p = *cursor;
  if (p >= end) return 0;
  int n = 0;
  // Stops two bytes before end, one of them for the terminator: an empty 10-byte buffer takes 8
  // characters. Text that does not fit is cut, not refused, and the count returned tells how much
  // went in.
  while (*text && p < end - 2) {
    *p++ = *text++;
    ++n;
  }
  *p = 0;
  *cursor = p;
  return n;
}

int Script_TextAppendChar(char** cursor, char* end, char c) {
  // Keeps the same two-byte margin as Script_TextAppend. A zero character is refused, as it would
  // end the text while the cursor moved past it.
  if (!cursor || !*cursor || !end || *cursor >= end - 2 || !c) return 0;
  char* p = *cursor;
  *p++ = c;
  *p = 0;
  *cursor = p;
  return 1;
}

namespace {
// Writes a number whole or not at all, since a cut number would read as another one. Digits are
// collected lowest first and copied out backwards. A width above 0 pads on the left and refuses
// longer numbers: -42 at width 5 has length 3, so two spaces precede it, while at width 2 nothing
// is written and 0 returned. Width 0 or below takes the natural length.
int AppendNumber(char** cursor, char* end, bool negative, uint32_t magnitude, int width) {
  if (!cursor || !*cursor || !end) return 0;
  char digits[16];
  int n = 0;
  do {
    digits[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude && n < 15);
  const int length = n + (negative ? 1 : 0);
  if (width > 0 && length > width) return 0;
  const int total = width > length ? width : length;
  char* p = *cursor;
  // The 1 is the terminator, so unlike the text appends a number may use the buffer up to its last
  // byte.
  if (p + total + 1 > end) return 0;
  for (int i = length; i < total; ++i) *p++ = ' ';
  if (negative) *p++ = '-';
  while (n > 0) *p++ = digits[--n];
  *p = 0;
  *cursor = p;
  return total;
}
}  // namespace

int Script_TextAppendInt(char** cursor, char* end, int32_t value, int width) {
  const bool negative = value < 0;
  // Negated as unsigned, because the lowest int32_t has no positive counterpart: -2147483648 gives
  // the magnitude 2147483648 without signed overflow.
  const uint32_t magnitude = negative ? 0u - uint32_t(value) : uint32_t(value);
  return AppendNumber(cursor, end, negative, magnitude, width);
}

int Script_TextAppendUnsigned(char** cursor, char* end, uint32_t value, int width) {
  return AppendNumber(cursor, end, false, value, width);
}

void Script_TextSkipToEnd(char** cursor, char* end) {
  if (!cursor || !*cursor || !end) return;
  char* p = *cursor;
  while (p < end && *p) ++p;
  // Without a terminator before end the cursor stops on the last byte, so it stays inside the
  // buffer; no terminator is written here.
  if (p >= end) p = end - 1;
  *cursor = p;
}

// ---- structure and referenced-value texts ---------------------------------------

int Script_FormatStructValue(char** cursor, char* end, TAddr data, ScriptTypeDesc* desc, int flags) {
  // The 40 bytes are room for a short component and the closing brace. A null address or
  // descriptor is no failure: it writes NULL and returns 1.
  if (!cursor || !*cursor || !end || end - *cursor < 40) return 0;
  char* cur = *cursor;
  if (!data || !desc) {
    Script_TextAppend(&cur, end, "NULL");
    *cursor = cur;
    return 1;
  }
  if (flags & 0x18) Script_TextAppend(&cur, end, "{ ");
  ScriptTypeComponent* rows = Script_DescComponents(desc);
  const uint32_t count = desc->count < 256 ? desc->count : 256;
  // Tests the room before each component, so a structure too long for the buffer ends early but
  // still gets its closing brace when braces are on.
  for (uint32_t i = 0; i < count && end - cur > 40; ++i) {
    const ScriptTypeComponent& row = rows[i];
    ScriptTypeDesc* rowDesc = Script_GetTypeDescriptor(row.type);
    // Types without a descriptor have a known size only as a plain reference or pointer. Size 0
    // skips the name and leaves shown false, so the component appears as ?typeN?.
    uint32_t elementSize = rowDesc ? rowDesc->size : ((row.type == ST_REF || row.type == ST_PTR) ? 4 : 0);
    const uint32_t t = row.type & ST_ATTR_CLEAR;
    const uint32_t base = t & ~ST_ARRAY1;
    // Builds the dimension record {base, d1, d2, d3} that Script_FormatReferencedValue expects;
    // the dimensions stay 0 for a component that is no array.
    int32_t dims[4] = {int32_t(base), 0, 0, 0};
    if (t & ST_ARRAY1) {
      dims[1] = row.dim[0];
      dims[2] = row.dim[1];
      dims[3] = row.dim[2];
    }
    bool shown = false;
    if (elementSize > 0) {
      const char* name = static_cast<const char*>(TA_ToPtr(row.name));
      if ((flags & 0x20) && name && uint8_t(name[0]) > ' ') {
        if (flags & 8) Script_TextAppendChar(&cur, end, '"');
        Script_TextAppend(&cur, end, name);
        if (flags & 8) Script_TextAppendChar(&cur, end, '"');
        // With the JSON bit a name is quoted and followed by a colon, otherwise it is bare and
        // followed by an equals sign.
        Script_TextAppendChar(&cur, end, (flags & 8) ? ':' : '=');
      }
      shown = (base >= 1 && base <= 8) || base == 13 || t == ST_REF || t == ST_PTR || (base >= 32 && base <= 255);
    }
    const TAddr at = data + row.offset;
    // This array type is shown as text rather than by its dimensions: one byte per element, up to
    // the first zero byte or dim[0] bytes. Each byte's address is translated on its own, so the
    // loop ends where memory does.
    if (shown && t == 0x100D) {
      const bool quote = (flags & 9) != 0;
      if (quote) Script_TextAppendChar(&cur, end, '"');
      if (Script_IsValidPointer(at)) {
        for (int32_t k = 0; k < row.dim[0] && cur < end - 2; ++k) {
          const char* c = static_cast<const char*>(TA_ToPtr(at + TAddr(k)));
          if (!c || !*c) break;
          Script_TextAppendChar(&cur, end, *c);
        }
      }
      if (quote) Script_TextAppendChar(&cur, end, '"');
    } else if (shown) {
      // The component lies inside the structure, so its address is passed on with ST_REF added to
      // its type: an int component is formatted by the case for a reference to an int.
      Script_FormatReferencedValue(&cur, end, dims, row.type | ST_REF, at, flags);
    } else {
      AppendF(&cur, end, "?type%u?", unsigned(t));
    }
    if (i + 1 < count) Script_TextAppend(&cur, end, ", ");
  }
  if (flags & 0x18) Script_TextAppend(&cur, end, " }");
  *cursor = cur < end ? cur : end - 1;
  return 1;
}

void Script_FormatReferencedValue(char** cursor, char* end, const int32_t* dims, uint32_t type, TAddr address,
                                  int flags) {
  if (!cursor || !*cursor || !end || *cursor >= end) return;
  char* cur = *cursor;
  if (!Script_IsValidPointer(address)) {
    Script_TextAppend(&cur, end, "invalid pointer");
    *cursor = cur;
    return;
  }
  // Bit 2 wins over bit 1 when both are set. -1 means that no code page was asked for; strings
  // then come out as Windows-1252.
  const int shownEncoding = (flags & 4) ? ENC_CP1252 : (flags & 2) ? ENC_CP850 : -1;
  const uint32_t t = type & ST_ATTR_CLEAR;
  // Reads of three sizes, so that a one-byte value can be shown where four bytes are not readable.
  // A word or half that cannot be read stays 0. Copying also avoids unaligned loads.
  const uint8_t* p4 = Readable(address, 4);
  const uint8_t* p2 = Readable(address, 2);
  const uint8_t* p1 = Readable(address, 1);
  uint32_t word = 0;
  uint16_t half = 0;
  if (p4) std::memcpy(&word, p4, 4);
  if (p2) std::memcpy(&half, p2, 2);
  switch (t) {
    case ST_REF | STC_INT: AppendF(&cur, end, "%ld", long(int32_t(word))); break;
    case ST_REF | STC_FLOAT: AppendF(&cur, end, "%f", double(Script_BitsToFloat(word))); break;
    case ST_REF | STC_STRING: {
      if (!p4) {
        Script_TextAppend(&cur, end, "NULL");
        break;
      }
      // A string takes two steps: the word at address is itself the script address of the text. A
      // null or invalid text address shows as an empty pair of quotes, while an unreadable word
      // shows as NULL.
      const char* text = word ? static_cast<const char*>(TA_ToPtr(word)) : nullptr;
      if (!text || !Script_IsValidPointer(word)) {
        Script_TextAppend(&cur, end, "\"\"");
        break;
      }
      const int from = CodePageOfBits(type);
      const int to = shownEncoding >= 0 ? shownEncoding : ENC_CP1252;
      const char* s = text;
      // With 5 bytes left Script_TextAppend still takes 3 characters, so a two-character escape is
      // never cut in half.
      while (*s && end - cur >= 5) {
        uint32_t cp[2];
        int used = 0;
        char one[8] = {};
        const int n = DecodeText(s, from, cp, &used, 1);
        // Without progress in the source the loop would never end, so a failed decode ends the
        // text here.
        if (n <= 0 || used <= 0) break;
        s += used;
        // The source has already moved on, so a character that decodes to the replacement code
        // point is left out and the next one is tried.
        if (cp[0] == 0xFFFD) continue;
        if ((flags & 1) && cp[0] == '\n') {
          Script_TextAppend(&cur, end, "\\n");
        } else if ((flags & 1) && cp[0] == '\r') {
          Script_TextAppend(&cur, end, "\\r");
        } else {
          EncodeText(cp, 1, to, one, int(sizeof one));
          Script_TextAppend(&cur, end, one);
        }
      }
      break;
    }
    case ST_REF | STC_BYTE: AppendF(&cur, end, "%d", p1 ? int(*p1) : 0); break;
    case ST_REF | STC_WORD: AppendF(&cur, end, "%u", unsigned(half)); break;
    case ST_REF | STC_DWORD: AppendF(&cur, end, "%lu", static_cast<unsigned long>(word)); break;
    case ST_REF | STC_INT16: AppendF(&cur, end, "%d", int(int16_t(half))); break;
    case ST_REF | STC_BOOL:
    case ST_REF | STC_COLOR: {
      // The stored 16 bits are sign-extended to a full value word, 0xFFFF becoming 0xFFFFFFFF, and
      // ST_REF is removed so that the formatter sees the plain type.
      ScriptValue v = {t & ~ST_REF, uint32_t(int32_t(int16_t(half)))};
      char text[48];
      Script_FormatSimpleValue(&v, text, int(sizeof text), 0);
      Script_TextAppend(&cur, end, text);
      break;
    }
    case ST_REF | STC_EXCONTEXT: {
      TAddr pc = 0;
      int32_t event = 0;
      if (Script_SavedContextInfo(address, &pc, &event))
        AppendF(&cur, end, "(pc=c:%05X, handlingEvent=%d)", unsigned(pc - Script_CodeAddr()), int(event));
      else
        Script_TextAppend(&cur, end, "<invalid address>");
      break;
    }
    case ST_REF | STC_TIMER: {
      ScriptTimerRecord record;
      const ScriptTimerRecord* timer = ReadRecord(address, &record) ? &record : nullptr;
      if (!timer) {
        Script_TextAppend(&cur, end, "<invalid address>");
        break;
      }
      AppendF(&cur, end, "(p=%ld n=%ld e=%d r=%d", long(timer->periodTicks), long(timer->nextExpiry),
              int(timer->expired), int(timer->running));
      if (end - cur > 10) {
        Script_TextAppend(&cur, end, " u=");
        char text[80];
        // The user value gets what is left less two bytes, capped at the local buffer, which
        // leaves a place for the closing parenthesis. Below 10 bytes only its label is written.
        int room = int(end - cur) - 2;
        if (room > int(sizeof text)) room = int(sizeof text);
        if (room >= 10 && Script_FormatSimpleValue(&timer->user, text, room, 0)) Script_TextAppend(&cur, end, text);
      }
      Script_TextAppendChar(&cur, end, ')');
      break;
    }
    case ST_REF | STC_CANMSG: {
      ScriptCanMessage record;
      const ScriptCanMessage* m = ReadRecord(address, &record) ? &record : nullptr;
      if (!m) {
        Script_TextAppend(&cur, end, "<invalid CAN-ptr>");
        break;
      }
      AppendF(&cur, end, "(%08lX %d", static_cast<unsigned long>(m->id), int(m->len));
      // The length is printed as stored, but at most 8 data bytes follow: a length of 15 still
      // shows 8.
      for (uint32_t i = 0; i < 8 && i < m->len; ++i) AppendF(&cur, end, " %02X", unsigned(m->data[i]));
      Script_TextAppendChar(&cur, end, ')');
      break;
    }
    case ST_REF | STC_MESSAGE: {
      int32_t record[6];
      // The size comes from the array type, so all 24 bytes must be readable. Word 2, the message
      // number, is printed first, by name where a wm constant matches and in hexadecimal
      // otherwise.
      const int32_t* m = ReadRecord(address, &record) ? record : nullptr;
      if (!m) {
        Script_TextAppend(&cur, end, "{NULL-ptr!}");
        break;
      }
      if (const char* name = Script_ConstantName(uint32_t(m[2]), "wm"))
        AppendF(&cur, end, "{msg=%s", name);
      else
        AppendF(&cur, end, "{msg=0x%lX", static_cast<unsigned long>(uint32_t(m[2])));
      AppendF(&cur, end, ",rcvr=0x%lX,sndr=0x%lX,p1=%ld,p2=%ld,p3=%ld}", static_cast<unsigned long>(uint32_t(m[0])),
              static_cast<unsigned long>(uint32_t(m[1])), long(m[3]), long(m[4]), long(m[5]));
      break;
    }
    // A reference without a base type can only be named when it points into the table of globals.
    // The division rounds down, so an address anywhere inside a record, such as that of its value,
    // finds that variable.
    case ST_REF: {
      const TAddr globals = Script_GlobalsAddr();
      const TAddr globalsEnd = globals + TAddr(SCRIPT_MAX_GLOBALS * sizeof(ScriptVariable));
      const ScriptVariable* g = nullptr;
      if (address >= globals && address < globalsEnd)
        g = &Script_Globals()[(address - globals) / sizeof(ScriptVariable)];
      if (g && end - cur > 40 && g->name[0]) {
        Script_TextAppendChar(&cur, end, '&');
        Script_TextAppend(&cur, end, g->name);
      } else {
        Script_TextAppend(&cur, end, "<unknown>");
      }
      break;
    }
    default:
      // An array is shown by its dimensions only: {base, 10, 4, 0} gives [10,4]. Without a
      // dimension record the brackets stay empty.
      if (t & ST_ARRAY1) {
        if (!address) {
          Script_TextAppend(&cur, end, "NULL");
          break;
        }
        Script_TextAppendChar(&cur, end, '[');
        bool any = false;
        for (int i = 1; dims && i <= 3; ++i)
          if (dims[i] > 0) {
            if (any) Script_TextAppendChar(&cur, end, ',');
            Script_TextAppendInt(&cur, end, dims[i], 0);
            any = true;
          }
        Script_TextAppendChar(&cur, end, ']');
        break;
      }
      {
        // What remains is looked up by its type without the reference bit; only a descriptor with
        // a name is taken as a structure.
        ScriptTypeDesc* d = Script_GetTypeDescriptor(t & ~ST_REF);
        if (d && Script_DescName(d)[0])
          Script_FormatStructValue(&cur, end, address, d, flags);
        else
          Script_TextAppend(&cur, end, "(illegal type)");
      }
      break;
  }
  Script_TextSkipToEnd(&cur, end);
  *cursor = cur;
}

// ---- counts and scope ---------------------------------------------------------------

void Script_CountGlobals(int* used, int* maximum) {
  const ScriptVariable* globals = Script_Globals();
  int n = 0;
  // An empty name marks a free record; the whole table is scanned, so free records between used
  // ones do no harm.
  for (int i = 0; i < SCRIPT_MAX_GLOBALS; ++i)
    if (globals[i].name[0]) ++n;
  if (used) *used = n;
  if (maximum) *maximum = SCRIPT_MAX_GLOBALS;
}

void Script_CountHeapBlocks(int* used, int* total, int* peak) {
  if (used) {
    const ScriptHeapBlock* blocks = Script_BlockTable();
    int n = 0;
    for (int i = 0; i < SCRIPT_HEAP_BLOCKS; ++i)
      if (blocks[i].runLength) ++n;
    *used = n;
  }
  if (total) *total = SCRIPT_HEAP_BLOCKS;
  if (peak) *peak = Script_PeakBlocks();
}

int32_t Script_CurrentScope(ScriptContext* ctx) {
  // A depth outside the stack's range counts as empty, which keeps the index below valid; depth 1
  // reads entry 0.
  if (!ctx || ctx->scopeDepth <= 0 || ctx->scopeDepth > SCRIPT_SCOPE_DEPTH) return 0;
  return ctx->scopeStack[ctx->scopeDepth - 1];
}

// ---- checksums ------------------------------------------------------------------------

namespace {

// Length of the text at a, bounded by the end of script memory; -1 when invalid.
int TextLength(TAddr a) {
  // -1 tells the callers to leave the hash alone, whereas an empty text has length 0 and is still
  // passed to the hash.
  const char* text = static_cast<const char*>(TA_ToPtr(a));
  if (!text) return -1;
  int n = 0;
  while (TA_IsValid(a + TAddr(n), 1) && text[n]) ++n;
  return n;
}

// Hashes the data of an array whose header is at a, kept inside the header's
// allocation (heap) or the code area.
uint32_t HashArray(TAddr a, uint32_t h) {
  if (!Script_IsHeapOrCodeAddress(a)) return h;
  ScriptArrayHeader copy;
  const void* at = TA_ToPtr(a, sizeof copy);
  if (!at) return h;
  std::memcpy(&copy, at, sizeof copy);
  const ScriptArrayHeader* header = &copy;
  ScriptTypeDesc* element = Script_GetTypeDescriptor(header->type & 0xFF);
  if (!element || header->size[0] <= 0) return h;
  // Computed in 64 bits, so that a large element count cannot wrap round before the size is cut to
  // the area below.
  int64_t bytes = int64_t(header->size[0]) * int64_t(element->size);
  TAddr areaEnd;
  if (Script_IsHeapAddress(a)) {
    TAddr start = 0;
    int32_t size = 0;
    if (!Script_HeapFindAllocation(a, &start, &size)) return h;
    areaEnd = start + TAddr(size);
  } else {
    areaEnd = Script_CodeAddr() + SCRIPT_CODE_SIZE;
  }
  const TAddr data = a + TAddr(sizeof(ScriptArrayHeader));
  if (data >= areaEnd) return h;
  // The count in the header is not relied on: if it asks for 1000 bytes and the allocation ends 64
  // bytes after the header, 64 are hashed.
  if (bytes > int64_t(areaEnd - data)) bytes = int64_t(areaEnd - data);
  const void* p = TA_ToPtr(data, uint32_t(bytes));
  return p && bytes > 0 ? MurmurHash2(p, int(bytes), h) : h;
}

}  // namespace

// Hashes contents rather than addresses for strings, doubles and arrays, so a text moved to
// another address with the same characters leaves the result unchanged. Names and types are not
// hashed. The top bit is cleared, so the result also fits a signed int.
uint32_t Script_GlobalsChecksum() {
  uint32_t h = 0x31415926;
  const ScriptVariable* globals = Script_Globals();
  for (int i = 0; i < SCRIPT_MAX_GLOBALS; ++i) {
    const ScriptVariable& g = globals[i];
    if (!g.name[0]) continue;
    const uint32_t t = g.value.type & ST_ATTR_CLEAR;
    if (g.kind == SVK_SCALAR) {
      switch (t) {
        case 1: case 2: case 4: case 5: case 6: case 7: case 12: case 13: case 14: case 15:
          h = MurmurHash2(&g.value.value, 4, h);
          break;
        case STC_STRING:
          if (g.value.value) {
            const int n = TextLength(g.value.value);
            if (n >= 0) h = MurmurHash2(TA_ToPtr(g.value.value), n, h);
          }
          break;
        case STC_DOUBLE:
          if (const void* p = g.value.value ? TA_ToPtr(g.value.value, 8) : nullptr) h = MurmurHash2(p, 8, h);
          break;
        default:
          if ((g.value.type & ST_ARRAY1) && g.value.value) h = HashArray(g.value.value, h);
          break;
      }
    } else if (g.kind == SVK_ARRAY) {
      if ((g.value.type & ST_ARRAY1) && g.value.value) h = HashArray(g.value.value, h);
    }
  }
  return h & 0x7FFFFFFFu;
}

uint32_t Script_StackChecksum(ScriptContext* ctx) {
  uint32_t h = 0x31415925;
  if (!ctx) return h;
  uint32_t depth = ctx->depth <= uint32_t(SCRIPT_STACK_SIZE) ? ctx->depth : uint32_t(SCRIPT_STACK_SIZE);
  // Runs from the top of the stack down; i is one above the index, so the unsigned counter ends at
  // 0 without wrapping. The depth was capped first, which keeps the index inside the stack.
  for (uint32_t i = depth; i > 0; --i) {
    const ScriptValue& v = ctx->stack[i - 1].v;
    if ((v.type & ST_ATTR_CLEAR) == STC_STRING) {
      if (v.value) {
        const int n = TextLength(v.value);
        if (n >= 0) h = MurmurHash2(TA_ToPtr(v.value), n, h);
      }
    } else if (v.type == STC_DOUBLE) {
      if (const void* p = v.value ? TA_ToPtr(v.value, 8) : nullptr) h = MurmurHash2(p, 8, h);
    } else {
      h = MurmurHash2(&v.value, 4, h);
    }
  }
  return h & 0x7FFFFFFFu;
}

// A plain sum that may wrap, meant for comparing with an earlier one: it tells that sizes moved,
// not which. Without a context only the symbols and heap runs count.
uint32_t Script_LayoutChecksum(ScriptContext* ctx) {
  uint32_t sum = uint32_t(Script_SymbolCount());
  if (ctx) sum += uint32_t(ctx->sourceLength) + uint32_t(ctx->codeLength) + ctx->depth;
  const ScriptHeapBlock* blocks = Script_BlockTable();
  for (int i = 0; i < SCRIPT_HEAP_BLOCKS; ++i) sum += uint32_t(blocks[i].runLength);
  return sum;
}

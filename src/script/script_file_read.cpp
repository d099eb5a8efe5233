// Reading of the file library: the read ring of a file slot, lines of text in
// the file's encoding (read_line) and the formatted reader (file.read).
#include <cstring>

#include "base/code_pages.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/script_file.h"

namespace {
// One byte of the ring stays free because equal indexes mean an empty ring; with all 2048 bytes
// filled, a full ring would look empty.
constexpr int32_t kRingHold = SCRIPT_FILE_RING - 1;
// Only a one-byte encoding can reach this limit, since a full ring of 2047 bytes holds at most
// 1023 UTF-16 characters or 511 UTF-32 ones.
constexpr int32_t kMaxLineChars = 1024;
constexpr int32_t kLongLine = 390;
constexpr int32_t kMaxTargets = 16;
constexpr int32_t kMaxField = 255;
constexpr uint32_t kReplacement = 0xFFFD;

int32_t g_longestLine = 0;

uint8_t At(const ScriptFileSlot* s, int32_t k) { return s->ring[(s->readIndex + k) % SCRIPT_FILE_RING]; }

// Copies n held bytes from offset into out (not terminated).
void Peek(const ScriptFileSlot* s, int32_t offset, int32_t n, uint8_t* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = At(s, offset + i);
}

void Advance(ScriptFileSlot* s, int32_t n) { s->readIndex = (s->readIndex + n) % SCRIPT_FILE_RING; }

// ---- characters of a line -------------------------------------------------------------------

int UnitBytes(int32_t encoding) {
  switch (encoding) {
    case FILE_ENC_UTF16LE: case FILE_ENC_UTF16BE: return 2;
    case FILE_ENC_UTF32LE: case FILE_ENC_UTF32BE: return 4;
    default: return 1;
  }
}

// The caller must have checked that the whole unit is held, for nothing here compares k with the
// write index. The bytes are fetched one by one, so a unit may straddle the end of the ring.
uint32_t Unit(const ScriptFileSlot* s, int32_t k, int32_t encoding) {
  uint8_t b[4];
  Peek(s, k, UnitBytes(encoding), b);
  switch (encoding) {
    case FILE_ENC_UTF16LE: return GetLE16(b);
    case FILE_ENC_UTF16BE: return uint32_t(b[0] << 8 | b[1]);
    case FILE_ENC_UTF32LE: return GetLE32(b);
    case FILE_ENC_UTF32BE: return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    default: return b[0];
  }
}

// The character at byte k and its bytes; 0 bytes when it is not all held yet.
int32_t NextChar(const ScriptFileSlot* s, int32_t k, int32_t held, int32_t encoding, bool atEnd, uint32_t* cp) {
  const int unit = UnitBytes(encoding);
  if (k + unit > held) return 0;
  const uint32_t u = Unit(s, k, encoding);
  if (unit == 4) {
    *cp = (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) ? kReplacement : u;
    return 4;
  }
  if (unit == 1) {
    *cp = u;
    return 1;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) {
    *cp = kReplacement;  // a low surrogate without its high one
    return 2;
  }
  if (u < 0xD800 || u > 0xDBFF) {
    *cp = u;
    return 2;
  }
  // A high surrogate whose partner has not arrived stops the scan, so that a later call can decode
  // the pair whole; only at the end of the data does it become U+FFFD.
  if (k + 4 > held) {
    if (!atEnd) return 0;
    *cp = kReplacement;
    return 2;
  }
  const uint32_t low = Unit(s, k + 2, encoding);
  // Just the high surrogate's two bytes are consumed, so the unit after it is decoded afresh as a
  // character of its own.
  if (low < 0xDC00 || low > 0xDFFF) {
    *cp = kReplacement;
    return 2;
  }
  *cp = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
  // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  return 4;
}

// ---- the formatted reader ----------------------------------------------------------------

bool InClass(const ScriptFileSlot* s, uint8_t c, int32_t index, uint32_t cls) {
  // index counts from the start of the field: a digit cannot open a name, nor an exponent letter a
  // number. 1.5e3 passes as a number, while -5 fails at once because the number class has no sign.
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  const bool digit = c >= '0' && c <= '9';
  switch (cls) {
    case SCRIPT_FILE_CLASS_NAME: return letter || c == '_' || (digit && index > 0);
    case SCRIPT_FILE_CLASS_NUMBER: return digit || c == '.' || ((c == 'E' || c == 'e') && index > 0);
    case SCRIPT_FILE_CLASS_SEPARATOR:
      for (int i = 0; i < s->separatorCount && i < SCRIPT_FILE_MAX_SEPARATORS; ++i)
        if (s->separators[i] == char(c)) return true;
      return false;
    default: return true;
  }
}

// The scan of ScriptFile_ScanToken from a byte offset behind the read index.
int32_t ScanAt(const ScriptFileSlot* s, int32_t offset, int32_t maxLength, int32_t* lengthOut, uint32_t cls,
               const char* delimiter, int32_t delimiterLength) {
  // The delimiter is tried before the length limit and the class, so it may lie outside the class
  // and may start right after maxLength characters. With maxLength 3, the bytes "abc," and the
  // delimiter "," give a length of 3 and return 4.
  const int32_t held = ScriptFile_Held(s);
  int32_t examined = 0;
  for (;; ++examined) {
    const int32_t at = offset + examined;
    if (at >= held) break;
    const uint8_t c = At(s, at);
    if (delimiterLength > 0 && c == uint8_t(delimiter[0]) && at + delimiterLength <= held) {
      bool match = true;
      for (int32_t i = 1; i < delimiterLength && match; ++i) match = At(s, at + i) == uint8_t(delimiter[i]);
      if (match) {
        if (lengthOut) *lengthOut = examined;
        return examined + delimiterLength;
      }
    }
    if (examined >= maxLength) break;
    if (!InClass(s, c, examined, cls)) return 0;
  }
  // Running out of bytes or length before the delimiter is a failure and leaves lengthOut
  // untouched. With no delimiter the same stop is the regular end of the field.
  if (delimiterLength > 0) return 0;
  if (lengthOut) *lengthOut = examined;
  return examined;
}

// An integer into a variable of an integer type, cut to the type's width.
void StoreInteger(ScriptValue* v, int32_t n) {
  switch (v->type & ST_ATTR_CLEAR) {
    case STC_BYTE: case STC_CHAR: v->value = uint32_t(n) & 0xFF; return;
    case STC_WORD: v->value = uint32_t(n) & 0xFFFF; return;
    case STC_DWORD: v->value = uint32_t(n); return;
    default: Script_StoreIntKeepType(v, n); return;
  }
}

struct Target {
  ScriptValue* var;
  int32_t owner;
  int32_t start;
  int32_t length;  // -1: none
  uint32_t cls;
};

// Converts a target's bytes into its variable: the bytes used, -1 when too few
// were there, -2 for a type that cannot take them.
int32_t Convert(const Target& t, const uint8_t* bytes, int32_t n, bool text, bool last, uint32_t encodingBits) {
  ScriptValue* v = t.var;
  const uint32_t type = v->type & ST_ATTR_CLEAR;
  const uint32_t base = type & ~ST_ARRAY_MASK;
  if (type & ST_ARRAY_MASK) {
    // Arrays are filled only in binary mode, by copying whole elements. Ten bytes for four-byte
    // elements store 2 elements and use 8 bytes; the array's capacity can cut the count further.
    if (text || !(base == STC_INT || base == STC_FLOAT || base == STC_BYTE || base == STC_CHAR)) return -2;
    ScriptArrayHeader* h = Script_IsHeapOrCodeAddress(v->value) ? Script_Ptr<ScriptArrayHeader>(v->value) : nullptr;
    if (!h) return -2;
    const int32_t size = Script_ElementSize(base);
    int64_t capacity = h->size[0];
    if (h->size[1] > 0) capacity *= h->size[1];
    if (h->size[2] > 0) capacity *= h->size[2];
    int32_t count = n / size;
    if (count > capacity) count = int32_t(capacity);
    uint8_t* data = count > 0 ? static_cast<uint8_t*>(TA_ToPtr(h->externalData ? h->externalData : v->value + 64,
                                                                  uint32_t(count * size)))
                              : nullptr;
    if (data) std::memcpy(data, bytes, size_t(count * size));
    h->len[0] = count;
    return count * size;
  }
  // The caller caps n at 255, which leaves the last place for the null.
  char field[kMaxField + 1];
  std::memcpy(field, bytes, size_t(n));
  field[n] = 0;
  // A byte variable in last place may find no bytes left and then uses 0, where an earlier one
  // returns -1 and fails the whole read.
  const bool takesRest = last && (base == STC_STRING || base == STC_BYTE || base == STC_CHAR);
  if (base == STC_STRING) {
    if (!Script_SetStringN(v, field, encodingBits, t.owner, n)) return -2;
    return n;
  }
  if (text) {
    switch (base) {
      case STC_INT: case STC_BYTE: case STC_WORD: case STC_DWORD: {
        if (n == 0) return takesRest ? 0 : -1;
        int32_t value = 0;
        const int used = ParseDecimal(field, &value);
        StoreInteger(v, value);
        return used;
      }
      case STC_CHAR:
        StoreInteger(v, n > 0 ? uint8_t(field[0]) : 0);
        return n > 0 ? 1 : 0;
      case STC_FLOAT: return 0;
      default: return -2;
    }
  }
  int32_t need = 0;
  switch (base) {
    case STC_INT: case STC_FLOAT: case STC_DWORD: need = 4; break;
    case STC_BYTE: case STC_CHAR: need = 1; break;
    case STC_WORD: need = 2; break;
    default: return -2;
  }
  if (n < need) return takesRest ? 0 : -1;
  if (base == STC_FLOAT) Script_SetFloat(v, GetLE32(bytes));
  else StoreInteger(v, int32_t(need == 4 ? GetLE32(bytes) : need == 2 ? GetLE16(bytes) : bytes[0]));
  return need;
}
}  // namespace

// ---- the ring ------------------------------------------------------------------------------

int32_t ScriptFile_Held(const ScriptFileSlot* s) {
  return s ? (s->writeIndex - s->readIndex + SCRIPT_FILE_RING) % SCRIPT_FILE_RING : 0;
}

// The result is the number of bytes held before the fill, so a caller that needs the new count
// must ask ScriptFile_Held.
int32_t ScriptFile_FillRing(ScriptFileSlot* s) {
  if (!s) return 0;
  const int32_t before = ScriptFile_Held(s);
  int32_t room = kRingHold - before;
  // The free space can wrap, hence up to two reads. With the write index at 2000 and the read
  // index at 1000, 1047 bytes are free: 48 up to the end of the ring, then 999 from its start.
  for (int reads = 0; reads < 2 && room > 0; ++reads) {
    const int32_t contiguous = room < SCRIPT_FILE_RING - s->writeIndex ? room : SCRIPT_FILE_RING - s->writeIndex;
    const int32_t n = FILE_Read(&s->file, s->ring + s->writeIndex, contiguous);
    // The end of the data and a read error both set eof, and an error also closes the file. Bytes
    // already held can still be taken.
    if (n <= 0) {
      s->eof = 1;
      if (n < 0) FILE_Close(&s->file);
      break;
    }
    s->writeIndex = (s->writeIndex + n) % SCRIPT_FILE_RING;
    s->filePos += n;
    room -= n;
    if (n < contiguous) break;
  }
  return before;
}

int32_t ScriptFile_TakeFromRing(ScriptFileSlot* s, int32_t n, char* text) {
  if (!s || !text) return 0;
  const int32_t held = ScriptFile_Held(s);
  if (n > held) n = held;
  if (n < 0) n = 0;
  Peek(s, 0, n, reinterpret_cast<uint8_t*>(text));
  text[n] = 0;
  Advance(s, n);
  return n;
}

// Only bytes that no later fill has overwritten may be given back. The double remainder keeps the
// index from going negative: 5 - 10 gives -5, which becomes 2043.
void ScriptFile_UnreadRing(ScriptFileSlot* s, int32_t n) {
  if (s) s->readIndex = ((s->readIndex - n) % SCRIPT_FILE_RING + SCRIPT_FILE_RING) % SCRIPT_FILE_RING;
}

// After 2047 bytes read from the file and 47 taken, 2000 are held and the position is 47.
int32_t ScriptFile_ReadPosition(const ScriptFileSlot* s) { return s ? s->filePos - ScriptFile_Held(s) : 0; }

int32_t ScriptFile_ScanToken(ScriptFileSlot* s, int32_t maxLength, int32_t* lengthOut, uint32_t cls,
                             const char* delimiter, int32_t delimiterLength) {
  if (!s) return 0;
  const int32_t r = ScanAt(s, 0, maxLength, lengthOut, cls, delimiter, delimiterLength);
  if (r > 0) Advance(s, r);
  return r;
}

int32_t ScriptFile_LongestLine() { return g_longestLine; }

// ---- read_line -----------------------------------------------------------------------------

int32_t ScriptFile_ReadLine(ScriptFileSlot* s, char* text, int32_t room) {
  // Five bytes are the least that hold a four-byte UTF-8 character and the null.
  if (!s || !text || room < 5) return -1;
  ScriptFile_FillRing(s);
  const int32_t held = ScriptFile_Held(s);
  const int32_t encoding = s->file.encoding;
  const bool wide = UnitBytes(encoding) > 1;
  const bool atEnd = held < kRingHold;
  int32_t k = 0, n = 0, chars = 0;
  bool lineEnd = false, zero = false;
  for (;;) {
    uint32_t cp = 0;
    const int32_t used = NextChar(s, k, held, encoding, atEnd, &cp);
    if (used == 0) break;
    // A carriage return ends the line; the line feed behind it is left to the next call, which
    // skips line feeds before its first character. A line feed further inside a line is kept as
    // text.
    if (cp == 13) {
      k += used;
      lineEnd = true;
      break;
    }
    if (cp == 10 && chars == 0) {
      k += used;
      continue;
    }
    if (cp == 0) {
      zero = true;
      break;
    }
    char bytes[4];
    int count = 1;
    if (wide && cp >= 128) count = EncodeText(&cp, 1, ENC_UTF8, bytes, sizeof bytes);
    else bytes[0] = char(cp);
    // The character that no longer fits is not counted in k, so it opens the next line.
    if (n + count >= room) {
      lineEnd = true;
      break;
    }
    std::memcpy(text + n, bytes, size_t(count));
    n += count;
    k += used;
    if (++chars >= kMaxLineChars) {
      lineEnd = true;
      break;
    }
  }
  text[n] = 0;
  if (!lineEnd) {
    // An unfinished line from a serial device stays in the ring: the read index has not moved, so
    // the next call reads it again from its start, with whatever has arrived since.
    if (FILE_IsSerialDevice(&s->file)) {
      text[0] = 0;
      return -1;
    }
    // A ring full of one line ends the line here; otherwise the data ended.
    if (zero || atEnd) s->eof = 1;
    // A zero character ends the data, and everything held behind it is dropped.
    if (zero) k = held;
  }
  Advance(s, k);
  if (chars > kLongLine && chars > g_longestLine) g_longestLine = chars;
  return n;
}

// ---- file.read -----------------------------------------------------------------------------

int32_t ScriptFile_FormattedRead(ScriptContext* ctx, ScriptFileSlot* s, int32_t items) {
  // The first pass walks the items and fixes where each variable's bytes start, the second
  // converts them. The read index moves only at the very end, so a failed read consumes nothing,
  // though variables converted before the failure keep their new values.
  ScriptFile_FillRing(s);
  const bool text = (s->flags & SCRIPT_O_TEXT) != 0;
  Target targets[kMaxTargets];
  int32_t count = 0, pending = -1, cursor = 0, furthest = 0;
  bool failed = false;
  int32_t present = 0;
  for (int32_t i = 0; i < items && !failed; ++i) {
    const ScriptValueSlot* slot = Script_StackTop(ctx, i);
    if (!slot) break;
    ++present;
    const ScriptValue& v = slot->v;
    const uint32_t t = v.type & ST_ATTR_CLEAR;
    if ((v.type & ST_PTR) && !(v.type & ST_REF) && !(v.type & ST_ARRAY_MASK)) {
      ScriptValue* var = Script_MemoryKindOf(ctx, v.value) > 0 ? Script_Ptr<ScriptValue>(v.value) : nullptr;
      if (var && count < kMaxTargets) {
        const int32_t owner = slot->owner >= 0 && slot->owner < SCRIPT_MAX_GLOBALS ? slot->owner : SOWN_NONE;
        targets[count] = Target{var, owner, cursor, -1, 0};
        pending = count++;
      }
    } else if (Script_IsPlainString(v)) {
      // In text mode with X=12,5 in the ring, the item "X=" moves cursor to 2, an int variable
      // opens a target there, and the item "," is found after 2 characters and moves cursor to 5.
      // The variable becomes 12 and the result is 5.
      const char* delimiter = Script_TextOf(&v);
      const int32_t length = delimiter ? int32_t(std::strlen(delimiter)) : 0;
      int32_t before = 0;
      // With no variable waiting the maximum length is 0, so the delimiter must stand exactly at
      // cursor.
      const int32_t r = ScanAt(s, cursor, pending >= 0 ? kMaxField : 0, &before,
                               pending >= 0 ? targets[pending].cls : 0, delimiter ? delimiter : "", length);
      if (r <= 0 && length > 0) {
        failed = true;
        break;
      }
      // A length set by an integer item wins over the measured one.
      if (pending >= 0 && targets[pending].length < 0) targets[pending].length = before;
      cursor += r;
      if (cursor > furthest) furthest = cursor;
      pending = -1;
    } else if (Script_IsIntegerType(t) && pending >= 0) {
      const uint32_t value = v.value;
      if (value >= SCRIPT_FILE_CLASS_NUMBER) targets[pending].cls = value;
      else targets[pending].length = int32_t(value);
    }
  }
  const int32_t held = ScriptFile_Held(s);
  const uint32_t encodingBits = uint32_t(ScriptFile_EncodingFlags(s->file.encoding)) << 20;
  for (int32_t i = 0; i < count && !failed; ++i) {
    const Target& target = targets[i];
    int32_t take = target.length >= 0 ? target.length : kMaxField;
    if (take > kMaxField) take = kMaxField;
    if (take > held - target.start) take = held - target.start;
    if (take < 0) take = 0;
    uint8_t bytes[kMaxField + 1];
    Peek(s, target.start, take, bytes);
    const int32_t used = Convert(target, bytes, take, text, i == count - 1, encodingBits);
    // An unsuitable type raises a script error, whereas too few bytes only make the result 0.
    if (used == -2) {
      Script_Error(ctx, IE_TYPE_CONFLICT);
      failed = true;
    } else if (used < 0) {
      failed = true;
    } else if (target.start + used > furthest) {
      furthest = target.start + used;
    }
  }
  Script_PopN(ctx, present);
  ctx->globalsChanged = 1;
  if (failed) return 0;
  Advance(s, furthest);
  return furthest;
}

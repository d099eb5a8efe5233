// String values: storage, encodings and concatenation. Buffers are sized from
// the exact transcoded length, so nothing is cut.
#include <cstring>

#include "model/appl_data.h"
#include "base/code_pages.h"
#include "base/common_text.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"

namespace {

// Keeps the text of script values: storing it, converting its encoding and joining two strings. A
// conversion runs Transcode twice, first without a target to count the bytes and then into a block
// with room for them. A value of 0 is the empty string; otherwise the heap capacity behind the
// address decides whether a block is written in place or replaced. The order of reading,
// allocating and freeing matters, because source and target can share one block.
bool IsString(const ScriptValue* v) { return (v->type & ST_ATTR_CLEAR) == STC_STRING; }

// An unspecified encoding counts as Windows-1252 (the encoding of the source text).
int Effective(int encoding) { return encoding == 0 ? 2 : encoding; }

// Transcodes text into out (room bytes, terminator included) or, with out null,
// counts the bytes needed. Returns the bytes written or needed without terminator.
int Transcode(const char* text, int from, char* out, int room, int to) {
  if (!text) {
    if (out && room > 0) out[0] = 0;
    return 0;
  }
  int n = 0;
  int pos = 0;
  int srcLen = StrLenBounded(text, SCRIPT_MAX_TEXT);
  // Equal after Effective, so unspecified and Windows-1252 text are copied byte for byte.
  if (Effective(from) == Effective(to)) {
    n = srcLen;
    if (out) {
      if (n > room - 1) n = room - 1;
      if (n > 0) std::memcpy(out, text, size_t(n));
      if (room > 0) out[n] = 0;
    }
    return n;
  }
  while (pos < srcLen) {
    uint32_t cp = 0;
    int used = 0;
    // An undecodable byte becomes U+FFFD and counts as one byte read, which keeps the loop moving.
    if (DecodeText(text + pos, Effective(from), &cp, &used, 1) < 1 || used <= 0) {
      cp = 0xFFFD;
      used = 1;
    }
    pos += used;
    char buf[8];
    int k = EncodeText(&cp, 1, Effective(to), buf, sizeof buf);
    if (out) {
      // A character is written whole or not at all, with a byte left for the terminator: at n 2
      // and room 4, a 2-byte character no longer fits.
      if (n + k > room - 1) break;
      std::memcpy(out + n, buf, size_t(k));
    }
    n += k;
  }
  if (out && room > 0) out[n] = 0;
  return n;
}

char* HostText(TAddr a, int32_t size) { return static_cast<char*>(TA_ToPtr(a, uint32_t(size))); }
}  // namespace

int Script_SetString(ScriptValue* v, const char* text, uint32_t encodingBits, int32_t owner) {
  return Script_SetStringN(v, text, encodingBits, owner, -1);
}

int Script_SetStringN(ScriptValue* v, const char* text, uint32_t encodingBits, int32_t owner, int maxLength) {
  if (!v) return 0;
  if (v->type & ST_ARRAY_MASK || !IsString(v)) {
    v->type = STC_STRING;
    v->value = 0;
  }
  // Null text with a positive maxLength reserves that many characters and leaves the string empty.
  int n = text ? StrLenBounded(text, maxLength >= 0 ? maxLength : SCRIPT_MAX_TEXT) : (maxLength > 0 ? maxLength : 0);
  v->type = STC_STRING | (encodingBits & ST_ENC_MASK);
  int32_t cap = v->value ? Script_HeapCapacityAt(v->value) : 0;
  if (cap < n) {
    // The old block goes before the copy, so text must not lie in it when more room is needed.
    if (v->value) Script_HeapFree(v->value);
    v->value = Script_HeapAlloc(n + 8, owner);
    if (!v->value) return 0;
  } else if (cap == 0) {
    v->value = 0;  // the empty string (a literal in the code area is never written)
    return 1;
  }
  char* to = HostText(v->value, n + 1);
  if (!to) return 0;
  if (text) {
    std::memmove(to, text, size_t(n));
    to[n] = 0;
  } else {
    to[0] = 0;
  }
  return 1;
}

int Script_PrepareString(ScriptValue* v, int32_t capacity, int32_t owner) {
  if (!v || capacity < 0) return 0;
  if (!IsString(v) || (v->type & ST_ARRAY_MASK)) {
    Script_ReleaseValue(v);
    v->type = STC_STRING;
    v->value = 0;
  }
  if (Script_HeapCapacityAt(v->value) < capacity) {
    Script_HeapFree(v->value);
    v->value = Script_HeapAlloc(capacity + 1, owner);
    return v->value != 0;
  }
  if (char* t = HostText(v->value, 1)) t[0] = 0;
  return 1;
}

uint8_t* Script_PrepareByteArray(ScriptValue* v, int32_t count, int32_t owner) {
  if (!v || count < 0) return nullptr;
  // A byte array on the heap is reused if it is large enough and its elements follow the header
  // rather than lie in external data.
  if ((v->type & ST_ATTR_CLEAR) == (ST_ARRAY1 | STC_BYTE) && Script_IsHeapAddress(v->value)) {
    ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(v->value);
    if (h->size[0] >= count && !h->externalData) {
      h->len[0] = h->len[1] = h->len[2] = 0;
      h->fifoMode = h->fifoHead = h->fifoTail = 0;
      return static_cast<uint8_t*>(TA_ToPtr(v->value + 64, uint32_t(h->size[0]) + 1));
    }
  }
  Script_FreeValue(v);
  const int32_t dims[3] = {count, 0, 0};
  if (Script_CreateArray(nullptr, v, STC_BYTE, owner, 0, dims) != 0) return nullptr;
  return static_cast<uint8_t*>(TA_ToPtr(v->value + 64, uint32_t(count) + 1));
}

int Script_ConvertStringEncoding(const ScriptValue* src, ScriptValue* dst, uint32_t targetType) {
  if (!src || !dst) return 0;
  uint32_t bits = targetType & ST_ENC_MASK;
  int to = Script_EncodingOfType(targetType);
  if (!IsString(src)) {
    Script_ReleaseValue(dst);
    dst->type = STC_STRING | bits;
    dst->value = 0;
    return 0;
  }
  const char* text = Script_TextOf(src);
  int from = Script_EncodingOfType(src->type);
  // The result counts characters while needed counts bytes: a two-byte UTF-8 character adds 1
  // here.
  int length = text ? (from == 3 ? Utf8CharCount(text, SCRIPT_MAX_TEXT) : StrLenBounded(text, SCRIPT_MAX_TEXT)) : 0;
  int needed = to == 0 ? StrLenBounded(text, SCRIPT_MAX_TEXT) : Transcode(text, from, nullptr, 0, to);
  TAddr block = 0;
  // With one block behind both values, the target's block must last until the text has been read,
  // so it is neither reused nor released before the conversion.
  bool shared = src->value && src->value == dst->value;
  if (IsString(dst) && !shared && Script_HeapCapacityAt(dst->value) >= needed && needed > 0) {
    block = dst->value;
  } else if (needed > 0) {
    int32_t owner = SOWN_NONE;
    if (!shared) Script_ReleaseValueEx(dst, &owner);
    block = Script_HeapAlloc(needed + 1, owner);
    if (!block) {
      dst->type = STC_STRING | bits;
      dst->value = 0;
      return 0;
    }
  }
  if (block) {
    char* out = HostText(block, needed + 1);
    // An unspecified target takes the bytes as they are: from on both sides selects the plain
    // copy.
    if (to == 0)
      Transcode(text, from, out, needed + 1, from);
    else
      Transcode(text, from, out, needed + 1, to);
  }
  if (shared && block != dst->value) Script_HeapFree(dst->value);
  if (!block && IsString(dst)) Script_HeapFree(dst->value);
  dst->type = STC_STRING | bits;
  dst->value = block;
  return length;
}

int Script_ConcatStrings(ScriptValue* a, const ScriptValue* b) {
  if (!a || !b) return 0;
  bool aStr = IsString(a), bStr = IsString(b);
  const char* ta = aStr ? Script_TextOf(a) : nullptr;
  const char* tb = bStr ? Script_TextOf(b) : nullptr;
  int ea = aStr ? Script_EncodingOfType(a->type) : 0;
  int eb = bStr ? Script_EncodingOfType(b->type) : 0;
  int fa = Effective(ea), fb = Effective(eb);
  int result;
  // UTF-8 is chosen if either side has it or encodings 1 and 2 meet: an unspecified left counts as
  // 2, so with a right of 1 the result is 3.
  if (fa == 3 || fb == 3 || (fa == 1 && fb == 2) || (fa == 2 && fb == 1))
    result = 3;
  else
    result = aStr ? ea : eb;
  int la = Transcode(ta, ea, nullptr, 0, result);
  int lb = Transcode(tb, eb, nullptr, 0, result);
  int total = la + lb + 1;
  uint32_t bits = Script_EncodingTypeBits(result);
  // The left text already in the result's encoding and its block roomy enough:
  // the right one goes on behind it (memmove: the two may share the block).
  // (A literal in the code area has no capacity and is never written.)
  const int32_t capacity = aStr ? Script_HeapCapacityAt(a->value) : 0;
  if (capacity > 0 && capacity >= la + lb && total < 1024 && Effective(ea) == Effective(result) &&
      Effective(eb) == Effective(result)) {
    char* out = HostText(a->value, total);
    if (lb > 0) std::memmove(out + la, tb, size_t(lb));
    out[la + lb] = 0;
    a->type = STC_STRING | bits;
    return 1;
  }
  // Joined in a local buffer first, since Script_SetString may free or overwrite the block that ta
  // or tb still reads.
  if (total < 1024) {
    char work[1024];
    // The second text starts on the first one's terminator: for ab and cde, la is 2 and total is 6
    // with the final 0.
    Transcode(ta, ea, work, la + 1, result);
    Transcode(tb, eb, work + la, lb + 1, result);
    int32_t owner = SOWN_NONE;
    if (aStr && a->value) Script_HeapFindAllocation(a->value, nullptr, nullptr, &owner);
    // Script_SetString would only reset a non-string's type and value, so what it holds is
    // released here.
    if (!aStr) Script_ReleaseValue(a);
    return Script_SetString(a, work, bits, owner);
  }
  TAddr block = Script_HeapAlloc(total + 8, SOWN_NONE);
  if (!block) return 0;
  char* out = HostText(block, total);
  Transcode(ta, ea, out, la + 1, result);
  Transcode(tb, eb, out + la, lb + 1, result);
  // Released only after both texts are copied, as they may lie in this block; a failed allocation
  // above leaves the left value as it was.
  Script_ReleaseValue(a);
  a->type = STC_STRING | bits;
  a->value = block;
  return 1;
}

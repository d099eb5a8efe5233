/*
 * Converts script values to and from the raw bytes of variables, array elements, structure
 * components and packed bit fields. Numbers are little-endian, and reads go through the small
 * readers, so sources need no alignment. Storing runs from Script_StoreComponentBytes through
 * Script_StoreValueAs to the converter for the target's width; loading runs from
 * Script_LoadComponentBytes to Script_LoadValueFromMemory. The store and load functions return 0
 * for success and an IE code otherwise.
 */
#include "script/cli_script_bytes.h"

#include <cstring>

#include "base/code_pages.h"
#include "base/common_bytes.h"
#include "base/common_numbers.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"

namespace {
// Leaves the bare element type, so that references, pointers and arrays select the same case as
// the plain type.
uint32_t Base(uint32_t type) { return type & ST_ATTR_CLEAR & ~(ST_REF | ST_PTR | ST_ARRAY_MASK); }


// The source as a 32-bit word for the integer converters; false with the error.
int SourceWord(uint32_t type, const uint8_t* s, uint32_t* out, bool int16Ok, bool boolOk) {
  // Returns 0 once *out is set, otherwise an error code with *out unset. Bytes and words are
  // zero-extended and 16-bit integers sign-extended, so -1 becomes 0xFFFFFFFF. The two flags exist
  // because only Script_StoreInt8Bytes accepts 16-bit integer and bool sources.
  switch (Base(type)) {
    case STC_INT: case STC_DWORD: case STC_COLOR: *out = uint32_t(Script_ReadInt32(s)); return 0;
    case STC_FLOAT: *out = uint32_t(DoubleToInt32(Script_ReadFloat(s))); return 0;
    case STC_BYTE: case STC_CHAR: *out = s[0]; return 0;
    case STC_WORD: *out = Script_ReadUInt16(s); return 0;
    case STC_INT16:
      if (!int16Ok) return IE_NOT_IMPLEMENTED;
      *out = uint32_t(Script_ReadInt16(s));
      return 0;
    case STC_BOOL:
      if (!boolOk) return IE_NOT_IMPLEMENTED;
      *out = uint32_t(Script_ReadInt32(s));
      return 0;
    case STC_ANY: case STC_STRING: return IE_TYPE_CONFLICT;
    default: return IE_NOT_IMPLEMENTED;
  }
}
}  // namespace

// ---- converters and readers --------------------------------------------------------------

int32_t Script_ReadInt32(const uint8_t* p) { return GetLEInt32(p); }
uint32_t Script_ReadUInt8(const uint8_t* p) { return p[0]; }
uint32_t Script_ReadUInt16(const uint8_t* p) { return GetLE16(p); }
int32_t Script_ReadInt16(const uint8_t* p) { return GetLEInt16(p); }
float Script_ReadFloat(const uint8_t* p) { return Script_BitsToFloat(uint32_t(Script_ReadInt32(p))); }
// memmove allows the two ranges to overlap.
void Script_Copy8Bytes(uint8_t* dest, const uint8_t* source) { std::memmove(dest, source, 8); }

int Script_StoreInt32Bytes(uint32_t sourceType, const uint8_t* source, uint8_t* dest) {
  uint32_t v;
  if (Base(sourceType) == STC_INT16 || Base(sourceType) == STC_BOOL) return IE_NOT_IMPLEMENTED;
  if (int r = SourceWord(sourceType, source, &v, false, false)) return r;
  PutLE32(dest, v);
  return 0;
}

// Keeps the low 16 bits without a range check: 70000 is stored as 4464.
int Script_StoreInt16Bytes(uint32_t sourceType, const uint8_t* source, uint8_t* dest) {
  uint32_t v;
  uint32_t t = Base(sourceType);
  if (t == STC_COLOR || t == STC_CHAR) return IE_NOT_IMPLEMENTED;
  if (int r = SourceWord(sourceType, source, &v, false, false)) return r;
  PutLE16(dest, v);
  return 0;
}

// Keeps the low 8 bits, so 300 is stored as 44.
int Script_StoreInt8Bytes(uint32_t sourceType, const uint8_t* source, uint8_t* dest) {
  uint32_t v;
  if (int r = SourceWord(sourceType, source, &v, true, true)) return r;
  dest[0] = uint8_t(v);
  return 0;
}

int Script_StoreFloatBytes(uint32_t sourceType, const uint8_t* source, uint8_t* dest) {
  float f;
  switch (Base(sourceType)) {
    case STC_INT: f = float(Script_ReadInt32(source)); break;
    case STC_FLOAT: f = Script_ReadFloat(source); break;
    case STC_BYTE: f = float(source[0]); break;
    case STC_WORD: f = float(Script_ReadUInt16(source)); break;
    // The cast to unsigned keeps large values positive: 0xFFFFFFFF becomes about 4.29e9 and not
    // -1.
    case STC_DWORD: f = float(uint32_t(Script_ReadInt32(source))); break;
    case STC_ANY: case STC_STRING: return IE_TYPE_CONFLICT;
    default: return IE_NOT_IMPLEMENTED;
  }
  PutLE32(dest, Script_FloatToBits(f));
  return 0;
}

// ---- bit fields ----------------------------------------------------------------------------

int32_t Script_ReadBits(const uint8_t* data, int32_t count, int32_t position, int32_t flags) {
  // Bits are numbered from the lowest bit of the first byte. In bytes B4 03, 4 bits at position 6
  // take 2 from the first byte and then 3 << 2 from the next, giving 14, or -2 with flag 1, which
  // sign-extends. Flag 2, a null pointer or a bad range gives 0. No length is passed, so the
  // caller must ensure that the field lies within the buffer.
  if (!data || position < 0 || count <= 0 || (flags & 2)) return 0;
  if (count > 32) count = 32;
  data += position / 8;
  int32_t p = position % 8;
  // 32 bits that start inside a byte span five bytes, and the mask for count 32 shifts by 32; both
  // need 64 bits.
  uint64_t acc = 0;
  int got = 0;
  if (p > 0) {
    acc = uint64_t(data[0] >> p);
    got = 8 - p;
    ++data;
  }
  while (got < count) {
    acc |= uint64_t(*data++) << got;
    got += 8;
  }
  uint32_t v = uint32_t(acc & ((uint64_t(1) << count) - 1));
  // A full 32-bit field already carries its sign, and shifting a 32-bit value by 32 would be
  // undefined.
  if ((flags & 1) && count < 32 && (v >> (count - 1)) & 1u) v |= ~uint32_t(0) << count;
  return int32_t(v);
}

// The counterpart of Script_ReadBits, but with flags before position. Each round fills the rest of
// one byte and keeps the bits outside the field: 14 in 4 bits at position 6 of 34 00 writes 2
// bits, then 2 more, giving B4 03.
void Script_WriteBits(uint32_t value, uint8_t* data, int32_t count, int32_t flags, int32_t position) {
  if (!data || position < 0 || count < 1 || (flags & 2)) return;
  if (count > 32) count = 32;
  data += position / 8;
  int32_t p = position % 8;
  while (count > 0) {
    int32_t take = 8 - p < count ? 8 - p : count;
    uint32_t mask = ((1u << take) - 1u) << p;
    *data = uint8_t((*data & ~mask) | ((value << p) & mask));
    value >>= take;
    count -= take;
    p = 0;
    ++data;
  }
}

// ---- values in memory ----------------------------------------------------------------------

int Script_LoadValueFromMemory(uint32_t type, int32_t size, const uint8_t* source, ScriptValue* dest,
                               int32_t owner) {
  if (!dest) return IE_NOT_IMPLEMENTED;
  // A null source counts as integer 0 and is not an error.
  if (!source) {
    Script_FreeValue(dest);
    *dest = {STC_INT, 0};
    return 0;
  }
  // dest receives a copy of the value, so it must not be marked as a reference.
  uint32_t t = type & ~ST_REF;
  uint32_t base = t & ST_ATTR_CLEAR;
  auto plain = [&](uint32_t ty, uint32_t v) {
    Script_FreeValue(dest);
    *dest = {ty, v};
    return 0;
  };
  switch (base) {
    case STC_ANY: return IE_TYPE_CONFLICT;
    // Small and unsigned integers all widen to the one int type, so a DWORD of 0xFFFFFFFF loads as
    // -1.
    case STC_INT: case STC_DWORD: return plain(STC_INT, uint32_t(Script_ReadInt32(source)));
    case STC_FLOAT: return plain(STC_FLOAT, uint32_t(Script_ReadInt32(source)));
    case STC_BYTE: return plain(STC_INT, source[0]);
    case STC_CHAR: return plain(STC_CHAR, source[0]);
    case STC_WORD: return plain(STC_INT, Script_ReadUInt16(source));
    case STC_INT16: return plain(STC_INT, uint32_t(Script_ReadInt16(source)));
    case STC_BOOL: return plain(STC_BOOL, uint32_t(Script_ReadInt32(source)));
    case STC_COLOR: return plain(STC_COLOR, uint32_t(Script_ReadInt32(source)));
    case STC_STRING: {
      // size includes the terminator: 16 allows 15 characters. Without a size the limit is passed
      // on as -1.
      int max = size > 0 ? size - 1 : -1;
      // An old string is not freed here but left for Script_SetStringN to deal with.
      if ((dest->type & ST_ATTR_CLEAR) != STC_STRING) Script_FreeValue(dest);
      const char* text = reinterpret_cast<const char*>(source);
      return Script_SetStringN(dest, text, t & ST_ENC_MASK, owner, max) ? 0 : IE_OUT_OF_MEMORY;
    }
    case STC_DOUBLE: {
      double d;
      std::memcpy(&d, source, 8);
      Script_SetDouble(dest, d);
      // The eight bytes do not fit in the value word, so storage must exist before dest->value can
      // serve as their address.
      if (!Script_EnsureDoubleStorage(dest, owner)) return IE_OUT_OF_MEMORY;
      Script_StoreDoubleAt(dest->value, d);
      return 0;
    }
    default: break;
  }
  ScriptTypeDesc* desc = Script_GetTypeDescriptor(base);
  if (!desc) return IE_NOT_IMPLEMENTED;
  Script_FreeValue(dest);
  dest->type = t;
  // Clearing first leaves the upper bytes 0 when a type of fewer than 4 bytes is copied into the
  // word, and leaves no stale address if the allocation below fails.
  dest->value = 0;
  if (desc->size <= 4) {
    std::memcpy(&dest->value, source, desc->size);
    return 0;
  }
  TAddr block = Script_HeapAlloc(int32_t(desc->size), owner);
  if (!block) return IE_OUT_OF_MEMORY;
  dest->value = block;
  TAddr from = TA_FromPtr(source);
  return from && Script_CopyStructData(from, block, desc) ? 0 : IE_NOT_IMPLEMENTED;
}

namespace {
// Characters of a string value into an array of 1-, 2- or 4-byte units with a zero unit.
void StoreTextUnits(const char* text, int32_t unit, int32_t room, uint8_t* dest) {
  int32_t max = room / unit - 1;  // leaves room for the terminating unit
  int32_t n = 0;
  // The cast to uint8_t stops sign extension: character 0xE9 in 2-byte units must be stored as E9
  // 00. With room 10 and unit 2, four characters and the zero unit fit.
  for (; text && text[n] && n < max; ++n) PutLEBytes(dest + unit * n, uint8_t(text[n]), unit);
  if (max >= 0) PutLEBytes(dest + unit * n, 0, unit);
}

// A text copied into room bytes, transcoded when the target's encoding differs.
void StoreText(const ScriptValue* value, uint32_t target, int32_t room, uint8_t* dest) {
  if (room <= 0) return;
  // Emptied first, so that a value without text still leaves a terminated string.
  dest[0] = 0;
  const char* text = Script_TextOf(value);
  if (!text) return;
  int from = Script_EncodingOfType(value->type), to = Script_EncodingOfType(target);
  // The bytes are copied as they are when the encodings match or either one is unset, since
  // transcoding needs both.
  if (!to || to == from || !from) {
    int32_t n = 0;
    while (n < room - 1 && text[n]) dest[n] = uint8_t(text[n]), ++n;
    dest[n] = 0;
    return;
  }
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static uint32_t points[1024];
  // One character of room is kept for the terminator, and the scratch array limits a transcoded
  // text to 1023 code points.
  int32_t want = room - 1 < 1024 ? room - 1 : 1023;
  int count = DecodeText(text, from, points, nullptr, want);
  EncodeText(points, count, to, reinterpret_cast<char*>(dest), room);
}
}  // namespace

// For 2- and 4-byte number targets a room of 0 or less means that the size is unknown and not
// checked, while 1 to 3 bytes for a 4-byte target is an error. Array and string targets write
// nothing without room.
int Script_StoreValueAs(const ScriptValue* value, uint32_t target, int32_t room, uint8_t* dest) {
  if (!value || !dest) return IE_NOT_IMPLEMENTED;
  uint32_t vt = value->type & ST_ATTR_CLEAR;
  if (target & ST_ARRAY_MASK) {
    uint32_t element = Base(target);
    int32_t unit = Script_ElementSize(element);
    if (unit <= 0) return IE_TYPE_CONFLICT;
    if (room > 0) dest[0] = 0;
    if (vt == STC_STRING && !(value->type & (ST_REF | ST_PTR))) {
      if (element == STC_STRING) return IE_TYPE_CONFLICT;
      if (unit == 1 || unit == 2 || unit == 4) StoreTextUnits(Script_TextOf(value), unit, room, dest);
      return 0;
    }
    // A single value goes into the first element if it has the element's size. Any other is
    // dropped without an error, the first byte having been zeroed above.
    if (!(vt & ST_ARRAY_MASK) && Script_ElementSize(vt) == unit && unit <= 4 && room >= unit)
      PutLEBytes(dest, value->value, unit);
    return 0;
  }
  // The converters read the value word itself as their source. For a double this word is an
  // address, and they refuse that type.
  const uint8_t* src = reinterpret_cast<const uint8_t*>(&value->value);
  switch (Base(target)) {
    case STC_ANY: return IE_TYPE_CONFLICT;
    case STC_INT: case STC_BOOL: case STC_COLOR: case STC_DWORD:
      return room >= 4 || room <= 0 ? Script_StoreInt32Bytes(vt, src, dest) : IE_ILLEGAL_POINTER;
    case STC_FLOAT: return room >= 4 || room <= 0 ? Script_StoreFloatBytes(vt, src, dest) : IE_ILLEGAL_POINTER;
    case STC_BYTE: case STC_CHAR: return Script_StoreInt8Bytes(vt, src, dest);
    case STC_WORD: case STC_INT16: return room >= 2 || room <= 0 ? Script_StoreInt16Bytes(vt, src, dest) : IE_ILLEGAL_POINTER;
    case STC_STRING:
      if (vt == STC_STRING) StoreText(value, target, room, dest);
      else if (room > 0) dest[0] = 0;
      return 0;
    default: return IE_NOT_IMPLEMENTED;
  }
}

// ---- arrays --------------------------------------------------------------------------------

namespace {
// Strings take 4 bytes because an element holds the text's address, not its characters. Types not
// listed here get their size from their descriptor.
int32_t HeaderElementSize(uint32_t type) {
  switch (Base(type)) {
    case STC_ANY: return 0;
    case STC_INT: case STC_FLOAT: case STC_STRING: case STC_DWORD: case STC_BOOL: case STC_COLOR: return 4;
    case STC_BYTE: case STC_CHAR: return 1;
    case STC_WORD: case STC_INT16: return 2;
    case STC_DOUBLE: return 8;
    default: return Script_ElementSize(Base(type));
  }
}
}  // namespace

// Returns null for an index out of range. A second or third dimension of size 0 is absent, and its
// index is ignored unless negative. With sizes {2, 3, 4}, element 1, 2, 3 is (1 * 3 + 2) * 4 + 3 =
// 23, the last of 24.
uint8_t* Script_ArrayElementPtr(ScriptArrayHeader* h, int32_t i, int32_t j, int32_t k) {
  if (!h || i < 0 || j < 0 || k < 0) return nullptr;
  if (i >= h->size[0] || (h->size[1] > 0 && j >= h->size[1]) || (h->size[2] > 0 && k >= h->size[2])) return nullptr;
  int32_t es = HeaderElementSize(h->type);
  if (es <= 0) return nullptr;
  int64_t flat = i;
  if (h->size[1] > 0) flat = flat * h->size[1] + j;
  if (h->size[2] > 0) flat = flat * h->size[2] + k;
  uint8_t* data = h->externalData ? static_cast<uint8_t*>(TA_ToPtr(h->externalData))
                                  : reinterpret_cast<uint8_t*>(h + 1);
  return data ? data + flat * es : nullptr;
}

// An index out of range gives 0.0, which callers cannot tell from a stored zero.
double Script_ArrayElementAsDouble(ScriptArrayHeader* h, int32_t i, int32_t j, int32_t k) {
  const uint8_t* p = Script_ArrayElementPtr(h, i, j, k);
  if (!p) return 0.0;
  switch (Base(h->type)) {
    case STC_INT: case STC_BOOL: return Script_ReadInt32(p);
    case STC_DWORD: case STC_COLOR: return uint32_t(Script_ReadInt32(p));
    case STC_FLOAT: return Script_ReadFloat(p);
    case STC_BYTE: case STC_CHAR: return p[0];
    case STC_WORD: return Script_ReadUInt16(p);
    case STC_INT16: return Script_ReadInt16(p);
    case STC_DOUBLE: {
      double d;
      std::memcpy(&d, p, 8);
      return d;
    }
    case STC_STRING: {
      // A temporary value that borrows the element's text and takes its encoding from the header;
      // it owns nothing and must not be freed.
      ScriptValue text = {STC_STRING | (h->type & ST_ENC_MASK), uint32_t(Script_ReadInt32(p))};
      return Script_ValueToDouble(&text);
    }
    default: return 0.0;
  }
}

// ---- components in byte buffers -------------------------------------------------------------

int Script_StoreComponentBytes(const ScriptTypeComponent* c, const ScriptValue* value, uint8_t* buffer) {
  if (!c || !value || !buffer) return IE_NOT_IMPLEMENTED;
  if (c->dim[0] > 0) return IE_NOT_IMPLEMENTED;
  uint32_t vt = value->type & ST_ATTR_CLEAR, ct = Base(c->type);
  ScriptValue v = *value;
  // A text stored into a byte component gives its first character: "A" stores 65, an empty or
  // missing text 0.
  if (vt == STC_STRING && ct == STC_BYTE) {
    const char* text = Script_TextOf(value);
    v = {STC_INT, text ? uint8_t(text[0]) : 0u};
  } else if (vt > 6 && vt != ct && !(Script_IsIntegerType(vt) && Script_IsIntegerType(ct))) {
    return IE_TYPE_CONFLICT;
  }
  // The element size is passed as the room, so the write is bounded by the component and not by
  // the whole buffer.
  return Script_StoreValueAs(&v, c->type, Script_ElementSize(ct), buffer + c->offset);
}

int Script_LoadComponentBytes(const ScriptTypeComponent* c, const uint8_t* buffer, ScriptValue* dest) {
  if (!c || !buffer || !dest) return IE_NOT_IMPLEMENTED;
  if (c->dim[0] > 0) return IE_NOT_IMPLEMENTED;
  // dest must hold a valid value on entry, because its old contents are freed before the load.
  Script_FreeValue(dest);
  return Script_LoadValueFromMemory(c->type, 0, buffer + c->offset, dest, SOWN_STACK);
}

// Value primitives: release, type changes, deep copy, assignment and the
// conversions to numbers.
#include "script/cli_script_values.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/common_numbers.h"
#include "base/common_text.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_context.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_tokens.h"

namespace {
// Reset at the start of each Script_AssignValue, so it has to be read before the next assignment.
// The branches for pointer, reference and array destinations do not set it themselves.
int32_t g_assignmentChanged;

bool IsRefOrPtr(uint32_t t) { return (t & (ST_REF | ST_PTR)) != 0; }

// True when the value owns heap storage: a type above 2 without reference or pointer bit.
bool OwnsStorage(const ScriptValue* v) {
  // Number types above code 2 pass as well although they keep their value in place; for them a
  // release merely clears the value.
  uint32_t t = v->type & ST_ATTR_CLEAR;
  return t > 2 && !IsRefOrPtr(t);
}

uint32_t FloatBits(float f) { return Script_FloatToBits(f); }
float BitsFloat(uint32_t b) { return Script_BitsToFloat(b); }

// The low 32 bits of the saturated 64-bit integer: this conversion wraps where
// the operators' conversion saturates at 32 bits.
int32_t TruncToInt(double d) { return int32_t(uint32_t(uint64_t(DoubleToInt64(d)))); }

TAddr AllocZeroed(int32_t size, int32_t owner) { return Script_HeapAlloc(size, owner); }

void InternalCvtError(const ScriptValue* src, const ScriptValue* dst) {
  char text[120];
  char from[48];
  // Copied because Script_TypeName may build both names in the same static buffer, and the second
  // call would change the first text.
  StrCopyBounded(from, Script_TypeName(src->type), sizeof from);
  std::snprintf(text, sizeof text, "Cannot cvt %s to %s", from, Script_TypeName(dst->type));
  Script_InternalError(text, 28974);
}
}  // namespace

int32_t* Script_AssignmentChangedFlag() { return &g_assignmentChanged; }

// Overwrites without releasing, so it is meant for fresh storage; a heap address in v would be
// lost.
void Script_InitValue(ScriptValue* v, uint32_t type) {
  if (!v) return;
  v->type = type;
  v->value = 0;
}

// Ends with type 0 and value 0, whereas Script_ReleaseValue leaves most types in place so that a
// variable keeps its declared type.
void Script_FreeValue(ScriptValue* v) {
  if (!v) return;
  if (v->type > 2 || (v->type & ST_ARRAY_MASK)) Script_ReleaseValue(v);
  v->type = 0;
  v->value = 0;
}

void Script_ReleaseValue(ScriptValue* v) { Script_ReleaseValueEx(v, nullptr); }

static void ReleaseArrayElements(ScriptArrayHeader* hdr, TAddr data) {
  uint32_t et = hdr->type & ST_ATTR_CLEAR & ~ST_ARRAY_MASK;
  // Multiplies the positive dimensions: sizes 3, 4 and 0 give 12 elements. 64 bits hold products
  // that would overflow an int32_t.
  int64_t count = 1;
  for (int i = 0; i < 3; ++i)
    if (hdr->size[i] > 0) count *= hdr->size[i];
  // String elements are 4-byte addresses of their own heap blocks. They have to go before the
  // array block that holds them.
  if (et == STC_STRING) {
    for (int64_t i = 0; i < count; ++i) {
      uint32_t* p = static_cast<uint32_t*>(TA_ToPtr(data + TAddr(i * 4), 4));
      if (p && *p) Script_HeapFree(*p);
    }
  } else if (et >= STC_FIRST_USER && et <= 255) {
    // Structure elements lie inline, d->size bytes apart, so their texts are released but no block
    // per element. Descriptors with 0 or more than 40 components are not walked.
    ScriptTypeDesc* d = Script_GetTypeDescriptor(et);
    if (d && d->count >= 1 && d->count <= 40 && d->size > 0)
      for (int64_t i = 0; i < count; ++i) Script_ReleaseStructComponents(data + TAddr(i * d->size), d);
  }
}

void Script_ReleaseValueEx(ScriptValue* v, int32_t* ownerOut) {
  if (!v) return;
  uint32_t t = v->type & ST_ATTR_CLEAR;
  // Pointers and references do not own their target, so clearing the word is enough. A reference
  // to an array header is the exception, and its block is freed.
  if (IsRefOrPtr(t)) {
    if (t == (ST_REF | STC_ARRAYHEADER)) Script_HeapFree(v->value, ownerOut);
  } else if (t & ST_ARRAY_MASK) {
    if (Script_IsHeapOrCodeAddress(v->value)) {
      ScriptArrayHeader* hdr = Script_Ptr<ScriptArrayHeader>(v->value);
      // Elements in external data are not this array's to free: the error is raised and they are
      // left alone, while the header block goes in both cases.
      if (hdr->externalData)
        Script_Error(Script_HostContext(), IE_PARTIAL_ARRAY_FREE);
      else
        ReleaseArrayElements(hdr, v->value + 64);
      Script_HeapFree(v->value, ownerOut);
    }
  } else if (t == STC_STRING || t == STC_DOUBLE) {
    Script_HeapFree(v->value, ownerOut);
  } else if (t >= 1 && t <= 255) {
    ScriptTypeDesc* d = Script_GetTypeDescriptor(t);
    // Separates structures with a block of their own from types that hold their value in place.
    // The address is checked before the block is touched.
    if (t > 31 && d && d->size > 4 && v->value && Script_IsValidPointer(v->value)) {
      if (t == STC_TIMER) Script_UnlinkTimer(Script_HostContext(), v->value);  // no list keeps freed storage
      // The texts inside have to go first, since their addresses are read from the block that is
      // freed next.
      if (d->count <= 40) Script_ReleaseStructComponents(v->value, d);
      Script_HeapFree(v->value, ownerOut);
      // A released structure also loses its type, unlike strings, doubles and arrays. A caller
      // that wants the type back must set it again.
      v->type = 0;
    }
  }
  v->value = 0;
}

// Releases what the structure refers to but not the data block itself, which stays with the
// caller.
void Script_ReleaseStructComponents(TAddr data, ScriptTypeDesc* desc) {
  if (!desc) return;
  // The hook runs before the texts are freed, so it still finds the data complete.
  Script_CallTypeHook(desc, SHOOK_RELEASE, SOWN_NONE, data);
  ScriptTypeComponent* rows = Script_DescComponents(desc);
  for (uint32_t i = 0; i < desc->count && rows[i].name; ++i) {
    uint32_t ct = rows[i].type & ST_ATTR_CLEAR;
    if (ct >= STC_FIRST_USER && ct <= 255) {  // a structure inside: its own texts
      ScriptTypeDesc* inner = Script_GetTypeDescriptor(ct);
      // The inner structure must fit inside the outer one, and a type that contains itself is not
      // followed.
      if (inner && inner != desc && inner->count <= 40 && rows[i].offset + inner->size <= desc->size)
        Script_ReleaseStructComponents(data + rows[i].offset, inner);
      continue;
    }
    if (ct != STC_STRING && ct != STC_DOUBLE) continue;
    void* at = TA_ToPtr(data + rows[i].offset, 4);  // components are packed: no alignment
    uint32_t word = 0;
    if (at) std::memcpy(&word, at, 4);
    // The word is freed only if the heap knows a block of some size at that address.
    if (word && Script_HeapSizeAt(word) > 0) {
      Script_HeapFree(word);
      // Clearing the word keeps a second release of the same data from freeing the text twice.
      std::memset(at, 0, 4);
    }
  }
}

static void ReleaseIfAbove2(ScriptValue* v) {
  if ((v->type & ST_ATTR_CLEAR) > 2) Script_ReleaseValue(v);
}

void Script_SetInt(ScriptValue* v, int32_t n) {
  if (!v) return;
  // The old content has to go first: once type and value are overwritten, its heap address is
  // gone.
  ReleaseIfAbove2(v);
  v->type = STC_INT;
  v->value = uint32_t(n);
}

void Script_SetColor(ScriptValue* v, uint32_t c) {
  if (!v) return;
  ReleaseIfAbove2(v);
  v->type = STC_COLOR;
  v->value = c;
}

// Takes the bit pattern, not the number: 1.0 is passed as 0x3F800000.
void Script_SetFloat(ScriptValue* v, uint32_t floatBits) {
  if (!v) return;
  ReleaseIfAbove2(v);
  v->type = STC_FLOAT;
  v->value = floatBits;
}

// A block already held is reused with its number and owner; the owner argument counts for a new
// one. If the allocation fails, v is left as a double without storage and the result is 0.
int Script_EnsureDoubleStorage(ScriptValue* v, int32_t owner) {
  if (!v) return 0;
  if ((v->type & ST_ATTR_CLEAR) == STC_DOUBLE && v->value) return 1;
  ReleaseIfAbove2(v);
  v->value = AllocZeroed(8, owner);
  v->type = STC_DOUBLE;
  return v->value != 0;
}

void Script_SetDouble(ScriptValue* v, double d) {
  if (Script_EnsureDoubleStorage(v, SOWN_STACK)) Script_StoreDoubleAt(v->value, d);
}

int Script_StoreIntKeepType(ScriptValue* v, int32_t n) {
  if (!v) return 0;
  switch (v->type & ST_ATTR_CLEAR) {
    case STC_ANY:
      // An untyped value turns into an int only while it is empty; with a word in it the store is
      // refused.
      if (v->type == 0 && v->value == 0) {
        v->type = STC_INT;
        v->value = uint32_t(n);
        return 1;
      }
      return 0;
    case STC_INT: case STC_BOOL: case STC_COLOR: case STC_ERROR:
      v->value = uint32_t(n);
      return 1;
    case STC_FLOAT:
      v->value = FloatBits(float(n));
      // A float holds 24 significant bits, so 16777217 is stored as 16777216.
      return 1;
    case STC_DOUBLE:
      // Allocates nothing: a double without its block refuses the number.
      if (!v->value) return 0;
      Script_StoreDoubleAt(v->value, double(n));
      return 1;
    default:
      return 0;
  }
}

// Tells whether the value word is an address rather than the content. It is for pointers, strings,
// arrays and types over 4 bytes, such as double with 8; an int gives 0.
int Script_TypeIsIndirect(uint32_t t) {
  if (t & ST_PTR) return 1;
  uint32_t m = t & ST_ATTR_CLEAR;
  if (m == STC_STRING || (m & ST_ARRAY_MASK)) return 1;
  if (m >= 1 && m <= 255) {
    ScriptTypeDesc* d = Script_GetTypeDescriptor(m);
    return d && d->size > 4;
  }
  return 0;
}

// ---- conversions ---------------------------------------------------------------

int32_t Script_ValueToInt(const ScriptValue* v) {
  if (!v) return 0;
  switch (v->type & ST_ATTR_CLEAR) {
    case STC_INT: case STC_BOOL: case STC_COLOR: case STC_DWORD: case STC_ERROR: case STC_PTR:
      return int32_t(v->value);
    case STC_FLOAT:
      // Goes through 64 bits and keeps the low 32: 3e9 becomes 3000000000 - 4294967296 =
      // -1294967296.
      return TruncToInt(BitsFloat(v->value));
    case STC_STRING: {
      const char* p = Script_TextOf(v);
      return p ? Scan_PtrParseSignedDecimal(&p) : 0;
    }
    case STC_BYTE: case STC_CHAR:
      // The mask is needed because AssignConverted replaces the low byte and leaves the upper
      // three as they were.
      return int32_t(v->value & 0xFF);
    case STC_WORD:
      return int32_t(v->value & 0xFFFF);
    case STC_INT16:
      // Sign-extends the low 16 bits: 0xFFFE gives -2.
      return int32_t(int16_t(uint16_t(v->value)));
    case STC_DOUBLE:
      return v->value ? TruncToInt(Script_DoubleAt(v->value)) : 0;
    default:
      // Structures, arrays and other types without a number count as 0, with no error raised.
      return 0;
  }
}

float Script_ValueToFloat(const ScriptValue* v) {
  if (!v) return 0;
  switch (v->type & ST_ATTR_CLEAR) {
    case STC_INT: case STC_BOOL: case STC_COLOR:
      return float(int32_t(v->value));
    case STC_FLOAT:
      return BitsFloat(v->value);
    case STC_STRING: {
      const char* p = Script_TextOf(v);
      return p ? Script_ParseFloatText(&p, 40) : 0.0f;
    }
    case STC_DOUBLE:
      return v->value ? float(Script_DoubleAt(v->value)) : 0.0f;
    default:
      // Bytes, words and int16 take this way, so that masking and sign extension stay in one
      // place.
      return float(Script_ValueToInt(v));
  }
}

double Script_ValueToDouble(const ScriptValue* v) {
  if (!v) return 0;
  switch (v->type & ST_ATTR_CLEAR) {
    case STC_INT: case STC_BOOL: case STC_COLOR:
      return double(int32_t(v->value));
    case STC_FLOAT:
      return double(BitsFloat(v->value));
    case STC_STRING: {
      const char* p = Script_TextOf(v);
      return p ? Script_ParseDoubleText(&p, 40) : 0.0;
    }
    case STC_DOUBLE:
      return v->value ? Script_DoubleAt(v->value) : 0.0;
    default:
      return double(Script_ValueToInt(v));
  }
}

// Reads digits, fraction and exponent but no sign, and returns the position behind them. Without a
// digit the result is null and value stays unwritten.
const char* Script_ScanDecimal(const char* p, double* value, bool* isFloat) {
  double v = 0;
  bool digits = false;
  *isFloat = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10.0 + (*p - '0');
    digits = true;
  }
  // Two dots are not a fraction: "1..5" gives 1 and stops in front of "..".
  if (*p == '.' && p[1] != '.') {
    *isFloat = true;
    double scale = 0.1;
    for (++p; *p >= '0' && *p <= '9'; ++p) {
      v += (*p - '0') * scale;
      scale *= 0.1;
      digits = true;
    }
  }
  if (!digits) return nullptr;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    bool negative = false;
    // The exponent is read with a cursor of its own, so an 'e' without digits is not consumed:
    // "2em" gives 2 and stops at the 'e'.
    if (*e == '+' || *e == '-') negative = *e++ == '-';
    if (*e >= '0' && *e <= '9') {
      int exponent = 0;
      // Further digits are consumed but no longer counted once the exponent reaches 10000. It ends
      // at 99999 at most and cannot overflow.
      for (; *e >= '0' && *e <= '9'; ++e)
        if (exponent < 10000) exponent = exponent * 10 + (*e - '0');
      // "25e-1" becomes 25 * 0.1 = 2.5 and counts as float even without a dot.
      v *= std::pow(10.0, negative ? -exponent : exponent);
      *isFloat = true;
      p = e;
    }
  }
  *value = v;
  return p;
}

static double ParseDecimalText(const char** cursor, int limit, bool acceptPlus, bool* moved) {
  const char* start = *cursor;
  // The limit counts from the start, blanks and sign included; a negative one means 255.
  const char* end = start + (limit < 0 ? 255 : limit);
  const char* p = start;
  *moved = false;
  while (*p == ' ' || *p == '\t') ++p;
  bool neg = false;
  if (*p == '-') {
    neg = true;
    ++p;
  } else if (*p == '+') {
    // A refused '+' leaves the cursor where it was.
    if (!acceptPlus) return 0.0;
    ++p;
  }
  double value = 0;
  bool isFloat = false;
  const char* q = Script_ScanDecimal(p, &value, &isFloat);
  // Without digits the value stays 0, yet the cursor still moves behind blanks and sign: "  -abc"
  // ends at the 'a'.
  if (q) p = q;
  if (neg) value = -value;
  // The number is scanned first and measured afterwards. If it ends beyond the limit, 3e37 signals
  // that and the cursor stays in place.
  if (p > end) return 3e37;
  *cursor = p;
  *moved = true;
  return value;
}

float Script_ParseFloatText(const char** cursor, int limit) {
  bool moved;
  if (!cursor || !*cursor) return 0;
  return float(ParseDecimalText(cursor, limit, true, &moved));
}

// Differs from the float version in refusing a leading '+': "+5" gives 0 here and 5 there.
double Script_ParseDoubleText(const char** cursor, int limit) {
  bool moved;
  if (!cursor || !*cursor) return 0;
  return ParseDecimalText(cursor, limit, false, &moved);
}

// ---- type changes, copies, assignment ---------------------------------------------

int Script_ChangeValueType(ScriptValue* v, uint32_t t, int32_t owner) {
  if (!v) return 0;
  if (v->type == t) return 1;
  uint32_t target = t & ST_ATTR_CLEAR;
  if (OwnsStorage(v)) {
    if (v->value) {
      if (target == STC_INT || target == STC_BYTE || target == STC_WORD || target == STC_DWORD ||
          target == STC_INT16) {
        // Read before the release, which frees the text or number: a string "42" becomes the
        // integer 42.
        int32_t n = Script_ValueToInt(v);
        Script_ReleaseValue(v);
        v->type = t;
        v->value = uint32_t(n);
        return 1;
      }
      if (target == STC_FLOAT) {
        float f = Script_ValueToFloat(v);
        Script_ReleaseValue(v);
        v->type = t;
        v->value = FloatBits(f);
        return 1;
      }
    }
    Script_ReleaseValue(v);
  }
  if (t & (ST_REF | ST_PTR)) {
    uint32_t was = v->type & ST_ATTR_CLEAR;
    // An address is kept if Script_ReferenceTypeOfAddress finds a type for it, and that type is
    // stored instead of t. Otherwise the result is a null pointer of type t.
    if (IsRefOrPtr(was) || was == STC_INT || was == STC_DWORD) {
      uint32_t r = Script_ReferenceTypeOfAddress(v->value, t);
      if (r) {
        v->type = r;
        return 1;
      }
    }
    v->value = 0;
    v->type = t;
    return 1;
  }
  switch (target) {
    case STC_ANY:
      v->value = 0;
      break;
    case STC_INT: case STC_BYTE: case STC_WORD: case STC_DWORD: case STC_INT16: case STC_BOOL:
    case STC_COLOR: case STC_CHAR:
      // The conversion reads v by its old type, which is why v->type changes only at the end of
      // the function.
      v->value = uint32_t(Script_ValueToInt(v));
      break;
    case STC_FLOAT:
      v->value = FloatBits(Script_ValueToFloat(v));
      break;
    case STC_STRING:
      // A number is not turned into text; the string starts without any.
      v->value = 0;
      break;
    default: {
      uint32_t code = target & ~ST_HAS_STRINGS;
      if (code < 1 || code > 255) return 0;
      ScriptTypeDesc* d = Script_GetTypeDescriptor(code);
      if (d && d->size > 4) {
        TAddr block = AllocZeroed(int32_t(d->size), owner);
        if (!block) return 0;
        v->value = block;
        // The hook follows the allocation, since it gets the address of the new block.
        Script_CallTypeHook(d, SHOOK_CREATED, owner, block);
      } else {
        v->value = 0;
      }
      break;
    }
  }
  v->type = t;
  return 1;
}

// Copies size bytes of structure data into dst's own block (allocated when missing).
static int CopyIntoOwnBlock(const ScriptValue* src, ScriptValue* dst, ScriptTypeDesc* d, int32_t owner,
                            bool userType) {
  // A block that is large enough is reused, which keeps its address; otherwise a new one takes its
  // place.
  if (!dst->value || Script_HeapSizeAt(dst->value) < int32_t(d->size)) {
    dst->value = AllocZeroed(int32_t(d->size), owner);
    if (!dst->value) return 0;
  }
  // User structures go component by component, so that their strings are duplicated and not
  // shared. Built-in ones are copied as plain bytes.
  if (userType) return Script_CopyStructData(src->value, dst->value, d);
  void* to = TA_ToPtr(dst->value, d->size);
  const void* from = TA_ToPtr(src->value, d->size);
  if (!to) return 0;
  if (from)
    std::memmove(to, from, d->size);
  else
    std::memset(to, 0, d->size);
  return 1;
}

int Script_CopyValue(const ScriptValue* src, ScriptValue* dst, int32_t owner) {
  if (!src || !dst) return 0;
  if (dst->type != src->type && OwnsStorage(dst) && dst->value) {
    // Passed in as the default and possibly replaced by the release, so that the new content can
    // go to the owner of the old one.
    int32_t old = owner;
    Script_ReleaseValueEx(dst, &old);
    owner = old;
    dst->value = 0;
  }
  uint32_t st = src->type;
  // Copying a pointer or reference shares its target; nothing behind the address is duplicated.
  if (IsRefOrPtr(st) || st <= 2) {
    *dst = *src;
    return 1;
  }
  uint32_t sm = st & ST_ATTR_CLEAR;
  if (sm == STC_STRING) {
    // A text address outside heap and code is refused, while 0 passes as a string without text.
    if (src->value && !Script_IsHeapOrCodeAddress(src->value)) return 0;
    return Script_SetString(dst, Script_TextOf(src), st & ST_ENC_MASK, owner);
  }
  if (sm & ST_ARRAY_MASK) return Script_CopyArray(src, dst, owner) == 1;
  uint32_t code = sm & ~ST_HAS_STRINGS;
  ScriptTypeDesc* d = code <= 255 ? Script_GetTypeDescriptor(code) : nullptr;
  if (code >= STC_FIRST_USER && code <= 255 && d) {
    // Releases the old texts along with the block, so src and dst must be different values here.
    Script_FreeValue(dst);
    dst->type = st;
    if (d->size > 4) return CopyIntoOwnBlock(src, dst, d, owner, true);
    dst->value = src->value;
    return 1;
  }
  if (d && d->size > 4) {
    if (d->hook) return Script_Error(Script_HostContext(), IE_TYPE_CONFLICT), 0;  // storage shared with a hook
    // With another type the word in dst is not a block of this structure and must not be reused.
    if (dst->type != st) dst->value = 0;
    dst->type = d->code;
    return CopyIntoOwnBlock(src, dst, d, owner, false);
  }
  *dst = *src;
  return 1;
}

// A source of 0 clears the destination. Texts already in dst are not released here, so callers see
// to that first.
int Script_CopyStructData(TAddr src, TAddr dst, ScriptTypeDesc* desc) {
  if (!desc || desc->size == 0) return 0;
  uint32_t code = desc->code & ~ST_HAS_STRINGS;
  uint8_t* to = static_cast<uint8_t*>(TA_ToPtr(dst, desc->size));
  if (!to) return 0;
  const uint8_t* from = src ? static_cast<const uint8_t*>(TA_ToPtr(src, desc->size)) : nullptr;
  if (code < STC_FIRST_USER || code >= 256) {
    if (from)
      std::memmove(to, from, desc->size);
    else
      std::memset(to, 0, desc->size);
    return 1;
  }
  // Stands in for a missing source, so that small components run through the same branches as
  // copied ones.
  static const uint8_t kZeros[1024] = {};
  ScriptTypeComponent* rows = Script_DescComponents(desc);
  for (uint32_t i = 0; i < desc->count && rows[i].name; ++i) {
    const ScriptTypeComponent& c = rows[i];
    uint32_t ct = c.type & ST_ATTR_CLEAR;
    ScriptTypeDesc* cd = Script_GetTypeDescriptor(ct & ~ST_ARRAY_MASK);
    // Pointers take 4 bytes whatever they point to; other components take the element size times
    // their dimensions. Four words give 2 * 4 = 8 bytes.
    int64_t size = (ct & ST_PTR) ? 4 : cd ? cd->size : 0;
    for (int k = 0; k < 3; ++k)
      if ((ct & (ST_ARRAY1 << k)) && c.dim[k] > 0) size *= c.dim[k];
    // Components of unknown size or reaching beyond the structure are left out, which keeps the
    // writes inside dst.
    if (size <= 0 || c.offset + size > desc->size) continue;
    const uint8_t* s = from ? from + c.offset : (size <= 1024 ? kZeros : nullptr);
    uint8_t* d = to + c.offset;
    if (!s) {
      std::memset(d, 0, size_t(size));
      continue;
    }
    if (ct == STC_STRING) {
      uint32_t text;
      std::memcpy(&text, s, 4);
      uint32_t copy = 0;
      const char* t = Script_IsValidPointer(text) ? static_cast<const char*>(TA_ToPtr(text)) : nullptr;
      // A missing or empty text is stored as 0 and takes no heap block.
      if (t && t[0]) {
        int n = StrLenBounded(t, SCRIPT_MAX_TEXT);
        // The copy belongs to the structure, not to a variable, hence no owner;
        // Script_ReleaseStructComponents frees it.
        copy = Script_HeapAlloc(n + 8, SOWN_NONE);
        if (copy) std::memcpy(TA_ToPtr(copy, uint32_t(n) + 1), t, size_t(n) + 1);
      }
      std::memcpy(d, &copy, 4);
    } else if (ct >= STC_FIRST_USER && ct <= 255 && cd) {
      Script_CopyStructData(from ? src + c.offset : 0, dst + c.offset, cd);
    } else {
      std::memmove(d, s, size_t(size));
    }
  }
  return 1;
}

// Sources an untyped destination takes over as numbers. Strings, arrays and structures go to
// Script_CopyValue instead.
static bool IsConvertibleNumber(uint32_t t) {
  switch (t) {
    case STC_INT: case STC_FLOAT: case STC_BYTE: case STC_WORD: case STC_DWORD: case STC_INT16:
    case STC_BOOL: case STC_DOUBLE: case STC_COLOR: case STC_CHAR: case STC_ERROR:
      return true;
    default:
      return false;
  }
}

static int AssignSameType(const ScriptValue* src, ScriptValue* dst, uint32_t ts, int32_t owner) {
  if (ts == STC_STRING) {
    // Compared before the old text is replaced. Equal text in another encoding counts as unchanged
    // but is still stored.
    if (Script_CompareText(Script_TextOf(src), src->type, Script_TextOf(dst), dst->type) != 0)
      g_assignmentChanged = 1;
    return Script_SetString(dst, Script_TextOf(src), src->type & ST_ENC_MASK, owner);
  }
  if (ts == STC_DOUBLE) {
    double d = Script_ValueToDouble(src);
    if (!dst->value || Script_DoubleAt(dst->value) != d) g_assignmentChanged = 1;
    if (!dst->value && !(dst->value = AllocZeroed(8, owner))) return 0;
    Script_StoreDoubleAt(dst->value, d);
    return 1;
  }
  // For structures this compares block addresses, so equal content in two blocks counts as a
  // change.
  if (src->value != dst->value) g_assignmentChanged = 1;
  ScriptTypeDesc* d = ts <= 255 ? Script_GetTypeDescriptor(ts & ~ST_HAS_STRINGS) : nullptr;
  if (ts < 32 || (ts <= 255 && (!d || d->size <= 4))) {
    dst->value = src->value;
    return 1;
  }
  if (ts <= 255) {
    // A source without a block empties the destination, whose type also becomes 0 if it held a
    // block.
    if (!src->value) {
      Script_ReleaseValue(dst);
      return 1;
    }
    if (d->hook) return Script_Error(Script_HostContext(), IE_TYPE_CONFLICT);  // storage shared with a hook
    if (!CopyIntoOwnBlock(src, dst, d, owner, (ts & ~ST_HAS_STRINGS) >= STC_FIRST_USER)) {
      if (!dst->value) Script_InternalError("Out of memory", 28612);
      return 0;
    }
    return 1;
  }
  // References of the same type share the target. Arrays without a reference bit fall through to
  // the internal error.
  if (IsRefOrPtr(src->type)) {
    dst->value = src->value;
    return 1;
  }
  char text[80];
  std::snprintf(text, sizeof text, "Cannot copy %s", Script_TypeName(src->type));
  Script_InternalError(text, 28648);
  return 0;
}

static int AssignConverted(const ScriptValue* src, ScriptValue* dst, uint32_t td, int32_t owner) {
  // Set without comparing, so a conversion that yields the same number still counts as a change.
  g_assignmentChanged = 1;
  switch (td) {
    case STC_INT: case STC_DWORD: case STC_ERROR: case STC_COLOR:
      dst->value = uint32_t(Script_ValueToInt(src));
      return 1;
    case STC_FLOAT:
      dst->value = FloatBits(Script_ValueToFloat(src));
      return 1;
    case STC_BYTE: case STC_CHAR:
      // Replaces the low byte alone: 0x12345678 assigned 0x1FF becomes 0x123456FF.
      dst->value = (dst->value & 0xFFFFFF00u) | (uint32_t(Script_ValueToInt(src)) & 0xFFu);
      return 1;
    case STC_WORD: case STC_INT16:
      dst->value = (dst->value & 0xFFFF0000u) | (uint32_t(Script_ValueToInt(src)) & 0xFFFFu);
      return 1;
    case STC_DOUBLE: {
      double d = Script_ValueToDouble(src);
      if (!dst->value && !(dst->value = AllocZeroed(8, owner))) return 0;
      Script_StoreDoubleAt(dst->value, d);
      return 1;
    }
    default:
      // Hands back an error code where other paths give 0 or 1, so a nonzero result of
      // Script_AssignValue does not by itself mean success.
      if (td == STC_STRING && (src->type & ST_ATTR_CLEAR) == STC_INT) return IE_TYPE_CONFLICT;
      InternalCvtError(src, dst);
      return 0;
  }
}

int Script_AssignValue(const ScriptValue* src, ScriptValue* dst, int32_t owner) {
  g_assignmentChanged = 0;
  if (!src || !dst) return 0;
  uint32_t ts = src->type & ST_ATTR_CLEAR;
  uint32_t td = dst->type & ST_ATTR_CLEAR;
  if (td == 0 && ts != 0) {
    // An untyped destination takes the source's type; what does not convert is copied.
    if (!IsConvertibleNumber(ts) && !IsRefOrPtr(ts)) {
      g_assignmentChanged = 1;
      dst->type = 0;
      dst->value = 0;
      return Script_CopyValue(src, dst, owner);
    }
    // Taking over the type makes both sides equal, so the number goes through AssignSameType.
    // There a double gets a block of its own.
    dst->type = src->type;
    dst->value = 0;
  }
  if (ts == td) return AssignSameType(src, dst, ts, owner);
  uint32_t dt = dst->type;
  if (dt & ST_PTR) {
    if (!IsRefOrPtr(src->type)) {
      // A plain value assigned to a pointer is written into the value it points to; the pointer
      // itself stays. A null pointer has no target and ends in an error.
      ScriptValue* target = dst->value ? Script_Ptr<ScriptValue>(dst->value) : nullptr;
      if (!target) {
        Script_InternalError("Pointer type conflict", 28697);
        return 0;
      }
      return Script_CopyValue(src, target, owner);
    }
    if (ts == (ST_REF | STC_VARIANT)) {
      const ScriptValue* variant = Script_Ptr<ScriptValue>(src->value);
      // The content is taken if the type in the variant plus 0xC00 equals the pointer type;
      // otherwise the pointer becomes null.
      dst->value = variant && variant->type + 0xC00 == dt ? variant->value : 0;
      return 1;
    }
    *dst = *src;
    return 1;
  }
  if (dt & ST_REF) {
    if (IsRefOrPtr(src->type)) {
      *dst = *src;
      return 1;
    }
    dst->value = 0;
    return 0;
  }
  if (dt & ST_ARRAY_MASK) {
    if (!IsRefOrPtr(src->type)) return 0;
    // The old array is released before its address is overwritten. From then on dst is a reference
    // like the source.
    Script_ReleaseValue(dst);
    *dst = *src;
    return 1;
  }
  uint32_t target = dst->type & ST_ATTR_CLEAR & 0xFFFF;
  if ((src->type & ST_REF) && (target == STC_INT || target == STC_DWORD)) {
    // The address of a component (addr of a path) stored as an integer, as a pointer is.
    ScriptValue address = {STC_PTR, src->value};
    // Relabelled as STC_PTR because Script_ValueToInt returns such a word unchanged, while the
    // reference type would end in its default and give 0.
    return AssignConverted(&address, dst, target, owner);
  }
  return AssignConverted(src, dst, target, owner);
}

int Script_ValuesDiffer(const ScriptValue* a, const ScriptValue* b) {
  if (!a || !b) return a != b;
  // Compares whole type words, so strings that differ in their encoding bits differ here without a
  // look at the text.
  if (a->type != b->type) return 1;
  switch (a->type & ST_ATTR_CLEAR) {
    case STC_INT:
      return a->value != b->value;
    case STC_FLOAT:
      // Compared as numbers, not bits: 0.0 equals -0.0, and a NaN differs even from itself.
      return !(BitsFloat(a->value) == BitsFloat(b->value));
    case STC_STRING:
      return Script_CompareText(Script_TextOf(a), a->type, Script_TextOf(b), b->type) != 0;
    default:
      return 0;
  }
}

// Constant blocks: each definition becomes a symbol (integer and float values
// usable in later sizes and expressions) and a chained record in the code
// area with its data (texts, array elements) and its name.
#include <cstring>

#include "base/common_bytes.h"
#include "base/common_text.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_scan.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"

namespace {
// Limits the elements of one definition, counted over all its dimensions.
constexpr int kMaxElements = 4096;
constexpr int32_t kRoomNeeded = 64;
constexpr uint32_t kMaxStructBytes = 4096;
constexpr uint32_t kMaxImageBytes = 32768;  // the elements of an array of structures
constexpr int kMaxComponents = 40;
constexpr int kMaxTexts = 512;

// Bit fields and error values are kept out whatever Script_IsIntegerType says of them, so neither
// converts to another integer type.
bool IntegerLike(uint32_t t) { return Script_IsIntegerType(t) && t != STC_BITFIELD && t != STC_ERROR; }

// The type a value takes in a constant of the declared type (0: the value's own); 0 after an error.
uint32_t CheckedType(ScriptHost* c, uint32_t declared, const ScriptValue& v) {
  // Types are compared without their text encoding, and a match keeps the value's own type,
  // encoding included. Two different integer-like types give the declared one, which leaves the
  // conversion to the caller. An integer for a declared float is a type conflict here, whereas
  // StoreComponent converts it.
  uint32_t have = v.type & ST_ATTR_CLEAR;
  if (!declared) return have ? v.type : (Script_CompileError(c, IE_CONSTANT_EXPECTED), 0);
  uint32_t base = declared & ST_ATTR_CLEAR & ~ST_ENC_MASK;
  if (base != STC_INT && base != STC_BYTE && base != STC_COLOR && base != STC_FLOAT && base != STC_STRING)
    return Script_CompileError(c, IE_NOT_IMPLEMENTED), 0;
  if (base == (have & ~ST_ENC_MASK)) return v.type;
  if (IntegerLike(base) && IntegerLike(have)) return base;
  return Script_CompileError(c, IE_TYPE_CONFLICT), 0;
}

// One array element as read; positions in unused dimensions stay 0. For an array of structures the
// value stays empty and the data lies in ConstDefinition::bytes.
struct Element {
  int32_t index[3];
  ScriptValue value;
};

// Cleared with memset at the start of each parse, so it must stay plain data without constructors.
// The counts in it tell Script_CompileConstBlock what to release, even when parsing stops halfway.
struct ConstDefinition {
  char name[44];
  uint32_t type;      // declared type (0 none) and pointer bits
  // A negative length marks an open dimension, replaced by the real length once the elements are
  // read.
  int32_t dims[3];
  uint32_t arrayBits;
  ScriptValue value;  // a scalar
  int count;          // array elements read
  // a structure, or an array of structures (element n at n * structSize):
  // the bytes and the text components
  bool isStruct;
  bool structArray;
  uint32_t structSize;
  uint8_t bytes[kMaxImageBytes];
  // Texts are held apart because their addresses are known only when StoreData writes them into
  // the code; textOffset says where in bytes each address then goes.
  int texts;
  uint32_t textOffset[kMaxTexts];
  ScriptValue text[kMaxTexts];
};

// Shared scratch for the definition being read: the first d->count entries are valid and own their
// values until FreeElements, so two definitions cannot be in progress at once.
Element g_elements[kMaxElements];

void FreeElements(int n) {
  for (int i = 0; i < n; ++i) Script_FreeValue(&g_elements[i].value);
}

int32_t CastFollows(ScriptHost* c);
int ReadTypedBytes(ScriptHost* c, ConstDefinition* d);
int ReadStructElement(ScriptHost* c, ConstDefinition* d, const int32_t* index);

bool IsByteArray(const ConstDefinition* d) {
  return d->arrayBits && (d->type & ST_ATTR_CLEAR & ~(ST_PTR | ST_REF)) == STC_BYTE;
}

// One bracket level of an array initializer.
int ParseArrayLevel(ScriptHost* c, ConstDefinition* d, int level, int ndims, int32_t* index) {
  // Calls itself for each inner dimension, with index holding the position on the levels entered
  // so far: {{1,2},{3,4}} yields (0,0), (0,1), (1,0), (1,1). At least one element is needed, since
  // the loop reads before it looks for the closing bracket.
  char open = Script_SkipBlanks(c);
  if (open != '(' && open != '{') return Script_CompileError(c, IE_MISSING_LBRACE);
  char close = open == '(' ? ')' : '}';
  ++c->source;
  int n = 0;
  do {
    index[level] = n;
    if (level < ndims - 1) {
      if (ParseArrayLevel(c, d, level + 1, ndims, index)) return c->errorCode;
    } else if (ndims == 1 && IsByteArray(d) && CastFollows(c) >= 0) {
      if (ReadTypedBytes(c, d)) return c->errorCode;
      // Keeps the position in step with the elements appended: in {(int)5, 7} the cast fills 0 to
      // 3, n becomes 3 and then 4, and the 7 lands at index 4.
      n = d->count - 1;  // the bytes filled several elements
    } else if (d->structArray) {
      if (ReadStructElement(c, d, index)) return c->errorCode;
    } else {
      if (d->count >= kMaxElements) return Script_CompileError(c, IE_OUT_OF_MEMORY);
      Element& e = g_elements[d->count];
      e.value = {0, 0};
      if (!Script_ReadConstantOperand(c, &e.value, SOWN_CONST)) return Script_CompileError(c, IE_CONSTANT_EXPECTED);
      // Counted before the type check, so a value refused there is still released by FreeElements.
      ++d->count;
      uint32_t t = CheckedType(c, d->type & ~(ST_PTR | ST_REF), e.value);
      if (!t) return c->errorCode;
      // An untyped array takes the type of its first element, and the later ones are checked
      // against it.
      if (!d->type) d->type = t;
      std::memcpy(e.index, index, sizeof e.index);
    }
    ++n;
    if (d->dims[level] > 0 && n > d->dims[level]) return Script_CompileError(c, IE_ILLEGAL_INDEX);
  } while (Script_AcceptComma(c));
  if (Script_SkipBlanks(c) != close) return Script_CompileError(c, IE_MISSING_RBRACE);
  ++c->source;
  // A fixed dimension must be filled exactly: the test in the loop refuses extra elements, this
  // one missing ones. Open dimensions skip both.
  if (d->dims[level] > 0 && n < d->dims[level]) return Script_CompileError(c, IE_COMMA_EXPECTED);
  return 0;
}

// Codes from STC_FIRST_USER to 255 count as structures without a look at the descriptor; lower
// ones from 32 up count only if their descriptor has components.
bool IsStructType(uint32_t base) {
  if (base >= STC_FIRST_USER && base <= 255) return true;
  ScriptTypeDesc* d = base >= 32 && base < STC_FIRST_USER ? Script_GetTypeDescriptor(base) : nullptr;
  return d && d->count > 0;
}

// Bytes a scalar of the type takes in a structure or a byte image; 0 for other types.
uint32_t ScalarWidth(uint32_t base) {
  switch (base) {
    case STC_BYTE: case STC_CHAR: return 1;
    case STC_WORD: case STC_INT16: return 2;
    case STC_INT: case STC_DWORD: case STC_BOOL: case STC_COLOR: case STC_FLOAT: return 4;
    case STC_DOUBLE: return 8;
    default: return 0;
  }
}

// One scalar component value, written into the bytes at offset at (end: the end
// of the structure being initialised).
int StoreComponent(ScriptHost* c, ConstDefinition* d, const ScriptTypeComponent& k, uint32_t at, uint32_t end,
                   ScriptValue* v) {
  // The caller keeps ownership of v and frees it afterwards, so a text is converted into a value
  // of its own in d->text. The range test against end comes before the write and keeps a component
  // inside its structure.
  uint32_t ct = k.type & ST_ATTR_CLEAR & ~ST_ENC_MASK, vt = v->type & ST_ATTR_CLEAR & ~ST_ENC_MASK;
  uint32_t width = ct == STC_STRING ? 4 : ScalarWidth(ct);
  bool integer = ct == STC_INT || ct == STC_BYTE || ct == STC_WORD || ct == STC_DWORD || ct == STC_INT16 ||
                 ct == STC_BOOL || ct == STC_COLOR;
  if (!integer && ct != STC_FLOAT && ct != STC_STRING) return Script_CompileError(c, IE_NOT_IMPLEMENTED);
  if (k.dim[0] > 0 || at + width > end) return Script_CompileError(c, IE_STRUCT_ADDRESS_ERROR);
  uint32_t word = v->value;
  if (ct == STC_STRING) {
    if (vt != STC_STRING) return Script_CompileError(c, IE_TYPE_CONFLICT);
    // StoreData later writes a 4-byte address at this offset, so the string type must be exactly
    // that wide.
    ScriptTypeDesc* sd = Script_GetTypeDescriptor(STC_STRING);
    if (!sd || sd->size != 4) return Script_CompileError(c, IE_STRUCT_ADDRESS_ERROR);
    if (d->texts >= kMaxTexts) return Script_CompileError(c, IE_OUT_OF_MEMORY);
    d->textOffset[d->texts] = at;
    ScriptValue& t = d->text[d->texts++];
    t = {0, 0};
    Script_ConvertStringEncoding(v, &t, STC_STRING | Script_EncodingTypeBits(3));
    return 0;
  }
  // An integer is accepted for a float component and converted: 2 is stored as the bits of 2.0,
  // 0x40000000. The reverse, a float for an integer component, is a type conflict.
  if (ct == STC_FLOAT && IntegerLike(vt)) {
    word = Script_FloatToBits(float(int32_t(v->value)));
  } else if ((ct == STC_FLOAT) != (vt == STC_FLOAT) || !(IntegerLike(vt) || vt == STC_FLOAT)) {
    return Script_CompileError(c, IE_TYPE_CONFLICT);
  }
  // Keeps the low bytes only, low byte first: 300 in a byte component becomes 44, and 0x12345 in a
  // word becomes 45 23.
  PutLEBytes(d->bytes + at, word, int(width));
  return 0;
}

constexpr int kMaxStructNesting = 8;

// The initializer of a structure of the descriptor, written into the bytes from
// offset at: one constant per component, a component that is itself a
// structure taking an initializer of its own.
int ParseStructInto(ScriptHost* c, ConstDefinition* d, ScriptTypeDesc* desc, uint32_t at, uint32_t end,
                    int nesting) {
  // Nesting starts at 0, so nine levels of structures are accepted; the limit also bounds the
  // recursion.
  if (nesting > kMaxStructNesting || desc->count > uint32_t(kMaxComponents)) return Script_CompileError(c, IE_TYPE_EXPECTED);
  const ScriptTypeComponent* rows = Script_DescComponents(desc);
  char open = Script_SkipBlanks(c);
  bool bracketed = open == '(' || open == '{';
  // A structure with a single component may be written without brackets, as a bare constant.
  if (!bracketed && desc->count != 1) return Script_CompileError(c, IE_MISSING_LBRACE);
  if (bracketed) ++c->source;
  // Each component needs its own constant; there is no default for those left out.
  for (uint32_t i = 0; i < desc->count; ++i) {
    if (i > 0 && !Script_AcceptComma(c)) return Script_CompileError(c, IE_COMMA_EXPECTED);
    const ScriptTypeComponent& k = rows[i];
    uint32_t ct = k.type & ST_ATTR_CLEAR & ~ST_ENC_MASK;
    ScriptTypeDesc* inner = k.dim[0] == 0 && IsStructType(ct) ? Script_GetTypeDescriptor(ct) : nullptr;
    if (inner) {
      // The whole inner structure is checked before it is entered: at offset 8 with size 12 it
      // covers bytes 8 to 19, so end must be at least 20.
      if (at + k.offset + inner->size > end) return Script_CompileError(c, IE_STRUCT_ADDRESS_ERROR);
      if (ParseStructInto(c, d, inner, at + k.offset, end, nesting + 1)) return c->errorCode;
      continue;
    }
    ScriptValue v = {0, 0};
    if (!Script_ReadConstantOperand(c, &v, SOWN_CONST)) return Script_CompileError(c, IE_CONSTANT_EXPECTED);
    int err = StoreComponent(c, d, k, at + k.offset, end, &v);
    // Freed before the error is looked at, so both outcomes release it; a text component has its
    // own converted value by now.
    Script_FreeValue(&v);
    if (err) return err;
  }
  if (bracketed) {
    if (Script_SkipBlanks(c) != (open == '(' ? ')' : '}')) return Script_CompileError(c, IE_MISSING_RBRACE);
    ++c->source;
  }
  return 0;
}

int ParseStructInitializer(ScriptHost* c, ConstDefinition* d, uint32_t base) {
  ScriptTypeDesc* desc = Script_GetTypeDescriptor(base);
  if (!desc || desc->size > kMaxStructBytes) return Script_CompileError(c, IE_BLOCK_TOO_LARGE);
  d->isStruct = true;
  d->structSize = desc->size;
  if (ParseStructInto(c, d, desc, 0, desc->size, 0)) return c->errorCode;
  d->value = {base, 0};
  // A structure of up to 4 bytes lives in the value word itself; StoreData replaces the word of a
  // larger one by the address of its bytes.
  if (d->structSize <= 4) std::memcpy(&d->value.value, d->bytes, d->structSize);
  return 0;
}

// One element of an array of structures: its initializer into the next image.
int ReadStructElement(ScriptHost* c, ConstDefinition* d, const int32_t* index) {
  // Images lie back to back in reading order, so with 12-byte structures the third starts at 24
  // and 2730 fit. StoreData relies on this order when it finds element i at i * structSize. The
  // product cannot overflow, as count and size are both limited to 4096.
  if (d->count >= kMaxElements) return Script_CompileError(c, IE_OUT_OF_MEMORY);
  uint32_t size = d->structSize, at = uint32_t(d->count) * size;
  if (at + size > kMaxImageBytes) return Script_CompileError(c, IE_OUT_OF_MEMORY);
  ScriptTypeDesc* desc = Script_GetTypeDescriptor(d->type & ST_ATTR_CLEAR & ~(ST_PTR | ST_REF));
  if (!desc) return Script_CompileError(c, IE_TYPE_CONFLICT);
  Element& e = g_elements[d->count++];
  e.value = {0, 0};
  std::memcpy(e.index, index, sizeof e.index);
  return ParseStructInto(c, d, desc, at, at + size, 0);
}

// Appends one element to a one-dimensional byte array.
int AppendByte(ScriptHost* c, ConstDefinition* d, uint32_t value) {
  // The running count serves as the index, so the bytes of one definition stay contiguous
  // whichever form they were written in.
  if (d->dims[0] > 0 && d->count >= d->dims[0]) return Script_CompileError(c, IE_ILLEGAL_INDEX);
  if (d->count >= kMaxElements) return Script_CompileError(c, IE_OUT_OF_MEMORY);
  g_elements[d->count] = {{d->count, 0, 0}, {STC_BYTE, value & 0xFF}};
  ++d->count;
  return 0;
}

// A byte array written as 0x or $ and hex digits: one element per two digits
// (an odd count makes the first digit a byte of its own).
int ReadHexBytes(ScriptHost* c, ConstDefinition* d) {
  // The caller has already seen the prefix at the cursor. Bytes keep the order of the text: 0x1234
  // gives 12 34, and $123 gives 01 23. The cursor moves only after the last byte was accepted.
  const char* p = c->source + (c->source[0] == '$' ? 1 : 2);
  int digits = 0;
  while (HexDigitValue(p[digits]) >= 0) ++digits;
  if (!digits) return Script_CompileError(c, IE_CONSTANT_EXPECTED);
  for (int i = 0, at = 0; i < (digits + 1) / 2; ++i) {
    int value = HexDigitValue(p[at++]);
    if (!(i == 0 && digits % 2 == 1)) value = value << 4 | HexDigitValue(p[at++]);
    if (AppendByte(c, d, uint32_t(value))) return c->errorCode;
  }
  c->source = p + digits;
  return 0;
}

// The type of a "(type)" at the cursor, -1 when none stands there; the cursor
// stays where it was.
int32_t CastFollows(ScriptHost* c) {
  // Needed because a list may open with a parenthesis too: (1, 2) must be read as elements, while
  // (int) 1 is a cast.
  ScriptCursorMark m = Script_SaveCursor(c);
  int32_t type = -1;
  if (Script_SkipBlanks(c) == '(') {
    ++c->source;
    type = Script_ParseTypeName(c, nullptr);
    if (type >= 0 && Script_SkipBlanks(c) != ')') type = -1;
  }
  Script_RestoreCursor(c, m);
  return type;
}

// "(type) constant" in a byte array: the bytes of the constant in that type,
// little-endian (a text gives its characters and terminator), appended as elements.
int ReadTypedBytes(ScriptHost* c, ConstDefinition* d) {
  // Call only after CastFollows has found a type here, since both parentheses are stepped over
  // without a check.
  Script_SkipBlanks(c);
  ++c->source;
  uint32_t type = uint32_t(Script_ParseTypeName(c, nullptr)) & ST_ATTR_CLEAR & ~ST_ENC_MASK;
  Script_SkipBlanks(c);
  ++c->source;
  ScriptValue v = {0, 0};
  if (!Script_ReadConstantOperand(c, &v, SOWN_CONST)) return Script_CompileError(c, IE_CONSTANT_EXPECTED);
  uint32_t vt = v.type & ST_ATTR_CLEAR & ~ST_ENC_MASK;
  uint8_t bytes[8];
  uint32_t n = ScalarWidth(type);
  const char* text = nullptr;
  // Errors are noted rather than returned at once, so that v is freed on the common way out.
  int err = 0;
  if (type == STC_STRING) {
    if (vt != STC_STRING) err = IE_TYPE_CONFLICT;
    text = Script_TextOf(&v);
  } else if (!n) {
    err = IE_NOT_IMPLEMENTED;
  } else if (!IntegerLike(vt) && vt != STC_FLOAT && vt != STC_DOUBLE) {
    err = IE_TYPE_CONFLICT;
  } else if (type == STC_DOUBLE) {
    // The two halves go out low word first: 1.0 gives six zero bytes, then F0 3F.
    double x = Script_ValueToDouble(&v);
    uint64_t bits;
    std::memcpy(&bits, &x, 8);
    PutLE32(bytes, uint32_t(bits));
    PutLE32(bytes + 4, uint32_t(bits >> 32));
  } else if (type == STC_FLOAT) {
    PutLE32(bytes, Script_FloatToBits(Script_ValueToFloat(&v)));
  } else {
    // For example (word) 0x1234 appends 34 and then 12.
    PutLEBytes(bytes, uint32_t(Script_ValueToInt(&v)), int(n));
  }
  if (!err && type == STC_STRING) {
    // The byte is appended before it is tested, so the terminator becomes an element as well: "AB"
    // gives 41 42 00, and a null text a single 0.
    for (const char* p = text ? text : ""; !c->errorCode; ++p)
      if (AppendByte(c, d, uint8_t(*p)) || !*p) break;
  } else if (!err) {
    for (uint32_t i = 0; i < n && !c->errorCode; ++i) AppendByte(c, d, bytes[i]);
  }
  Script_FreeValue(&v);
  return err ? Script_CompileError(c, err) : c->errorCode;
}

// Reads "[type] [*] name[suffix] [dims] = initializer ;".
int ParseDefinition(ScriptHost* c, ConstDefinition* d) {
  std::memset(d, 0, sizeof *d);
  int32_t type = Script_ParseTypeName(c, nullptr);
  uint32_t pointer = Script_AcceptPointerMark(c) ? ST_PTR : 0;
  uint32_t suffix = 0;
  if (!Script_ReadIdentifier(c, d->name, &suffix)) return Script_CompileError(c, IE_NAME_EXPECTED);
  // A written type takes precedence over the suffix of the name. With neither, the type stays 0
  // and later comes from the value; the pointer mark is then not applied, as it would make the
  // type look declared.
  d->type = type >= 0 ? uint32_t(type) : suffix;
  if (d->type) d->type |= pointer;
  if (Script_ParseArrayDims(c, d->dims, &d->arrayBits)) return c->errorCode;
  char ch = Script_SkipBlanks(c);
  if (ch != '=' || c->source[1] == '=') return Script_CompileError(c, IE_ASSIGNMENT_EXPECTED);
  ++c->source;
  uint32_t base = d->type & ST_ATTR_CLEAR & ~(ST_PTR | ST_REF);
  char first = Script_SkipBlanks(c);
  bool hex = first == '$' || (first == '0' && (c->source[1] == 'x' || c->source[1] == 'X'));
  if (!d->arrayBits && IsStructType(base)) {
    if (ParseStructInitializer(c, d, base)) return c->errorCode;
  } else if (d->arrayBits) {
    // Arrays of pointers to structures are left out here: their elements are read as ordinary
    // constants, not as initializers.
    if (IsStructType(base) && !(d->type & ST_PTR)) {
      ScriptTypeDesc* desc = Script_GetTypeDescriptor(base);
      if (!desc || desc->size == 0 || desc->size > kMaxStructBytes) return Script_CompileError(c, IE_BLOCK_TOO_LARGE);
      d->structArray = true;
      d->structSize = desc->size;
    }
    int32_t index[3] = {0, 0, 0};
    int ndims = d->dims[2] ? 3 : d->dims[1] ? 2 : 1;
    int32_t open[3] = {d->dims[0], d->dims[1], d->dims[2]};
    bool bytes = ndims == 1 && IsByteArray(d);
    if (bytes && hex) {
      if (ReadHexBytes(c, d)) return c->errorCode;
    } else if (bytes && CastFollows(c) >= 0) {
      if (ReadTypedBytes(c, d)) return c->errorCode;
    } else if (ParseArrayLevel(c, d, 0, ndims, index)) {
      return c->errorCode;
    }
    // Each open dimension takes the highest index read plus one, so {1,2,3} gives 3 and rows of
    // unequal length give the longest.
    for (int k = 0; k < ndims; ++k)
      if (open[k] < 0) {
        int32_t most = 0;
        for (int i = 0; i < d->count; ++i)
          if (g_elements[i].index[k] + 1 > most) most = g_elements[i].index[k] + 1;
        d->dims[k] = most;
      }
  } else {
    if (!Script_ReadConstantOperand(c, &d->value, SOWN_CONST)) return Script_CompileError(c, IE_CONSTANT_EXPECTED);
    uint32_t t = CheckedType(c, d->type & ~(ST_PTR | ST_REF), d->value);
    if (!t) return c->errorCode;
    if ((t & ST_ATTR_CLEAR) != (d->value.type & ST_ATTR_CLEAR)) {  // integer-like types convert
      // The number is taken out before the type is replaced, then stored again under the declared
      // type.
      int32_t n = int32_t(d->value.value);
      d->value.type = t;
      Script_StoreIntKeepType(&d->value, n);
    }
    if (!d->type) d->type = d->value.type;
  }
  if (Script_SkipBlanks(c) != ';') return Script_CompileError(c, IE_SEMICOLON_EXPECTED);
  ++c->source;
  return 0;
}

// Returns the address of the text in the code area, or 0 if it could not be written. A null text
// is written as a lone terminator.
TAddr EmitText(ScriptContext* ctx, const char* text) {
  int32_t at = Script_CodePosition(ctx);
  if (!Script_EmitBytes(ctx, reinterpret_cast<const uint8_t*>(text ? text : ""), int32_t(std::strlen(text ? text : "")) + 1))
    return 0;
  return Script_CodeAddr() + TAddr(at);
}

// The data of a constant that does not fit its value word, written into the code.
int StoreData(ScriptHost* c, ConstDefinition* d, ScriptValue* out) {
  ScriptContext* ctx = c->context;
  // Must come before any copy of d->bytes into the code, which would otherwise hold empty text
  // addresses.
  for (int i = 0; i < d->texts; ++i) {  // text components point at their texts in the code
    TAddr text = EmitText(ctx, Script_TextOf(&d->text[i]));
    std::memcpy(d->bytes + d->textOffset[i], &text, 4);
  }
  if (d->isStruct) {
    *out = d->value;
    if (d->structSize > 4) {
      // The position is taken only after aligning, because the padding moves it.
      Script_AlignCode(ctx, 0);
      int32_t at = Script_CodePosition(ctx);
      Script_EmitBytes(ctx, d->bytes, int32_t(d->structSize));
      out->value = Script_CodeAddr() + TAddr(at);
    } else {
      // Copied again because the word set while parsing predates the text address written into the
      // bytes above.
      std::memcpy(&out->value, d->bytes, d->structSize);
    }
    return c->errorCode;
  }
  if (!d->arrayBits) {
    uint32_t t = d->value.type & ST_ATTR_CLEAR & ~ST_ENC_MASK;
    *out = d->value;
    if (t == STC_STRING) {
      // A null text keeps the address 0 instead of pointing at an empty one.
      out->value = Script_TextOf(&d->value) ? EmitText(ctx, Script_TextOf(&d->value)) : 0;
    } else if (t == STC_DOUBLE) {
      double v = Script_ValueToDouble(&d->value);
      Script_AlignCode(ctx, 0);
      int32_t at = Script_CodePosition(ctx);
      Script_EmitBytes(ctx, reinterpret_cast<const uint8_t*>(&v), 8);
      out->value = Script_CodeAddr() + TAddr(at);
    }
    return c->errorCode;
  }
  uint32_t elementType = d->type & ~ST_REF;
  while (Script_CodePosition(ctx) & 7)  // the array header holds 64-bit fields
    if (!Script_EmitByte(ctx, 0)) return c->errorCode;
  int err = Script_CreateArray(ctx, out, elementType, SOWN_CONST, 1, d->dims);
  if (err) return c->errorCode ? c->errorCode : Script_CompileError(c, err);
  ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(out->value);
  int32_t size = Script_ElementSize(elementType);
  for (int i = 0; i < d->count && !c->errorCode; ++i) {
    const Element& e = g_elements[i];
    int ndims = d->dims[2] > 0 ? 3 : d->dims[1] > 0 ? 2 : 1;
    TAddr at = Script_GetArrayElement(out, e.index, ndims, nullptr);
    uint8_t* p = at ? static_cast<uint8_t*>(TA_ToPtr(at, uint32_t(size))) : nullptr;
    if (!p) return Script_CompileError(c, IE_ILLEGAL_INDEX);
    uint32_t t = e.value.type & ST_ATTR_CLEAR & ~ST_ENC_MASK;
    uint32_t word = e.value.value;
    // The structure images already contain their text addresses, so they are copied whole. Other
    // elements go through one word, of which a narrower element takes the first bytes; a text
    // element stores the address of its text.
    if (d->structArray) {
      std::memcpy(p, d->bytes + uint32_t(i) * d->structSize, d->structSize);
    } else {
      if (t == STC_STRING) word = EmitText(ctx, Script_TextOf(&e.value));
      std::memcpy(p, &word, size_t(size < 4 ? size : 4));
    }
    // Raises the used length of each dimension to the highest index stored plus one.
    for (int k = 0; k < 3; ++k)
      if (e.index[k] + 1 > h->len[k] && h->size[k] > 0) h->len[k] = e.index[k] + 1;
  }
  return c->errorCode;
}

// Stores the record, chains it behind the previous one; its offset, -1 after an error.
int32_t StoreRecord(ScriptHost* c, ConstDefinition* d, TAddr* previous) {
  ScriptContext* ctx = c->context;
  Script_AlignCode(ctx, 0);
  if (Script_CodePosition(ctx) + kRoomNeeded >= int32_t(SCRIPT_CODE_SIZE) - 1) return Script_CompileError(c, IE_OUT_OF_MEMORY), -1;
  int32_t at = Script_CodePosition(ctx);
  // The record is reserved first but filled last, since the addresses of its data and name are
  // known only once both are written behind it.
  if (!Script_ReserveCode(ctx, sizeof(ScriptConstRecord))) return -1;
  ScriptValue value = {0, 0};
  if (StoreData(c, d, &value)) return -1;
  TAddr name = EmitText(ctx, d->name);
  if (!name) return -1;
  ScriptConstRecord* r = reinterpret_cast<ScriptConstRecord*>(Script_CodeArea() + at);
  *r = {value, name, 0};
  TAddr self = Script_CodeAddr() + TAddr(at);
  // The link is set from the following record, so the last one keeps next = 0 and ends the chain.
  if (*previous) reinterpret_cast<ScriptConstRecord*>(Script_CodeArea() + (*previous - Script_CodeAddr()))->next = self;
  *previous = self;
  return at;
}

// Called in both readings, with 0 as the value in the first and the offset of the record in the
// second. Only integer and float scalars put their value into constValue; for the rest it is 0.
// The three dimensions go into count and the first two params.
void DefineConstant(ScriptHost* c, const ConstDefinition& d, int32_t value) {
  uint32_t flags = SSYM_CONSTANT | (d.type & (ST_BASE_MASK | ST_PTR | ST_REF)) | d.arrayBits;
  ScriptSymbol* s = Script_DefineSymbol(c->context, d.name, 0, value, c->context->currentLine, flags);
  if (!s) return;
  uint32_t t = d.value.type & ST_ATTR_CLEAR;
  s->constValue = !d.arrayBits && (IntegerLike(t) || t == STC_FLOAT) ? d.value.value : 0;
  s->count = d.dims[0];
  s->params[0] = uint32_t(d.dims[1]);
  s->params[1] = uint32_t(d.dims[2]);
}
}  // namespace

// Reads the block twice from the same cursor. The first reading only defines the symbols; the
// second, with the block's names already known, also writes the records. An error in the first
// prevents the second.
int Script_CompileConstBlock(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  if (ctx->constBlockCount >= SCRIPT_MAX_CONST_BLOCKS) return Script_CompileError(c, IE_OUT_OF_MEMORY);
  if (ctx->constBlockCount <= 0) Script_ResetConstantIndex();  // a pass starts its blocks anew
  uint32_t savedSkip = ctx->skipFlags;
  // Lets definitions run over line ends; the saved flags are put back at the end, after errors
  // too.
  ctx->skipFlags |= SSKIP_MULTILINE;
  Script_AlignCode(ctx, 0x02);
  int32_t block = Script_CodePosition(ctx);
  Script_EmitOpcode(ctx, 0xCE);
  Script_Emit24(ctx, 0);
  ctx->constBlocks[ctx->constBlockCount++] = Script_CodePosition(ctx);
  ScriptCursorMark start = Script_SaveCursor(c);
  ScriptCursorMark end = start;
  for (int reading = 1; reading <= 2 && !c->errorCode; ++reading) {
    Script_RestoreCursor(c, start);
    TAddr previous = 0;
    while (!c->errorCode) {
      // Stops at an end word or at the end of the source text.
      if (Script_MatchWord(c, kScriptConstEndWords) == 1 || !Script_SkipBlanks(c)) break;
      // Scratch, filled anew before each use; static only to keep it off the stack.
      static ConstDefinition d;
      int err = ParseDefinition(c, &d);
      if (!err) {
        if (reading == 1) {
          DefineConstant(c, d, 0);
        } else {
          int32_t at = StoreRecord(c, &d, &previous);
          if (at >= 0) DefineConstant(c, d, at);
        }
      }
      // A structure's value is just a word or an address with nothing to free, unlike a scalar's.
      // The texts and elements read so far are released whether or not the definition succeeded.
      if (!d.isStruct) Script_FreeValue(&d.value);
      for (int i = 0; i < d.texts; ++i) Script_FreeValue(&d.text[i]);
      FreeElements(d.count);
    }
    end = Script_SaveCursor(c);
  }
  Script_RestoreCursor(c, end);
  Script_Emit32(ctx, 0);
  Script_AlignCode(ctx, 0);
  // The operand was written as 0 and now gets the distance from itself to the end of the block:
  // for a block at 100 with code ending at 160 that is 59.
  if (!c->errorCode) Script_Patch16(ctx, block + 1, uint32_t(Script_CodePosition(ctx) - (block + 1)));
  ctx->skipFlags = savedSkip;
  return c->errorCode;
}

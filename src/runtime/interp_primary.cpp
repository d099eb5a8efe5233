// CalcArg: the primary level of the evaluator, and the reading of script
// constants and script variables.
#include <cstring>

#include "model/appl_data.h"
#include "base/common_text.h"
#include "base/common_numbers.h"
#include "model/terminal_memory.h"
#include "runtime/display_vars.h"
#include "runtime/interp_command.h"
#include "runtime/interp_eval.h"
#include "runtime/interp_scan.h"
#include "runtime/script_bridge.h"
#include "script/cli_script_context.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_types.h"
#include "script/cli_script_values.h"


// Indexed by letter minus 'a', so "c" reads element 2. CalcArg comes here for a lower-case letter
// with no letter or digit after it, except "v", which goes on to the built-ins.
int32_t Interp_LetterVars[26];

namespace {
// Shared by UpperCaseName and Fallback, which fill it, and ScriptConstant, which looks up whatever
// it holds. A nested evaluation may overwrite it, so use the name before evaluating anything else.
char g_name[255];

// Unsigned, because with a signed char the bytes 176 and 248 would be negative and IsWordChar
// would not match them.
inline unsigned char At(const char* p) { return static_cast<unsigned char>(*p); }
inline bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool IsWordChar(unsigned char c) { return Scan_IsAlnum(c) || c == '_' || c == '%' || c == 176 || c == 248; }

// The 0 returned is also a valid value, so callers detect failure by the VT_ERROR type in ArgRes
// and not by the result.
int32_t Fail(uint8_t code) {
  Interp_SetError(code);
  Intp->ArgRes = {VT_ERROR, 0.0};
  return 0;
}

int32_t SetInt(int32_t v) { return Interp_IntResult(v); }

// The exact value travels in ArgRes; the returned integer is its conversion for callers that work
// with whole numbers.
int32_t SetFloat(int32_t type, double d) {
  Intp->ArgRes = {type, d};
  return DoubleToInt32(d);
}

// Copies the bytes, so the address need not be aligned for T. An address that TA_ToPtr turns into
// null reads as zero.
template <typename T>
T ReadAt(uint32_t address) {
  T v{};
  if (const void* p = TA_ToPtr(address, sizeof(T))) std::memcpy(&v, p, sizeof(T));
  return v;
}

// Reinterprets the bits instead of converting the number: 0x3F800000 becomes 1.0, not 1065353216.
float FloatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The text of a script string value into the string buffer (128 characters).
void CopyScriptTextOf(const ScriptValue* value) {
  const char* text = value ? Script_TextOf(value) : nullptr;
  StrCopyBounded(Intp->StringBuf, text ? text : "", 129);
}

// Reads an array element of a script array variable; returns 1 when handled.
int ReadArrayElement(const ScriptVariable* var, int reference, int32_t* result) {
  const uint32_t arrayBits = var->value.type & ST_ARRAY_MASK;
  // Returning 0 here is no error: nothing has been scanned yet, and Interp_ReadScriptVariable goes
  // on to treat the variable as a scalar or a record.
  if (var->kind != SVK_ARRAY || !arrayBits || !Script_IsValidPointer(var->value.value)) return 0;
  const int dims = !!(arrayBits & ST_ARRAY1) + !!(arrayBits & ST_ARRAY2) + !!(arrayBits & ST_ARRAY3);
  int32_t index[3] = {0, 0, 0};
  // A subscript that is left out stays 0, so "[2]" on a two-dimensional array reads element 2, 0.
  // Each subscript is a full expression, evaluated through CalcSum and thus through CalcArg again.
  for (int d = 0; d < dims; ++d) {
    if (Scan_AcceptChar('[')) {
      index[d] = CalcSum(0);
      Scan_AcceptChar(']');
    }
  }
  uint32_t et = 0;
  const TAddr address = Script_GetArrayElement(&var->value, index, dims, &et);
  if (!address) return 0;
  et &= ~uint32_t(VT_ELEMENT_REF);
  if (reference) {
    Intp->ArgRes = {int32_t(et) | VT_ELEMENT_REF, 0.0};
    *result = int32_t(address);
    return 1;
  }
  switch (et & VT_CODE_MASK) {
    case 1: case 6: case 8: case 12: *result = SetInt(ReadAt<int32_t>(address)); return 1;
    case 2: *result = SetFloat(VT_FLOAT, ReadAt<float>(address)); return 1;
    // A string element serves both uses: its text stays in the string buffer and its decimal value
    // is the numeric result, so an element "12" gives the text "12" and the number 12.
    case 3: {
      const ScriptValue* element = static_cast<const ScriptValue*>(TA_ToPtr(address, sizeof(ScriptValue)));
      CopyScriptTextOf(element);
      *result = SetInt(ParseDecimalValue(Intp->StringBuf));
      return 1;
    }
    case 4: *result = SetInt(ReadAt<uint8_t>(address)); return 1;
    case 5: *result = SetInt(ReadAt<uint16_t>(address)); return 1;
    case 7: *result = SetInt(ReadAt<int16_t>(address)); return 1;
    case 10: *result = SetFloat(VT_DOUBLE, ReadAt<double>(address)); return 1;
    case 13: *result = SetInt(ReadAt<int8_t>(address)); return 1;
    default: return 0;
  }
}

// Expects the scan cursor on the "." after the variable's name. On failure only the error code is
// set here; ArgRes keeps the type the caller stored.
int32_t ReadComponent(const ScriptVariable* var, int reference) {
  const ScriptTypeComponent* component = nullptr;
  uint32_t address = 0;
  int err = Interp_ResolveScriptComponent(var, &component, &address);
  if (err) {
    Interp_SetError(uint8_t(err));
    return 0;
  }
  int32_t ct = int32_t(component->type);
  // The result is now an address, and the type word carries the component's type together with the
  // flag that says so.
  if (reference) {
    Intp->ArgRes = {ct | VT_ELEMENT_REF, 0.0};
    return int32_t(address);
  }
  // Misaligned components are not read at full width: at an address ending in 6, codes 1, 2, 6, 10
  // and 12 give 0, while code 8 falls back to a single byte.
  bool aligned4 = (address & 3u) == 0, aligned8 = (address & 7u) == 0;
  switch ((ct & ~VT_ELEMENT_REF) & VT_CODE_MASK) {
    case 1: case 6: return SetInt(aligned4 ? ReadAt<int32_t>(address) : 0);
    case 2: return SetFloat(VT_FLOAT, aligned4 ? ReadAt<float>(address) : 0.0f);
    case 3:
      Intp->StringBuf[0] = 0;
      Intp->ArgRes = {VT_STRING, 0.0};
      return 0;
    case 8: return SetInt(aligned4 ? ReadAt<int32_t>(address) : ReadAt<uint8_t>(address));
    case 10: return SetFloat(VT_FLOAT, aligned8 ? ReadAt<double>(address) : 0.0);
    // Sets ArgRes by hand to keep the VT_INTVAR type.
    case 12: {
      int32_t v = aligned4 ? ReadAt<int32_t>(address) : 0;
      Intp->ArgRes = {VT_INTVAR, double(v)};
      return v;
    }
    default: Interp_SetError(IE_TYPE_CONFLICT); return 0;
  }
}

// The primary's value of a script constant; 0 when the name is none.
int ScriptConstant(int32_t* result) {
  int32_t type, iv;
  double dv;
  // Passing the string buffer puts a string constant's text straight where string primaries are
  // expected. The call empties that buffer even when the name is unknown.
  if (!Interp_GetScriptConstant(g_name, &type, &iv, &dv, Intp->StringBuf, 129)) return 0;
  int32_t code = VT_Code(type);
  if (code == VT_FLOAT || code == VT_DOUBLE) {
    *result = SetFloat(type, dv);
  } else {
    Intp->ArgRes = {type, double(iv)};
    *result = iv;
  }
  return 1;
}

// Last resort for a lower-case name that Interp_CalcBuiltin declined. It scans the name again from
// its first letter and tries a script constant, then a scalar script variable, and otherwise
// reports a syntax error.
int32_t Fallback(uint8_t flags, const char* start, const char* nameStart, int reference) {
  (void)flags;
  const char* p = nameStart;
  int n = 0;
  while (IsWordChar(At(p))) {
    // Only the first 39 characters take part in the lookup, but the cursor passes the whole word.
    if (n < 39) g_name[n++] = *p;
    ++p;
  }
  g_name[n] = 0;
  // Must precede the variable read, which looks at the cursor for a "." and a component name.
  Intp->ScanPtr = p;
  int32_t result;
  if (ScriptConstant(&result)) return result;
  if (const ScriptVariable* var = Script_FindVariable(Script_HostContext(), 0, g_name); var && var->kind == SVK_SCALAR) {
    // Marks the expression as dependent on a variable. Letter and application variables set it
    // too; script constants do not.
    Intp->Dynamic = 1;
    return Interp_ReadScriptVariable(var, reference);
  }
  Intp->ArgRes.Type = VT_INT;
  Interp_Log("CalcArg: Unknown numeric function near \"%s\".", start);
  return Fail(IE_SYNTAX);
}

int32_t UpperCaseName(uint8_t flags) {
  const char* p = Intp->ScanPtr;
  int n = 0;
  while (Scan_IsAlnum(At(p)) || *p == '_') {
    if (n < 254) g_name[n++] = *p;
    ++p;
  }
  g_name[n] = 0;
  Intp->ScanPtr = p;
  int var = APPL_FindVariable(g_name);
  // Parsed before the index is checked, so a component suffix is consumed even if the name turns
  // out to be a script constant.
  uint16_t component = Interp_ParseVarComponent(&Intp->ScanPtr);
  // Only indices 0 to 254 count as application variables; for others a script constant of that
  // name is tried first.
  if (var < 0 || var >= 255) {
    int32_t result;
    if (ScriptConstant(&result)) return result;
    // In a string context an unknown name is no error: the VT_NONE type leaves it to the caller to
    // decide what the word means.
    if (flags & EF_STRING_CTX) {
      Intp->ArgRes = {VT_NONE, 0.0};
      return 0;
    }
    if (var < 0) var = 0xFFFF;
  }
  Intp->Dynamic = 1;
  return Interp_ReadVarComponent(var, component, g_name);
}

// Where a decimal number's text starts for the float reader (after blanks, a
// sign and a "#" prefix), or null when the number is read in another radix.
const char* DecimalDigits(const char* p, uint8_t flags) {
  while (*p == ' ') ++p;
  if (*p == '-' || *p == '+') ++p;
  if (*p == '$' || *p == '%' || (p[0] == '0' && p[1] == 'x')) return nullptr;
  // Tested ahead of the flags, so "#5.5" is decimal even under EF_BIN.
  if (*p == '#') return p + 1;
  if (flags & (EF_HEX | EF_BIN)) return nullptr;
  return p;
}

// A digit must follow, directly or after the exponent's sign: ".5", "e3" and "e+3" qualify, "."
// and "ex" do not. Otherwise a letter or dot after an integer would be taken as part of the
// number.
bool FractionOrExponentAt(const char* p) {
  if (p[0] == '.') return Scan_IsDigit(At(p + 1));
  if (p[0] != 'e' && p[0] != 'E') return false;
  if (p[1] == '+' || p[1] == '-') ++p;
  return Scan_IsDigit(At(p + 1));
}

// A number after an optional minus sign. One with a fraction or an exponent is
// read as one value, whatever its sign: -1.5e3 is -1500 and #-5.5 is -5.5.
int32_t Number(uint8_t flags) {
  bool neg = false;
  if (*Intp->ScanPtr == '-') neg = true, ++Intp->ScanPtr;
  const char* text = Intp->ScanPtr;
  int32_t v = Scan_ParseInteger(flags);
  const char* digits = (flags & (EF_HEX | EF_INT_ONLY)) ? nullptr : DecimalDigits(text, flags);
  if (digits && FractionOrExponentAt(Intp->ScanPtr)) {
    // Goes back to the digits and reads the number again as a whole. For "-1.5e3" the minus is
    // already consumed, the reader gets "1.5e3", and the negation below gives -1500.
    Intp->ScanPtr = digits;
    double d = Scan_ParseFloat();
    return SetFloat(VT_FLOAT, neg ? -d : d);
  }
  // Negated as unsigned, since negating the smallest 32-bit integer as signed would overflow; that
  // value stays as it is.
  return SetInt(neg ? int32_t(0u - uint32_t(v)) : v);
}

}  // namespace

int32_t CalcArg(uint8_t flags) {
  InterpState& s = *Intp;
  Scan_SkipBlanks();
  const char* start = s.ScanPtr;
  s.ArgRes = {VT_INT, 0.0};
  // Parentheses, subscripts, "!" and "~" lead back into this function, so the depth is limited
  // here before anything is read.
  EvalDepthGuard depth;
  if (!depth.ok()) return Fail(IE_NESTING);
  NoOutsideEffectScope fileValue(flags);
  unsigned char c = At(start);

  if (Scan_IsDigit(c)) {
    int32_t v = Scan_ParseInteger(flags);
    char n = *s.ScanPtr;
    // The integer reader stops at the dot of "2.5"; the cursor then returns to the start so that
    // the float reader sees the whole number. Under EF_HEX an "e" is a digit, hence the exclusion.
    if (!(flags & (EF_HEX | EF_INT_ONLY)) && (n == '.' || n == 'e' || n == 'E')) {
      s.ScanPtr = start;
      return SetFloat(VT_FLOAT, Scan_ParseFloat());
    }
    return SetInt(v);
  }
  if (c == '(') {
    ++s.ScanPtr;
    int32_t v = CalcSum(flags);
    s.ArgRes.Type = s.SumRes.Type;
    // Checked before the closing parenthesis, so an error inside is not replaced by the one for a
    // missing parenthesis.
    if (VT_Code(s.SumRes.Type) == VT_ERROR) return 0;
    if (Scan_AcceptChar(')')) {
      s.ArgRes.Value = s.SumRes.Value;
      // a string sum in parentheses is the primary's string
      if (VT_Code(s.SumRes.Type) == VT_STRING) StrCopyBounded(s.StringBuf, Eval_SumText(), 129);
      return v;
    }
    Interp_Log("CalcArg: Missing right parenthesis near \"%s\".", start);
    return Fail(IE_MISSING_RPAREN);
  }
  if (IsUpper(c)) return UpperCaseName(flags);
  // "&" asks for the address instead of the value and is recognized only before a lower-case
  // letter.
  if (IsLower(c) || (c == '&' && IsLower(At(start + 1)))) {
    int reference = 0;
    if (c == '&') reference = 1, ++s.ScanPtr;
    const char* nameStart = s.ScanPtr;
    unsigned char first = At(nameStart);
    unsigned char next = At(nameStart + 1);
    if (first != 'v' && !Scan_IsAlnum(next)) {
      ++s.ScanPtr;
      s.Dynamic = 1;
      return SetInt(Interp_LetterVars[first - 'a']);
    }
    // Counts the leading lower-case letters, stopping at five: "abs(3)" gives 3, "volume" gives 5.
    int lower = 0;
    while (lower < 5 && IsLower(At(nameStart + lower))) ++lower;
    int32_t value = 0;
    // Asked first, so a built-in hides a script constant or variable of the same name.
    if (Interp_CalcBuiltin(flags, lower, reference, &value)) return value;
    return Fallback(flags, start, nameStart, reference);
  }
  if (std::strncmp(start, "<SelectVar>", 11) == 0) return s.ScanPtr += 11, SetInt(0);
  if (std::strncmp(start, "<SelectMe>", 10) == 0) return s.ScanPtr += 10, SetInt(0);
  if (std::strncmp(start, "<Sel>", 5) == 0) return s.ScanPtr += 5, SetInt(0);
  // Applies to the next primary only: in "!0+1" the operand is 0, and the sum is left to the
  // caller.
  if (c == '!' || c == '~') {
    ++s.ScanPtr;
    int32_t v = CalcArg(flags);
    // Without this test SetInt would replace the error type with a valid integer.
    if (VT_Code(s.ArgRes.Type) == VT_ERROR) return 0;
    return SetInt(c == '!' ? (v == 0 ? 1 : 0) : ~v);
  }
  if (c == '"') {
    s.ArgRes.Type = VT_STRING;
    if (!Scan_ParseStringExpr(s.StringBuf, 128, 0)) {
      Interp_Log("CalcArg: Error in string-expression \"%s\".", start);
      s.ArgRes = {VT_ERROR, 0.0};
    }
    return 0;
  }
  if (c == '\'') {
    const char* p = start + 1;
    int32_t v = At(p);
    // Keeps the cursor on the terminator when the quote is the last character; the value is then
    // 0. The closing quote is optional, so 'A' and 'A without it both give 65.
    if (*p) ++p;
    if (*p == '\'') ++p;
    s.ScanPtr = p;
    return SetInt(v);
  }
  return Number(flags);
}

int Interp_KeyNameToCode(EvalCursor* cursor) {
  struct KeyName {
    const char* name;
    int code;
  };
  // The first match wins, so longer names stand before those they begin with: F10 before F1, F1
  // before F, BACK before B. Keep this order when adding a key.
  static constexpr KeyName kKeys[] = {
      {"F10", 68},   {"F11", 69},   {"F12", 70},   {"F1", 59},     {"F2", 60},    {"F3", 61},     {"F4", 62},
      {"F5", 63},    {"F6", 64},    {"F7", 65},    {"F8", 66},     {"F9", 67},    {"ESC", 27},    {"TAB", 9},
      {"HELP", 15},  {"ALPHA", 17}, {"A_TO_Z", 17}, {"BACK", 8},   {"BS", 8},     {"ENTER", 13},  {"RET", 13},
      {"NR_0", 48},  {"NR_1", 49},  {"NR_2", 50},  {"NR_3", 51},   {"NR_4", 52},  {"NR_5", 53},   {"NR_6", 54},
      {"NR_7", 55},  {"NR_8", 56},  {"NR_9", 57},  {"DOT", 46},    {"PLUS", 43},  {"MODE", 16},   {"SAVE", 14},
      {"LEFT", 75},  {"RIGHT", 77}, {"UP", 72},    {"DOWN", 80},   {"A", 97},     {"B", 98},      {"C", 99},
      {"D", 100},    {"E", 101},    {"F", 102},    {"X", 120},     {"Y", 121},    {"Z", 122},
  };
  // A missing cursor gives 0, while text that is neither a key name nor a number gives -1.
  if (!cursor) return 0;
  for (const KeyName& k : kKeys)
    if (Scan_CursorAcceptKeywordNoCase(cursor, k.name)) return k.code;
  const char* p = cursor->Text;
  while (*p == ' ') ++p;
  if (*p == '#' || Scan_IsDigit(At(p))) {
    if (*p == '#') ++p;
    int32_t v = 0;
    int used = ParseDecimal(p, &v);
    cursor->Text = p + used;
    return v;
  }
  return -1;
}

int Interp_GetScriptConstant(const char* name, int32_t* type, int32_t* intValue, double* doubleValue, char* text,
                             int capacity) {
  // Outputs are cleared first, so an unknown name leaves zeros and empty text. Each pointer may be
  // null.
  if (type) *type = 0;
  if (intValue) *intValue = 0;
  if (doubleValue) *doubleValue = 0.0;
  if (text && capacity > 0) text[0] = 0;
  ScriptValue value{};
  if (!Script_LookupConstant(Script_HostContext(), name, &value, nullptr)) return 0;
  if (type) *type = int32_t(value.type);
  switch (VT_Code(int32_t(value.type))) {
    case VT_INT: case 8: case VT_INTVAR:
      if (intValue) *intValue = int32_t(value.value);
      break;
    case VT_FLOAT: case VT_DOUBLE: {
      // A double constant stores the address of its value, a float constant the bits themselves.
      double d = VT_Code(int32_t(value.type)) == VT_DOUBLE ? Script_DoubleAt(value.value) : FloatFromBits(value.value);
      if (doubleValue) *doubleValue = d;
      if (intValue) *intValue = DoubleToInt32(d);
      break;
    }
    case VT_STRING:
      if (text && capacity > 0) {
        const char* src = Script_TextOf(&value);
        StrCopyBounded(text, src ? src : "", capacity);
      }
      break;
    default: break;
  }
  return 1;
}

int32_t Interp_ReadScriptVariable(const ScriptVariable* var, int reference) {
  InterpState& s = *Intp;
  s.StringBuf[0] = 0;
  if (!var) return Fail(IE_TYPE_CONFLICT);
  int32_t result = 0;
  if (ReadArrayElement(var, reference, &result)) return result;
  int32_t tw = int32_t(var->value.type);
  const uint32_t word = var->value.value;
  uint32_t recordAddr = TA_FromPtr(var);
  uint32_t valueAddr = TA_FromPtr(&var->value.value);
  s.ArgRes = {tw, 0.0};
  // The stored word is itself an address here, so a plain read returns it unchanged and a
  // reference returns where it is kept.
  if (tw & VT_VAR_ADDR) {
    if (reference) return s.ArgRes.Type = VT_VAR_ADDR, int32_t(valueAddr);
    return int32_t(word);
  }
  switch (VT_Code(tw)) {
    case VT_INT: case 8: case VT_INTVAR:
      // What a reference yields depends on the type: the variable record for integers, the value
      // field for floats, and the stored word for doubles and strings.
      if (reference) return s.ArgRes.Type = VT_VAR_ADDR, int32_t(recordAddr);
      s.ArgRes.Value = double(int32_t(word));
      return int32_t(word);
    case VT_FLOAT:
      if (reference) return s.ArgRes.Type = VT_VAR_ADDR, int32_t(valueAddr);
      return SetFloat(VT_FLOAT, FloatFromBits(word));
    case VT_DOUBLE:
      if (reference) return s.ArgRes.Type = VT_VAR_ADDR, int32_t(word);
      return SetFloat(VT_DOUBLE, word ? Script_DoubleAt(word) : 0.0);
    case VT_STRING:
      if (reference) return s.ArgRes.Type = VT_VAR_ADDR, int32_t(word);
      CopyScriptTextOf(&var->value);
      return 0;
    default: break;
  }
  if (*s.ScanPtr == '.') return ReadComponent(var, reference);
  // Type words 64 to 255 have no plain value; without a component they can only be referenced, as
  // a whole record.
  if (reference && tw >= 64 && tw <= 255) {
    s.ArgRes.Type = VT_VAR_ADDR;
    return int32_t(recordAddr);
  }
  Interp_SetError(IE_TYPE_CONFLICT);
  return 0;
}

int Interp_ResolveScriptComponent(const ScriptVariable* var, const ScriptTypeComponent** component, uint32_t* address) {
  ScriptTypeDesc* desc = var ? Script_GetTypeDescriptor(var->value.type & VT_CODE_MASK) : nullptr;
  if (!desc || desc->count == 0) return IE_TYPE_CONFLICT;
  uint32_t addr = var->value.value;
  // Each round takes one name and adds its offset: from base 1000, offsets 8 and 4 lead to 1008
  // and then 1012. The outputs are written only once the last name is resolved.
  for (;;) {
    if (!Script_IsValidPointer(addr)) return IE_TYPE_CONFLICT;
    const char* p = Intp->ScanPtr;
    if (*p == '.') ++p;
    if (!Scan_IsLetter(At(p))) return IE_MISSING_COMPONENT;
    char name[48];
    int n = 0;
    while ((Scan_IsAlnum(At(p + n)) || p[n] == '_') && n < 47) name[n] = p[n], ++n;
    name[n] = 0;
    const ScriptTypeComponent* found = Script_FindComponent(desc, name);
    if (!found) return IE_UNKNOWN_COMPONENT;
    Intp->ScanPtr = p + n;
    addr += found->offset;
    if (*Intp->ScanPtr != '.') {
      *component = found;
      *address = addr;
      return 0;
    }
    desc = Script_GetTypeDescriptor(found->type & ~uint32_t(VT_ELEMENT_REF));
    if (!desc || desc->count == 0) return IE_TYPE_CONFLICT;
  }
}

// CalcArg: the primary level of the evaluator. Built-in names, display
// variables and the script's names come from the terminal through InterpLink.
#include <cstring>

#include "model/appl_data.h"
#include "base/common_text.h"
#include "base/common_numbers.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_link.h"
#include "runtime/interp/interp_scan.h"


// Values of the single-letter variables, indexed by letter minus 'a', so "c" is slot 2. CalcArg
// does not read the slot of "v", because names starting with that letter go on to the built-ins.
int32_t Interp_LetterVars[26];

namespace {
// Holds the last name read, shared by Fallback and UpperCaseName. The next name overwrites it, so
// a caller that evaluates further text must not rely on it afterwards.
char g_name[255];

inline unsigned char At(const char* p) { return static_cast<unsigned char>(*p); }
inline bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool IsWordChar(unsigned char c) { return Scan_IsAlnum(c) || c == '_' || c == '%' || c == 176 || c == 248; }

int32_t Fail(uint8_t code) { return Interp_FailResult(code); }

int32_t SetInt(int32_t v) { return Interp_IntResult(v); }

int32_t SetFloat(int32_t type, double d) { return Interp_FloatResult(type, d); }

// The primary's value of a script constant; 0 when the name is none.
int ScriptConstant(int32_t* result) {
  int32_t type, iv;
  double dv;
  if (!Interp_Linked.scriptConstant ||
      !Interp_Linked.scriptConstant(g_name, &type, &iv, &dv, Intp->StringBuf, 129))
    return 0;
  // Only the two float types take dv; every other type returns iv and keeps its own type in
  // ArgRes. A text constant is thus recognised by its type, with its characters in StringBuf.
  int32_t code = VT_Code(type);
  if (code == VT_FLOAT || code == VT_DOUBLE) {
    *result = SetFloat(type, dv);
  } else {
    Intp->ArgRes = {type, double(iv)};
    *result = iv;
  }
  return 1;
}

// Rereads the name from nameStart, so it does not matter where the built-in lookup left the
// cursor. Characters after the 39th are consumed but not stored. A constant wins over a scalar
// variable of the same name.
int32_t Fallback(uint8_t flags, const char* start, const char* nameStart, int reference) {
  (void)flags;
  const char* p = nameStart;
  int n = 0;
  while (IsWordChar(At(p))) {
    if (n < 39) g_name[n++] = *p;
    ++p;
  }
  g_name[n] = 0;
  Intp->ScanPtr = p;
  int32_t result;
  if (ScriptConstant(&result)) return result;
  if (Interp_Linked.scriptVariable && Interp_Linked.scriptVariable(g_name, reference, &result)) return result;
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
  // The component is parsed before the name is known to be a variable, so the cursor may already
  // have moved when a script constant is returned.
  uint16_t component = Interp_Linked.parseVarComponent ? Interp_Linked.parseVarComponent(&Intp->ScanPtr) : 0;
  if (var < 0 || var >= 255) {
    int32_t result;
    if (ScriptConstant(&result)) return result;
    // In a string context an unknown name is no error: VT_NONE lets Scan_ParseStringExpr go back
    // and take the word as plain text.
    if (flags & EF_STRING_CTX) {
      Intp->ArgRes = {VT_NONE, 0.0};
      return 0;
    }
    if (var < 0) var = 0xFFFF;
  }
  // Reached only when no constant was returned, so a constant leaves Dynamic as it was.
  Intp->Dynamic = 1;
  return Interp_Linked.readVarComponent ? Interp_Linked.readVarComponent(var, component, g_name) : Fail(IE_SYNTAX);
}

// Where a decimal number's text starts for the float reader (after blanks, a
// sign and a "#" prefix), or null when the number is read in another radix.
const char* DecimalDigits(const char* p, uint8_t flags) {
  while (*p == ' ') ++p;
  if (*p == '-' || *p == '+') ++p;
  if (*p == '$' || *p == '%' || (p[0] == '0' && p[1] == 'x')) return nullptr;
  // "#" is tested before the flags because it forces decimal even where hexadecimal or binary is
  // the default.
  if (*p == '#') return p + 1;
  if (flags & (EF_HEX | EF_BIN)) return nullptr;
  return p;
}

// The point must be followed by a digit, so "#-5.w" stays the integer -5 and leaves ".w" for
// Scan_ParseDataBytes to read as a size suffix.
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
    // The integer read stopped at the point or exponent, so the number is read again from its
    // first digit. For "-2.5" it stopped after 2; the second read gives 2.5 and the sign is
    // applied last.
    Intp->ScanPtr = digits;
    double d = Scan_ParseFloat();
    return SetFloat(VT_FLOAT, neg ? -d : d);
  }
  // Negating as unsigned keeps -2147483648 free of signed overflow.
  return SetInt(neg ? int32_t(0u - uint32_t(v)) : v);
}

}  // namespace

// Chooses the kind of primary by its first character. The integer value is returned, while type
// and floating value go to ArgRes and text to StringBuf, so a caller must check ArgRes.Type before
// using the result. Parentheses recurse through CalcSum, "!" and "~" through CalcArg itself, which
// is why the depth guard must live until the function returns.
int32_t CalcArg(uint8_t flags) {
  InterpState& s = *Intp;
  Scan_SkipBlanks();
  const char* start = s.ScanPtr;
  s.ArgRes = {VT_INT, 0.0};
  EvalDepthGuard depth;
  if (!depth.ok()) return Fail(IE_NESTING);
  NoOutsideEffectScope fileValue(flags);
  unsigned char c = At(start);

  if (Scan_IsDigit(c)) {
    int32_t v = Scan_ParseInteger(flags);
    char n = *s.ScanPtr;
    // In hexadecimal "e" is a digit ("1e3" is 483) and a point may begin a size suffix, so only a
    // decimal number is rewound and read as a float.
    if (!(flags & (EF_HEX | EF_INT_ONLY)) && (n == '.' || n == 'e' || n == 'E')) {
      s.ScanPtr = start;
      return SetFloat(VT_FLOAT, Scan_ParseFloat());
    }
    return SetInt(v);
  }
  if (c == '(') {
    ++s.ScanPtr;
    int32_t v = CalcSum(flags);
    // The type is copied before the closing parenthesis is checked, so an error inside reaches the
    // caller unchanged.
    s.ArgRes.Type = s.SumRes.Type;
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
    int lower = 0;
    while (lower < 5 && IsLower(At(nameStart + lower))) ++lower;
    int32_t value = 0;
    // Built-ins come first; whatever they decline goes to the script's constants and variables.
    if (Interp_Linked.builtin && Interp_Linked.builtin(flags, lower, reference, &value)) return value;
    return Fallback(flags, start, nameStart, reference);
  }
  if (std::strncmp(start, "<SelectVar>", 11) == 0) return s.ScanPtr += 11, SetInt(0);
  if (std::strncmp(start, "<SelectMe>", 10) == 0) return s.ScanPtr += 10, SetInt(0);
  if (std::strncmp(start, "<Sel>", 5) == 0) return s.ScanPtr += 5, SetInt(0);
  // Binds to the next primary only: "!a+1" adds 1 to "!a". "!0" is 1 and "~5" is -6.
  if (c == '!' || c == '~') {
    ++s.ScanPtr;
    int32_t v = CalcArg(flags);
    if (VT_Code(s.ArgRes.Type) == VT_ERROR) return 0;
    return SetInt(c == '!' ? (v == 0 ? 1 : 0) : ~v);
  }
  if (c == '"') {
    s.ArgRes.Type = VT_STRING;
    // Passing StringBuf itself makes the parser read one operand and leave a following "+" unread.
    // 128 characters plus the terminator fill its 129 bytes.
    if (!Scan_ParseStringExpr(s.StringBuf, 128, 0)) {
      Interp_Log("CalcArg: Error in string-expression \"%s\".", start);
      s.ArgRes = {VT_ERROR, 0.0};
    }
    return 0;
  }
  if (c == '\'') {
    const char* p = start + 1;
    int32_t v = At(p);
    // The terminator is never stepped over: a quote at the end of the text gives 0. The closing
    // quote is optional, so 'A and 'A' both give 65.
    if (*p) ++p;
    if (*p == '\'') ++p;
    s.ScanPtr = p;
    return SetInt(v);
  }
  // A character that starts no number gives 0 with the cursor unmoved, which Scan_ParseDataBytes
  // uses to detect the end of its list.
  return Number(flags);
}

int Interp_KeyNameToCode(EvalCursor* cursor) {
  struct KeyName {
    const char* name;
    int code;
  };
  // "A_TO_Z" must stand before "A": an underscore ends a keyword, so "A" would otherwise match its
  // first letter.
  static constexpr KeyName kKeys[] = {
      {"F10", 68},   {"F11", 69},   {"F12", 70},   {"F1", 59},     {"F2", 60},    {"F3", 61},     {"F4", 62},
      {"F5", 63},    {"F6", 64},    {"F7", 65},    {"F8", 66},     {"F9", 67},    {"ESC", 27},    {"TAB", 9},
      {"HELP", 15},  {"ALPHA", 17}, {"A_TO_Z", 17}, {"BACK", 8},   {"BS", 8},     {"ENTER", 13},  {"RET", 13},
      {"NR_0", 48},  {"NR_1", 49},  {"NR_2", 50},  {"NR_3", 51},   {"NR_4", 52},  {"NR_5", 53},   {"NR_6", 54},
      {"NR_7", 55},  {"NR_8", 56},  {"NR_9", 57},  {"DOT", 46},    {"PLUS", 43},  {"MODE", 16},   {"SAVE", 14},
      {"LEFT", 75},  {"RIGHT", 77}, {"UP", 72},    {"DOWN", 80},   {"A", 97},     {"B", 98},      {"C", 99},
      {"D", 100},    {"E", 101},    {"F", 102},    {"X", 120},     {"Y", 121},    {"Z", 122},
  };
  // A null cursor gives 0, an unknown name -1. A plain number is the code itself: "7" gives 7,
  // while "NR_7" gives 55.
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

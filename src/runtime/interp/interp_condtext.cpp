/*
 * Reads conditional text lists at the interpreter's scan cursor in three ways: choosing one text
 * at run time, splitting a list into a CondTextList, and writing such a list back as source. The
 * eval() built-in and a mapping between data-type names and codes stand beside them. Parsing works
 * on the shared Intp->ScanPtr, which the scan helpers and CalcSum move forward, so each step has
 * to leave it where the next one expects it.
 */
#include "runtime/interp/interp_condtext.h"

#include <cstring>

#include "base/common_numbers.h"
#include "base/common_text.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"

namespace {
inline unsigned char At(const char* p) { return static_cast<unsigned char>(*p); }

// Appends text to output (length len, capacity cap); 0 when it does not fit.
int Append(char* output, int& len, int capacity, const char* text) {
  int n = int(std::strlen(text));
  // Strictly below capacity, which keeps a byte for the terminator: with capacity 10 and length 6,
  // three characters fit and four do not.
  if (len + n >= capacity) return 0;
  std::memcpy(output + len, text, size_t(n) + 1);
  len += n;
  return 1;
}

// Copies the expression text between start and the cursor, without trailing blanks.
void CopyExpression(char* dst, const char* start, const char* end) {
  int n = int(end - start);
  if (n > 63) n = 63;
  std::memcpy(dst, start, size_t(n > 0 ? n : 0));
  dst[n > 0 ? n : 0] = 0;
  Scan_TrimTrailingBlanks(dst);
}
}  // namespace

// Runs through the list with a state: 0 no condition seen, 1 none matched yet, 2 this text is the
// match, 3 match already taken. Later conditions and texts are still parsed to move the cursor
// past them. For (x)?1?"a":2?"b":"c" with x = 2, the 1 fails, "a" is skipped, 2 selects "b" and
// "c" is skipped. Without a match the result is 0.
int Interp_SelectConditionalText(char* output, int capacity, int flags) {
  if (output && capacity > 0) output[0] = 0;
  int state = 0, result = 0;
  int32_t selector = 0;
  bool first = true;
  for (;;) {
    if (!(flags & 0x01)) Scan_SkipBlanks();
    unsigned char c = At(Intp->ScanPtr);
    if (c == '(') {
      ++Intp->ScanPtr;
      if (state < 1) state = 1;
      int32_t v = CalcSum(0);
      Scan_AcceptChar(')');
      if (first) {
        first = false;
        selector = v;
        // Looks ahead on a copy of the cursor: a number behind the question mark means the bracket
        // value selects among numbered cases, otherwise a non-zero value is the match.
        const char* q = SkipBlanks(Intp->ScanPtr, true);
        if (*q == '?') q = SkipBlanks(q + 1, true);
        if (Scan_IsDigit(At(q)) || *q == '-') {
          Intp->ScanPtr = q;
          if (Scan_ParseSignedDecimalCount(nullptr) == selector && state < 2) state = 2;
        } else if (selector != 0 && state < 2) {
          state = 2;
        }
      } else if (v != 0 && state < 2) {
        state = 2;
      }
      Scan_AcceptChar('?');
    } else if (Scan_IsDigit(c) || c == '-') {
      if (Scan_ParseSignedDecimalCount(nullptr) == selector && state < 2) state = 2;
      Scan_AcceptChar('?');
    } else if (state == 1) {
      state = 2;
    }
    if (state == 0 || state == 2)
      result = Scan_ParseStringExpr(output, capacity, flags & 0x01);
    else
      Scan_ParseStringExpr(nullptr, 0, flags & 0x01);
    if (state == 2) state = 3;
    if (state == 0) break;
    const char* q = (flags & 0x01) ? Intp->ScanPtr : SkipBlanks(Intp->ScanPtr, true);
    if (*q != ':') break;
    Intp->ScanPtr = q + 1;
    // With this flag blanks are not skipped, and a colon followed by a blank ends the list; the
    // cursor is left behind that colon.
    if ((flags & 0x01) && *Intp->ScanPtr == ' ') break;
  }
  return result;
}

// Returns 1 only when a default text closes the list; a missing colon or a fourth condition gives
// 0, with the pairs read so far left in the list.
int Interp_ParseConditionalTexts(CondTextList* list) {
  if (!list) return 0;
  std::memset(list, 0, sizeof *list);
  int pairs = 0;
  for (;;) {
    Scan_SkipBlanks();
    if (*Intp->ScanPtr != '(') {
      Scan_ParseStringOrName(list->Default, 63);
      return 1;
    }
    ++Intp->ScanPtr;
    const char* start = Intp->ScanPtr;
    // Evaluated only to move the cursor to the end of the expression; the value is dropped and the
    // source text between the two positions is kept.
    CalcSum(0);
    if (pairs >= 3) return 0;
    CopyExpression(list->Expr[pairs], start, Intp->ScanPtr);
    Scan_AcceptChar(')');
    Scan_AcceptChar('?');
    Scan_ParseStringOrName(list->Text[pairs], 63);
    ++pairs;
    if (!Scan_AcceptChar(':')) return 0;
  }
}

int Interp_BuildConditionalTexts(const CondTextList* list, char* output, int capacity) {
  if (!list || !output || capacity <= 8) return 0;
  int len = 0, ok = 1;
  output[0] = 0;
  for (int i = 0; i < 3; ++i) {
    if (At(list->Expr[i]) < 32 || len + 8 >= capacity) break;
    char escaped[130];
    Scan_EscapeText(list->Text[i], escaped, sizeof escaped);
    int mark = len;
    bool fits = (len == 0 || Append(output, len, capacity, ":")) && Append(output, len, capacity, "(") &&
                Append(output, len, capacity, list->Expr[i]) && Append(output, len, capacity, ")?\"") &&
                Append(output, len, capacity, escaped) && Append(output, len, capacity, "\"");
    if (!fits) {
      len = mark;
      output[len] = 0;
      ok = 0;
    }
  }
  // The colon, two quotes and terminator need four bytes; the strict comparison keeps at least one
  // more for the default text.
  if (len + 4 < capacity) {
    if (len > 0) Append(output, len, capacity, ":");
    Append(output, len, capacity, "\"");
    int room = capacity - len - 2;  // closing quote and terminator
    if (room > 64) room = 64;
    char escaped[130];
    Scan_EscapeText(list->Default, escaped, room + 1);
    Append(output, len, capacity, escaped);
    if (!Append(output, len, capacity, "\"")) ok = 0;
  } else {
    ok = 0;
  }
  return ok;
}

// Arguments are the text, a start position or marker text, a count, a format letter and a
// fallback. The fallback is set up as the result first and replaced only when digits are read.
int32_t CalcEval(uint8_t flags) {
  (void)flags;
  InterpState& s = *Intp;
  s.ArgRes = {VT_INT, 0.0};
  const char* afterName = s.ScanPtr;
  if (!Scan_AcceptOpenParen()) return 0;
  char text[129];
  if (!Scan_ParseStringExpr(text, 128, 0)) {
    Interp_Log("CLI: missing argument in eval() near \"%s\".", afterName);
    s.ArgRes = {VT_ERROR, 0.0};
    return 0;
  }
  int32_t start = 0, count = -1;
  char format = 'F';
  float fallback = 0.0f;
  if (Scan_AcceptComma()) {
    int32_t v = CalcSum(EF_INT_ONLY);
    if (VT_Code(s.SumRes.Type) == VT_STRING) {
      const char* marker = Eval_SumText();
      int pos = Scan_FindText(text, marker, 0, 0);
      // Reading starts behind the marker: in "T=25" the marker "T=" is at 0, so start is 2. A
      // marker not found gives 32767, beyond the end of the text, and so the fallback.
      start = pos < 0 ? 32767 : pos + int(std::strlen(marker));
    } else {
      start = int16_t(v);
    }
    if (Scan_AcceptComma()) {
      count = int16_t(CalcSum(EF_INT_ONLY));
      if (Scan_AcceptComma()) {
        Scan_SkipBlanks();
        if (Scan_IsLetter(At(s.ScanPtr))) format = *s.ScanPtr++;
        if (Scan_AcceptComma()) {
          int32_t d = CalcSum(0);
          int32_t code = VT_Code(s.SumRes.Type);
          fallback = (code == VT_FLOAT || code == VT_DOUBLE) ? float(s.SumRes.Value) : float(d);
        }
      }
    }
  }
  Scan_AcceptCloseParen();
  int32_t result = DoubleToInt32(fallback);
  s.ArgRes = {VT_INT, double(fallback)};
  int length = StrLenBounded(text, 127);
  if (start >= 0 && start + 1 < length) {
    char part[129];
    StrCopyBounded(part, text + start, sizeof part);
    if (count >= 0 && count < length - start) part[count] = 0;
    const char* saved = s.ScanPtr;
    // The number parsers read at the shared cursor, so it points into the local copy for the
    // moment and must be put back before returning.
    s.ScanPtr = part;
    int digits = 0;
    if (format == 'D' || format == 'F') {
      double d = Scan_ParseFloat();
      if (s.FloatDigits > 0) {
        s.ArgRes = {VT_FLOAT, d};
        result = DoubleToInt32(d);
      }
    } else if (format == 'H') {
      int32_t v = int32_t(Scan_ParseHexCount(&digits));
      if (digits > 0) result = v, s.ArgRes = {VT_INT, double(v)};
    } else {
      int32_t v = Scan_ParseSignedDecimalCount(&digits);
      if (digits > 0) result = v, s.ArgRes = {VT_INT, double(v)};
    }
    s.ScanPtr = saved;
  }
  return result;
}

int Interp_ParseDataTypeName(const char** text) {
  struct TypeName {
    const char* name;
    int type;
  };
  static constexpr TypeName kNames[] = {
      {"BOOLEAN", 1},   {"BOOL", 1},      {"INTEGER8", 2},   {"SIGNED8", 2},     {"INTEGER16", 3},   {"SIGNED16", 3},
      {"INT16", 3},     {"INTEGER32", 4}, {"INT32", 4},      {"SIGNED32", 4},    {"I8", 2},          {"I16", 3},
      {"S16", 3},       {"I32", 4},       {"S32", 4},        {"UNSIGNED8", 5},   {"U8", 5},          {"UNSIGNED16", 6},
      {"U16", 6},       {"UNSIGNED32", 7}, {"U32", 7},       {"BYTE", 5},        {"uint16_t", 6},    {"DWORD", 7},
      {"LONG", 4},      {"FLOAT", 8},     {"FLT", 8},        {"FLOAT32", 8},     {"F32", 8},         {"F64", 17},
      {"FLOAT64", 17},  {"VIS_STRING", 9}, {"STRING", 9},    {"STR", 9},         {"OCTET_STRING", 10}, {"OCT", 10},
      {"DOMAIN", 15},   {"???", 0},       {"I", 4},          {"W", 6},           {"B", 5},
  };
  if (!text || !*text) return -1;
  const char* p = *text;
  Scan_PtrSkipBlanks(&p);
  for (const TypeName& t : kNames) {
    size_t n = std::strlen(t.name);
    // The character after the name must not be alphanumeric, so the short entry "I" does not match
    // the start of "INTX". *text moves only on a match.
    if (std::strncmp(p, t.name, n) == 0 && !Scan_IsAlnum(At(p + n))) {
      *text = p + n;
      return t.type;
    }
  }
  return -1;
}

const char* Interp_DataTypeShortName(int type) {
  switch (type) {
    case 0: return "UNKNOWN";
    case 1: return "BOOL";
    case 2: return "I8";
    case 3: return "I16";
    case 4: return "I32";
    case 5: return "U8";
    case 6: return "U16";
    case 7: return "U32";
    case 8: return "F32";
    case 9: return "STR";
    case 10: return "OCT";
    case 17: return "F64";
    default: return "???";
  }
}

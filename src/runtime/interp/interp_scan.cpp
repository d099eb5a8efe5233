/*
 * Takes the interpreter's text apart: blanks, punctuation, keywords, numbers, names, strings and
 * lists of data bytes. The functions work on the shared Intp->ScanPtr, on a caller's pointer or on
 * an EvalCursor, and the accepting ones move it only on a match, so alternatives can be tried in
 * turn. Readers with a capacity go on consuming text that no longer fits. Byte lists, bracket
 * indexes and string expressions call back into CalcSum or CalcArg, which use the same ScanPtr and
 * leave results in SumRes, ArgRes and StringBuf; these must be picked up before the next
 * evaluation.
 */
#include "runtime/interp/interp_scan.h"

#include <cstring>

#include "base/common_hash.h"
#include "base/common_text.h"
#include "runtime/interp/interp_eval.h"

namespace {
constexpr unsigned char kNbsp = 160;

inline bool IsBlank(unsigned char c) { return c == ' ' || c == kNbsp; }
inline unsigned char At(const char* p) { return static_cast<unsigned char>(*p); }

// Texts whose non-breaking spaces were already reported (hash of the text
// from the first such character on).
constexpr int kReportSlots = 64;
// A ring of hashes: g_reportedCount keeps counting past 64, and its remainder picks the slot, so
// the 65th report replaces the oldest in slot 0.
uint32_t g_reported[kReportSlots];
int g_reportedCount = 0;

// Hashes up to 128 characters from the non-breaking space on, so evaluating the same text
// repeatedly reports it once for as long as its hash stays in the ring.
void ReportNbspOnce(const char* at) {
  uint32_t h = HashBytes(at, StrLenBounded(at, 128));
  int n = g_reportedCount < kReportSlots ? g_reportedCount : kReportSlots;
  for (int i = 0; i < n; ++i)
    if (g_reported[i] == h) return;
  g_reported[g_reportedCount % kReportSlots] = h;
  ++g_reportedCount;
  Interp_Report("File was poisoned by some LOUSY TEXT EDITOR with 'non breaking spaces' [chr(160)] !");
}

int DigitValue(unsigned char c, int radix) {
  const int v = HexDigitValue(c);
  // A negative v also passes the comparison, so a character that is no digit stays negative, and a
  // digit too large for the radix, such as "A" in decimal, becomes -1.
  return v < radix ? v : -1;
}

// Unsigned digits of a radix at p; count receives the number of digits.
uint32_t ReadDigits(const char*& p, int radix, int* count) {
  // Unsigned arithmetic wraps at 32 bits instead of overflowing: "4294967297" reads as 1. Without
  // a digit p stays put and the count is 0, which tells a missing number from a zero.
  uint32_t v = 0;
  int n = 0, d;
  while ((d = DigitValue(At(p), radix)) >= 0) {
    v = v * uint32_t(radix) + uint32_t(d);
    ++p;
    ++n;
  }
  if (count) *count = n;
  return v;
}

// Radix prefix at p ("$", "0x", "#", "%"); returns the radix or 0 when none.
int TakeRadixPrefix(const char*& p) {
  // The prefix is consumed even if no digit follows it. Only a lower-case "x" counts; "0X1F" reads
  // as 0 and stops at the "X".
  if (*p == '$') return ++p, 16;
  if (p[0] == '0' && p[1] == 'x') return p += 2, 16;
  if (*p == '#') return ++p, 10;
  if (*p == '%') return ++p, 2;
  return 0;
}

inline int FoldCase(int c, bool fold) { return fold ? ToLowerAscii(c) : c; }

// Writes either byte order, using shifts so that the host's own order has no influence: 0x1234 in
// two bytes gives 34 12, or 12 34 with msbFirst. Bytes beyond the capacity are dropped, which may
// cut a value in the middle.
void StoreLittle(uint8_t* dst, int capacity, int& n, uint64_t v, int bytes, bool msbFirst) {
  for (int i = 0; i < bytes; ++i) {
    int shift = msbFirst ? (bytes - 1 - i) * 8 : i * 8;
    if (n < capacity) dst[n++] = uint8_t(v >> shift);
  }
}
}  // namespace

// ---------------------------------------------------------------- character tests

int Scan_IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int Scan_IsNameStart(int c) { return Scan_IsLetter(c) || c == '_'; }
int Scan_IsDigit(int c) { return c >= '0' && c <= '9'; }
int Scan_IsAlnum(int c) { return Scan_IsLetter(c) || Scan_IsDigit(c); }

int Scan_IsOperatorChar(const char* p) {
  if (!p) return 0;
  char c = *p;
  return c == '&' || c == '*' || c == '+' || c == '-' || c == '|';
}

int Scan_HexDigitValue(int c, int* value) {
  int d = DigitValue(static_cast<unsigned char>(c), 16);
  if (d < 0) return 0;
  if (value) *value = d;
  return 1;
}

int Scan_ByteSum(const void* data, int n) {
  const auto* b = static_cast<const uint8_t*>(data);
  uint32_t sum = 0;
  for (int i = 0; b && i < n; ++i) sum += b[i];
  return int(sum);
}

uint16_t Scan_TextLength(const char* text, int maximum) {
  // Limited before the cast, because a length of 65536 would become 0 in 16 bits.
  if (maximum > 0xFFFF) maximum = 0xFFFF;
  return text ? uint16_t(StrLenBounded(text, maximum)) : 0;
}

int Scan_LineLength(const char* text, int maximum) {
  int n = 0;
  while (text && n < maximum && text[n] && text[n] != '\r' && text[n] != '\n') ++n;
  return n;
}

void Scan_TrimTrailingBlanks(char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

void Scan_DeleteFirstChar(char* text) {
  // The length of the old text equals the remaining characters plus the terminator, so the move
  // carries the end mark along.
  if (text && *text) std::memmove(text, text + 1, std::strlen(text));
}

// ---------------------------------------------------------------- blanks and acceptance

void Scan_ResetBlankReports() { g_reportedCount = 0; }

// Unlike the pointer and cursor forms, this one reports non-breaking spaces. It returns the next
// character without consuming it, 0 at the end of the text.
int Scan_SkipBlanks() {
  const char* p = Intp->ScanPtr;
  while (IsBlank(At(p))) {
    if (At(p) == kNbsp) ReportNbspOnce(p);
    ++p;
  }
  Intp->ScanPtr = p;
  return At(p);
}

int Scan_PtrSkipBlanks(const char** p) {
  while (IsBlank(At(*p))) ++*p;
  return At(*p);
}

int Scan_CursorSkipBlanks(EvalCursor* cursor) { return Scan_PtrSkipBlanks(&cursor->Text); }

int Scan_PtrAcceptChar(const char** p, char c) {
  const char* q = SkipBlanks(*p, true);
  // A zero character is refused; accepting it would put the cursor behind the terminator. On a
  // mismatch the skipped blanks are not consumed either.
  if (*q != c || c == 0) return 0;
  *p = q + 1;
  return 1;
}

int Scan_PtrAcceptCharAlias(const char** p, char c) { return Scan_PtrAcceptChar(p, c); }

int Scan_AcceptChar(char c) { return Scan_PtrAcceptChar(&Intp->ScanPtr, c); }
int Scan_AcceptComma() { return Scan_AcceptChar(','); }
int Scan_AcceptOpenParen() { return Scan_AcceptChar('('); }
int Scan_AcceptCloseParen() { return Scan_AcceptChar(')'); }

int Scan_AcceptAssign() {
  const char* q = SkipBlanks(Intp->ScanPtr, true);
  // "==" is left alone, so a comparison is not mistaken for an assignment.
  if (q[0] == '=' && q[1] != '=') return Intp->ScanPtr = q + 1, 1;
  if (q[0] == ':' && q[1] == '=' && q[2] != '=') return Intp->ScanPtr = q + 2, 1;
  return 0;
}

int Scan_CursorAcceptAssign(EvalCursor* cursor) {
  const char* q = SkipBlanks(cursor->Text, true);
  if (q[0] == '=' && q[1] != '=') return cursor->Text = q + 1, 1;
  if (q[0] == ':' && q[1] == '=') return cursor->Text = q + 2, 1;
  return 0;
}

// Compares a plain prefix with no word boundary: "ab" is accepted at the start of "abc".
// Scan_PtrAcceptKeyword is the form that refuses this.
int Scan_PtrAcceptText(const char** p, const char* text) {
  const char* q = SkipBlanks(*p, true);
  size_t n = std::strlen(text);
  if (n == 0 || std::strncmp(q, text, n) != 0) return 0;
  *p = q + n;
  return 1;
}

int Scan_AcceptText(const char* text) { return Scan_PtrAcceptText(&Intp->ScanPtr, text); }

int Scan_PtrAcceptKeyword(const char** p, const char* word) {
  const char* q = SkipBlanks(*p, true);
  size_t n = std::strlen(word);
  // A letter or digit behind the word refuses the match, but an underscore does not, so longer
  // names with an underscore must be tried before their first part.
  if (n == 0 || std::strncmp(q, word, n) != 0 || Scan_IsAlnum(At(q + n))) return 0;
  *p = q + n;
  return 1;
}

int Scan_CursorAcceptKeywordNoCase(EvalCursor* cursor, const char* word) {
  const char* q = SkipBlanks(cursor->Text, true);
  int n = int(std::strlen(word));
  // The length is checked first, so neither the comparison nor the look at the following character
  // goes past the end of a short text.
  if (n == 0 || StrLenBounded(q, n) < n || CompareNoCaseN(q, word, n) != 0 || Scan_IsAlnum(At(q + n))) return 0;
  cursor->Text = q + n;
  return 1;
}

int Scan_SkipToCloseParen(EvalCursor* cursor) {
  const char* p = cursor->Text;
  // Starts at 1 because the cursor already stands behind the opening parenthesis. From
  // "x,(y),\")\")z" it ends at "z", since parentheses between quotes do not count. Without a match
  // the cursor goes to the end of the text and the result is 0.
  int level = 1;
  bool quoted = false;
  for (; *p; ++p) {
    if (*p == '"')
      quoted = !quoted;
    else if (!quoted && *p == '(')
      ++level;
    else if (!quoted && *p == ')' && --level == 0) {
      cursor->Text = p + 1;
      return 1;
    }
  }
  cursor->Text = p;
  return 0;
}

// Copies up to a comma or closing parenthesis outside nested parentheses and quotes, and leaves
// that character unread: "f(a,b),c" gives "f(a,b)". The terminator goes behind capacity
// characters, so the buffer needs capacity + 1 bytes. The result is 0 only when the text was
// already at its end.
int Scan_CopyArgumentText(char* buffer, int capacity) {
  const char* p = Intp->ScanPtr;
  int level = 0, n = 0;
  bool quoted = false;
  if (buffer && capacity >= 0) buffer[0] = 0;
  for (; *p; ++p) {
    char c = *p;
    if (!quoted) {
      if (c == ',' && level == 0) break;
      if (c == ')' && level == 0) break;
      if (c == '(') ++level;
      if (c == ')') --level;
    }
    if (c == '"') quoted = !quoted;
    if (buffer && n < capacity) {
      buffer[n++] = c;
      buffer[n] = 0;
    }
  }
  bool stopped = *p != 0;
  bool copied = p != Intp->ScanPtr;
  Intp->ScanPtr = p;
  return stopped || copied ? 1 : 0;
}

// ---------------------------------------------------------------- numbers

int Scan_PtrTakeHexDigit(const char** p) {
  unsigned char c = At(*p);
  if (c == 0) return 0;
  ++*p;
  int d = DigitValue(c, 16);
  // The character is consumed in either case; one that is no hexadecimal digit returns its own
  // code, so "G" gives 71.
  return d >= 0 ? d : c;
}

int Scan_TakeHexDigit() { return Scan_PtrTakeHexDigit(&Intp->ScanPtr); }

int Scan_TakeDecimalDigit() {
  unsigned char c = At(Intp->ScanPtr);
  // A missing digit and the digit "0" both return 0; only the cursor tells them apart.
  if (!Scan_IsDigit(c)) return 0;
  ++Intp->ScanPtr;
  return c - '0';
}

uint32_t Scan_PtrParseDecimal(const char** p) { return ReadDigits(*p, 10, nullptr); }

int32_t Scan_PtrParseSignedDecimal(const char** p) {
  const char* q = *p;
  bool neg = false;
  if (*q == '+' || *q == '-') neg = *q++ == '-';
  int n;
  uint32_t v = ReadDigits(q, 10, &n);
  // A sign without digits is not consumed, so "-x" leaves the cursor at the minus.
  if (n == 0) return 0;
  *p = q;
  return int32_t(neg ? 0u - v : v);
}

int32_t Scan_ParseSignedDecimalCount(int* count) {
  Scan_SkipBlanks();
  const char* p = Intp->ScanPtr;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  int n;
  uint32_t v = ReadDigits(p, 10, &n);
  // Here a lone sign is consumed; the digit count of 0 is how the caller learns that no number
  // followed.
  Intp->ScanPtr = p;
  if (count) *count = n;
  return int32_t(neg ? 0u - v : v);
}

int Scan_PtrParseHexByte(const char** p, uint8_t* out) {
  int hi = DigitValue(At(*p), 16);
  if (hi < 0) return 0;
  // The second character is read only after the first proved to be a digit, so a text ending there
  // is not read past its terminator. "4F" gives 4 * 16 + 15 = 79.
  int lo = DigitValue(At(*p + 1), 16);
  if (lo < 0) return 0;
  if (out) *out = uint8_t(hi * 16 + lo);
  *p += 2;
  return 1;
}

uint32_t Scan_CursorParseHexDigits(EvalCursor* cursor) { return ReadDigits(cursor->Text, 16, nullptr); }

uint32_t Scan_PtrParseHexNumber(const char** p) {
  const char* q = SkipBlanks(*p, true);
  if (q[0] == '0' && q[1] == 'x')
    q += 2;
  else if (q[0] == '$')
    ++q;
  uint32_t v = ReadDigits(q, 16, nullptr);
  *p = q;
  return v;
}

uint32_t Scan_ParseHexCount(int* count) {
  Scan_SkipBlanks();
  const char* p = SkipBlanks(Intp->ScanPtr, true);
  int prefix = 0;
  if (p[0] == '0' && p[1] == 'x') p += 2, prefix = 2;
  int n;
  uint32_t v = ReadDigits(p, 16, &n);
  Intp->ScanPtr = p;
  // The count includes the prefix: "0x1F" gives the value 31 and a count of 4.
  if (count) *count = n + prefix;
  return v;
}

int32_t Scan_ParseInteger(uint8_t flags) {
  Scan_SkipBlanks();
  const char* p = Intp->ScanPtr;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  int radix = TakeRadixPrefix(p);
  // A prefix in the text outranks the flags: with EF_HEX "10" is 16 but "#10" is 10.
  if (radix == 0) radix = (flags & EF_BIN) ? 2 : (flags & EF_HEX) ? 16 : 10;
  uint32_t v;
  // The decimal path goes through the shared ScanPtr, so p is stored before the call and fetched
  // again after it. That reader skips blanks and takes a sign of its own, so "--5" gives 5.
  if (radix == 10) {
    Intp->ScanPtr = p;
    v = uint32_t(Scan_ParseSignedDecimalCount(nullptr));
    p = Intp->ScanPtr;
  } else {
    v = ReadDigits(p, radix, nullptr);
  }
  Intp->ScanPtr = p;
  return int32_t(neg ? 0u - v : v);
}

uint32_t Scan_ParseUnsigned(int radix) {
  Scan_SkipBlanks();
  const char* p = Intp->ScanPtr;
  int r = TakeRadixPrefix(p);
  // A prefix outranks the argument, 0 stands for decimal, and a radix outside 2 to 16 falls back
  // to decimal.
  if (r == 0) r = radix == 0 ? 10 : radix;
  if (r < 2 || r > 16) r = 10;
  uint32_t v = ReadDigits(p, r, nullptr);
  Intp->ScanPtr = p;
  return v;
}

double Scan_ParseFloat() {
  // Counts the digits of the integer part and the fraction; 0 afterwards means that no digits were
  // found, which the returned 0.0 cannot show.
  Intp->FloatDigits = 0;
  Scan_SkipBlanks();
  const char* p = Intp->ScanPtr;
  bool neg = false;
  if (*p == '-') neg = true, ++p;
  // integer part: a second sign is allowed; digits accumulate in a double
  p = SkipBlanks(p, true);
  if (*p == '+' || *p == '-') {
    if (*p == '-') neg = true;
    ++p;
  }
  double value = 0.0;
  int digits = 0;
  while (Scan_IsDigit(At(p))) value = value * 10.0 + (*p++ - '0'), ++digits;
  // Two points in a row are no fraction: "1..5" gives 1 and leaves the cursor at "..".
  if (p[0] == '.' && p[1] != '.') {
    ++p;
    // The fraction is collected as a whole number and divided once: ".25" becomes 25 / 100. This
    // avoids adding up a rounding error for each digit.
    double fraction = 0.0, scale = 1.0;
    int n = 0;
    while (Scan_IsDigit(At(p))) {
      fraction = fraction * 10.0 + (*p++ - '0');
      scale *= 10.0;
      ++n;
    }
    if (n > 0) {
      digits += n;
      value += fraction / scale;
    }
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    int32_t x = Scan_PtrParseSignedDecimal(&p);
    // An exponent outside -30 to 30 is consumed but not applied, which also bounds the loops. At
    // most one of them runs.
    if (x >= -30 && x <= 30) {
      for (int i = 0; i < x; ++i) value *= 10.0;
      for (int i = 0; i < -x; ++i) value /= 10.0;
    }
  }
  Intp->FloatDigits = digits;
  Intp->ScanPtr = p;
  return neg ? -value : value;
}

int32_t Scan_ParseBracketIndex() {
  // Without an opening bracket the result is 0 and nothing is consumed, the same value as index 0.
  // The closing bracket is taken if present but not required.
  if (!Scan_AcceptChar('[')) return 0;
  int32_t v = CalcSum(0);
  Scan_AcceptChar(']');
  return v;
}

int Scan_HexTextToBytes(const char* text, uint8_t* destination, int n, const char** end) {
  int count = 0;
  const char* p = text ? text : "";
  while (count < n) {
    const char* q = SkipBlanks(p, true);
    uint8_t b;
    if (*q == ':' || !Scan_PtrParseHexByte(&q, &b)) break;
    if (destination) destination[count] = b;
    ++count;
    // Advances only after a complete pair, so end points right behind the last byte read: "12 3"
    // gives one byte and leaves " 3". A null destination still counts the pairs.
    p = q;
  }
  if (end) *end = p;
  return count;
}

// Reads a comma-separated list of quoted texts and expressions, each with an optional size suffix.
// Bytes that do not fit are parsed but neither stored nor counted, so a null destination returns
// 0.
int Scan_ParseDataBytes(uint8_t* destination, int capacity) {
  int n = 0;
  bool decimal = false;
  if (!destination) capacity = 0;
  for (;;) {
    int c = Scan_SkipBlanks();
    if (c == '"') {
      const char* p = Intp->ScanPtr + 1;
      while (At(p) >= ' ' && *p != '"') {
        if (n < capacity) destination[n++] = uint8_t(*p);
        ++p;
      }
      if (*p == '"') ++p;
      Intp->ScanPtr = p;
    } else {
      // Stays set for the rest of the list: in "10,10" both items are 16, but in "$10,10" the
      // second is decimal 10. An opening parenthesis switches to decimal for its own item only.
      if (c == '#' || c == '$') decimal = true;
      const char* start = Intp->ScanPtr;
      int32_t v = CalcSum(c == '(' || decimal ? 0 : EF_HEX);
      // An item that consumes nothing or fails ends the list; the bytes stored so far still count.
      if (Intp->ScanPtr == start || VT_Code(Intp->SumRes.Type) == VT_ERROR) break;
      double d = (VT_Code(Intp->SumRes.Type) == VT_FLOAT || VT_Code(Intp->SumRes.Type) == VT_DOUBLE)
                     ? Intp->SumRes.Value
                     : double(v);
      const char* p = Intp->ScanPtr;
      // Without a suffix a value gives its lowest byte, so $1234 stores 34. With ".w" it stores 34
      // 12, with ".mw" 12 34.
      int bytes = 1;
      bool msb = false, isFloat = false, isDouble = false, store = true;
      if (*p == '.') {
        ++p;
        char s = *p;
        if (s == 'b') {
          ++p;
        } else if (s == 'w' || s == 'W') {
          ++p, bytes = 2;
        } else if (s == 'i' || s == 'I') {
          ++p, bytes = 2;
          if (*p == 'w' || *p == 'W') ++p;
          else if (*p == 'l' || *p == 'L') ++p, bytes = 4;
        } else if (s == 'l' || s == 'L') {
          ++p, bytes = 4;
        } else if (s == 'm' || s == 'M') {
          // The letter "m" puts the highest byte first and needs a size after it; alone it stores
          // nothing for the item.
          ++p, msb = true;
          if (*p == 'w' || *p == 'W') ++p, bytes = 2;
          else if (*p == 'l' || *p == 'L') ++p, bytes = 4;
          else store = false;
        } else if (s == 'f' && p[1] == 'l' && p[2] == 't') {
          p += 3, isFloat = true, bytes = 4;
          if (std::strncmp(p, "_m", 2) == 0) p += 2, msb = true;
        } else if (s == 'd' && p[1] == 'b' && p[2] == 'l') {
          p += 3, isDouble = true, bytes = 8;
          if (std::strncmp(p, "_m", 2) == 0) p += 2, msb = true;
        }
        Intp->ScanPtr = p;
      }
      if (store) {
        // Widened without sign extension. The integer suffixes take at most four bytes, so the
        // upper half is used by the double alone.
        uint64_t raw = uint32_t(v);
        if (isFloat) {
          // Narrowed to a float first, then its bits are copied, not its number: "#1.0.flt" stores
          // 00 00 80 3F.
          float f = float(d);
          uint32_t u;
          std::memcpy(&u, &f, 4);
          raw = u;
        } else if (isDouble) {
          std::memcpy(&raw, &d, 8);
        }
        StoreLittle(destination, capacity, n, raw, bytes, msb);
      }
    }
    if (!Scan_AcceptChar(',')) break;
  }
  return n;
}

int Scan_ParseDateTime(ScanDate* date, ScanTime* time) {
  ScanDate d{};
  ScanTime t{};
  // A missing separator clears ok but parsing continues, so the outputs receive whatever was read
  // even when the result is 0. Fields are not checked against calendar or clock ranges.
  int ok = 1;
  d.Year = Scan_ParseInteger(EF_INT_ONLY);
  if (!Scan_AcceptChar('-')) ok = 0;
  d.Month = uint8_t(Scan_ParseInteger(EF_INT_ONLY));
  if (!Scan_AcceptChar('-')) ok = 0;
  d.Day = uint8_t(Scan_ParseInteger(EF_INT_ONLY));
  // A blank or "T" right after the day commits to a time, so a trailing blank with nothing behind
  // it gives 0. Seconds are optional and default to 0.
  if (*Intp->ScanPtr == ' ' || *Intp->ScanPtr == 'T') {
    ++Intp->ScanPtr;
    t.Hour = uint8_t(Scan_ParseInteger(EF_INT_ONLY));
    if (!Scan_AcceptChar(':')) ok = 0;
    t.Minute = uint8_t(Scan_ParseInteger(EF_INT_ONLY));
    if (Scan_AcceptChar(':')) t.Second = uint8_t(Scan_ParseInteger(EF_INT_ONLY));
  }
  if (date) *date = d;
  if (time) *time = t;
  return ok;
}

// ---------------------------------------------------------------- names and strings

int Scan_CursorReadName(EvalCursor* cursor, char* buffer, int capacity) {
  Scan_CursorSkipBlanks(cursor);
  const char* p = cursor->Text;
  if (buffer && capacity > 0) buffer[0] = 0;
  if (!Scan_IsNameStart(At(p))) return 0;
  int n = 0;
  while (Scan_IsAlnum(At(p + n)) || p[n] == '_') {
    // One byte is kept for the terminator. The full length is still returned and consumed, so a
    // result of capacity or more means that the name was cut.
    if (buffer && n < capacity - 1) buffer[n] = p[n], buffer[n + 1] = 0;
    ++n;
  }
  cursor->Text = p + n;
  return n;
}

// Reads a quoted text, or a bare word when no quote comes first. The buffer needs capacity + 1
// bytes. Quoted text returns 1 even if empty or unclosed; a bare word needs at least one
// character.
int Scan_ParseStringOrName(char* buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  if (!buffer) capacity = 0;
  Scan_SkipBlanks();
  const char* p = Intp->ScanPtr;
  int n = 0;  // at most capacity characters, terminated behind them
  if (*p == '"') {
    ++p;
    for (;;) {
      // A run of plain characters is one copy.
      const char* run = p;
      while (At(p) >= ' ' && *p != '"' && *p != '\\') ++p;
      int take = int(p - run) < capacity - n ? int(p - run) : capacity - n;
      if (take > 0) std::memcpy(buffer + n, run, size_t(take)), n += take;
      // The run ended at a quote, a control character or the end of the text, each of which
      // finishes the string; only a backslash continues it.
      if (*p != '\\') break;
      // An escaped quote or backslash loses its leading backslash. Before other characters the
      // backslash is kept, so "\n" stays two characters that Scan_UnescapeText can convert later.
      if (p[1] == '"' || p[1] == '\\') ++p;
      if (n < capacity) buffer[n++] = *p;
      ++p;
    }
    if (capacity > 0) buffer[n] = 0;
    if (*p == '"') ++p;
    Intp->ScanPtr = p;
    return 1;
  }
  int len = 0;
  while (Scan_IsAlnum(At(p)) || *p == '_' || *p == '%' || At(p) == 176 || At(p) == 248) {
    if (n < capacity) buffer[n++] = *p;
    ++p, ++len;
  }
  if (capacity > 0) buffer[n] = 0;
  Intp->ScanPtr = p;
  return len > 0 ? 1 : 0;
}

// Joins operands separated by "+". Flag 0x01 keeps blanks significant, and flag 0x02 accepts a
// word that is no string expression as plain text.
int Scan_ParseStringExpr(char* buffer, int capacity, int flags) {
  char* strBuf = Intp->StringBuf;
  // When the target is StringBuf itself only one operand is read, because evaluating the next
  // would overwrite the text just produced.
  bool single = buffer == strBuf;
  if (!buffer) capacity = 0;
  if (buffer && capacity > 0) buffer[0] = 0;
  int len = 0;
  int result = 1;
  for (;;) {
    if (!(flags & 0x01)) Scan_SkipBlanks();
    unsigned char c = At(Intp->ScanPtr);
    if (c == '"' || Scan_IsDigit(c)) {
      char* dst = buffer ? buffer + len : nullptr;
      result = Scan_ParseStringOrName(dst, capacity - len > 0 ? capacity - len : 0);
      if (buffer) len += StrLenBounded(buffer + len, capacity - len);
      // A text starting with a digit ends the expression; a "+" behind it is left unread.
      if (c != '"') return result;
    } else {
      const char* start = Intp->ScanPtr;
      CalcArg(EF_STRING_CTX);
      if (VT_Code(Intp->ArgRes.Type) == VT_STRING) {
        if (buffer && !single) {
          // CalcArg leaves its text in StringBuf, so it is appended now, before the next operand
          // replaces it.
          int add = StrLenBounded(strBuf, capacity - len);
          std::memmove(buffer + len, strBuf, size_t(add));
          len += add;
          buffer[len] = 0;
        }
        if (single && buffer) len = StrLenBounded(buffer, capacity);
        result = 1;
      } else if (flags & 0x02) {
        // CalcArg has moved the cursor, so the word is read again from its start, this time as it
        // stands.
        Intp->ScanPtr = start;
        char* dst = buffer ? buffer + len : nullptr;
        return Scan_ParseStringOrName(dst, capacity - len > 0 ? capacity - len : 0);
      } else {
        return 0;
      }
    }
    if (single) return result;
    if (flags & 0x01) {
      if (*Intp->ScanPtr != '+') return 1;
      ++Intp->ScanPtr;
    } else if (!Scan_AcceptChar('+')) {
      return 1;
    }
  }
}

void Scan_EscapeText(const char* source, char* destination, int capacity) {
  if (!destination || capacity <= 0) return;
  int n = 0;
  for (const char* p = source ? source : ""; *p && capacity - n > 1; ++p) {
    if (*p == '"' || *p == '\\') {
      // An escaped character needs two bytes plus the terminator. With less room the copy stops
      // before the pair, so the output never ends in half an escape.
      if (capacity - n <= 2) break;
      destination[n++] = '\\';
    }
    destination[n++] = *p;
  }
  destination[n] = 0;
}

void Scan_UnescapeText(char* text) {
  if (!text) return;
  // Works in place: a pair shrinks to one character, so the write position never overtakes the
  // reading one. An escaped quote is left unchanged here.
  char* w = text;
  for (const char* r = text; *r; ++r) {
    if (r[0] == '\\' && (r[1] == '\\' || r[1] == 'n' || r[1] == 'r')) {
      ++r;
      *w++ = *r == 'n' ? '\n' : *r == 'r' ? '\r' : '\\';
    } else {
      *w++ = *r;
    }
  }
  *w = 0;
}

// Returns the offset of the first match or -1. Flag 0x02 limits both texts to their first line,
// and a positive n cuts the sought text; an empty one matches at 0.
int Scan_FindText(const char* text, const char* sought, int n, int flags) {
  if (!text || !sought) return -1;
  int tlen = (flags & 0x02) ? Scan_LineLength(text, 127) : StrLenBounded(text, 128);
  int slen = (flags & 0x02) ? Scan_LineLength(sought, n > 0 ? n : 127) : StrLenBounded(sought, 128);
  if (n > 0 && slen > n) slen = n;
  for (int i = 0; i + slen <= tlen; ++i) {
    if (std::memcmp(text + i, sought, size_t(slen)) == 0) return i;
    // A control character ends the search, but a match beginning at that character has already
    // been tried.
    if (At(text + i) < ' ') break;
  }
  return -1;
}

// Returns 0 for a match, otherwise -1 or 1. Flag 0x01 ignores case and flag 0x02 compares first
// lines only. A subject that ends before the pattern gives -1.
int Scan_WildcardCompare(const char* subject, const char* pattern, int flags) {
  if (!subject) subject = "";
  if (!pattern) pattern = "";
  const bool fold = flags & 0x01;
  const int slen = (flags & 0x02) ? Scan_LineLength(subject, 127) : int(std::strlen(subject));
  const int plen = (flags & 0x02) ? Scan_LineLength(pattern, 127) : int(std::strlen(pattern));
  int s = 0, p = 0, star = -1, resume = 0;
  while (s < slen) {
    int c = FoldCase(At(subject + s), fold);
    if (p < plen && pattern[p] == '*') {
      star = p++;
      resume = s;
    } else if (p < plen && (pattern[p] == '?' || FoldCase(At(pattern + p), fold) == c)) {
      ++s, ++p;
    } else if (star >= 0) {
      // Goes back to the latest "*" and lets it cover one more character. With "*ab" against "aab"
      // the first try fails at the second "a"; the star then takes one "a" and the rest matches.
      p = star + 1;
      s = ++resume;
    } else {
      // no "*" before the mismatch: order like a string comparison
      if (p >= plen) return 1;
      return c < FoldCase(At(pattern + p), fold) ? -1 : 1;
    }
  }
  while (p < plen && pattern[p] == '*') ++p;
  return p == plen ? 0 : -1;
}

// Characters without an entry pass unchanged, so plain ASCII text is not affected.
uint8_t Scan_AnsiToTerminalChar(uint8_t c) {
  static constexpr uint8_t kMap[][2] = {
      {146, 39},  {176, 248}, {178, 253}, {179, 252}, {181, 230}, {195, 199}, {196, 142}, {205, 73},
      {214, 153}, {220, 154}, {223, 225}, {225, 160}, {227, 198}, {228, 132}, {232, 138}, {233, 130},
      {234, 136}, {237, 161}, {241, 164}, {243, 162}, {244, 147}, {246, 148}, {250, 163}, {252, 129},
  };
  for (const auto& m : kMap)
    if (m[0] == c) return m[1];
  return c;
}

// The destination needs maximum + 1 bytes. The result is the first character not converted: 0 when
// the whole text fitted, nonzero when it was cut.
int Scan_AnsiTextToTerminal(const char* source, char* destination, int maximum) {
  if (!destination) return 0;
  int n = 0;
  const char* p = source ? source : "";
  while (*p && n < maximum) destination[n++] = char(Scan_AnsiToTerminalChar(uint8_t(*p++)));
  destination[n] = 0;
  return At(p);
}

// Accepts an abbreviated word: the required part must match, then as much of the optional part as
// agrees is consumed. With "dis" and "play", "disp" is taken whole. Blanks are not skipped and the
// character behind is not checked.
bool Interp_AcceptWord(const char* required, const char* optional) {
  const char*& cur = Intp->ScanPtr;
  const size_t n = std::strlen(required);
  if (std::strncmp(cur, required, n) != 0) return false;
  cur += n;
  while (*optional && *cur == *optional) ++cur, ++optional;
  return true;
}

/*
 * Text helpers that scan plain zero-terminated bytes: bounded copy and append, number and keyword
 * parsing, comparison, file names, error texts and URL detection. The cursor parsers work on a
 * local pointer and store it back once the result is known, so a failed match leaves the caller's
 * position alone. Case folding is ASCII arithmetic and does not depend on the locale. The append
 * routines continue at the text already in the buffer, so a buffer must hold a terminated text
 * before the first append.
 */
#include "base/common_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// ---- bounded strings ----

int StrLenBounded(const char* text, int maximum) {
  if (!text || maximum <= 0) return 0;
  // The search ends at maximum, so a text that fills its field without a terminator is accepted.
  const void* end = std::memchr(text, 0, size_t(maximum));
  return end ? int(static_cast<const char*>(end) - text) : maximum;
}

void StrCopyBounded(char* destination, const char* source, int size) {
  if (!destination || size <= 0) return;
  // One byte is kept for the terminator: size 4 and "abcdef" copy "abc". A null source becomes an
  // empty text.
  int n = source ? StrLenBounded(source, size - 1) : 0;
  if (n > 0) std::memcpy(destination, source, size_t(n));
  destination[n] = 0;
}

int StrAppendWholeV(char* buffer, int size, int reserve, const char* format, va_list args) {
  if (!buffer || size <= 0 || !format) return 0;
  const int used = StrLenBounded(buffer, size - 1);
  const int room = size - used;  // terminator included
  const int n = std::vsnprintf(buffer + used, size_t(room), format, args);
  // vsnprintf returns the length of the uncut text, which shows whether it would have fitted. With
  // size 10, 4 characters used and reserve 2, room is 6: 3 new characters pass (5 < 6), 4 are
  // refused.
  if (n < 0 || n + (reserve > 0 ? reserve : 0) >= room) {
    // A cut text may already stand behind the old one; the zero at its former end takes it back.
    buffer[used] = 0;
    return 0;
  }
  return 1;
}

int StrAppendWhole(char* buffer, int size, int reserve, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int appended = StrAppendWholeV(buffer, size, reserve, format, args);
  va_end(args);
  return appended;
}

void StrAppendCut(char* buffer, int size, int* used, const char* format, ...) {
  if (*used >= size - 1) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer + *used, size_t(size - *used), format, args);
  va_end(args);
  // n is the uncut length, so the sum is held at size - 1, where the terminator stands: size 8,
  // *used 5 and n 6 give 7. Later calls then return at once.
  if (n > 0) *used = *used + n < size - 1 ? *used + n : size - 1;
}

int ToLowerAscii(int character) {
  return (character >= 'A' && character <= 'Z') ? character + ('a' - 'A') : character;
}

void MemZero(void* block, int32_t length) {
  if (block && length > 0) std::memset(block, 0, size_t(length));
}

void MemCopy(void* destination, const void* source, int32_t length) {
  if (destination && source && length > 0) std::memcpy(destination, source, size_t(length));
}

// ---- parsing ----

namespace {
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline int UpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }
}  // namespace

namespace {
// Behind blanks and one optional sign.
const char* SkipBlanksAndSign(const char* p, bool* negative) {
  while (*p == ' ') ++p;
  *negative = *p == '-';
  return (*p == '-' || *p == '+') ? p + 1 : p;
}
}  // namespace

int ParseDecimal(const char* text, int32_t* value) {
  if (!text) return 0;
  bool negative = false;
  const char* p = SkipBlanksAndSign(text, &negative);
  uint32_t acc = 0;  // wraps like the terminal's 32-bit register
  while (IsDigit(*p)) acc = acc * 10u + uint32_t(*p++ - '0');
  // Negated as unsigned, where wrapping is defined; "-2147483648" comes out as INT32_MIN.
  if (negative) acc = 0u - acc;
  if (value) *value = int32_t(acc);
  // Blanks and a sign count even without a digit behind them: " -" returns 2 and stores 0.
  return int(p - text);
}

int ParseDecimalSaturated(const char* text, int32_t* value) {
  if (!text) return 0;
  bool negative = false;
  const char* p = SkipBlanksAndSign(text, &negative);
  if (!IsDigit(*p)) return 0;
  // The limit applies to the magnitude, which may be one larger for a negative number so that
  // INT32_MIN is reachable.
  const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : INT32_MAX;
  int64_t acc = 0;
  // Digits behind the saturation point are still consumed, so the returned length covers the whole
  // number. acc is below the limit before each multiplication, so 64 bits suffice.
  for (; IsDigit(*p); ++p)
    if (acc < limit) acc = acc * 10 + (*p - '0') < limit ? acc * 10 + (*p - '0') : limit;
  if (value) *value = int32_t(negative ? -acc : acc);
  return int(p - text);
}

int32_t ParseDecimalValue(const char* text) {
  int32_t value = 0;
  ParseDecimal(text, &value);
  return value;
}

uint32_t ParseHexDigits(const char** cursor, int maxDigits) {
  if (!cursor || !*cursor) return 0;
  const char* p = *cursor;
  uint32_t value = 0;
  // A result of 0 can mean the digit 0 or no digit at all; the cursor tells them apart. More than
  // eight digits push the leading ones out of the value.
  for (int i = 0; i < maxDigits; ++i) {
    int d = HexDigitValue(*p);
    if (d < 0) break;
    value = (value << 4) | uint32_t(d);
    ++p;
  }
  *cursor = p;
  return value;
}

int MatchChar(const char** cursor, char c) {
  if (!cursor || !*cursor || **cursor != c) return 0;
  ++*cursor;
  return 1;
}

int SkipDigits(const char** cursor) {
  if (!cursor || !*cursor) return 0;
  const char* p = *cursor;
  while (IsDigit(*p)) ++p;
  int n = int(p - *cursor);
  *cursor = p;
  return n;
}

int MatchKeyword(const char** cursor, const char* keyword) {
  if (!cursor || !*cursor || !keyword) return 0;
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') ++p;
  for (const char* k = keyword; *k; ++k, ++p)
    if (*p != *k) return 0;
  // The skipped blanks are part of the count: "  ON" against "ON" gives 4.
  int n = int(p - *cursor);
  *cursor = p;
  return n;
}

// ---- comparison ----

int CompareNoCaseN(const char* a, const char* b, int n) {
  // Unsigned bytes make characters from 0x80 up compare greater than ASCII ones; a null text
  // compares as an empty one.
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (int i = 0; n <= 0 || i < n; ++i) {
    int ca = UpperAscii(pa[i]), cb = UpperAscii(pb[i]);
    // The end of the shorter text is a difference too: "abc" against "AB" stops at 'C' and 0 and
    // gives 67.
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

int CompareNoCase(const char* a, const char* b) { return CompareNoCaseN(a, b, -1); }

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (!*text || UpperAscii(uint8_t(*text)) != UpperAscii(uint8_t(*prefix))) return false;
  return true;
}

// ---- paths and error texts ----

const char* PathFileName(const char* path) {
  if (!path) return path;
  // The part behind the last separator of either kind, so that no folder part is left.
  const char* name = path;
  // A path that ends in a separator gives the empty text at its end, not null.
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

const char* FileErrorText(int code) {
  // The position in the table is the negated code, so the order must stay: -8 is "disk full".
  static const char* const kTexts[] = {
      "ok",
      "function failed",
      "invalid parameter",
      "File I/O error",
      "timeout",
      "char not handled",
      "not supported",
      "cannot communicate",
      "disk full",
      "illegal device",
      "init failed",
      "file not found",
      "file already exists",
      "directory corrupted",
      "erase failed",
      "write failed",
      "access violation",
      "illegal file or path name",
      "medium not inserted",
  };
  constexpr int kCount = int(sizeof kTexts / sizeof kTexts[0]);
  // The range is checked before the negation, so INT_MIN is never negated.
  if (code <= 0 && code > -kCount) return kTexts[-code];
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  thread_local char other[32];
  std::snprintf(other, sizeof other, "error code %d", code);
  return other;
}

// ---- URLs ----

namespace {
bool StartsNoCase(const char* text, const char* prefix, int n) { return CompareNoCaseN(text, prefix, n) == 0; }

bool IsUrlWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}
}  // namespace

int UrlPrefixLength(const char* text, int* length) {
  if (length) *length = 0;
  if (!text) return 0;
  static const struct {
    const char* scheme;
    int len;
  } kSchemes[] = {{"http://", 7}, {"https://", 8}, {"ftp://", 6}, {"file://", 7}};
  int result = 0;
  const char* p = text;
  for (const auto& s : kSchemes)
    if (StartsNoCase(text, s.scheme, s.len)) {
      result = 2;
      p = text + s.len;
      break;
    }
  if (result == 0) {
    if (!StartsNoCase(text, "www.", 4)) return 0;
    result = 1;
    p = text + 4;
  }
  // A second '#' or '?' rejects the whole text instead of ending the URL before it.
  bool inFragment = false, inQuery = false;
  for (;; ++p) {
    char c = *p;
    if (IsUrlWordChar(c)) continue;
    if ((c == '/' || c == '\\') && !inFragment) continue;
    if (c == '#') {
      if (inFragment) return 0;
      inFragment = true;
      continue;
    }
    if (c == '?') {
      if (inQuery) return 0;
      inQuery = true;
      continue;
    }
    // Parameters are accepted only behind a '?'.
    if (c == '&' || c == '=') {
      if (!inQuery) return 0;
      continue;
    }
    break;
  }
  if (*p != 0 && *p != '\t' && *p != '\n' && *p != '\r' && *p != ' ') return 0;
  if (length) *length = int(p - text);
  return result;
}

// Common text routines shared by the tool and the simulated terminal: bounded
// strings, parsing at a cursor, comparison without case, paths, file-system error
// texts, URL recognition and block fill/copy. No state, no allocation; texts are
// zero-terminated byte strings in caller-owned buffers.
//
// A cursor is a pointer to a text pointer; parsers move it behind what they read
// and leave it in place when they read nothing.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- bounded strings ----

// Length of text, but not more than maximum.
int StrLenBounded(const char* text, int maximum);
// Copies source into destination of size bytes, always terminated; size <= 0 writes nothing.
void StrCopyBounded(char* destination, const char* source, int size);
// Appends the formatted text to the text in buffer (size bytes) only when all of
// it fits with room left for `reserve` more characters; else the buffer stays as
// it was. 1 when appended.
int StrAppendWhole(char* buffer, int size, int reserve, const char* format, ...) __attribute__((format(printf, 4, 5)));
int StrAppendWholeV(char* buffer, int size, int reserve, const char* format, va_list args);
// Appends the formatted text at *used (the buffer's length), cut where the
// buffer of size bytes ends; *used moves behind it and the text stays terminated.
void StrAppendCut(char* buffer, int size, int* used, const char* format, ...) __attribute__((format(printf, 4, 5)));
// 'a'..'z' for 'A'..'Z', any other character unchanged.
int ToLowerAscii(int character);

// Plain fill with zero bytes and copy of non-overlapping blocks; length <= 0 does nothing.
void MemZero(void* block, int32_t length);
void MemCopy(void* destination, const void* source, int32_t length);

// ---- parsing ----

// Skips blanks (' ' only), one optional sign and decimal digits; stores the value
// (32-bit, wrapping) when value is not null. Returns the characters used, blanks
// and sign included; 0 for a null text.
int ParseDecimal(const char* text, int32_t* value);
int32_t ParseDecimalValue(const char* text);
// The same syntax, but the value saturates at the int32 limits, and a text
// without a digit reads nothing: 0 and the value left alone.
int ParseDecimalSaturated(const char* text, int32_t* value);
// The value of a hexadecimal digit ('0'..'9', 'a'..'f', 'A'..'F'), -1 for any other character.
constexpr int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// The first character at or behind text that is neither a blank nor a tab; with
// blanksOnly a tab stops it too. A null text gives null.
inline const char* SkipBlanks(const char* text, bool blanksOnly = false) {
  if (!text) return text;
  while (*text == ' ' || (*text == '\t' && !blanksOnly)) ++text;
  return text;
}
// Reads at most maxDigits hexadecimal digits at the cursor.
uint32_t ParseHexDigits(const char** cursor, int maxDigits);
// 1 and the cursor moved by one when the character at the cursor is c, else 0.
int MatchChar(const char** cursor, char c);
// Moves over decimal digits; returns how many.
int SkipDigits(const char** cursor);
// Skips blanks and tabs, then compares keyword with case. On a match the cursor
// moves behind it and the result is the characters consumed (blanks included);
// else 0 and the cursor stays. The character behind the keyword is not looked at.
int MatchKeyword(const char** cursor, const char* keyword);

// ---- comparison ----

// Difference of the characters where the comparison stopped, 'a'..'z' folded to
// upper case. n > 0 compares at most n characters, n <= 0 the whole texts.
int CompareNoCaseN(const char* a, const char* b, int n);
int CompareNoCase(const char* a, const char* b);
// Whether text begins with prefix, with case or without ('a'..'z' as 'A'..'Z');
// an empty prefix matches every text.
inline bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
bool StartsWithNoCase(const char* text, const char* prefix);

// ---- paths and error texts ----

// Part of path behind its last '\' or '/', whichever comes later; else path.
const char* PathFileName(const char* path);
// Text of a file-system error code (0 "ok", -1 .. -18); other codes give
// "error code %d" in a per-thread buffer that the next such call overwrites.
const char* FileErrorText(int code);

// ---- URLs ----

// 2 when text begins with a URL with a scheme (http, https, ftp, file), 1 for a
// "www." address, else 0; length receives the URL's length (0 when none).
int UrlPrefixLength(const char* text, int* length);

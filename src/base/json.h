// JSON read in place and JSON strings written, without a tree and without
// allocation. Texts are zero-terminated bytes; nothing is written outside the
// caller's buffer.
//
// A cursor is a pointer to a text pointer. A reader that succeeds moves it
// behind what it consumed; one that fails leaves it where the element began
// (white space it skipped may stay skipped). No routine logs anything.
#pragma once
#include <cstdint>

// Value types of JSON_SkipValue.
enum : int {
  JSON_NONE = 0,
  JSON_STRING = 1,
  JSON_NUMBER = 2,
  JSON_OBJECT = 3,
  JSON_ARRAY = 4,
  JSON_TRUE = 5,
  JSON_FALSE = 6,
  JSON_NULL = 7,
  JSON_BARE_NAME = 8,
};
// Flag of the skippers: bare names are values.
constexpr int JSON_ALLOW_BARE_NAMES = 1;
// Arrays and objects nested deeper than this are a syntax error.
constexpr int JSON_MAX_DEPTH = 64;

// ---- scanning ----
// Moves over blanks, tabs, CR and LF; the character then at the cursor.
char JSON_SkipSpaces(const char** cursor);
// The same; 0 when the cursor or the text is null.
char JSON_SkipSpacesIfAny(const char** cursor);
// 1 and the cursor behind c when c follows after white space; else 0.
int JSON_ExpectChar(const char** cursor, char c);
// The decimal integer at the cursor (blanks and one sign allowed, saturating),
// or the default with the cursor unchanged when no digit is there.
int32_t JSON_ReadInt(const char** cursor, int32_t defaultValue);
int JSON_IsNameStart(int c);
int JSON_IsNameChar(int c);
// Bytes 0x00..0x20 and 0x80..0xFF, the quote and ( ) , . / : ; [ \ ] { }.
int JSON_IsDelimiter(int c);
// Length of the bare name at the cursor, the cursor behind it; 0 when none.
int JSON_ReadName(const char** cursor);
// Characters from the cursor to behind the closing quote (white space before
// the opening one included); 0 when no string starts there or it never ends.
int JSON_SkipString(const char** cursor);
// A positive count when a value was skipped (type out: JSON_STRING ...), else
// 0 and type JSON_NONE. type may be null.
int JSON_SkipValue(const char** cursor, int flags, int* type);
int JSON_SkipArray(const char** cursor, int flags);
int JSON_SkipObject(const char** cursor, int flags);
// Skips a value (no bare names), then JSON_ExpectChar of c; its result.
int JSON_SkipValueThenExpect(const char** cursor, char c);
// The first character of the value of the object's own member whose name
// equals name, or null. The object starts at text (white space allowed).
const char* JSON_FindKey(const char* text, const char* name);

// ---- typed readers ----
// A string (or a bare name) into buffer of size bytes, converted to the target
// encoding (TextEncoding numbers); always terminated when size > 0, nothing
// written when size <= 0. Returns the bytes written. When the buffer fills,
// the cursor stays inside the string before the first character not taken.
int JSON_ReadString(const char** cursor, char* buffer, int size, int encoding);
// A number (optionally quoted; fraction cut off, exponent applied, saturating
// at the int32 limits), true 1, false 0, else the default.
int32_t JSON_ReadIntOrBool(const char* text, int32_t defaultValue);
// A number (optionally quoted), true 1.0, false 0.0, else the default.
// Overflow gives an infinite value.
double JSON_ReadFloatOrBool(const char* text, double defaultValue);

// ---- writing ----
// The text (null: empty) as a JSON string at *cursor, the cursor moved behind
// the closing quote; a terminator follows when there is room before end. Only
// when more than two bytes remain is anything but the terminator written; a
// text that does not fit is cut before a character or escape that would not
// fit, and the string is still closed.
void JSON_WriteString(char** cursor, const char* end, const char* text);

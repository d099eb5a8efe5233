/*
 * Turns a number into the text of an input field and back, and prepares typed text for storing.
 * Hexadecimal passes through unsigned, so -1 is shown as "$FFFFFFFF" and read back as -1.
 */
#include "base/dialog_values.h"

#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void FormatNumberInput(int32_t value, int32_t options, char* out, int size) {
  if (!out || size <= 0) return;
  if (options & EDIT_HEX_VALUE) std::snprintf(out, size_t(size), "$%04X", unsigned(value));
  else std::snprintf(out, size_t(size), "%d", value);
}

int32_t ParseNumberInput(const char* text, int32_t initial) {
  if (!text) return initial;
  while (*text == ' ') ++text;
  if (*text == '$') {
    unsigned value = 0;
    return std::sscanf(text + 1, "%X", &value) == 1 ? int32_t(value) : initial;
  }
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // errno reports what overflows long; the two comparisons catch what fits a 64-bit long but not
  // int32.
  if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return initial;
  while (*end == ' ') ++end;
  return *end ? initial : int32_t(value);
}

void StoreEditedText(const char* text, char* buffer, int32_t maxLength) {
  if (!buffer || maxLength <= 0) return;
  size_t n = text ? std::strlen(text) : 0;
  // The terminator comes on top of maxLength, so buffer needs maxLength + 1 bytes.
  if (n > size_t(maxLength)) n = size_t(maxLength);
  if (n) std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

void ReplaceDoubleQuotes(char* text) {
  for (; text && *text; ++text)
    if (*text == '"') *text = '\'';
}

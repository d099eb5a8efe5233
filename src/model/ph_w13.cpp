/*
 * Reads a signed decimal number, limiting its magnitude to 0x7FFFFFFF, and returns the characters
 * consumed.
 */
#include "model/ph_w13.h"

int ParseDecimal(const char* text, int32_t* value) {
  int i = 0;
  int64_t v = 0;
  bool neg = false;
  if (value) *value = 0;
  if (!text) return 0;
  while (text[i] == ' ' || text[i] == '\t') ++i;
  if (text[i] == '-' || text[i] == '+') neg = text[i++] == '-';
  while (text[i] >= '0' && text[i] <= '9') {
    // Accumulation stops beyond the limit, so v cannot overflow, while the remaining digits are
    // still consumed.
    if (v < 0x7FFFFFFF) v = v * 10 + (text[i] - '0');
    ++i;
  }
  if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  if (value) *value = int32_t(neg ? -v : v);
  return i;
}

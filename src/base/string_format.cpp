/*
 * Formats twice: the first pass only measures, the second writes from a copied argument list,
 * because the first consumes its own.
 */
#include "base/string_format.h"

#include <cstdarg>
#include <cstdio>

std::string StrFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    text.resize(size_t(n));
    std::vsnprintf(text.data(), size_t(n) + 1, format, again);
  }
  va_end(again);
  return text;
}

/*
 * Bounded length and copy for C strings; the copy measures its source with the length routine, so
 * at most size - 1 source bytes are read.
 */
#include "model/common_text.h"

#include <cstring>

int StrLenBounded(const char* text, int maximum) {
  if (!text || maximum <= 0) return 0;
  const void* end = std::memchr(text, 0, size_t(maximum));
  return end ? int(static_cast<const char*>(end) - text) : maximum;
}

void StrCopyBounded(char* destination, const char* source, int size) {
  if (!destination || size <= 0) return;
  int n = source ? StrLenBounded(source, size - 1) : 0;
  if (n > 0) std::memcpy(destination, source, size_t(n));
  destination[n] = 0;
}

/*
 * Compares texts ignoring ASCII case, reads decimal numbers and records the bounds of a heap
 * range. The shorter forms call the fuller routine beside them, and the heap bounds are file-local
 * state set by the latest MEM_Init call.
 */
#include "model/ph_w02b.h"

namespace {
int Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
}  // namespace

int CompareNoCaseN(const char* a, const char* b, int n) {
  // A null text sorts before a non-null one; two nulls are equal.
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  for (int i = 0; n <= 0 || i < n; ++i) {
    int ca = Fold(static_cast<unsigned char>(a[i]));
    int cb = Fold(static_cast<unsigned char>(b[i]));
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

int CompareNoCase(const char* a, const char* b) { return CompareNoCaseN(a, b, -1); }

int ParseDecimal(const char* text, int32_t* value) {
  if (!text) return 0;
  int i = 0;
  while (text[i] == ' ') ++i;
  bool minus = false;
  if (text[i] == '-' || text[i] == '+') minus = text[i++] == '-';
  // Unsigned arithmetic makes long digit runs wrap modulo 2^32: "4294967297" gives 1.
  uint32_t v = 0;
  while (text[i] >= '0' && text[i] <= '9') v = v * 10u + uint32_t(text[i++] - '0');
  if (minus) v = 0u - v;
  if (value) *value = int32_t(v);
  return i;
}

int32_t ParseDecimalValue(const char* text) {
  int32_t v = 0;
  ParseDecimal(text, &v);
  return v;
}

namespace {
void* g_memStart = nullptr;
void* g_memEnd = nullptr;
}  // namespace

int MEM_Init(void* start, void* end, int reset) {
  (void)reset;
  if (!start || !end || start >= end) {
    g_memStart = g_memEnd = nullptr;
    return 0;
  }
  g_memStart = start;
  g_memEnd = end;
  return 1;
}

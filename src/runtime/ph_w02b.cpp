#include "runtime/ph_w02b.h"

#include <cstdlib>

int32_t APPL_RunMode = 0;
FloatArray3 InterpFloatArray = {};
InterpState Interp = {nullptr};

int32_t APPL_SetRunMode(int32_t mode) {
  int32_t old = APPL_RunMode;
  APPL_RunMode = mode;
  return old;
}

int Array_Dimension(FloatArray3* array, int size1, int size2, int size3) {
  if (!array || size1 < 0 || size2 < 0 || size3 < 0) return 0;
  long n = long(size1) * size2 * size3;
  if (n > 4000) return 0;
  array->size[0] = uint16_t(size1);
  array->size[1] = uint16_t(size2);
  array->size[2] = uint16_t(size3);
  for (long i = 0; i < n; ++i) array->value[i] = 0.0f;
  return 1;
}

namespace {
bool IsDigitOf(char c, int radix) {
  if (radix == 2) return c == '0' || c == '1';
  if (radix == 16) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  return c >= '0' && c <= '9';
}
uint32_t DigitValue(char c) {
  if (c >= 'a') return uint32_t(c - 'a' + 10);
  if (c >= 'A') return uint32_t(c - 'A' + 10);
  return uint32_t(c - '0');
}
}  // namespace

int32_t Scan_ParseInteger(int32_t flags) {
  const char* p = Interp.scan_cursor;
  if (!p) return 0;
  while (*p == ' ') ++p;
  bool minus = false;
  if (*p == '-' || *p == '+') minus = *p++ == '-';
  int radix = (flags & 0x02) ? 2 : (flags & 0x01) ? 16 : 10;
  if (*p == '$') { radix = 16; ++p; }
  else if (p[0] == '0' && p[1] == 'x') { radix = 16; p += 2; }
  else if (*p == '#') { radix = 10; ++p; }
  else if (*p == '%') { radix = 2; ++p; }
  uint32_t v = 0;
  while (IsDigitOf(*p, radix)) v = v * uint32_t(radix) + DigitValue(*p++);
  Interp.scan_cursor = p;
  return int32_t(minus ? 0u - v : v);
}

double Scan_ParseFloat() {
  const char* p = Interp.scan_cursor;
  if (!p) return 0.0;
  while (*p == ' ') ++p;
  char* end = nullptr;
  double v = std::strtod(p, &end);
  Interp.scan_cursor = end ? end : p;
  return v;
}

char PendingTestCommand[81] = "";
char PendingReaction[83] = "";

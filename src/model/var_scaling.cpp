/*
 * Inverts the display scaling in 64 bits, then clamps.
 */
#include "model/var_scaling.h"

#include <cstdint>

int32_t ScaledToRawValue(int32_t scaled, int32_t factor, int32_t divisor, int32_t offset) {
  int64_t raw = int64_t(scaled) - int64_t(offset);
  // Multiplying first keeps precision: 5 * 10 / 4 gives 12, not 10.
  if (divisor != 0) raw *= divisor;
  if (factor != 0) raw /= factor;
  if (raw > INT32_MAX) return INT32_MAX;
  if (raw < INT32_MIN) return INT32_MIN;
  return int32_t(raw);
}

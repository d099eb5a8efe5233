// Scaled display values back to raw values.
#include <gtest/gtest.h>

#include <cstdint>

#include "model/var_scaling.h"

namespace {
TEST(ScaledToRawValueTest, InvertsTheScaling) {
  struct Case {
    int32_t scaled, factor, divisor, offset, raw;
  } cases[] = {
      {1000, 10, 1, 0, 100},    // factor 10: a scaled 1000 is raw 100
      {2000, 10, 1, 0, 200},
      {50, 1, 4, 10, 160},      // (50 - 10) * 4
      {7, 2, 1, 0, 3},          // integer division towards zero
      {-7, 2, 1, 0, -3},
      {30, 0, 3, 0, 90},        // factor 0: no division
      {30, 3, 0, 0, 10},        // divisor 0: no multiplication
      {30, 0, 0, 5, 25},
      {INT32_MAX, 1, 4, -1, INT32_MAX},  // saturates
      {INT32_MIN, 1, 4, 1, INT32_MIN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaledToRawValue(c.scaled, c.factor, c.divisor, c.offset), c.raw)
        << c.scaled << " " << c.factor << " " << c.divisor << " " << c.offset;
}
}  // namespace

// Samples for the DAQ rings' tests: a ring time well away from 0 and a ramp of
// float samples written one period apart.
#pragma once
#include <cstdint>
#include <cstring>

#include "devices/daq.h"

constexpr uint32_t kDaqT0 = 1000000;

inline uint32_t DaqFloatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// n float samples 1, 2, 3 ... one period apart, the first at kDaqT0.
inline void DaqFillRamp(int channel, int n) {
  const int32_t p = Daq_GetPeriodTicks(channel);
  for (int i = 0; i < n; ++i) Daq_PutSample(channel, DaqFloatBits(float(i + 1)), 1, kDaqT0 + uint32_t(i * p));
}

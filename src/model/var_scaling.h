// Scaling of display variables: scaled = raw * factor / divisor + offset.
#pragma once
#include <cstdint>

// The raw value of a scaled one: (scaled - offset) * divisor / factor in
// integer arithmetic; the multiplication is skipped for a divisor of 0, the
// division for a factor of 0. The result saturates to the int32 range.
int32_t ScaledToRawValue(int32_t scaled, int32_t factor, int32_t divisor, int32_t offset);

// Placeholder: the real-time clock's reset marker, until the system services are merged.
#pragma once
#include <cstdint>

void RTC_WriteResetMarker(uint8_t value);

// Stand-in for the CAN layer's time-stamp clock used by the simulated terminal's time base.
#pragma once
#include <cstdint>

// Current time in 40 kHz ticks, 32 bits wide (wraps after about 29.8 hours).
uint32_t UCAN_GetTimestamp();

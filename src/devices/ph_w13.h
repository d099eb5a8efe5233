// The simulated terminal's 10 ms system tick counter (stand-in).
#pragma once
#include <cstdint>

uint32_t TIM_GetTickCount();

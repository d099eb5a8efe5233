// Stand-in for the simulated terminal's stopwatch.
#pragma once
#include <cstdint>

// Stores the current time in milliseconds in the stopwatch variable.
void TIM_StopwatchStart(uint32_t* stopwatch);

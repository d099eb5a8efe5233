// Stand-in for the 3964R protocol's tick.
#pragma once
#include <cstdint>

// Counts down the 3964R time-outs by one 10 ms tick.
void T3964R_Tick();
extern int32_t T3964R_TickCount;  // calls so far (tests read it)

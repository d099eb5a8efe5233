// The 3964R link protocol.
#pragma once
#include <cstdint>

void T3964R_Init(int32_t port);
void T3964R_Poll();
// Counts down the 3964R time-outs by one 10 ms tick.
void T3964R_Tick();
extern int32_t T3964R_TickCount;  // calls so far (tests read it)

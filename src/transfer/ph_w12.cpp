/*
 * Runs no time-outs; each tick only raises the call counter.
 */
#include "transfer/ph_w12.h"

int32_t T3964R_TickCount = 0;

void T3964R_Tick() { ++T3964R_TickCount; }

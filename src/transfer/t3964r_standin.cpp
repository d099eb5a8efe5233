#include "transfer/t3964r.h"

int32_t T3964R_TickCount = 0;

void T3964R_Init(int32_t) {}
void T3964R_Poll() {}
void T3964R_Tick() { ++T3964R_TickCount; }

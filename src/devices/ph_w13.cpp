/*
 * Derives ticks from Clock_Millis, rounding down: 1239 ms gives 123.
 */
#include "devices/ph_w13.h"

#include "platform/clock.h"

uint32_t TIM_GetTickCount() { return Clock_Millis() / 10u; }

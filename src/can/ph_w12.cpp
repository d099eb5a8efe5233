/*
 * Cuts the 40 kHz platform tick count to 32 bits.
 */
#include "can/ph_w12.h"

#include "platform/clock.h"

uint32_t UCAN_GetTimestamp() { return uint32_t(Clock_Ticks40k()); }

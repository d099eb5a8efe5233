/*
 * Accepts the reset marker and drops it; nothing is stored.
 */
#include "devices/ph_w06.h"

void RTC_WriteResetMarker(uint8_t) {}

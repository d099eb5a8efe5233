/*
 * Stamps a stopwatch with Clock_Millis; a null pointer is ignored.
 */
#include "devices/ph_w09.h"

#include "platform/clock.h"

void TIM_StopwatchStart(uint32_t* stopwatch) {
  if (stopwatch) *stopwatch = Clock_Millis();
}

/*
 * Ignores the flags and passes on Interp_IntResult's answer for 0.
 */
#include "transfer/ph_w03.h"

#include "runtime/interp_state.h"

int32_t CalcCrx(uint8_t) {
  return Interp_IntResult(0);
}

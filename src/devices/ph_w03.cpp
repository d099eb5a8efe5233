/*
 * Answers a serial function with integer 0 and holds DevicePh.
 */
#include "devices/ph_w03.h"

#include "model/common_text.h"
#include "platform/clock.h"
#include "runtime/interp_state.h"

DevicePhState DevicePh;

int32_t SER_EvalFunction(uint8_t) {
  return Interp_IntResult(0);
}


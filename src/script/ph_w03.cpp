/*
 * Reads no argument: whatever the flags, the integer result is 0.
 */
#include "script/ph_w03.h"

#include "runtime/interp_state.h"

int32_t Daq_ParseChannelArg(uint8_t) { return Interp_IntResult(0); }

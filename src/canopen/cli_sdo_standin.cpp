/*
 * Gives integer 0 for both functions, leaving their arguments unscanned.
 */
#include "canopen/cli_sdo.h"

#include "runtime/interp_state.h"

int32_t CalcSdo(uint8_t) { return Interp_IntResult(0); }
int32_t CalcObd(uint8_t) { return Interp_IntResult(0); }
void CliSdoResetSlots() {}

/*
 * Evaluates crx as a constant zero and keeps no frames.
 */
#include "transfer/crx.h"

#include "runtime/interp_state.h"

int32_t CalcCrx(uint8_t) { return Interp_IntResult(0); }
void Crx_ClearBuffers() {}

/*
 * Defines the shared CANopen state; the three component functions ignore their flags and answer
 * integer 0.
 */
#include "canopen/ph_w03.h"

#include "runtime/interp_state.h"

CanopenPhState CanopenPh;

int32_t CalcSdo(uint8_t) { return Interp_IntResult(0); }
int32_t CalcObd(uint8_t) { return Interp_IntResult(0); }
int32_t CalcNodeScan(uint8_t) { return Interp_IntResult(0); }

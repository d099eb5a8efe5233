#include "canopen/ph_w03.h"

#include "runtime/interp_state.h"

CanopenPhState CanopenPh;

namespace {
int32_t NoComponent() {
  Intp->ArgRes = {VT_INT, 0.0};
  return 0;
}
}  // namespace

int32_t CalcSdo(uint8_t) { return NoComponent(); }
int32_t CalcObd(uint8_t) { return NoComponent(); }
int32_t CalcNodeScan(uint8_t) { return NoComponent(); }

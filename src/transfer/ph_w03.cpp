#include "transfer/ph_w03.h"

#include "runtime/interp_state.h"

int32_t CalcCrx(uint8_t) {
  Intp->ArgRes = {VT_INT, 0.0};
  return 0;
}

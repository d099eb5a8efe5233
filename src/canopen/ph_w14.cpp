/*
 * Swaps the NMT state held in a file-local variable, initially 0.
 */
#include "canopen/ph_w14.h"

namespace {
int32_t g_state = 0;
}
int32_t COP_SetOwnNmtState(int32_t state) {
  int32_t old = g_state;
  g_state = state;
  return old;
}

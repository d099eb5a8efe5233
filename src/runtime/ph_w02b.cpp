#include "runtime/ph_w02b.h"

#include <cstdlib>

int32_t APPL_RunMode = 0;

int32_t APPL_SetRunMode(int32_t mode) {
  int32_t old = APPL_RunMode;
  APPL_RunMode = mode;
  return old;
}

int Array_Dimension(FloatArray3* array, int size1, int size2, int size3) {
  if (!array || size1 < 0 || size2 < 0 || size3 < 0) return 0;
  long n = long(size1) * size2 * size3;
  if (n > 4000) return 0;
  array->Size[0] = uint16_t(size1);
  array->Size[1] = uint16_t(size2);
  array->Size[2] = uint16_t(size3);
  for (long i = 0; i < n; ++i) array->Data[i] = 0.0f;
  return 1;
}

char PendingTestCommand[81] = "";
char PendingReaction[83] = "";

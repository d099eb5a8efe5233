#include "runtime/ph_w02b.h"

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

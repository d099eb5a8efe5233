// The display interpreter's float array "arr" (up to three dimensions, at most
// 4000 elements), references to ranges of it with their index syntax, element
// access through callbacks, the brace-list initialiser and printing.
#pragma once
#include <cstdint>

constexpr int ARRAY_MAX_ELEMENTS = 4000;

struct FloatArray3 {
  uint16_t Size[3];
  uint16_t Reserved;
  float Data[ARRAY_MAX_ELEMENTS];
};
static_assert(sizeof(FloatArray3) == 8 + 4 * ARRAY_MAX_ELEMENTS, "FloatArray3 is three sizes, a spare word and 4000 floats");

// Element access callback: (array, mode 0 read / 1 write, value, index3, index2, index1).
using ArrayAccessFn = int (*)(FloatArray3* array, int mode, float* value, int k, int j, int i);

struct ArrayRef {
  FloatArray3* Array;
  int16_t First1, Last1, Current1;
  int16_t First2, Last2, Current2;
  int16_t First3, Last3, Current3;
  int16_t Count;
  int32_t* LoopVar[3];
  ArrayAccessFn Read;
  ArrayAccessFn Write;
};

float* Array_ElementPtr(FloatArray3* array, int i, int j, int k);
int Array_ElementAccess(FloatArray3* array, int mode, float* value, int k, int j, int i);
void Array_InitRef(ArrayRef* ref, FloatArray3* array);
// Sizes the array when size1 x size2 x size3 (computed in 64 bits) is 1..4000
// and each size is positive; zeroes the elements. 0 and nothing changed otherwise.
int Array_Dimension(FloatArray3* array, int size1, int size2, int size3);
// Index part at the scan cursor; dimMode 1 reads sizes (for "dim"). Returns the
// shape code: 0 first index spans a range, 2 third index does, 3 otherwise;
// -1 null ref, -2 ref without array.
int Array_ParseRefRange(ArrayRef* ref, int dimMode);
void Array_SetCurrent(ArrayRef* ref, int i, int j, int k);
int Array_RefLinearToIndex(ArrayRef* ref, int n);
double Array_RefReadValue(ArrayRef* ref);
void Array_RefWriteValue(ArrayRef* ref, float value);
void Array_ParseInitialiser(ArrayRef* ref);
int Array_PrintRef(ArrayRef* ref, char* out, int size);

// The interpreter's array (in terminal memory) and its ring of four references.
FloatArray3* Array_InterpArray();
ArrayRef* Array_RingRef(int slot);
// Forgets the four references (the interpreter's reset).
void Array_ResetRing();

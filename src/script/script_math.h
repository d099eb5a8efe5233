// The script's "Math" library: the floating-point functions and, on float
// arrays, the complex and real FFT and the levels in dB of a complex spectrum.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/script_math_numbers.h"

struct ScriptArrayHeader;

// Compile operation of the namespace (opcode 0xE0); its run operation and
// functions of numbers are in script_math_numbers.h.
int Math_Compile(ScriptHost* cursor);

// One array argument: its header, element type, number of elements and data.
struct MathArrayArg {
  ScriptArrayHeader* header;  // null when the argument is no array
  uint32_t elementType;
  int32_t size;
  float* data;                // null unless the elements are floats
};
// The two array arguments nearest the top of the stack (the first argument on
// top): 0 with IE_STACK_UNDERFLOW or IE_ILLEGAL_ARRAY_TYPE recorded when they
// are missing or no variable references into script memory, else 1 (an
// argument that is no array then has a null header).
int Math_GetArrayArgs(ScriptContext* ctx, int count, MathArrayArg* first, MathArrayArg* second);

// The largest power of two not above n (1 below 2).
int32_t Math_FftLength(int32_t n);

// Copy N source floats into the destination and transform them there; N is
// given by the sizes (Math_FftLength). The resulting length (for the real
// transform N + 2).
int32_t Math_Cfft(const float* src, int32_t srcSize, float* dst, int32_t dstSize);
int32_t Math_Rfft(const float* src, int32_t srcSize, float* dst, int32_t dstSize);
int32_t Math_Icfft(const float* src, int32_t srcSize, float* dst, int32_t dstSize);
int32_t Math_Irfft(const float* src, int32_t srcSize, float* dst, int32_t dstSize);
// Levels in dB of the interleaved complex points of input against the
// reference level; -3.0e37 for a point of no power. The number written.
int32_t Math_ComplexToMagnitudes(const float* input, int32_t inputSize, float* output, float reference,
                                 int32_t outputSize);

// The transforms in place on n floats (n a power of two), without scaling.
// cdft: n/2 interleaved complex points, isgn +1 with exp(+2 pi i jk/(n/2)),
// -1 with exp(-2 pi i jk/(n/2)); n >= 4.
// rdft: isgn +1 gives R[k] = sum a[j] cos(2 pi jk/n) and I[k] = sum a[j]
// sin(2 pi jk/n) as a[2k], a[2k+1], with a[1] = R[n/2]; -1 is its inverse
// without the factor 2/n; n >= 2.
void cdft(int n, int isgn, float* a);
void rdft(int n, int isgn, float* a);

// The script's "Math" library: the floating-point functions and, on float
// arrays, the complex and real FFT and the levels in dB of a complex spectrum.
#pragma once
#include <cmath>
#include <cstdint>

#include "script/cli_script_context.h"

struct ScriptArrayHeader;

// Compile and run operation of the namespace (opcode 0xE0).
int Math_Compile(ScriptHost* cursor);
void Math_Run(ScriptContext* ctx);

// The members by number (the member byte without its write bit).
enum MathMember : int32_t {
  MATH_ABS, MATH_ATAN2, MATH_COS, MATH_SIN, MATH_FMOD, MATH_LOG10, MATH_LOG, MATH_POW, MATH_SQRT,  // of numbers
  MATH_CFFT, MATH_RFFT, MATH_ICFFT, MATH_IRFFT, MATH_MAGNITUDES,                                   // on arrays
};

// The values the run operation pops for member (its number, without the
// write bit): 2 for abs, atan2, fmod and pow, 1 for the other functions of
// numbers (cos, sin, log10, log, sqrt), 0 for the members on arrays.
inline int Math_ScalarArguments(int32_t member) {
  if (member < MATH_ABS || member > MATH_SQRT) return 0;
  return member == MATH_ABS || member == MATH_ATAN2 || member == MATH_FMOD || member == MATH_POW ? 2 : 1;
}

// The function of numbers member in double precision, as the run operation
// computes it: first is the first argument (the top of the stack), second the
// next one (ignored by the functions of one); asDouble: one of them is a
// double (else abs takes both as floats first). False, with nothing computed,
// where the run operation records an error (a logarithm of a value <= 0) or
// member is no function of numbers.
inline bool Math_ScalarValue(int32_t member, double first, double second, bool asDouble, double* result) {
  switch (member) {
    case MATH_ABS:
      if (!asDouble) {
        first = float(first);
        second = float(second);
      }
      *result = std::sqrt(first * first + second * second);
      return true;
    case MATH_ATAN2: *result = std::atan2(first, second); return true;
    case MATH_COS: *result = std::cos(first); return true;
    case MATH_SIN: *result = std::sin(first); return true;
    case MATH_FMOD: *result = std::fmod(first, second); return true;
    case MATH_LOG10:
    case MATH_LOG:
      if (first <= 0) return false;
      *result = member == MATH_LOG10 ? std::log10(first) : std::log(first);
      return true;
    case MATH_POW: *result = std::pow(first, second); return true;
    case MATH_SQRT: *result = std::sqrt(first); return true;
    default: return false;
  }
}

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

// The script's "Math" library: its run operation, and its functions of
// numbers as that computes them, for the decoded engine, which takes them
// without it. Includes nothing of the script module, so that the engine's
// files reach the library without an include loop.
#pragma once
#include <cmath>
#include <cstdint>

struct ScriptContext;

// Run operation of the namespace (opcode 0xE0).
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

// Numbers to text for the tool and the simulated terminal: hexadecimal digits,
// decimal fields and fixed-point texts of single-precision values; saturating
// conversions of doubles to integers. Caller-owned buffers, no state, no allocation.
#pragma once
#include <cstdint>

// value truncated toward zero; below low it gives lowResult, above high
// highResult, NaN gives 0. Every value from low to high must fit Int.
template <class Int>
constexpr Int DoubleToIntSaturated(double value, double low, Int lowResult, double high, Int highResult) {
  if (value != value) return 0;
  if (value < low) return lowResult;
  if (value > high) return highResult;
  return Int(value);
}
// Truncated toward zero into the int32 range; NaN gives 0.
constexpr int32_t DoubleToInt32(double value) {
  return DoubleToIntSaturated<int32_t>(value, -2147483648.0, INT32_MIN, 2147483647.0, INT32_MAX);
}
// Truncated toward zero into the int64 range, saturating from +-9.2e18 on (1024 is
// the spacing of doubles there); NaN gives 0.
constexpr int64_t DoubleToInt64(double value) {
  return DoubleToIntSaturated<int64_t>(value, -9.2e18 + 1024, INT64_MIN, 9.2e18 - 1024, INT64_MAX);
}

// The largest float, and a double rounded to single precision: beyond the float
// range the largest float of that sign, NaN gives 0.
constexpr double kFloatMax = 3.4028234663852886e38;
constexpr bool DoubleFitsFloat(double value) { return value >= -kFloatMax && value <= kFloatMax; }
constexpr float DoubleToFloatSaturated(double value) {
  if (value != value) return 0.0f;
  return value < -kFloatMax ? float(-kFloatMax) : value > kFloatMax ? float(kFloatMax) : float(value);
}

// '0'..'9' or 'A'..'F' for the low four bits of value.
char HexDigitChar(uint32_t value);
// Upper-case hexadecimal digits followed by a terminator: two, three (bits 11..0),
// four and eight digits.
void ByteToHex(char* output, uint8_t value);
void Int12ToHex(char* output, uint32_t value);
void WordToHex(char* output, uint32_t value);
void DwordToHex(char* output, uint32_t value);
// Exactly n digits of bitsPerDigit (1..4) bits each, the lowest last, the value shifted
// arithmetically (a negative one fills with its sign's digits), terminated.
void SignedDigitsText(char* output, int32_t value, int n, int bitsPerDigit);

// Decimal digits right-aligned in a blank-padded field of minWidth (<= 0: the
// digit count); a wider value is written whole. size counts the characters
// without the terminator (the buffer holds size + 1 bytes). Returns the
// characters written, 0 (nothing written) when the text does not fit.
int UIntToDecimal(uint32_t value, char* output, int size, int minWidth);
// Exactly width digits with leading zeros (higher digits dropped), terminated.
void UIntToFixedDecimal(uint32_t value, char* output, int width);
// value with intWidth (>= 1) blank-padded integer digits and decimals (0..7)
// decimal places, rounded half up in single precision; zero never shows a sign.
// size is the buffer size. Returns the text length, or -1 when it cannot be
// written (no room, magnitude of 2^31 or more, not a number).
int FloatToFixedText(char* output, int size, int intWidth, int decimals, float value);

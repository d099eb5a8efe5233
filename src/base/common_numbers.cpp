/*
 * Writes numbers as hexadecimal, decimal and fixed-point text into buffers the caller owns. The
 * digit loops work from the lowest digit up, so output is filled from the right or reversed
 * afterwards. FloatToFixedText builds on UIntToDecimal for its integer part and produces the
 * decimals itself with integer arithmetic.
 */
#include "base/common_numbers.h"

#include <bit>
#include <cmath>
#include <cstring>


char HexDigitChar(uint32_t value) { return "0123456789ABCDEF"[value & 15u]; }

namespace {
// Needs digits + 1 bytes; higher digits are dropped, so 0x1ABC in three digits is "ABC".
void HexDigits(char* output, uint32_t value, int digits) {
  if (!output) return;
  for (int i = digits - 1; i >= 0; --i, value >>= 4) output[i] = HexDigitChar(value);
  output[digits] = 0;
}
}  // namespace

void ByteToHex(char* output, uint8_t value) { HexDigits(output, value, 2); }
void Int12ToHex(char* output, uint32_t value) { HexDigits(output, value, 3); }
void WordToHex(char* output, uint32_t value) { HexDigits(output, value, 4); }
void DwordToHex(char* output, uint32_t value) { HexDigits(output, value, 8); }

int UIntToDecimal(uint32_t value, char* output, int size, int minWidth) {
  if (!output) return 0;
  char digits[10];
  int n = 0;
  // The loop runs at least once so that 0 yields "0"; ten digits hold the largest 32-bit value.
  do {
    digits[n++] = char('0' + value % 10u);
    value /= 10u;
  } while (value);
  int width = minWidth > n ? minWidth : n;
  if (width > size) return 0;
  int pad = width - n;
  std::memset(output, ' ', size_t(pad));
  for (int i = 0; i < n; ++i) output[pad + i] = digits[n - 1 - i];
  output[width] = 0;
  return width;
}

void SignedDigitsText(char* output, int32_t value, int n, int bitsPerDigit) {
  // Widening keeps the sign, so a negative value fills its upper digits with ones: -2 as two 3-bit
  // digits is "76".
  int64_t v = value;
  output[n] = 0;
  for (int i = n - 1; i >= 0; --i, v >>= bitsPerDigit) output[i] = HexDigitChar(uint32_t(v) & ((1u << bitsPerDigit) - 1));
}

void UIntToFixedDecimal(uint32_t value, char* output, int width) {
  if (!output) return;
  if (width < 0) width = 0;
  // Pads with zeros and drops excess leading digits: 1234 at width 2 gives "34".
  for (int i = width - 1; i >= 0; --i, value /= 10u) output[i] = char('0' + value % 10u);
  output[width] = 0;
}

int FloatToFixedText(char* output, int size, int intWidth, int decimals, float value) {
  static const float kHalfUnit[8] = {0.5f, 0.05f, 0.005f, 0.0005f, 5e-5f, 5e-6f, 5e-7f, 5e-8f};
  if (intWidth <= 0) intWidth = 1;
  if (decimals < 0) decimals = 0;
  if (decimals > 7) decimals = 7;
  if (!output || size <= 7 || intWidth + decimals + 1 >= size) return -1;

  // Adding half of the last shown place makes the later truncation round to nearest.
  float magnitude = std::fabs(value) + kHalfUnit[decimals];
  // Integer part and 24-bit fixed-point fraction from exponent and mantissa.
  uint32_t bits = std::bit_cast<uint32_t>(magnitude);
  int exponent = int((bits >> 23) & 0xFFu) - 127;
  uint32_t mantissa = (bits & 0x7FFFFFu) | 0x800000u;
  if (exponent >= 31) return -1;  // also infinity and NaN
  uint32_t intPart = 0, fraction = 0;
  if (exponent >= 23) {
    intPart = mantissa << (exponent - 23);
  } else if (exponent >= 0) {
    intPart = mantissa >> (23 - exponent);
    // The fraction is scaled by 2^24: 2.75 has exponent 1 and mantissa 0xB00000, giving intPart 2
    // and fraction 0xC00000.
    fraction = (mantissa << (exponent + 1)) & 0xFFFFFFu;
  } else if (exponent >= -23) {
    fraction = mantissa >> (-exponent - 1);
  }

  int len = UIntToDecimal(intPart, output, size - 2, intWidth);
  if (len == 0) return -1;
  int sign = -1;  // position of a written '-'
  if (value < 0.0f) {
    // The minus takes the padding space nearest the digits; without padding the text moves right
    // by one.
    for (int i = len - 1; i >= 0; --i)
      if (output[i] == ' ') {
        sign = i;
        break;
      }
    if (sign >= 0) {
      output[sign] = '-';
    } else if (len + 1 < size) {
      std::memmove(output + 1, output, size_t(len));
      output[0] = '-';
      sign = 0;
      ++len;
    }
  }
  bool allZero = true;
  if (decimals > 0 && len + 1 < size) {
    output[len++] = '.';
    for (int i = 0; i < decimals && len + 1 < size; ++i) {
      // A fraction below 2^24 times ten fits 32 bits, and the next digit appears above bit 23.
      fraction *= 10u;
      uint32_t digit = fraction >> 24;
      fraction &= 0xFFFFFFu;
      if (digit) allZero = false;
      output[len++] = char('0' + digit);
    }
  }
  output[len] = 0;
  // A negative value that rounds to zero loses its minus but keeps the width: -0.04 with one
  // decimal gives " 0.0".
  if (sign >= 0 && intPart == 0 && allZero) output[sign] = ' ';
  return len;
}

/*
 * Pins down the number helpers: hexadecimal and decimal text, fixed-point text of floats,
 * saturating conversion of doubles, little-endian fields and the MurmurHash2 functions. Most
 * expectations are literals placed at a limit, where a result changes from fitting to refused or
 * from truncated to saturated. The hash values come from a Python reference instead, read as lines
 * of seed, data and result.
 */
#include "base/common_numbers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>

#include "base/common_bytes.h"
#include "base/common_hash.h"
#include "python_reference.h"

TEST(CommonNumbers, HexOutput) {
  char out[12];
  // Higher bits are dropped and not reported: 0x1A gives the digit for 0xA, and the wider
  // functions below keep their low 3 or 4 digits in the same way.
  EXPECT_EQ(HexDigitChar(0x1A), 'A');
  ByteToHex(out, 0x0F);
  EXPECT_STREQ(out, "0F");
  Int12ToHex(out, 0xABCDE);
  EXPECT_STREQ(out, "CDE");
  WordToHex(out, 0x12345);
  EXPECT_STREQ(out, "2345");
  DwordToHex(out, 0xDEADBEEF);
  EXPECT_STREQ(out, "DEADBEEF");
}

TEST(CommonNumbers, UIntToDecimal) {
  char out[16];
  EXPECT_EQ(UIntToDecimal(42, out, 10, 5), 5);
  EXPECT_STREQ(out, "   42");
  EXPECT_EQ(UIntToDecimal(123456, out, 5, 0), 0);
  EXPECT_EQ(UIntToDecimal(42, out, 4, 5), 0);  // field wider than size
  // Ten digits fit a size of 10, so the size counts characters without the terminating zero and
  // the array must hold one byte more.
  EXPECT_EQ(UIntToDecimal(4294967295u, out, 10, 3), 10);
  EXPECT_STREQ(out, "4294967295");
  // A negative field width means no padding, and zero still gives one digit.
  EXPECT_EQ(UIntToDecimal(0, out, 10, -1), 1);
  EXPECT_STREQ(out, "0");

  // The number of digits is exact: leading digits are cut off, or zeros are put in front.
  UIntToFixedDecimal(12345, out, 3);
  EXPECT_STREQ(out, "345");
  UIntToFixedDecimal(7, out, 4);
  EXPECT_STREQ(out, "0007");
}

TEST(CommonNumbers, FloatToFixedText) {
  struct Case {
    float value;
    int intWidth, decimals;
    const char* text;
  } cases[] = {
      {-0.004f, 1, 2, " 0.00"},  // zero shows no sign
      {2.5f, 1, 0, "3"},
      {-2.5f, 1, 0, "-3"},
      {1.25f, 1, 1, "1.2"},  // half unit added in single precision
      {3.14159f, 4, 3, "   3.142"},
      {-3.14159f, 4, 3, "  -3.142"},
      {-12.0f, 2, 1, "-12.0"},  // no blank: text moves right
      {123456.0f, 2, 0, "123456"},
      {0.0f, 3, 7, "  0.0000000"},
      {-0.0f, 1, 1, "0.0"},
      {1e-9f, 1, 2, "0.00"},
      {0.5f, 1, 9, "0.5000000"},  // decimals above 7 count as 7
  };
  // The integer width includes the sign: with width 4, 3.142 gets three blanks in front and -3.142
  // gets two. The value -0.004f keeps a blank where its sign would stand, while -0.0f gets none.
  for (const auto& c : cases) {
    char out[16];
    int len = FloatToFixedText(out, sizeof out, c.intWidth, c.decimals, c.value);
    EXPECT_STREQ(out, c.text) << c.value;
    EXPECT_EQ(len, int(std::strlen(c.text))) << c.value;
  }
  char out[16];
  // The value 3e9 lies beyond a 32-bit signed integer and is refused like infinity and NaN.
  EXPECT_EQ(FloatToFixedText(out, sizeof out, 1, 0, 3e9f), -1);
  EXPECT_EQ(FloatToFixedText(out, sizeof out, 1, 0, std::numeric_limits<float>::infinity()), -1);
  EXPECT_EQ(FloatToFixedText(out, sizeof out, 1, 0, std::numeric_limits<float>::quiet_NaN()), -1);
  // A size of 7 is refused although "1" would need two bytes.
  EXPECT_EQ(FloatToFixedText(out, 7, 1, 0, 1.0f), -1);
  // The padded text would take 5 + 1 + 4 = 10 characters, which leaves no room for the terminating
  // zero.
  EXPECT_EQ(FloatToFixedText(out, 10, 5, 4, 1.0f), -1);
  EXPECT_EQ(FloatToFixedText(nullptr, 10, 1, 0, 1.0f), -1);
  EXPECT_EQ(FloatToFixedText(out, 8, 1, 0, 12345678.0f), -1);  // integer part does not fit
}

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr struct ToIntCase {
  double value;
  int32_t int32;
  int64_t int64;
} kToIntCases[] = {
    {2.9, 2, 2},
    {-2.9, -2, -2},
    {2147483647.5, INT32_MAX, 2147483647},
    {2147483648.0, INT32_MAX, 2147483648LL},
    {-2147483648.9, INT32_MIN, -2147483648LL},
    {-2147483649.0, INT32_MIN, -2147483649LL},
    {9.2e18 - 1024, INT32_MAX, 9199999999999998976LL},  // the last double below 9.2e18
    {9.2e18, INT32_MAX, INT64_MAX},
    {-9.2e18, INT32_MIN, INT64_MIN},
    {1e300, INT32_MAX, INT64_MAX},
    {kInf, INT32_MAX, INT64_MAX},
    {-kInf, INT32_MIN, INT64_MIN},
    {std::numeric_limits<double>::quiet_NaN(), 0, 0},
};
// A cast outside the integer's range is not a constant expression: the table
// evaluated at compile time proves that no case reaches one.
constexpr bool ConvertsAtCompileTime() {
  for (const ToIntCase& c : kToIntCases)
    if (DoubleToInt32(c.value) != c.int32 || DoubleToInt64(c.value) != c.int64) return false;
  return true;
}
static_assert(ConvertsAtCompileTime());
}  // namespace

TEST(CommonNumbers, DoubleToIntegerTruncatesAndSaturates) {
  // The same table again at run time, where a failure names the value.
  for (const ToIntCase& c : kToIntCases) {
    EXPECT_EQ(DoubleToInt32(c.value), c.int32) << c.value;
    EXPECT_EQ(DoubleToInt64(c.value), c.int64) << c.value;
  }
  // Limits of their own: the results need not be the limits, and a limit itself is truncated.
  const auto symmetric = [](double v) { return DoubleToIntSaturated<int32_t>(v, -2.147e9, -0x7FFFFFFF, 2.147e9, 0x7FFFFFFF); };
  EXPECT_EQ(symmetric(2.147e9), 2147000000);
  // Half a unit above the limit jumps to 2147483647, so the results between 2147000000 and that
  // value do not occur.
  EXPECT_EQ(symmetric(2147000000.5), 0x7FFFFFFF);
  EXPECT_EQ(symmetric(-2147000000.5), -0x7FFFFFFF);
  EXPECT_EQ(symmetric(-1e300), -0x7FFFFFFF);
}

TEST(CommonBytes, LittleEndianFields) {
  const uint8_t b[] = {0x01, 0x82, 0x83, 0xF4, 0x05};
  EXPECT_EQ(GetLE16(b), 0x8201);
  EXPECT_EQ(GetLEInt16(b), int16_t(0x8201));
  EXPECT_EQ(GetLE24(b), 0x838201u);
  // The top byte 0x83 has bit 23 set, so the value is negative. The field two bytes on ends in
  // 0x05 and stays positive.
  EXPECT_EQ(GetLEInt24(b), 0x838201 - 0x1000000);
  EXPECT_EQ(GetLEInt24(b + 2), 0x05F483);
  EXPECT_EQ(GetLE32(b), 0xF4838201u);
  EXPECT_EQ(GetLEInt32(b + 1), 0x05F48382);
  EXPECT_EQ(GetLEInt32(b), int32_t(0xF4838201u));

  uint8_t out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  PutLE32(out + 1, 0x11223344u);
  // Overwrites the 0x44 that the call above put at index 1. The 0xEE at the end shows that neither
  // call writes too far.
  PutLE16(out, 0xABCD1234u);  // only the low 16 bits
  const uint8_t want[] = {0x34, 0x12, 0x33, 0x22, 0x11, 0xEE};
  EXPECT_EQ(0, std::memcmp(out, want, sizeof want));
  PutLE24(out + 3, 0xFF000102u);
  // The three bytes 02 01 00 follow the 0x33 at index 2, which gives 0x00010233.
  EXPECT_EQ(GetLE32(out + 2), 0x00010233u);
  PutLEBytes(out, 0xFFFFFFFFu, 0);
  EXPECT_EQ(out[0], 0x34);
}

TEST(CommonHash, MurmurHash2MatchesPythonReference) {
  auto lines = PythonReference("murmur");
  // Stops here when the reference gave too little, since the loop would otherwise pass without
  // comparing anything.
  ASSERT_GT(lines.size(), 20u) << "python3 reference failed";
  for (const auto& line : lines) {
    std::istringstream in(line);
    std::string seed, hex;
    uint32_t expected;
    in >> seed >> hex >> expected;
    auto data = HexBytes(hex);
    // A line marked "len" belongs to HashBytes, which takes no seed from the caller. Other lines
    // carry the seed as a number.
    if (seed == "len")
      EXPECT_EQ(HashBytes(data.data(), int(data.size())), expected) << line;
    else
      EXPECT_EQ(MurmurHash2(data.data(), int(data.size()), uint32_t(std::stoul(seed))), expected) << line;
  }
}

TEST(CommonHash, ChainedHashesUseThePreviousResultAsSeed) {
  const char a[] = "global variables", b[] = "value stack";
  // sizeof counts the terminating zero, so it is hashed along with the text.
  uint32_t h1 = MurmurHash2(a, sizeof a, 0);
  EXPECT_EQ(MurmurHash2(b, sizeof b, h1), MurmurHash2(b, sizeof b, MurmurHash2(a, sizeof a, 0)));
  EXPECT_NE(MurmurHash2(b, sizeof b, h1), MurmurHash2(b, sizeof b, 0));
}

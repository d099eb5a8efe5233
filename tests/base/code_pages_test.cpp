#include "base/code_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "python_reference.h"

namespace {

uint32_t DecodeByte(int encoding, uint8_t b) {
  char text[2] = {char(b), 0};
  uint32_t cp[2] = {};
  EXPECT_EQ(DecodeText(text, encoding, cp, nullptr, 2), 1);
  return cp[0];
}

uint8_t EncodeOne(int encoding, uint32_t cp) {
  char out[2] = {};
  EXPECT_EQ(EncodeText(&cp, 1, encoding, out, 2), 1);
  return uint8_t(out[0]);
}

// Decodes a byte string as UTF-8 and returns the code points.
std::vector<uint32_t> Utf8(const char* bytes, int* used = nullptr) {
  uint32_t cp[16];
  int n = DecodeText(bytes, ENC_UTF8, cp, used, 16);
  return std::vector<uint32_t>(cp, cp + n);
}

// Python's mapping of bytes 1..255 (-1 where the codec leaves a byte undefined).
std::vector<long> PythonByteTable(const char* codec) {
  std::vector<long> table(256, 0);
  auto lines = PythonReference(codec);
  EXPECT_EQ(lines.size(), 255u) << "python3 reference failed";
  for (const auto& line : lines) {
    std::istringstream in(line);
    int b;
    std::string cp;
    in >> b >> cp;
    table[b] = cp == "-" ? -1 : std::stol(cp);
  }
  return table;
}

// Every byte decodes to its expected code point, which encodes back to the byte.
void CheckByteTable(int encoding, const std::vector<long>& expected) {
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(DecodeByte(encoding, uint8_t(b)), uint32_t(expected[b])) << "byte " << b;
    EXPECT_EQ(EncodeOne(encoding, uint32_t(expected[b])), b) << "byte " << b;
  }
}

}  // namespace

TEST(CodePages, Cp850MatchesPythonExceptTheArrowGlyphs) {
  auto table = PythonByteTable("cp850");
  table[0x10] = 0x25B6;
  table[0x11] = 0x25C0;
  table[0x1E] = 0x25B2;
  table[0x1F] = 0x25BC;
  CheckByteTable(ENC_CP850, table);
  CheckByteTable(ENC_CP850_ALT, table);
}

TEST(CodePages, Cp1252MatchesPythonAndFillsItsFiveHoles) {
  auto table = PythonByteTable("cp1252");
  int holes = 0;
  for (int b = 1; b < 256; ++b)
    if (table[b] < 0) {
      ++holes;
      table[b] = b == 0x81 ? 0x25AF : 0x8000 + b;
    }
  EXPECT_EQ(holes, 5);
  CheckByteTable(ENC_CP1252, table);
}

TEST(CodePages, UnicodeFormsMatchPython) {
  auto lines = PythonReference("unicode");
  ASSERT_GT(lines.size(), 300u) << "python3 reference failed";
  for (const auto& line : lines) {
    std::istringstream in(line);
    uint32_t cp;
    std::string utf8, utf32;
    in >> cp >> utf8 >> utf32;
    auto u8 = HexBytes(utf8), u32 = HexBytes(utf32);

    char out[16];
    int n = EncodeText(&cp, 1, ENC_UTF8, out, sizeof out);
    ASSERT_EQ(n, int(u8.size())) << line;
    EXPECT_EQ(std::memcmp(out, u8.data(), u8.size()), 0) << line;
    EXPECT_EQ(Utf8(out), std::vector<uint32_t>{cp}) << line;

    n = EncodeText(&cp, 1, ENC_UTF32LE, out, sizeof out);
    ASSERT_EQ(n, 4) << line;
    EXPECT_EQ(std::memcmp(out, u32.data(), 4), 0) << line;
    EXPECT_EQ(std::memcmp(out + 4, "\0\0\0\0", 4), 0) << "zero unit follows";
    uint32_t back[2];
    int used = 0;
    EXPECT_EQ(DecodeText(out, ENC_UTF32LE, back, &used, 2), 1);
    EXPECT_EQ(back[0], cp);
    EXPECT_EQ(used, 8);  // the zero unit counts as used
  }
}

TEST(CodePages, Utf8InvalidFormsGiveReplacement) {
  const uint32_t R = 0xFFFD;
  struct Case {
    const char* bytes;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"\xC0\x80", {R}},                  // overlong zero
      {"\xE0\x80\x80" "A", {R, 'A'}},     // overlong three-byte form
      {"\xED\xA0\x80", {R}},              // surrogate
      {"\xF4\x90\x80\x80", {R}},          // above U+10FFFF
      {"\xE2\x82", {}},                   // cut by the end: nothing
      {"A\xE2\x82", {'A'}},
      {"\xC3\x41" "B", {R, 'B'}},         // the breaking byte goes with the replacement
      {"\x80" "A", {R, 'A'}},             // stray continuation byte: one byte
      {"\xBF\xBF" "A", {R, R, 'A'}},
      {"\xFE" "A\xFF", {R, 'A', R}},
      {"\xF8\x88\x80\x80\x80", {R}},      // five-byte form
      {"\xC3\xA4\xE2\x82\xAC", {0xE4, 0x20AC}},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(c.bytes), c.expected) << c.bytes;

  int used = -1;
  Utf8("A\xE2\x82", &used);
  EXPECT_EQ(used, 3);
}

TEST(CodePages, DecodeRespectsCapacityAndTerminates) {
  uint32_t cp[4] = {9, 9, 9, 9};
  int used = 0;
  EXPECT_EQ(DecodeText("abcdef", ENC_CP850, cp, &used, 3), 3);
  EXPECT_EQ(used, 3);
  EXPECT_EQ(cp[2], uint32_t('c'));
  EXPECT_EQ(cp[3], 9u);  // no room for the zero code point
  EXPECT_EQ(DecodeText("ab", ENC_CP850, cp, &used, 4), 2);
  EXPECT_EQ(cp[2], 0u);
  EXPECT_EQ(DecodeText("ab", ENC_CP850, nullptr, &used, 4), 0);
  EXPECT_EQ(DecodeText("ab", ENC_CP850, cp, &used, 0), 0);
  EXPECT_EQ(DecodeText("ab", 5, cp, &used, 4), 0);
  EXPECT_EQ(DecodeText("\xE2\x82\xAC\xE2\x82\xAC", ENC_UTF8, cp, &used, 1), 1);
  EXPECT_EQ(used, 3);
}

TEST(CodePages, EncodeLimits) {
  char out[8];
  uint32_t euro = 0x20AC;
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(EncodeText(&euro, 1, ENC_UTF8, out, 3), 0);
  EXPECT_EQ(out[0], 0);  // only a terminator
  uint32_t big = 0x110000, sur = 0xDC00;
  EXPECT_EQ(EncodeText(&big, 1, ENC_UTF8, out, 8), 3);
  EXPECT_EQ(std::memcmp(out, "\xEF\xBF\xBD", 4), 0);
  EXPECT_EQ(EncodeText(&sur, 1, ENC_UTF8, out, 8), 3);
  EXPECT_EQ(std::memcmp(out, "\xEF\xBF\xBD", 4), 0);

  uint32_t text[3] = {'a', 'b', 'c'};
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(EncodeText(text, 3, ENC_CP850, out, 2), 2);
  EXPECT_EQ(std::memcmp(out, "abx", 3), 0);  // no room for a terminator
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(EncodeText(text, 3, ENC_UTF32LE, out, 7), 4);  // one unit, no zero unit
  EXPECT_EQ(out[4], 'x');
  EXPECT_EQ(EncodeText(text, 3, ENC_CP850, out, 0), 0);
  EXPECT_EQ(EncodeText(nullptr, 3, ENC_CP850, out, 8), 0);
  uint32_t euroAndArrow[2] = {0x20AC, 0x25B6};
  EXPECT_EQ(EncodeText(euroAndArrow, 2, ENC_CP850, out, 8), 2);
  EXPECT_EQ(uint8_t(out[0]), 0xAC);  // missing in code page 850: low byte
  EXPECT_EQ(uint8_t(out[1]), 0x10);
}

TEST(CodePages, Cp1252ToCp850) {
  EXPECT_EQ(Cp1252ToCp850Char('A'), 'A');
  EXPECT_EQ(Cp1252ToCp850Char(0xE4), 0x84);  // a umlaut
  EXPECT_EQ(Cp1252ToCp850Char(0xDF), 0xE1);  // sharp s
  EXPECT_EQ(Cp1252ToCp850Char(0x80), 168);   // euro sign: none
  EXPECT_EQ(Cp1252ToCp850Char(0x10), 168);   // the arrow glyph took its place
}

TEST(CodePages, Utf8Counting) {
  const char* t = "a\xC3\xA4" "b\xE2\x82\xAC";  // a, a-umlaut, b, euro
  EXPECT_EQ(Utf8CharCount(t, 100), 4);
  EXPECT_EQ(Utf8CharCount(t, 2), 2);
  EXPECT_EQ(Utf8CharCount(t, 0), 0);
  // continuation bytes on both sides of an eight-byte step, a stray one, a bound inside a character
  const char* mixed = "ab\xC3\xA4" "cdef\xE2\x82\xAC" "gh\x80" "ijklmnop\xC3\xA4";
  EXPECT_EQ(Utf8CharCount(mixed, 100), 19);
  EXPECT_EQ(Utf8CharCount(mixed, 9), 8);
  EXPECT_EQ(Utf8CharCount(mixed, 10), 8);
  EXPECT_EQ(Utf8SkipChars(t, 0), 0);
  EXPECT_EQ(Utf8SkipChars(t, 2), 3);
  EXPECT_EQ(Utf8SkipChars(t, 4), 7);
  EXPECT_EQ(Utf8SkipChars(t, 9), 7);
  const char* c = t;
  EXPECT_EQ(Utf8AdvanceChars(&c, 6), 2);
  EXPECT_EQ(c, t + 7);

  EXPECT_EQ(CharCodeAt(t, ENC_UTF8, 1), 0xE4u);
  EXPECT_EQ(CharCodeAt(t, ENC_UTF8, 3), 0x20ACu);
  EXPECT_EQ(CharCodeAt(t, ENC_UTF8, 4), 0u);
  EXPECT_EQ(CharCodeAt(t, ENC_UTF8, -1), 0u);
  EXPECT_EQ(CharCodeAt(nullptr, ENC_UTF8, 0), 0u);
  EXPECT_EQ(CharCodeAt("\x10z", ENC_CP850, 0), 0x25B6u);
  EXPECT_EQ(CharCodeAt("\x10z", ENC_CP850, 2), 0u);
  // a byte encoding indexes directly; an index far behind the end finds nothing
  EXPECT_EQ(CharCodeAt("ab\x80", ENC_CP1252, 2), 0x20ACu);
  EXPECT_EQ(CharCodeAt("ab\x80", ENC_CP850_ALT, 2), 0xC7u);
  EXPECT_EQ(CharCodeAt("ab", ENC_CP1252, 1 << 30), 0u);
  const char u32[] = "A\0\0\0\xAC\x20\0\0\0\0\0";
  EXPECT_EQ(CharCodeAt(u32, ENC_UTF32LE, 1), 0x20ACu);
  EXPECT_EQ(CharCodeAt(u32, ENC_UTF32LE, 2), 0u);
  EXPECT_EQ(CharCodeAt(u32, ENC_UTF32LE, 7), 0u);
}

/*
 * Checks the formatters for integers, floats, display pictures and byte lists against fixed texts
 * and reference rows. Fmt_Float writes to the output chosen beforehand with Fmt_SetOutput, while
 * the picture and byte formatters take their buffer and its size as arguments. The small helpers
 * hide this difference and return the text as a std::string.
 */
#include <cstring>
#include <string>

#include "interp_fixture.h"
#include "runtime/interp/interp_format.h"

namespace {
std::string Float(int width, int decimals, int flags, double value) {
  char buf[700];
  Fmt_SetOutput(buf, sizeof buf);
  buf[0] = 0;
  Fmt_Float(width, decimals, flags, value);
  return buf;
}

std::string Picture(int32_t type, int32_t value, const char* picture, int capacity = 129) {
  char buf[700];
  // The fill leaves no zero byte in the buffer, so a missing terminator would show up as trailing
  // Z characters.
  std::memset(buf, 'Z', sizeof buf);
  Fmt_ApplyDisplayFormat(type, value, picture, buf, capacity);
  return buf;
}

int32_t FloatBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}
}  // namespace

TEST_F(InterpTest, IntegerFields) {
  // The count sets the number of digits: 123 with 2 loses its leading digit, and 99 is limited to
  // 11. Sign and prefix come on top. Flags combine, so 0x0A is hexadecimal (0x02) with a prefix
  // (0x08).
  struct {
    int32_t value;
    uint8_t count;
    int flags;
    const char* text;
  } cases[] = {
      {255, 4, 0x02, "00FF"}, {255, 4, 0x0A, "$00FF"}, {-1, 2, 0x02, "-01"},   {5, 4, 0x0C, "%0101"},
      {123, 2, 0, "23"},      {7, 0, 0, "7"},          {-7, 3, 0, "-007"},    {42, 3, 0x01, "+042"},
      {-1, 8, 0x22, "FFFFFFFF"}, {INT32_MIN, 11, 0, "-02147483648"}, {12, 99, 0x08, "#00000000012"},
  };
  for (const auto& c : cases) {
    char out[48];
    Fmt_Integer(out, c.value, c.count, c.flags);
    EXPECT_STREQ(out, c.text) << c.value << " " << int(c.count) << " " << c.flags;
  }
}

// -2147483648 and its neighbours through hex$, str and the pictures, against hex() and format().
TEST_F(InterpTest, IntegerLimitsThroughHexStrAndPicturesMatchPython) {
  for (const auto& f : ReferenceRows("intmin", 2)) {
    EvalOutcome o = Eval(f[0].c_str());
    EXPECT_EQ(o.error, 0) << f[0];
    EXPECT_EQ(o.text, f[1]) << f[0];
  }
}

TEST_F(InterpTest, FloatFieldsMatchPrintf) {
  for (const auto& f : ReferenceRows("floats", 5))
    EXPECT_EQ(Float(std::stoi(f[0]), std::stoi(f[1]), std::stoi(f[2]), std::stod(f[3])), f[4]) << f[3];
}

TEST_F(InterpTest, PicturesMatchPythonFormatting) {
  for (const auto& f : ReferenceRows("pictures", 4))
    EXPECT_EQ(Picture(std::stoi(f[1]), int32_t(std::stol(f[2])), f[0].c_str()), f[3]) << f[0] << " " << f[2];
}

TEST_F(InterpTest, PictureEdgeCases) {
  EXPECT_EQ(Picture(3, 0, "V=###V"), "V=?typ?V");
  EXPECT_EQ(Picture(2, FloatBits(1.5f), "##,## V"), " 1,50 V");
  EXPECT_EQ(Picture(2, FloatBits(2.75f), "U=#,#"), "U=2,8");
  FmtPicture fp;
  Fmt_ParseDisplayFormat("\\bar(1,2)", 0, &fp);
  EXPECT_EQ(fp.Numeric, 0);
  Fmt_ParseDisplayFormat("x \\meter y", 0, &fp);
  EXPECT_EQ(fp.Numeric, 0);
  // The 0 in "T0" belongs to the prefix and must not count as a digit place or as a request for
  // leading zeros. The width of 4 includes the point.
  Fmt_ParseDisplayFormat("T0=##.#", 0, &fp);
  EXPECT_EQ(fp.Digits, 3);
  EXPECT_EQ(fp.Width, 4);
  EXPECT_EQ(fp.Decimals, 1);
  EXPECT_EQ(fp.LeadingZeros, 0);
  Fmt_ParseDisplayFormat("\\#\\.## rest ##", 1, &fp);
  EXPECT_EQ(fp.Digits, 2);
  EXPECT_EQ(fp.Decimals, -1);
  // With 1 as second argument the scan stops at the blank; both escapes count in the length.
  EXPECT_EQ(fp.ScannedLength, 6);
  Fmt_ParseDisplayFormat("##,##", 0, &fp);
  EXPECT_EQ(fp.PointChar, ',');
  EXPECT_EQ(fp.Decimals, 2);
}

TEST_F(InterpTest, LongPicturesStayInsideTheBuffer) {
  std::string picture = "v=" + std::string(400, '#') + ".##";
  std::string out = Picture(2, FloatBits(1.5f), picture.c_str(), 64);
  EXPECT_EQ(out.size(), 22u);  // prefix and the 20 characters a float may use
  // Ten bytes hold nine characters and the terminator.
  out = Picture(2, FloatBits(1.5f), picture.c_str(), 10);
  EXPECT_EQ(out.size(), 9u);
  std::string longPrefix(600, 'p');
  longPrefix += "##";
  out = Picture(1, 5, longPrefix.c_str(), 129);
  EXPECT_EQ(out.size(), 128u);
  // the formatter output cursor in the string buffer never runs past it
  Fmt_SetOutput(Intp->StringBuf, sizeof Intp->StringBuf);
  Fmt_Float(400, 2, 0, 1.0);
  EXPECT_EQ(std::strlen(Intp->StringBuf), 128u);
}

TEST_F(InterpTest, BytesToHex) {
  const uint8_t bytes[] = {1, 171, 255};
  char out[16];
  Fmt_BytesToHex(bytes, 2, out, sizeof out);
  EXPECT_STREQ(out, "01 AB");
  // "01 AB" with its terminator fills all 6 bytes, so the third byte is dropped whole. Two bytes
  // cannot hold even one pair.
  Fmt_BytesToHex(bytes, 3, out, 6);
  EXPECT_STREQ(out, "01 AB");
  Fmt_BytesToHex(bytes, 3, out, 2);
  EXPECT_STREQ(out, "");
}

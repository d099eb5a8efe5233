/*
 * Runs the interpreter's scanners over short texts and checks both the result and the place where
 * scanning stopped. Scanners that work on the shared cursor Intp->ScanPtr are wrapped in At, which
 * sets the cursor, calls the scanner and hands back the unread rest; others, such as
 * Scan_PtrAcceptKeyword, take their own pointer, cursor or text. The rest matters as much as the
 * value, because whatever is parsed next starts there. The last test goes through Eval and the
 * message log instead.
 */
#include <cstring>

#include "interp_fixture.h"

namespace {
// Runs fn with the scan cursor on text; returns what is left unread.
template <typename Fn>
std::string At(const char* text, Fn fn) {
  Intp->ScanPtr = text;
  fn();
  // The conversion to std::string copies the rest, so the tests compare characters and not
  // addresses. ScanPtr itself keeps pointing into text.
  return Intp->ScanPtr;
}
}  // namespace

TEST_F(InterpTest, IntegersWithPrefixesAndDefaultRadix) {
  // Only a lower-case 0x is a hex prefix: "0X1F" reads as 0 and stops at the X. EF_BIN ends "102"
  // before the digit 2, leaving binary 10 = 2. 4294967296 is 2 to the power of 32, so nothing
  // remains of it in 32 bits, yet its digits are consumed.
  struct {
    const char* text;
    uint8_t flags;
    int32_t value;
    const char* rest;
  } cases[] = {
      {"$1f", 0, 31, ""},        {"0x1F", 0, 31, ""},     {"#17", 0, 17, ""},       {"%1011", 0, 11, ""},
      {"-$10", 0, -16, ""},      {"0X1F", 0, 0, "X1F"},   {"10", EF_HEX, 16, ""},    {"102", EF_BIN, 2, "2"},
      {" +7", 0, 7, ""},         {"4294967296", 0, 0, ""}, {"-2147483648", 0, INT32_MIN, ""}, {"abc", 0, 0, "abc"},
  };
  for (const auto& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(At(c.text, [&] { v = Scan_ParseInteger(c.flags); }), c.rest) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST_F(InterpTest, FloatsWithFractionAndExponent) {
  double d = 0;
  EXPECT_EQ(At("1.25e2", [&] { d = Scan_ParseFloat(); }), "");
  EXPECT_DOUBLE_EQ(d, 125.0);
  EXPECT_EQ(Intp->FloatDigits, 3);
  // Two points in a row do not belong to the number, so both stay unread.
  EXPECT_EQ(At("1..5", [&] { d = Scan_ParseFloat(); }), "..5");
  EXPECT_DOUBLE_EQ(d, 1.0);
  // The oversized exponent is consumed but not applied, which leaves the mantissa 1.0.
  EXPECT_EQ(At("1e40", [&] { d = Scan_ParseFloat(); }), "");
  EXPECT_DOUBLE_EQ(d, 1.0);
  At("-0.0001234567891", [&] { d = Scan_ParseFloat(); });
  EXPECT_DOUBLE_EQ(d, -0.0001234567891);
  At("3000000000.75", [&] { d = Scan_ParseFloat(); });
  EXPECT_DOUBLE_EQ(d, 3000000000.75);
  At("2.5e-3", [&] { d = Scan_ParseFloat(); });
  EXPECT_DOUBLE_EQ(d, 0.0025);
}

TEST_F(InterpTest, StringsNamesAndAcceptance) {
  char buf[129];
  EXPECT_EQ(At("\"a\\\"b\" x", [&] { Scan_ParseStringOrName(buf, 128); }), " x");
  EXPECT_STREQ(buf, "a\"b");
  // The literal is split because C is a hex digit and would otherwise become part of the \xB0
  // escape.
  At("\xB0" "C", [&] { Scan_ParseStringOrName(buf, 128); });
  EXPECT_STREQ(buf, "\xB0" "C");
  At("12abc+", [&] { Scan_ParseStringOrName(buf, 128); });
  EXPECT_STREQ(buf, "12abc");
  // The size argument counts characters without the terminator: 3 gives "abc" and needs four
  // bytes. That is why buf has 129 bytes for a limit of 128.
  At("\"abcdef\"", [&] { Scan_ParseStringOrName(buf, 3); });
  EXPECT_STREQ(buf, "abc");

  int r = 0;
  EXPECT_EQ(At(" = 1", [&] { r = Scan_AcceptAssign(); }), " 1");
  EXPECT_EQ(r, 1);
  EXPECT_EQ(At(":=1", [&] { r = Scan_AcceptAssign(); }), "1");
  EXPECT_EQ(At("==1", [&] { r = Scan_AcceptAssign(); }), "==1");
  EXPECT_EQ(r, 0);
  // An assignment sign followed by another = is refused here and the cursor stays put, while the
  // EvalCursor variant below takes the := and leaves the second = unread.
  EXPECT_EQ(At(":==", [&] { r = Scan_AcceptAssign(); }), ":==");
  EvalCursor cursor;
  Eval_InitCursor(&cursor, ":==");
  EXPECT_EQ(Scan_CursorAcceptAssign(&cursor), 1);
  EXPECT_STREQ(cursor.Text, "=");

  // An underscore ends a keyword but a letter continues it. Scan_AcceptText has no such rule and
  // takes "blue" out of "blueish".
  const char* p = "BOOL_X";
  EXPECT_EQ(Scan_PtrAcceptKeyword(&p, "BOOL"), 1);
  p = "BOOLX";
  EXPECT_EQ(Scan_PtrAcceptKeyword(&p, "BOOL"), 0);
  EXPECT_EQ(At("blueish", [&] { r = Scan_AcceptText("blue"); }), "ish");

  char arg[129];
  // Commas and brackets inside quotes or inside the nested call do not end the argument; the first
  // comma at the outer level does.
  EXPECT_EQ(At("f(a,\"x,)\"),b)", [&] { Scan_CopyArgumentText(arg, 128); }), ",b)");
  EXPECT_STREQ(arg, "f(a,\"x,)\")");

  char esc[8];
  Scan_EscapeText("a\"b\\c", esc, sizeof esc);
  EXPECT_STREQ(esc, "a\\\"b\\\\c");
  // Here the size includes the terminator. The escaped quote takes two bytes, which after "ab"
  // would need five in all, so the pair is dropped whole and no lone backslash is left.
  Scan_EscapeText("ab\"", esc, 4);
  EXPECT_STREQ(esc, "ab");
  // An unknown escape such as \x keeps its backslash.
  char un[] = "a\\nb\\\\c\\x";
  Scan_UnescapeText(un);
  EXPECT_STREQ(un, "a\nb\\c\\x");
}

TEST_F(InterpTest, WildcardCompareMatchesWithBacktracking) {
  // The result is 0 for a match, otherwise the sign tells which text sorts first, as with strcmp.
  // Flag 1 ignores case, flag 2 ends the subject at the line break. In "a.txt.txt" the first
  // ".txt" after the star leaves text over, so the star has to take in more and try again.
  struct {
    const char* subject;
    const char* pattern;
    int flags;
    int result;
  } cases[] = {
      {"abc.txt", "*.txt", 0, 0},   {"abc.txt.bak", "*.txt", 0, -1}, {"ABC", "abc", 1, 0},
      {"ABC", "abc", 0, -1},        {"abcd", "abc", 0, 1},           {"ab", "abc", 0, -1},
      {"x", "*", 0, 0},             {"", "*", 0, 0},                 {"abc", "abc*", 0, 0},
      {"a.txt.txt", "*.txt", 0, 0}, {"README.TXT", "*.txt", 1, 0},   {"aXbXc", "a*b?c", 0, 0},
      {"abcbd", "a*bd", 0, 0},      {"abd", "a?c", 0, 1},            {"line\r\nrest", "line", 2, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Scan_WildcardCompare(c.subject, c.pattern, c.flags), c.result) << c.subject << " " << c.pattern;
}

TEST_F(InterpTest, FindTextAndTerminalCharacters) {
  EXPECT_EQ(Scan_FindText("T=23.5C", "T=", 0, 0), 0);
  EXPECT_EQ(Scan_FindText("abcabc", "ca", 0, 0), 2);
  EXPECT_EQ(Scan_FindText("abc", "x", 0, 0), -1);
  // The third argument limits how many pattern characters count: with 2 only "de" is searched,
  // found at index 3. Flag 2 in the next call stops the search at the line break.
  EXPECT_EQ(Scan_FindText("abcdef", "dexx", 2, 0), 3);
  EXPECT_EQ(Scan_FindText("ab\ncd", "cd", 0, 2), -1);
  EXPECT_EQ(Scan_FindText(nullptr, "a", 0, 0), -1);
  EXPECT_EQ(Scan_AnsiToTerminalChar(228), 132);
  EXPECT_EQ(Scan_AnsiToTerminalChar(65), 65);
  char out[8];
  // The limit 5 counts characters without the terminator, so six bytes are written. The literals
  // are split because a and b are hex digits.
  Scan_AnsiTextToTerminal("\xE4\xF6\xFC" "abcdef", out, 5);
  EXPECT_STREQ(out, "\x84\x94\x81" "ab");
}

TEST_F(InterpTest, DataBytesWithSizeSuffixes) {
  // Bytes without a prefix are hexadecimal until a # value appears: after #1 the plain 20 is
  // decimal, and its point is read with it, leaving "w". Written as #20.w it becomes a word. Plain
  // suffixes store the low byte first, those with m the high byte first.
  struct {
    const char* text;
    std::vector<uint8_t> bytes;
    const char* rest;
  } cases[] = {
      {"12,34.w,\"AB\",#10", {0x12, 0x34, 0x00, 0x41, 0x42, 0x0A}, ""},
      {"0x1234.mw", {0x12, 0x34}, ""},
      {"#1,20.w", {0x01, 0x14}, "w"},
      {"#1,#20.w", {0x01, 0x14, 0x00}, ""},
      {"1.l", {0x01, 0x00, 0x00, 0x00}, ""},
      {"(2+3).il", {0x05, 0, 0, 0}, ""},
      {"1.flt", {0x00, 0x00, 0x80, 0x3F}, ""},
      {"1.flt_m", {0x3F, 0x80, 0x00, 0x00}, ""},
      {"1.mx", {}, "x"},
  };
  for (const auto& c : cases) {
    uint8_t buf[16] = {};
    int n = 0;
    EXPECT_EQ(At(c.text, [&] { n = Scan_ParseDataBytes(buf, 16); }), c.rest) << c.text;
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + n), c.bytes) << c.text;
  }
  uint8_t small[3];
  int n = 0;
  // The long needs four bytes but only three fit, so output ends at the buffer size.
  At("1.l,2", [&] { n = Scan_ParseDataBytes(small, 3); });
  EXPECT_EQ(n, 3);
}

TEST_F(InterpTest, DatesAndTimesAndHex) {
  for (const char* text : {"2020-01-22T10:30:15", "2020-01-22 10:30:15"}) {
    ScanDate d{};
    ScanTime t{};
    int ok = 0;
    At(text, [&] { ok = Scan_ParseDateTime(&d, &t); });
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(d.Year, 2020);
    EXPECT_EQ(d.Month, 1);
    EXPECT_EQ(d.Day, 22);
    EXPECT_EQ(t.Hour, 10);
    EXPECT_EQ(t.Minute, 30);
    EXPECT_EQ(t.Second, 15);
  }
  uint8_t bytes[4];
  const char* end = nullptr;
  // Blanks between bytes are skipped, whereas the colon ends the conversion and is reported
  // through end.
  EXPECT_EQ(Scan_HexTextToBytes(" 01 ab FF:00", bytes, 4, &end), 3);
  EXPECT_EQ(bytes[1], 0xAB);
  EXPECT_STREQ(end, ":00");
  int count = 0;
  uint32_t v = 0;
  At(" 0x1F", [&] { v = Scan_ParseHexCount(&count); });
  EXPECT_EQ(v, 0x1Fu);
  // The count covers the 0x prefix but not the leading blank.
  EXPECT_EQ(count, 4);
}

TEST_F(InterpTest, NonBreakingSpaceIsReportedOncePerText) {
  Interp_SetContext(IC_IDLE);
  const char* text = "1+\xA0" "2";
  // Five evaluations of one text leave a single message; a different text with the same character
  // is reported anew.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Eval(text).value, 3);
  auto log = DrainLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("non breaking spaces"), std::string::npos);
  EXPECT_EQ(Eval("4*\xA0" "5").value, 20);
  EXPECT_EQ(DrainLog().size(), 1u);
}

/*
 * Checks the bounded string and memory helpers, the number parsers and the prefix, path and URL
 * tests against literal inputs. Each parser is judged by two results: what it returns and where it
 * stopped, given as a count or by a cursor that the call moves. Failure cases matter as much as
 * matches, since callers go on from the same cursor after a refusal. The tests share no state.
 */
#include "base/common_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(CommonText, BoundedStrings) {
  char buf[6];
  // Without this fill, a terminator left by chance in the buffer could hide a copy that forgot to
  // write its own.
  std::memset(buf, 'x', sizeof buf);
  StrCopyBounded(buf, "abcdefgh", 6);
  EXPECT_STREQ(buf, "abcde");
  StrCopyBounded(buf, "ab", 6);
  EXPECT_STREQ(buf, "ab");
  buf[0] = 'q';
  // A size of 0 leaves no room even for the terminator, so the first byte must stay.
  StrCopyBounded(buf, "ab", 0);
  EXPECT_EQ(buf[0], 'q');
  EXPECT_EQ(StrLenBounded("abcdef", 4), 4);
  EXPECT_EQ(StrLenBounded("ab", 4), 2);
  EXPECT_EQ(StrLenBounded(nullptr, 4), 0);
  EXPECT_EQ(ToLowerAscii('Q'), 'q');
  EXPECT_EQ(ToLowerAscii('['), '[');
  EXPECT_EQ(ToLowerAscii(0xC4), 0xC4);

  char block[8] = "abcdefg";
  MemZero(block + 2, 3);
  // Eight bytes are compared, so the terminator behind "fg" is checked too; a string compare would
  // stop at the first zeroed byte.
  EXPECT_EQ(std::memcmp(block, "ab\0\0\0fg", 8), 0);
  MemCopy(block, "XYZ", 3);
  EXPECT_EQ(std::memcmp(block, "XYZ\0\0fg", 8), 0);
  // A negative count must copy nothing; turned into an unsigned size it would become a huge
  // length.
  MemCopy(block, "!!", -1);
  EXPECT_EQ(block[0], 'X');
}

TEST(CommonText, ParseDecimal) {
  int32_t v = 99;
  // The result counts all characters passed over: two blanks, the sign and two digits make 5, and
  // 'x' ends the number.
  EXPECT_EQ(ParseDecimal("  -12x", &v), 5);
  EXPECT_EQ(v, -12);
  EXPECT_EQ(ParseDecimal(nullptr, &v), 0);
  EXPECT_EQ(ParseDecimal("  +", &v), 3);  // blanks and sign count, value 0
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ParseDecimal("\t5", &v), 0);  // only blanks are skipped
  EXPECT_EQ(ParseDecimal("4294967297", &v), 10);  // wraps in 32 bits
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ParseDecimal("-2147483648", &v), 11);
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_EQ(ParseDecimalValue(" 77abc"), 77);
  EXPECT_EQ(ParseDecimalValue("abc"), 0);

  v = 99;
  // Unlike ParseDecimal, the saturating parser needs a digit: without one it returns 0 and leaves
  // the target alone.
  EXPECT_EQ(ParseDecimalSaturated("  +", &v), 0);  // no digit: nothing read
  EXPECT_EQ(v, 99);
  EXPECT_EQ(ParseDecimalSaturated(" -12x", &v), 4);
  EXPECT_EQ(v, -12);
  // Clamping does not shorten the count: all 20 digits are consumed, so the cursor does not end up
  // inside the number.
  EXPECT_EQ(ParseDecimalSaturated("99999999999999999999", &v), 20);
  EXPECT_EQ(v, INT32_MAX);
  EXPECT_EQ(ParseDecimalSaturated("-2147483649", &v), 11);
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_EQ(ParseDecimalSaturated("-2147483648", &v), 11);
  EXPECT_EQ(v, INT32_MIN);
}

TEST(CommonText, CursorParsers) {
  const char* t = "1fz";
  EXPECT_EQ(ParseHexDigits(&t, 2), 0x1Fu);
  EXPECT_STREQ(t, "z");
  t = "aBcD";
  EXPECT_EQ(ParseHexDigits(&t, 2), 0xABu);
  EXPECT_STREQ(t, "cD");
  // The digit limit is a maximum: only "cD" is left, and the terminator ends the scan after two of
  // eight.
  EXPECT_EQ(ParseHexDigits(&t, 8), 0xCDu);

  t = "=5";
  // A failed match leaves the cursor in place, which the next call relies on to find '='.
  EXPECT_EQ(MatchChar(&t, ':'), 0);
  EXPECT_EQ(MatchChar(&t, '='), 1);
  EXPECT_STREQ(t, "5");
  t = "123ab";
  EXPECT_EQ(SkipDigits(&t), 3);
  EXPECT_STREQ(t, "ab");

  t = " \tGOTO5";
  // Blank, tab and four letters give 6. No word end is needed behind the keyword, as '5' follows
  // directly.
  EXPECT_EQ(MatchKeyword(&t, "GOTO"), 6);
  EXPECT_STREQ(t, "5");
  t = "  Goto";
  EXPECT_EQ(MatchKeyword(&t, "GOTO"), 0);  // with case
  // A refusal also gives back the leading blanks, so another keyword can be tried from the same
  // place.
  EXPECT_STREQ(t, "  Goto");
  t = "GO";
  EXPECT_EQ(MatchKeyword(&t, "GOTO"), 0);
  EXPECT_STREQ(t, "GO");
}

TEST(CommonText, CompareNoCase) {
  EXPECT_EQ(CompareNoCaseN("abc", "ABD", 2), 0);
  EXPECT_LT(CompareNoCaseN("abc", "ABD", 3), 0);
  // A limit of 0 or less means no limit: the whole texts are compared, and the longer one is
  // greater.
  EXPECT_GT(CompareNoCaseN("abc", "ab", 0), 0);
  EXPECT_GT(CompareNoCaseN("abc", "ab", -5), 0);
  EXPECT_EQ(CompareNoCase("Hello", "hELLO"), 0);
  EXPECT_LT(CompareNoCase("", "a"), 0);
  EXPECT_EQ(CompareNoCaseN("ab", "AB", 10), 0);  // ends of both texts within n
}

// The characters next to each digit range are no digits; a byte above 127
// (a negative char) is none either.
TEST(CommonText, HexDigitValue) {
  const struct {
    int c, value;
  } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'/', -1}, {':', -1},
               {'@', -1}, {'G', -1}, {'`', -1}, {'g', -1}, {0, -1},   {char(0xE1), -1}};
  for (const auto& k : cases) EXPECT_EQ(HexDigitValue(k.c), k.value) << "character " << k.c;
}

// Blanks and tabs are skipped, only blanks when a tab is part of the syntax;
// a line break or a non-breaking space (160) stops both.
TEST(CommonText, SkipBlanks) {
  const struct {
    const char* text;
    int all, blanksOnly;  // characters skipped
  } cases[] = {{"", 0, 0}, {"x", 0, 0}, {"  x", 2, 2}, {" \t x", 3, 1}, {"\t", 1, 0}, {" \n x", 1, 1}, {" \xA0x", 1, 1}};
  for (const auto& k : cases) {
    EXPECT_EQ(SkipBlanks(k.text) - k.text, k.all) << '"' << k.text << '"';
    EXPECT_EQ(SkipBlanks(k.text, true) - k.text, k.blanksOnly) << '"' << k.text << '"';
  }
  EXPECT_EQ(SkipBlanks(nullptr), nullptr);
}

TEST(CommonText, StartsWith) {
  EXPECT_TRUE(StartsWith("!connect!", "!connect"));
  EXPECT_TRUE(StartsWith("abc", ""));
  EXPECT_FALSE(StartsWith("ab", "abc"));  // a text shorter than the prefix
  EXPECT_FALSE(StartsWith("Abc", "abc"));
  EXPECT_TRUE(StartsWithNoCase("Content-Type: x", "content-type:"));
  EXPECT_TRUE(StartsWithNoCase("abc", ""));
  EXPECT_FALSE(StartsWithNoCase("ab", "abc"));
  // The two brackets differ only in bit 0x20, as upper and lower case letters do, so folding by
  // that bit alone would match them.
  EXPECT_FALSE(StartsWithNoCase("[x", "{x"));  // only letters fold: '[' is no '{'
}

TEST(CommonText, PathsAndErrorTexts) {
  EXPECT_STREQ(PathFileName("C:\\dir\\sub/file.xut"), "file.xut");  // behind the last separator of either kind
  EXPECT_STREQ(PathFileName("a/b\\c"), "c");
  EXPECT_STREQ(PathFileName("/home/u/file.xut"), "file.xut");
  EXPECT_STREQ(PathFileName("file.xut"), "file.xut");
  EXPECT_STREQ(PathFileName("dir\\"), "");

  EXPECT_STREQ(FileErrorText(0), "ok");
  EXPECT_STREQ(FileErrorText(-3), "File I/O error");
  EXPECT_STREQ(FileErrorText(-17), "illegal file or path name");
  EXPECT_STREQ(FileErrorText(-18), "medium not inserted");
  EXPECT_STREQ(FileErrorText(-19), "error code -19");
  EXPECT_STREQ(FileErrorText(5), "error code 5");
}

TEST(CommonText, UrlPrefixLength) {
  struct Case {
    const char* text;
    int result, length;
  } cases[] = {
      {"http://host.example/path/x.html?a=1&b=2#frag rest", 2, 44},
      {"HTTPS://a.b\tmore", 2, 11},
      {"ftp://x", 2, 7},
      {"file://c:/x", 0, 0},  // ':' ends the scan and is no end character
      {"www.example.com", 1, 15},
      {"www.example.com:8080", 0, 0},
      {"http://a?b?c", 0, 0},
      {"http://a&b?c", 0, 0},
      {"http://a#b#c", 0, 0},
      {"http://a#b/c", 0, 0},  // no '/' inside the fragment
      {"mailto:x@y", 0, 0},
      {"http://a.b\\c d", 2, 12},
  };
  for (const auto& c : cases) {
    // The preset of -1 shows that the length is set to 0 on a refusal too, not left as it was.
    int len = -1;
    EXPECT_EQ(UrlPrefixLength(c.text, &len), c.result) << c.text;
    EXPECT_EQ(len, c.length) << c.text;
  }
  EXPECT_EQ(UrlPrefixLength("www.x", nullptr), 1);
  EXPECT_EQ(UrlPrefixLength(nullptr, nullptr), 0);
}

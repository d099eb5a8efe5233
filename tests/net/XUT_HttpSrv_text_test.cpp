// The web server's bounded text, keyword and address helpers; the HTML and URL
// escapers against Python's html.escape and urllib.parse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "python_lines.h"
#include "net/XUT_HttpSrv_text.h"

namespace {

// Reads two hex digits per byte, so "4a" becomes the one character 74. A last odd digit is
// dropped, and std::stoi throws on a pair that doesn't start with a hex digit.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Empty fields are kept: a line with three tabs gives four parts, even where a part is empty. The
// size check in EscapersAgreeWithPython relies on this.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0, pos;
  while ((pos = line.find('\t', start)) != std::string::npos) parts.push_back(line.substr(start, pos - start)), start = pos + 1;
  parts.push_back(line.substr(start));
  return parts;
}

}  // namespace

TEST(HttpText, AppendingStaysInsideTheBuffer) {
  char buf[10];
  std::memset(buf, '#', sizeof buf);
  char* out = buf;
  // The second argument points one past the buffer. Of 10 bytes, 8 take text, buf[8] takes the
  // terminator and buf[9] stays untouched, so the room for text is the size minus 2.
  EXPECT_EQ(HttpSrv_AppendString(&out, buf + 10, "abcdefghijklmnop"), 8);
  EXPECT_EQ(std::string(buf), "abcdefgh");
  EXPECT_EQ(buf[9], '#') << "the last byte is never written";
  EXPECT_EQ(HttpSrv_AppendChar(&out, buf + 10, 'x'), 0);
  EXPECT_EQ(HttpSrv_AppendCRLF(&out, buf + 10), 0);

  // The width pads on the left and is also a limit: -42 needs three characters, so width 2 writes
  // nothing instead of a cut number. Width 0 sets no limit of its own, yet 16 digits are still
  // refused where 15 pass.
  struct IntCase {
    int64_t value;
    int width;
    const char* text;
    int result;
  } ints[] = {
      {-42, 5, "  -42", 5}, {-42, 2, "", 0},   {-42, 3, "-42", 3},  {0, 0, "0", 1},
      {123456789012345LL, 0, "123456789012345", 15}, {1234567890123456LL, 0, "", 0}, {7, 3, "  7", 3},
  };
  for (const IntCase& c : ints) {
    char b[32] = "";
    char* o = b;
    EXPECT_EQ(HttpSrv_AppendInt(&o, b + sizeof b, c.value, c.width), c.result) << c.value << "," << c.width;
    EXPECT_EQ(std::string(b), c.text) << c.value << "," << c.width;
  }
  char small[6] = "";
  out = small;
  EXPECT_EQ(HttpSrv_AppendInt(&out, small + 6, 12345, 0), 0) << "does not fit the buffer: nothing";
  // Four digits are exactly what 6 bytes allow. This passes only because the refused call before
  // it left out where it was.
  EXPECT_EQ(HttpSrv_AppendInt(&out, small + 6, 1234, 0), 4);

  char big[700];
  out = big;
  std::string longText(600, 'y');
  // The cut at 512 comes from the function itself, since the buffer has room for all 600
  // characters.
  EXPECT_EQ(HttpSrv_AppendFormatted(&out, big + sizeof big, "%s", longText.c_str()), 512);
  out = big;
  HttpSrv_AppendContentLength(&out, big + sizeof big, 768054);
  HttpSrv_AppendContentType(&out, big + sizeof big, HTTP_CT_BMP);
  // A type without a keyword still gets its header name and line end, with nothing between them.
  HttpSrv_AppendContentType(&out, big + sizeof big, 0x12345);
  EXPECT_EQ(std::string(big), "Content-Length: 768054\r\nContent-Type:image/bmp\r\nContent-Type:\r\n");
}

TEST(HttpText, PaddingWordsLinesAndHexDigits) {
  char t[16] = "abcdef";
  // The width includes a closing space: at width 4, "abcdef" keeps three letters and "ab" gains
  // two spaces. Width 1 below is the exception, keeping its letter and no space.
  EXPECT_EQ(HttpSrv_PadWithSpaces(t, 4), t + 4);
  EXPECT_EQ(std::string(t), "abc ");
  std::strcpy(t, "ab");
  HttpSrv_PadWithSpaces(t, 4);
  EXPECT_EQ(std::string(t), "ab  ");
  std::strcpy(t, "abc");
  HttpSrv_PadWithSpaces(t, 1);
  EXPECT_EQ(std::string(t), "a");

  struct WordCase {
    const char* in;
    int max;
    const char* word;
    const char* rest;
  } words[] = {
      {"  /index.htm HTTP/1.1", 511, "/index.htm", " HTTP/1.1"},
      {"\"a b\"c", 10, "a b", "c"},
      {"\"open\r\nx", 10, "open", "\r\nx"},
      {"abcdefgh rest", 3, "abc", " rest"},
      {"", 5, "", ""},
  };
  // The limit cuts only the stored word, not what is read: with max 3, "abcdefgh" is stored as
  // "abc" but p moves past all eight letters. A quoted word may hold spaces and ends at its
  // closing quote, which is consumed, or at the line end.
  for (const WordCase& c : words) {
    char w[16];
    const char* p = c.in;
    EXPECT_EQ(HttpSrv_ParseWord(&p, w, c.max), int(std::strlen(c.word))) << c.in;
    EXPECT_EQ(std::string(w), c.word) << c.in;
    EXPECT_EQ(std::string(p), c.rest) << c.in;
  }
  char line[8];
  const char* p = "Mozilla/5.0\r\nAccept";
  // The limit leaves out the terminator, so 7 goes with a buffer of 8.
  EXPECT_EQ(HttpSrv_CopyRestOfLine(&p, line, 7), 7);
  EXPECT_EQ(std::string(line), "Mozilla");

  p = "4G";
  // A failed parse leaves p at the start, although the 4 alone was valid.
  EXPECT_EQ(HttpSrv_ParseHexDigits(2, &p), -1);
  EXPECT_EQ(std::string(p), "4G");
  p = "4a";
  EXPECT_EQ(HttpSrv_ParseHexDigits(2, &p), 74);
  EXPECT_EQ(*p, 0);
  p = "  \tx";
  EXPECT_EQ(HttpSrv_SkipSpaces(&p), 'x');
  HttpSrv_SkipToEnd(&p);
  EXPECT_EQ(*p, 0);
  p = "content-LENGTH: 5";
  EXPECT_EQ(HttpSrv_SkipLiteral(&p, "Content-Length:"), 0);
  // This can match only because the failed case-sensitive try did not move p.
  EXPECT_EQ(HttpSrv_SkipLiteralNoCase(&p, "Content-Length:"), 1);
  EXPECT_EQ(std::string(p), " 5");
}

TEST(HttpText, PercentDecodingOfQueriesAndPaths) {
  struct Case {
    const char* in;
    int max;
    const char* out;
    int used;
  } cases[] = {
      {"x%41y+z#frag", 20, "xAy z", 7},   {"a=1&b=2", 20, "a=1", 3},      {"%00a", 20, "a", 4},
      {"%zz1", 20, "1", 4},               {"%4", 20, "", 2},            {"%4&x", 20, "", 2},
      {"abcdef&g", 3, "abc", 6},          {"%e9%E9", 20, "\xe9\xe9", 6},
  };
  // The result counts characters read, not written: "x%41y+z" reads 7 and writes 5. Reading goes
  // on to the delimiter after the output is full, so "abcdef&g" with max 3 gives 6. Null bytes and
  // broken escapes are dropped.
  for (const Case& c : cases) {
    char b[32];
    EXPECT_EQ(HttpSrv_CopyUntilDelimiter(c.in, b, c.max, '&', '#'), c.used) << c.in;
    EXPECT_EQ(std::string(b), c.out) << c.in;
  }
  char path[32];
  // A plus stays a plus in a path, unlike in a query. The dots are decoded but not resolved, so a
  // caller can find ".." in the result.
  EXPECT_EQ(HttpSrv_DecodePath("/%2e%2e/a+b?q", path, 31, '?', '#'), 11);
  EXPECT_EQ(std::string(path), "/../a+b");
}

TEST(HttpText, KeywordsMimeListsAndSearch) {
  const char* p = "POST /x";
  // A match also consumes the blank after the keyword; without one the result is 0 and p stays
  // put.
  EXPECT_EQ(HttpSrv_ParseKeyword(&p, HttpSrv_MethodTable), 1u);
  EXPECT_EQ(std::string(p), "/x");
  p = "FOO / HTTP/1.0";
  EXPECT_EQ(HttpSrv_ParseKeyword(&p, HttpSrv_MethodTable), 0u);
  EXPECT_EQ(std::string(p), "FOO / HTTP/1.0");
  p = "\r\ncontent-type: text/plain";
  EXPECT_EQ(HttpSrv_ParseKeywordNoCase(&p, HttpSrv_HeaderTable), 9u);
  p = "\"attachment\"; x";
  EXPECT_EQ(HttpSrv_ParseKeyword(&p, HttpSrv_DispositionTable), 2u);
  EXPECT_EQ(std::string(p), "; x");
  p = "text/html; charset=ISO-8859-1";
  EXPECT_EQ(HttpSrv_ParseKeyword(&p, HttpSrv_ContentTypeTable), 0x4u) << "the longer text stands first";
  EXPECT_STREQ(HttpSrv_KeywordText(0x4000, HttpSrv_ContentTypeTable), "application/octet-stream");
  // The lookup wants one exact value, so several type bits together find no text.
  EXPECT_STREQ(HttpSrv_KeywordText(0x7, HttpSrv_ContentTypeTable), "");

  EXPECT_EQ(HttpSrv_ParseMimeTypeList("text/html,application/xhtml+xml,*/*\r\nX: image"), 0x8u | 0x8000u | 0xFFFFFFu);
  EXPECT_EQ(HttpSrv_ParseMimeTypeList(" image/bmp, audio/x-wav"), 0x20u | 0x200u);

  const char* ua = "Mozilla/5.0 (Linux; Android 12) Mobile Safari";
  EXPECT_NE(HttpSrv_FindString(ua, "MOBILE", 200, HTTP_FIND_NOCASE), nullptr);
  EXPECT_EQ(HttpSrv_FindString(ua, "MOBILE", 200, 0), nullptr);
  EXPECT_EQ(HttpSrv_FindString(ua, "Linux", 10, 0), nullptr) << "the match must lie within n characters";
  EXPECT_EQ(HttpSrv_FindString(ua, "Linux", 0, 0), nullptr);
  // With this flag the count of 0 no longer limits the search; "Linux" starts at offset 13.
  EXPECT_EQ(HttpSrv_FindString(ua, "Linux", 0, HTTP_FIND_TEXT_LENGTH), ua + 13);
  const char* text = "abc script.Run";
  EXPECT_EQ(HttpSrv_FindStringEnd(text, "script.", 255), text + 11);
}

// Python's html.escape, urllib.parse.quote and quote_plus on the same texts:
// our escapes are byte for byte theirs, and our decoder reads theirs back.
TEST(HttpText, EscapersAgreeWithPython) {
  std::vector<std::string> lines = PythonScriptLines("tests/net/reference_web.py", "escape");
  ASSERT_EQ(lines.size(), 300u);
  for (const std::string& line : lines) {
    std::vector<std::string> f = Split(line);
    ASSERT_EQ(f.size(), 4u);
    std::string raw = FromHex(f[0]);
    char buf[400];
    char* out = buf;
    HttpSrv_AppendHtmlEscaped(&out, buf + sizeof buf, raw.c_str());
    EXPECT_EQ(std::string(buf), FromHex(f[1])) << f[0];
    out = buf;
    HttpSrv_AppendUrlEncoded(&out, buf + sizeof buf, raw.c_str());
    EXPECT_EQ(std::string(buf), FromHex(f[2])) << f[0];
    char back[64];
    std::string form = FromHex(f[3]);
    // Reading the full length shows that no bare & or # in the encoded form stopped the decoder
    // early.
    EXPECT_EQ(HttpSrv_CopyUntilDelimiter(form.c_str(), back, 63, '&', '#'), int(form.size()));
    EXPECT_EQ(std::string(back), raw) << f[3];
  }
  // An entity or escape that does not fit is left out whole.
  char b[8];
  char* out = b;
  // Room is 8 - 2 = 6: "abc" and the four characters of "&lt;" make 7. Writing stops there, so the
  // d that would still fit is not added either.
  EXPECT_EQ(HttpSrv_AppendHtmlEscaped(&out, b + sizeof b, "abc<d"), 3);
  EXPECT_EQ(std::string(b), "abc");
  out = b;
  EXPECT_EQ(HttpSrv_AppendUrlEncoded(&out, b + sizeof b, "abcd e"), 4);
  EXPECT_EQ(std::string(b), "abcd");
}

/*
 * Checks the JSON scanner, reader and writer, first with literal texts and then against Python's
 * json module. The scanning calls take a pointer to the text cursor, move it past what they
 * accepted and return the number of characters, or return 0 with the cursor unmoved. JSON_FindKey
 * yields a pointer to a member's value, which the read calls then convert. For the comparison, a
 * Python script run through a pipe supplies documents with their expected values, and later loads
 * the strings written here.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "python_lines.h"
#include "base/code_pages.h"

namespace {

// Output lines of the reference script, however long.
std::vector<std::string> JsonReference(const std::string& args) {
  // The shell splits args into words, so a command and a path can be passed in one string; only
  // the script's own path is quoted.
  std::string cmd =
      std::string(PythonInterpreter()) + " '" + XUT_SOURCE_DIR + "/tests/base/json_reference.py' " + args;
  std::vector<std::string> lines;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return lines;
  // The output is gathered whole before it is split, because a line can cross the border between
  // two chunks.
  std::string all;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) all.append(chunk, n);
  // A failed script yields no lines at all, so the callers' checks of the line count report it.
  if (pclose(pipe) != 0) return lines;
  size_t start = 0;
  // Only text closed by a line break counts as a line; a remainder without one is dropped.
  for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(all.substr(start, nl - start));
  return lines;
}

// The size must be 1 to 256: the buffer has 256 bytes, and with 0 nothing is written, which would
// leave no terminator for the returned string.
std::string ReadStringAt(const char* text, int size = 256, int encoding = ENC_CP1252) {
  char buffer[256];
  const char* p = text;
  JSON_ReadString(&p, buffer, size, encoding);
  return buffer;
}

std::string Written(const char* text, int room) {
  // One byte more than the room is allocated, and the fill of 'x' keeps a missing terminator from
  // passing as an empty result. The room must be at least 1, or no terminator is written.
  std::vector<char> out(size_t(room) + 1, 'x');
  char* p = out.data();
  JSON_WriteString(&p, out.data() + room, text);
  return std::string(out.data(), std::strlen(out.data()) < size_t(room) ? std::strlen(out.data()) : size_t(room));
}

}  // namespace

TEST(Json, SkipValueTypesAndCounts) {
  // The count includes leading blanks: "  false" gives 7. A keyword needs a delimiter behind it,
  // so "truex" is no value, whereas the comma in "true," ends it and stays unread.
  struct Case {
    const char* text;
    int flags;
    int type;
    int count;
  } cases[] = {
      {"true,", 0, JSON_TRUE, 4},        {"truex", 0, JSON_NONE, 0},      {"-1.5e-3", 0, JSON_NUMBER, 7},
      {"  false]", 0, JSON_FALSE, 7},     {"null}", 0, JSON_NULL, 4},      {"\"a\\\"b\" x", 0, JSON_STRING, 6},
      {"[1, [2], {}]", 0, JSON_ARRAY, 12}, {"{\"a\":{\"b\":[]}}", 0, JSON_OBJECT, 14},
      {"abc", 0, JSON_NONE, 0},           {"abc", JSON_ALLOW_BARE_NAMES, JSON_BARE_NAME, 3},
      {"nope", JSON_ALLOW_BARE_NAMES, JSON_NONE, 0},  // begins like null: never a name
      {"", 0, JSON_NONE, 0},              {"\"open", 0, JSON_NONE, 0},
  };
  for (const Case& c : cases) {
    const char* p = c.text;
    // The preset of -1 proves that the type is set on a refusal as well, to JSON_NONE.
    int type = -1;
    EXPECT_EQ(JSON_SkipValue(&p, c.flags, &type), c.count) << c.text;
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(p, c.text + c.count) << c.text;
  }
}

TEST(Json, ArraysAndObjects) {
  // A comma before the closing bracket is accepted, but not a leading or doubled one. Objects also
  // tolerate a missing comma between members, which arrays do not.
  struct Case {
    const char* text;
    bool array;
    bool ok;
  } cases[] = {
      {"[]", true, true},          {"[ 1 , 2 , ]", true, true},  {"[,1]", true, false},
      {"[1 2]", true, false},      {"[1,,2]", true, false},      {"[1", true, false},
      {"{\"a\":1 \"b\":2}", false, true},  {"{\"a\":1,}", false, true}, {"{,}", false, false},
      {"{\"a\" 1}", false, false}, {"{a:1}", false, false},      {"{\"a\":}", false, false},
  };
  for (const Case& c : cases) {
    const char* p = c.text;
    const int n = c.array ? JSON_SkipArray(&p, 0) : JSON_SkipObject(&p, 0);
    EXPECT_EQ(n > 0, c.ok) << c.text;
    // Success ends behind the closing bracket; a refusal puts the cursor back to the start, even
    // if some elements were already read.
    EXPECT_EQ(p, c.ok ? c.text + std::strlen(c.text) : c.text) << c.text;
  }
  const char* p = "{\"a\":b}";
  EXPECT_EQ(JSON_SkipObject(&p, 0), 0);
  // The same cursor is used again, which works only because the refusal before did not move it.
  // The flag lets the unquoted b pass as a value.
  EXPECT_EQ(JSON_SkipObject(&p, JSON_ALLOW_BARE_NAMES), 7);
  p = " 5 ,x";
  // Blanks on both sides of the value are passed over, and the expected comma is consumed with it.
  EXPECT_EQ(JSON_SkipValueThenExpect(&p, ','), 1);
  EXPECT_STREQ(p, "x");
}

TEST(Json, NestingStopsAtItsLimit) {
  auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
  // One level separates the two texts, which pins the limit exactly: JSON_MAX_DEPTH levels pass
  // and one more is refused.
  std::string ok = nested(JSON_MAX_DEPTH), deep = nested(JSON_MAX_DEPTH + 1);
  const char* p = ok.c_str();
  EXPECT_GT(JSON_SkipValue(&p, 0, nullptr), 0);
  p = deep.c_str();
  EXPECT_EQ(JSON_SkipValue(&p, 0, nullptr), 0);
  EXPECT_EQ(p, deep.c_str());
  // 100,000 brackets: refused as a syntax error, not a stack overflow.
  std::string flood = "{\"a\":" + std::string(100000, '[') + ", \"Port\":1}";
  p = flood.c_str();
  EXPECT_EQ(JSON_SkipObject(&p, 0), 0);
  // The search has to skip the value of "a" to reach a later key, so a value that cannot be
  // skipped ends it without a result.
  EXPECT_EQ(JSON_FindKey(flood.c_str(), "Port"), nullptr);
}

TEST(Json, FindKeyMatchesWholeOwnMembers) {
  // The near misses come before the real member: a shorter key, a longer one, and the same key
  // inside a nested object and a list. Only the last member belongs to the outer object itself.
  const char* doc = "{ \"N\":1, \"Names\":2, \"Inner\":{\"Name\":3}, \"List\":[{\"Name\":4}], \"Name\" : \"x\" }";
  const char* v = JSON_FindKey(doc, "Name");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*v, '"');
  EXPECT_EQ(ReadStringAt(v), "x");
  EXPECT_EQ(JSON_FindKey("{\"N\":1}", "Name"), nullptr);
  EXPECT_EQ(JSON_FindKey("{\"Names\":1}", "Name"), nullptr);
  EXPECT_EQ(JSON_FindKey("{\"P\":1,\"Port\":2}", "Port")[0], '2');
  EXPECT_EQ(JSON_FindKey("{\"a\":{\"Port\":1}}", "Port"), nullptr);
  EXPECT_EQ(JSON_FindKey("[\"Port\"]", "Port"), nullptr);
  EXPECT_EQ(JSON_FindKey("{\"a\":1 \"b\":2}", "b")[0], '2');
  // An empty key finds nothing, even where a member has an empty name.
  EXPECT_EQ(JSON_FindKey("{\"\":1}", ""), nullptr);
  EXPECT_EQ(JSON_FindKey(nullptr, "a"), nullptr);
}

TEST(Json, ReadString) {
  char buf[8];
  const char* p = "\"abcde\"";
  // A size of 4 stores three characters and the terminator. The cursor stays behind the last
  // stored character, so the caller sees that the string was cut.
  EXPECT_EQ(JSON_ReadString(&p, buf, 4, ENC_CP1252), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_STREQ(p, "de\"");  // left inside the string
  EXPECT_EQ(ReadStringAt("\"\\u00E9\""), "\xE9");
  EXPECT_EQ(ReadStringAt("\"\\u00E9\"", 256, ENC_UTF8), "\xC3\xA9");
  // The two escapes form one surrogate pair: 0x10000 + 0x3D * 0x400 + 0x200 gives U+1F600, four
  // bytes in UTF-8.
  EXPECT_EQ(ReadStringAt("\"\\ud83d\\ude00\"", 256, ENC_UTF8), "\xF0\x9F\x98\x80");
  EXPECT_EQ(ReadStringAt("\"caf\xC3\xA9\"", 256, ENC_CP1252), "caf\xE9");
  EXPECT_EQ(ReadStringAt("\"caf\xC3\xA9\"", 256, ENC_UTF8), "caf\xC3\xA9");
  EXPECT_EQ(ReadStringAt("\"\xE9t\xE9\""), "\xE9t\xE9");  // not UTF-8: bytes unchanged
  // An unknown escape such as \q yields the character behind the backslash.
  EXPECT_EQ(ReadStringAt("\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\q\""), "a\"\\/\b\f\n\r\tq");
  // An escaped zero is left out, since stored as a byte it would end the C string early.
  EXPECT_EQ(ReadStringAt("\"x\\u0000y\""), "xy");
  EXPECT_EQ(ReadStringAt("  bare_Name1 rest"), "bare_Name1");
  EXPECT_EQ(ReadStringAt("\"\\u4e2d\"", 3, ENC_UTF8), "");  // three bytes do not fit in two

  // Nothing is written for a size of 0 or less.
  buf[0] = 'q';
  p = "\"abc\"";
  EXPECT_EQ(JSON_ReadString(&p, buf, 0, ENC_CP1252), 0);
  EXPECT_EQ(JSON_ReadString(&p, buf, -5, ENC_CP1252), 0);
  EXPECT_EQ(buf[0], 'q');
}

TEST(Json, NumbersAndKeywords) {
  // The integer reader drops the fraction before it applies the exponent: "1.5e1" becomes 1 * 10 =
  // 10, not 15, and "123e-2" becomes 1. Values out of range clamp to the int32 limits; only a text
  // without a number gives the default -7.
  struct IntCase {
    const char* text;
    int32_t value;
  } ints[] = {
      {"\"8080\"", 8080},      {"12e2", 1200},          {"1.5e1", 10},           {"true", 1},
      {" false", 0},           {"", -7},                {"x", -7},               {"-5", -5},
      {"-1.9", -1},            {"123e-2", 1},           {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN}, {"3e10", INT32_MAX}, {"-3e12", INT32_MIN},    {"5e-30", 0},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"12.123456789012345", 12},
  };
  for (const IntCase& c : ints) EXPECT_EQ(JSON_ReadIntOrBool(c.text, -7), c.value) << c.text;

  // "0x10" gives 0 and not the default: the digit 0 is read and the 'x' ends the number. The
  // comparison is exact, so every digit has to be rounded as the compiler rounds the literal.
  struct FloatCase {
    const char* text;
    double value;
  } floats[] = {
      {"0.25", 0.25},   {"-0.25", -0.25},  {"2.5e2", 250.0}, {"\"1.5\"", 1.5}, {"true", 1.0}, {"false", 0.0},
      {"nope", -3.0},   {"0x10", 0.0},     {"1e200", 1e200},  {"1e-200", 1e-200},
      {"3.14159265358979323846", 3.14159265358979323846},  // more than nine fraction digits
  };
  for (const FloatCase& c : floats) EXPECT_EQ(JSON_ReadFloatOrBool(c.text, -3.0), c.value) << c.text;
  EXPECT_TRUE(std::isinf(JSON_ReadFloatOrBool("1e400", 0.0)));

  const char* p = " -42,";
  EXPECT_EQ(JSON_ReadInt(&p, 9), -42);
  EXPECT_STREQ(p, ",");
  // At the comma there is no number, so the default comes back and the cursor stays.
  EXPECT_EQ(JSON_ReadInt(&p, 9), 9);
  EXPECT_STREQ(p, ",");
}

TEST(Json, ScanningHelpers) {
  EXPECT_TRUE(JSON_IsDelimiter(' ') && JSON_IsDelimiter(0x80) && JSON_IsDelimiter(':') && JSON_IsDelimiter(0));
  EXPECT_FALSE(JSON_IsDelimiter('a') || JSON_IsDelimiter('-') || JSON_IsDelimiter('_'));
  EXPECT_TRUE(JSON_IsNameStart('_') && !JSON_IsNameStart('1') && JSON_IsNameChar('1'));
  const char* p = " \t\r\n:x";
  // The next character is returned but not consumed; JSON_ExpectChar still finds the colon.
  EXPECT_EQ(JSON_SkipSpaces(&p), ':');
  EXPECT_EQ(JSON_ExpectChar(&p, ':'), 1);
  EXPECT_EQ(JSON_ExpectChar(&p, ':'), 0);
  EXPECT_STREQ(p, "x");
  const char** none = nullptr;
  // Both a null cursor and a cursor to a null text are accepted and read as the end of the text.
  EXPECT_EQ(JSON_SkipSpacesIfAny(none), 0);
  const char* empty = nullptr;
  EXPECT_EQ(JSON_SkipSpacesIfAny(&empty), 0);
  p = "9ab";
  EXPECT_EQ(JSON_ReadName(&p), 0);
  p = "  \"a\\u12x\" ";
  EXPECT_EQ(JSON_SkipString(&p), 10);
}

TEST(Json, WriteString) {
  EXPECT_EQ(Written("a\tb\"c\\d", 64), "\"a\\tb\\\"c\\\\d\"");
  EXPECT_EQ(Written("\x01\x1f\n\r", 64), "\"\\u0001\\u001F\\n\\r\"");
  EXPECT_EQ(Written(nullptr, 64), "\"\"");
  EXPECT_EQ(Written("abc", 2), "");  // two bytes: only a terminator
  EXPECT_EQ(Written("abc", 3), "\"\"");
  // Both quotes and the terminator take three of the five bytes, which leaves two for text; a cut
  // string is still a closed JSON string.
  EXPECT_EQ(Written("abc", 5), "\"ab\"");
  EXPECT_EQ(Written("a\tb", 5), "\"a\"");  // an escape is never cut

  char out[4] = {'x', 'x', 'x', 'x'};
  char* p = out;
  JSON_WriteString(&p, out + 2, "abc");
  // With too little room for the quotes, only a terminator is written and the cursor does not
  // advance, so later output would overwrite it.
  EXPECT_EQ(p, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 'x');
  p = out + 4;
  JSON_WriteString(&p, out + 4, "abc");  // no room at all: nothing written
}

// Documents written by Python's json.dumps read back to Python's values.
TEST(Json, ReadsPythonDocuments) {
  std::vector<std::string> lines = JsonReference("docs");
  ASSERT_EQ(lines.size(), 600u);
  // The lines come in pairs: a document, then the values Python holds for it.
  for (size_t i = 0; i < lines.size(); i += 2) {
    const char* doc = lines[i].c_str();
    std::istringstream fields(lines[i + 1]);
    std::string name, count, value;
    int flag = 0, listLength = 0;
    ASSERT_TRUE(fields >> name >> count >> value >> flag >> listLength) << lines[i + 1];
    std::string expectedName;
    // The name is sent as hex pairs, so blanks in it cannot split the fields. A lone "-" marks an
    // empty name, which the stream would otherwise skip.
    for (size_t k = 0; name != "-" && k + 1 < name.size(); k += 2)
      expectedName += char(std::stoi(name.substr(k, 2), nullptr, 16));

    const char* v = JSON_FindKey(doc, "Name");
    ASSERT_NE(v, nullptr) << doc;
    char text[256];
    JSON_ReadString(&v, text, sizeof text, ENC_UTF8);
    EXPECT_EQ(text, expectedName) << doc;

    EXPECT_EQ(JSON_ReadIntOrBool(JSON_FindKey(doc, "Count"), 0), std::stol(count)) << doc;
    EXPECT_EQ(JSON_ReadFloatOrBool(JSON_FindKey(doc, "Value"), -1.0), std::strtod(value.c_str(), nullptr)) << doc;
    EXPECT_EQ(JSON_ReadIntOrBool(JSON_FindKey(doc, "Flag"), -1), flag) << doc;

    const char* list = JSON_FindKey(doc, "List");
    ASSERT_NE(list, nullptr);
    int type = 0, items = 0;
    ASSERT_GT(JSON_SkipValue(&list, 0, &type), 0) << doc;
    EXPECT_EQ(type, JSON_ARRAY);
    // Skipping the list moved the pointer behind it, so the key is looked up again before the
    // elements are counted.
    list = JSON_FindKey(doc, "List");
    JSON_ExpectChar(&list, '[');
    // The loop ends at the closing bracket, where no value can be skipped. The result of the comma
    // check is ignored because the last element has none.
    while (JSON_SkipValue(&list, 0, nullptr) > 0) {
      ++items;
      JSON_ExpectChar(&list, ',');
    }
    EXPECT_EQ(items, listLength) << doc;
    const char* whole = doc;
    EXPECT_EQ(JSON_SkipObject(&whole, 0), int(std::strlen(doc))) << doc;
  }
}

// Random texts written as JSON strings, whole or cut, are read back by Python.
TEST(Json, WrittenStringsSurvivePythonLoads) {
  // The fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937 rng(2129);
  char path[] = "/tmp/json_written_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "wb");
  for (int i = 0; i < 2000; ++i) {
    std::string text(rng() % 40, ' ');
    // Bytes run from 1 to 255; a zero would end the C string before its recorded length.
    for (char& c : text) c = char(1 + rng() % 255);
    // Odd rounds get room for the whole text: 39 control characters at six bytes each, two quotes
    // and the terminator need 237 of 256. Even rounds have 0 to 47 bytes and may cut it.
    const int room = i % 2 ? 256 : int(rng() % 48);
    std::vector<char> out(size_t(room) + 1, 0);
    char* p = out.data();
    JSON_WriteString(&p, out.data() + room, text.c_str());
    // Up to two bytes hold no quoted string, so Python would have nothing to load.
    if (room <= 2) continue;
    std::string hex;
    for (unsigned char c : text) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", c);
      hex += two;
    }
    // A tab or line break in the text is written as an escape, so these separators stay
    // unambiguous. The flag tells the script whether the text must be complete or may be cut.
    std::fprintf(f, "%s\t%d\t%s\n", hex.c_str(), room == 256 ? 1 : 0, out.data());
  }
  // Closing flushes the buffered lines, so it has to come before the script opens the file.
  std::fclose(f);
  std::vector<std::string> lines = JsonReference(std::string("loads ") + path);
  std::remove(path);
  ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0]);
  EXPECT_EQ(lines[0].rfind("ok ", 0), 0u) << lines[0];
}

/*
 * Feeds short source texts to the script scanner and checks what it makes of them, then tests
 * constants, text comparison and the symbol table built on the names read. The scanner works on
 * one shared cursor, host()->source: a successful read moves it behind the token, and a refused
 * one leaves it where it was, so most tests compare the rest of the text as well. Errors are
 * collected in host()->errorCode, which is why rows that may fail call SetUp first. Line counts,
 * scanner options and symbols belong to the script context.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script_fixture.h"

namespace {
using TokensTest = ScriptTest;

// Copies the bits, since a float value is kept as a raw 32-bit word; a cast would convert the
// number instead.
float AsFloat(const ScriptValue& v) {
  float f;
  std::memcpy(&f, &v.value, 4);
  return f;
}

// A closing %, $, ! or # belongs to the name and fixes its type. In "a%b" a name character follows
// the sign directly, so the sign is not taken: the name is "a", error 37 is set and "%b" remains.
// Leading blanks are skipped but not counted, so "  _under1 " has length 7.
TEST_F(TokensTest, Identifiers) {
  struct Row {
    const char* text;
    int length;
    const char* name;
    uint32_t type;
    int error;
    const char* rest;
  } rows[] = {
      {"count% = 1", 6, "count%", STC_INT, 0, " = 1"},
      {"a% b", 2, "a%", STC_INT, 0, " b"},
      {"a%b", 1, "a", 0, 37, "%b"},
      {"x$)", 2, "x$", STC_STRING, 0, ")"},
      {"f!", 2, "f!", STC_FLOAT, 0, ""},
      {"d#;", 2, "d#", STC_DOUBLE, 0, ";"},
      {"  _under1 ", 7, "_under1", 0, 0, " "},
      {"9abc", 0, "", 0, 0, "9abc"},
  };
  for (const Row& r : rows) {
    SetUp();
    host()->source = r.text;
    char buf[44] = {};
    // A value that no row expects, so the test notices when the type is not written, even for
    // "9abc", where nothing is read.
    uint32_t type = 99;
    EXPECT_EQ(Script_ReadIdentifier(host(), buf, &type), r.length) << r.text;
    if (r.length) {
      EXPECT_STREQ(buf, r.name) << r.text;
    }
    EXPECT_EQ(type, r.type) << r.text;
    EXPECT_EQ(host()->errorCode, r.error) << r.text;
    if (r.length) {
      EXPECT_STREQ(host()->source, r.rest) << r.text;
    }
  }
}

// 40 characters is the longest name. A longer one is still read to its end, and the returned
// length of 41 says so, but only the first 40 characters are stored and error 52 is set.
TEST_F(TokensTest, NamesOfFortyCharactersAndLonger) {
  std::string forty(40, 'n');
  host()->source = forty.c_str();
  char buf[44];
  EXPECT_EQ(Script_ReadIdentifier(host(), buf, nullptr), 40);
  EXPECT_EQ(host()->errorCode, 0);
  EXPECT_EQ(std::string(buf), forty);
  std::string longer = forty + "x";
  host()->source = longer.c_str();
  EXPECT_EQ(Script_ReadIdentifier(host(), buf, nullptr), 41);
  EXPECT_EQ(host()->errorCode, 52);
  EXPECT_EQ(std::string(buf), forty);
}

// "1..5" must stop before the two dots, or a range could not be written without blanks. 4294967295
// fills all 32 bits and reads as -1. A lone sign, a lone dot and "0x" without digits are no
// numbers, and the cursor stays in front of them.
TEST_F(TokensTest, Numbers) {
  struct Row {
    const char* text;
    int ok;
    uint32_t type;
    double value;
    const char* rest;
  } rows[] = {
      {"0x1F", 1, STC_INT, 31, ""},
      {"0b101", 1, STC_INT, 5, ""},
      {"1.5", 1, STC_FLOAT, 1.5, ""},
      {"1e3", 1, STC_FLOAT, 1000, ""},
      {"1e31", 1, STC_FLOAT, 1e31, ""},
      {"1..5", 1, STC_INT, 1, "..5"},
      {".5", 1, STC_FLOAT, 0.5, ""},
      {"-12", 1, STC_INT, -12, ""},
      {"+7)", 1, STC_INT, 7, ")"},
      {"4294967295", 1, STC_INT, -1, ""},
      {"-x", 0, 0, 0, "-x"},
      {"0xg", 0, 0, 0, "0xg"},
      {".", 0, 0, 0, "."},
  };
  for (const Row& r : rows) {
    host()->source = r.text;
    ScriptValue v{0, 0};
    EXPECT_EQ(Script_ReadNumber(host(), &v), r.ok) << r.text;
    EXPECT_STREQ(host()->source, r.rest) << r.text;
    if (!r.ok) continue;
    EXPECT_EQ(v.type, r.type) << r.text;
    if (r.type == STC_INT)
      EXPECT_EQ(int32_t(v.value), int32_t(r.value)) << r.text;
    else
      EXPECT_FLOAT_EQ(AsFloat(v), float(r.value)) << r.text;
  }
  // With this option the same literal becomes a double, whose value the test releases with
  // Script_FreeValue.
  ctx()->skipFlags = SSKIP_DOUBLE_LITERALS;
  host()->source = "1.5";
  ScriptValue d{0, 0};
  ASSERT_EQ(Script_ReadNumber(host(), &d), 1);
  EXPECT_EQ(d.type, STC_DOUBLE);
  EXPECT_EQ(Script_ValueToDouble(&d), 1.5);
  Script_FreeValue(&d);
}

// \n, \r, the quote and the backslash are known escapes. \t is not: it gives 92, the backslash
// itself, though the whole literal is consumed.
TEST_F(TokensTest, CharacterLiterals) {
  struct Row {
    const char* text;
    uint32_t code;
  } rows[] = {{"'A'", 65}, {"'\\n'", 10}, {"'\\t'", 92}, {"'\\\"'", 34}, {"'\\\\'", 92}, {"'\\r'", 13}};
  for (const Row& r : rows) {
    host()->source = r.text;
    ScriptValue v{0, 0};
    ASSERT_EQ(Script_ReadCharLiteral(host(), &v), 1) << r.text;
    EXPECT_EQ(v.value, r.code) << r.text;
    EXPECT_EQ(*host()->source, 0) << r.text;
  }
}

// Source bytes are taken as Windows-1252 and converted to the encoding of the prefix, d for 1, a
// for 2, u for 3. The last row keeps \t as two characters, since it is not a known escape.
TEST_F(TokensTest, StringLiteralsWithPrefixesAndEscapes) {
  struct Row {
    const char* text;
    int defaultEncoding;
    const char* bytes;
    int encoding;
  } rows[] = {
      {"d\"\xC4\"", 2, "\x8E", 1},             // code page 850
      {"u\"\xC4\"", 2, "\xC3\x84", 3},         // UTF-8
      {"a\"\xC4\"", 3, "\xC4", 2},             // Windows-1252
      {"\"\xC4\"", 1, "\x8E", 1},              // the default encoding
      {"\"a\\x41\"", 2, "aA", 2},
      {"u\"\\xC4\"", 2, "\xC4", 3},            // a \x byte is taken as given
      {"\"q\\\"\\\\\\n\\r\\t\"", 0, "q\"\\\n\r\\t", 0},
  };
  for (const Row& r : rows) {
    host()->source = r.text;
    char buf[32];
    // Works in both directions: the default encoding goes in, and the encoding the literal really
    // has comes out.
    int enc = r.defaultEncoding;
    ASSERT_EQ(Script_ReadStringLiteral(host(), buf, sizeof buf, &enc), 1) << r.text;
    EXPECT_STREQ(buf, r.bytes) << r.text;
    EXPECT_EQ(enc, r.encoding) << r.text;
    EXPECT_EQ(*host()->source, 0) << r.text;
  }
  // A string may not run over the end of its line. The read fails, and the cursor goes back to the
  // opening quote.
  const char* open = "\"no end\r\nnext";
  host()->source = open;
  char buf[32];
  int enc = 0;
  EXPECT_EQ(Script_ReadStringLiteral(host(), buf, sizeof buf, &enc), 0);
  EXPECT_EQ(host()->source, open);
  // Output beyond the buffer is dropped, the literal still read whole.
  host()->source = "\"abcdefgh\" rest";
  // Room for three characters and the closing zero.
  char small[4];
  EXPECT_EQ(Script_ReadStringLiteral(host(), small, sizeof small, &enc), 1);
  EXPECT_STREQ(small, "abc");
  EXPECT_STREQ(host()->source, " rest");
}

// Operators have no precedence here: 2+3*4 is (2+3)*4 = 20, and 0xFF & 0x0F ^ 3 is 15 ^ 3 = 12.
// Shift counts wrap at 32, so 1 << 33 equals 1 << 1. Division truncates toward zero, which makes
// -7/2 give -3. A comparison such as 1 < 2 is not treated as constant.
TEST_F(TokensTest, ConstantExpressionsRunLeftToRight) {
  struct Row {
    const char* text;
    int constant;
    uint32_t type;
    double value;
    int error;
  } rows[] = {
      {"2+3*4", 1, STC_INT, 20, 0},
      {"2+(3*4)", 1, STC_INT, 14, 0},
      {"7/0", 1, STC_INT, 0, 12},
      {"1 < 2", 0, 0, 0, 0},
      {"-7/2", 1, STC_INT, -3, 0},
      {"1 SHL 4 | 1", 1, STC_INT, 17, 0},
      {"0xFF & 0x0F ^ 3", 1, STC_INT, 12, 0},
      {"1 << 33", 1, STC_INT, 2, 0},
      {"2 + 0.5", 1, STC_FLOAT, 2.5, 0},
      {"1.5 * 2", 1, STC_FLOAT, 3, 0},
      {"-cPI", 1, STC_FLOAT, -3.14159274, 0},
      {"clRed | 1", 1, STC_COLOR, 0xF801, 0},
      {"keyF1 + x", 0, STC_INT, 59, 0},
      {"foo(1,2) + 3", 0, 0, 0, 0},
      {"(1+2", 1, STC_INT, 3, 5},
      {"TRUE", 1, STC_BOOL, 1, 0},
      {"#(4)*2", 1, STC_INT, 8, 0},
      {"__LINE__", 1, STC_INT, 1, 0},
  };
  for (const Row& r : rows) {
    SetUp();
    host()->source = r.text;
    ScriptValue v{0, 0};
    int constant = Script_EvalConstExpression(host(), &v);
    // When an error is expected, the returned state is left unchecked and the error code alone
    // decides.
    if (!r.error) {
      EXPECT_EQ(constant > 0, r.constant > 0) << r.text;
    }
    EXPECT_EQ(host()->errorCode, r.error) << r.text;
    if (r.constant && !r.error) {
      EXPECT_EQ(v.type, r.type) << r.text;
      if (r.type == STC_FLOAT)
        EXPECT_FLOAT_EQ(AsFloat(v), float(r.value)) << r.text;
      else
        EXPECT_EQ(int32_t(v.value), int32_t(r.value)) << r.text;
    }
    Script_FreeValue(&v);
  }
  host()->source = "3*5 ]";
  EXPECT_EQ(Script_ConstIntExpression(host()), 15);
  // The blank behind the expression is consumed too, so the caller finds the bracket at once.
  EXPECT_STREQ(host()->source, "]");
}

// The second column says whether an operand came before. It decides how a sign is read: "-x" with
// no operand before it is a negation, 0x1E, while "- 1" after one is a subtraction, 0x25. "-1" at
// the start gives no operator, because the sign belongs to the number. Kind is 1 for operators
// with one operand, 2 for those with two and 4 for ++ and --. "= 1" and "// note" must not be
// mistaken for a comparison or a division.
TEST_F(TokensTest, Operators) {
  struct Row {
    const char* text;
    int binary;
    int32_t token;
    int kind;
    uint32_t cast;
  } rows[] = {
      {"!= b", 1, 0x2C, 2, 0}, {"! b", 0, 0x1F, 1, 0},   {"%", 1, 0x28, 2, 0},    {"&& b", 1, 0x2F, 2, 0},
      {"& b", 1, 0x31, 2, 0},  {"++", 0, 0x21, 4, 0},    {"+ 1", 1, 0x24, 2, 0},  {"+1", 0, 0, 0, 0},
      {"-x", 0, 0x1E, 1, 0},   {"-1", 0, 0, 0, 0},       {"- 1", 1, 0x25, 2, 0},  {"--", 1, 0x22, 4, 0},
      {"/ 2", 1, 0x27, 2, 0},  {"// note", 1, 0, 0, 0},  {"<=", 1, 0x2A, 2, 0},   {"<<", 1, 0x34, 2, 0},
      {"<>", 1, 0x2C, 2, 0},   {"<", 1, 0x2E, 2, 0},     {"==", 1, 0x2B, 2, 0},   {"= 1", 1, 0, 0, 0},
      {">=", 1, 0x29, 2, 0},   {">>", 1, 0x35, 2, 0},    {">", 1, 0x2D, 2, 0},    {"^", 1, 0x33, 2, 0},
      {"||", 1, 0x30, 2, 0},   {"|", 1, 0x32, 2, 0},     {"~", 0, 0x20, 1, 0},    {"MOD 3", 1, 0x28, 2, 0},
      {"and x", 1, 0x2F, 2, 0}, {"EXOR 1", 1, 0x33, 2, 0}, {"then", 1, 0, 0, 0},  {"\"s\"", 1, 0, 0, 0},
      {"(int) x", 0, 0x50, 1, STC_INT}, {"(float*) p", 0, 0x50, 1, STC_FLOAT | ST_PTR},
      {"(tCANmsg ptr) p", 0, 0x50, 1, STC_CANMSG | ST_PTR}, {"(x)", 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    host()->source = r.text;
    // Starts at a value no row expects, so the scanner has to write a kind even when it finds no
    // operator.
    int kind = -1;
    uint32_t cast = 0;
    EXPECT_EQ(Script_ScanOperator(host(), r.binary, &kind, &cast), r.token) << r.text;
    EXPECT_EQ(kind, r.kind) << r.text;
    EXPECT_EQ(cast, r.cast) << r.text;
    // When nothing is recognised, as for "(x)", which only looks like a cast, the cursor must not
    // move, so that the text can be read in another way.
    if (!r.token) {
      EXPECT_STREQ(host()->source, r.text) << r.text;
    }
  }
}

TEST_F(TokensTest, BlanksCommentsAndLineCounting) {
  host()->source = " \t/* c */ x";
  EXPECT_EQ(Script_SkipBlanksInLine(host()), 'x');
  // The comment does not close on this line, so it is not skipped and the scan stops at its slash.
  host()->source = " /* open\r\n x";
  EXPECT_EQ(Script_SkipBlanksInLine(host()), '/');
  ctx()->currentLine = 1;
  host()->source = " // note\r\n /* two\nlines */ \r y";
  EXPECT_EQ(Script_SkipBlanksMultiLine(host()), 'y');
  // From 1, the pair \r\n counts once, the \n inside the comment once and the lone \r once, which
  // gives 4.
  EXPECT_EQ(ctx()->currentLine, 4);
  host()->source = "\r\n\r\n ,";
  EXPECT_EQ(Script_AcceptChar(host(), ','), 1);
  EXPECT_EQ(ctx()->currentLine, 6);
  const char* keep = "\r\n ;";
  host()->source = keep;
  // The search for the comma crosses a line end before it fails. Both the cursor and the line
  // count have to be put back, or later errors would name a wrong line.
  EXPECT_EQ(Script_AcceptComma(host()), 0);
  EXPECT_EQ(host()->source, keep);
  EXPECT_EQ(ctx()->currentLine, 6);
  host()->source = "* name";
  EXPECT_EQ(Script_AcceptPointerMark(host()), 1);
  // The word ptr is a pointer mark only when it ends there; "ptrx" is an ordinary name.
  host()->source = "ptrx";
  EXPECT_EQ(Script_AcceptPointerMark(host()), 0);
}

// Upper and lower case are not treated alike for all names: "clred" finds clRed and "CPI" finds
// cPI, but "Clred" finds nothing.
TEST_F(TokensTest, ConstantLookup) {
  ScriptValue v{0, 0};
  EXPECT_EQ(Script_LookupConstant(ctx(), "clred", &v, nullptr), 1);
  EXPECT_EQ(v.type, STC_COLOR);
  EXPECT_EQ(v.value, 0xF800u);
  EXPECT_EQ(Script_LookupConstant(ctx(), "Clred", &v, nullptr), 0);
  EXPECT_EQ(Script_LookupConstant(ctx(), "NULL", &v, nullptr), 1);
  EXPECT_EQ(v.type, ST_REF);
  EXPECT_EQ(Script_LookupConstant(ctx(), "CPI", &v, nullptr), 1);
  // The bits of pi as a 32-bit float.
  EXPECT_EQ(v.value, 0x40490FDBu);
  ASSERT_EQ(Script_LookupConstant(ctx(), "cFirmwareCompDate", &v, nullptr), 1);
  EXPECT_EQ(std::strlen(Script_TextOf(&v)), 11u);
  Script_FreeValue(&v);
  EXPECT_EQ(Script_ConstantAsInt(ctx(), "keyEnter"), 13);
  // A constant that is no integer gives the lowest 32-bit number as a mark, not a rounded 3.
  EXPECT_EQ(Script_ConstantAsInt(ctx(), "cPI"), int32_t(0x80000000u));
  // The second argument limits the search to names that begin with it, which matters where several
  // constants share a value, as is likely for 1.
  EXPECT_STREQ(Script_ConstantName(0xF800, "cl"), "clRed");
  EXPECT_STREQ(Script_ConstantName(1, "TR"), "TRUE");
  EXPECT_STREQ(Script_ConstantName(258, "wm"), "wmChar");
  // Constants defined by a script are found by the same lookup as the built-in ones.
  Script_DefineSymbol(ctx(), "LIMIT", 0, 0, 2, SSYM_CONSTANT | STC_INT)->constValue = 250;
  EXPECT_EQ(Script_ConstantAsInt(ctx(), "LIMIT"), 250);
}

// Texts are compared by character and not by byte when their encodings differ: 0x8E in code page
// 850 and C3 84 in UTF-8 are the same letter. A null text sorts before an empty one.
TEST_F(TokensTest, CompareTextAcrossEncodings) {
  std::string a(100, 'x'), b = a;
  b[90] = 'y';
  EXPECT_LT(Script_CompareText(a.c_str(), 0, b.c_str(), 0), 0);  // beyond 80 characters too
  EXPECT_EQ(Script_CompareText(nullptr, 0, nullptr, 0), 0);
  EXPECT_LT(Script_CompareText(nullptr, 0, "", 0), 0);
  EXPECT_EQ(Script_CompareText("\x8E", 0x100000, "\xC3\x84", 0x300000), 0);
  EXPECT_EQ(Script_CompareText("\xC4x", 0x200000, "\xC3\x84x", 0x300000), 0);
  EXPECT_GT(Script_CompareText("ab", 0x200000, "a", 0x300000), 0);
  // As a signed byte 0x80 is -128, which is less than the 97 of "a".
  EXPECT_LT(Script_CompareText("\x80", 0, "a", 0), 0);  // signed bytes
  EXPECT_EQ(Script_EncodingOfType(0x300003), 3);
  // The encoding sits in the type word from bit 20 upward, so 2 becomes 0x200000. An encoding of 4
  // gives no bits at all.
  EXPECT_EQ(Script_EncodingTypeBits(2), 0x200000u);
  EXPECT_EQ(Script_EncodingTypeBits(4), 0u);
}

TEST_F(TokensTest, TokenHelpersOfTheLibraries) {
  const char* p = "  width=5";
  char buf[16];
  // Skips the blanks and copies the word without consuming it: the match below still finds "width"
  // through the same pointer.
  EXPECT_EQ(Script_CopyToken(&p, buf, sizeof buf, 0x02), 5);
  EXPECT_STREQ(buf, "width");
  const ScriptWord words[] = {{"width", 1}, {"w", 2}, {nullptr, 0}};
  EXPECT_EQ(Script_MatchWordExact(&p, words, 0x02), 1);
  EXPECT_STREQ(p, "=5");
  p = "wid=1";
  // "wid" begins with the entry "w" and is itself the start of "width", but the whole word has to
  // agree, so neither matches.
  EXPECT_EQ(Script_MatchWordExact(&p, words, 0x02), -32);
  EXPECT_TRUE(Script_IsDelimiter('.', 0x04));
  // The added bit 0x40 takes the dot out of the delimiters again.
  EXPECT_FALSE(Script_IsDelimiter('.', 0x44));
  EXPECT_TRUE(Script_IsStringStart("u\"x\""));
  EXPECT_FALSE(Script_IsStringStart("x\"x\""));
}

TEST_F(TokensTest, SymbolsDefineFindAndOverflow) {
  ScriptSymbol* x = Script_DefineSymbol(ctx(), "x", 0, 1, 1, STC_INT);
  ASSERT_NE(x, nullptr);
  // Defining a name again in the same scope keeps its record and updates the value, so pointers to
  // it stay usable.
  EXPECT_EQ(Script_DefineSymbol(ctx(), "x", 0, 2, 5, STC_INT), x);
  EXPECT_EQ(x->value, 2);
  EXPECT_EQ(Script_SymbolCount(), 1);
  ScriptSymbol* f1 = Script_DefineSymbol(ctx(), "y", 1, -4, 3, STC_INT);
  ScriptSymbol* f2 = Script_DefineSymbol(ctx(), "y", 2, -4, 9, STC_FLOAT);
  EXPECT_NE(f1, f2);
  EXPECT_EQ(host()->errorCode, 0);
  EXPECT_EQ(Script_FindSymbol(ctx(), 2, "y"), f2);
  EXPECT_EQ(Script_FindSymbol(ctx(), 1, "y"), f1);
  // The name is already global with another type. The global record is returned unchanged, with
  // error 11 and without a new local one.
  EXPECT_EQ(Script_DefineSymbol(ctx(), "x", 3, 7, 7, STC_FLOAT), x);  // global x, other flags
  EXPECT_EQ(host()->errorCode, 11);
  EXPECT_EQ(x->flags, STC_INT);

  SetUp();
  // In strict mode a local may not take the name of a global even with the same type; error 113
  // reports it.
  ctx()->strict = 1;
  Script_DefineSymbol(ctx(), "x", 0, 1, 1, STC_INT);
  Script_DefineSymbol(ctx(), "x", 1, 1, 1, STC_INT);
  EXPECT_EQ(host()->errorCode, 113);

  SetUp();
  char name[16];
  for (int i = SCRIPT_MAX_SYMBOLS - 1; i >= 0; --i) {  // reverse order exercises the sorting
    std::snprintf(name, sizeof name, "s%04d", i);
    ASSERT_NE(Script_DefineSymbol(ctx(), name, 0, i, i, STC_INT), nullptr);
  }
  for (int i = 0; i < SCRIPT_MAX_SYMBOLS; i += 97) {
    std::snprintf(name, sizeof name, "s%04d", i);
    ScriptSymbol* s = Script_FindSymbol(ctx(), 0, name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->value, i);
  }
  // The table is full: the next name gets no record, so callers must expect a null pointer, and
  // error 42 is set.
  EXPECT_EQ(Script_DefineSymbol(ctx(), "onemore", 0, 0, 0, STC_INT), nullptr);
  EXPECT_EQ(host()->errorCode, 42);
  int index = 0;
  // The walk goes in order of definition, not by name: s1023 was defined first and comes first,
  // although the lookup by name sorts.
  EXPECT_STREQ(Script_NextSymbol(&index)->name, "s1023");
  EXPECT_EQ(Script_FindSymbolByLine(5)->value, 5);
}

// Names in scrambled order, locals of the same name in four functions and
// globals: every (scope, name) finds its own record, and redefining one
// updates that record only.
TEST_F(TokensTest, SymbolsInAnyOrderFindTheirOwnRecord) {
  // Numbers 0 to 199 are v0 to v49 in each of the scopes 1 to 4, and 200 to 249 are the globals w0
  // to w49. Number 107 is therefore v7 in scope 3.
  auto nameOf = [](int i) { return (i < 200 ? "v" : "w") + std::to_string(i % 50); };
  auto scopeOf = [](int i) { return i < 200 ? 1 + i / 50 : 0; };
  uint32_t seed = 12345;
  std::vector<int> order;
  for (int i = 0; i < 250; ++i) order.push_back(i);
  // A shuffle with its own generator and a fixed seed, so that the order is the same in every run
  // and a failure can be repeated.
  for (int i = 249; i > 0; --i) {
    seed = seed * 1103515245u + 12345u;
    std::swap(order[size_t(i)], order[size_t((seed >> 16) % uint32_t(i + 1))]);
  }
  for (int i : order) ASSERT_NE(Script_DefineSymbol(ctx(), nameOf(i).c_str(), scopeOf(i), i, i, STC_INT), nullptr);
  EXPECT_EQ(Script_SymbolCount(), 250);
  EXPECT_EQ(host()->errorCode, 0);
  for (int i = 0; i < 250; ++i) {
    const ScriptSymbol* s = Script_FindSymbol(ctx(), scopeOf(i), nameOf(i).c_str());
    ASSERT_NE(s, nullptr) << nameOf(i);
    EXPECT_EQ(s->value, i) << nameOf(i) << " in scope " << scopeOf(i);
  }
  const ScriptSymbol* local = Script_FindSymbol(ctx(), 3, "v7");
  EXPECT_EQ(Script_DefineSymbol(ctx(), "v7", 3, 999, 1, STC_INT), local);
  EXPECT_EQ(local->value, 999);
  // v7 of scope 2 has the number 57 and must still hold it after its namesake in scope 3 became
  // 999.
  EXPECT_EQ(Script_FindSymbol(ctx(), 2, "v7")->value, 57);
  EXPECT_EQ(Script_SymbolCount(), 250);
}

TEST_F(TokensTest, CallablesAndVariablesAtAddresses) {
  ScriptSymbol* f = Script_DefineSymbol(ctx(), "Work", 0, 0x40, 12, SSYM_CALLABLE | SSYM_FUNCTION | STC_INT);
  EXPECT_EQ(Script_FindCallableByValue(0x40), f);
  EXPECT_TRUE(Script_SymbolIsCallable(f));
  EXPECT_FALSE(Script_SymbolIsVariable(f));
  EXPECT_FALSE(Script_SymbolIsCallable(nullptr));
  ScriptVariable* v = Script_DefineGlobal(ctx(), 0, "text", nullptr);
  Script_SetString(&v->value, "abc", 0, 0);
  // An address inside the text, here of its third character, leads back to the variable that owns
  // it.
  EXPECT_EQ(Script_VariableAtAddress(ctx(), v->value.value + 2), v);
  // The other way in: 8 bytes into the globals still lies within the first variable's own slot.
  EXPECT_EQ(Script_VariableAtAddress(ctx(), Script_GlobalsAddr() + 8), v);
  EXPECT_EQ(Script_VariableAtAddress(ctx(), Script_CodeAddr()), nullptr);
}

// A call looks its target up once; the answer follows every change of the
// symbols: the first callable or constant of that value in table order.
TEST_F(TokensTest, CallableLookupsFollowTheSymbolTable) {
  EXPECT_EQ(Script_FindCallableByValue(0x40), nullptr);
  ScriptSymbol* f = Script_DefineSymbol(ctx(), "Work", 0, 0x40, 12, SSYM_CALLABLE | SSYM_FUNCTION | STC_INT);
  EXPECT_EQ(Script_FindCallableByValue(0x40), f) << "a miss is not kept past a definition";
  EXPECT_EQ(Script_FindCallableByValue(0x40), f);
  // 300 more callables, none with the value 0x40 since theirs start at 0x100, make the table grow
  // between two lookups of the same target.
  for (int k = 0; k < 300; ++k)
    Script_DefineSymbol(ctx(), ("other" + std::to_string(k)).c_str(), 0, 0x100 + 8 * k, 20 + k,
                        SSYM_CALLABLE | SSYM_FUNCTION | STC_INT);
  EXPECT_EQ(Script_FindCallableByValue(0x40), f);
  EXPECT_STREQ(Script_FindCallableByValue(0x100 + 8 * 299)->name, "other299");
  Script_ClearSymbols();
  EXPECT_EQ(Script_FindCallableByValue(0x40), nullptr) << "nothing of a cleared table";
  // Here the constant is defined before the function of equal value, so it is the one found,
  // though it cannot be called.
  ScriptSymbol* c = Script_DefineSymbol(ctx(), "LIMIT", 0, 0x40, 3, SSYM_CONSTANT);
  Script_DefineSymbol(ctx(), "Work", 0, 0x40, 12, SSYM_CALLABLE | SSYM_FUNCTION | STC_INT);
  EXPECT_EQ(Script_FindCallableByValue(0x40), c) << "the first in table order";
}
}  // namespace

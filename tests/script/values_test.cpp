/*
 * Exercises the script's value layer: assignment and conversion, strings and their encodings,
 * arrays, type descriptors and variables. A value is a type code with flag bits plus one 32-bit
 * word, which holds a small number itself or the address of storage for strings, doubles,
 * structures and arrays. The helpers build such values, the tests hand them to the Script_
 * functions and compare type, word and content. Whoever creates a value with storage frees it, and
 * many tests end by expecting no used heap blocks, so a forgotten Script_FreeValue shows up as a
 * failure there.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "script/cli_script_memory.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script_fixture.h"

namespace {
using ValuesTest = ScriptTest;

ScriptValue Int(int32_t n) { return {STC_INT, uint32_t(n)}; }
ScriptValue Float(float f) {
  ScriptValue v{STC_FLOAT, 0};
  // Copies the bit pattern, not the number: 3.0f becomes the word 0x40400000, whereas a cast would
  // store 3.
  std::memcpy(&v.value, &f, 4);
  return v;
}
// The text gets storage of its own, which the caller has to free. Encoding 1 is code page 850, 2
// is Windows-1252 and 3 is UTF-8; in the type code they appear as 0x100000, 0x200000 and 0x300000.
ScriptValue Str(const char* text, int encoding = 0) {
  ScriptValue v{0, 0};
  Script_SetString(&v, text, Script_EncodingTypeBits(encoding), SOWN_TEMP);
  return v;
}
// Eight bytes don't fit into the value word, so storage has to be attached first; only then does
// v.value hold an address to write to.
ScriptValue Dbl(double d) {
  ScriptValue v{0, 0};
  Script_EnsureDoubleStorage(&v, SOWN_TEMP);
  Script_StoreDoubleAt(v.value, d);
  return v;
}
std::string Hex(const char* s) {
  std::string out;
  char b[4];
  for (; s && *s; ++s) {
    // Without the cast a signed char such as 0xC4 would be widened to FFFFFFC4 and cut to three
    // digits by the buffer. Null and empty texts both give an empty result.
    std::snprintf(b, sizeof b, "%02X", uint8_t(*s));
    out += b;
  }
  return out;
}

// One table for assignment between the type codes: source, destination before,
// result, destination type and value word after.
TEST_F(ValuesTest, AssignmentAndConversionTable) {
  // Result 1 means assigned, 0 means no conversion, and 11 is a refusal with an error code. Narrow
  // integers replace only their own bits of the word: 300 is 0x12C, so the byte becomes 2C and
  // 0xAABBCC stays above it. On the way back a word 0xFFFF widens to 65535, but an int16 with the
  // same bits widens to -1. Floats lose their fraction towards zero, so -2.9 gives -2.
  struct Row {
    const char* what;
    ScriptValue src;
    ScriptValue dst;
    int result;
    uint32_t type;
    uint32_t value;
  } rows[] = {
      {"float 2.9 to int", Float(2.9f), Int(0), 1, STC_INT, 2},
      {"float -2.9 to int", Float(-2.9f), Int(0), 1, STC_INT, uint32_t(-2)},
      {"int 300 to byte keeps the upper bytes", Int(300), {STC_BYTE, 0xAABBCC00}, 1, STC_BYTE, 0xAABBCC2C},
      {"int to word", Int(0x12345), {STC_WORD, 0xFFFF0000}, 1, STC_WORD, 0xFFFF2345},
      {"int to int16", Int(-1), {STC_INT16, 0}, 1, STC_INT16, 0xFFFF},
      {"int to char", Int(65), {STC_CHAR, 0}, 1, STC_CHAR, 65},
      {"int to dword", Int(-5), {STC_DWORD, 0}, 1, STC_DWORD, uint32_t(-5)},
      {"int to error value", Int(7), {STC_ERROR, 0}, 1, STC_ERROR, 7},
      {"int to float", Int(3), Float(0), 1, STC_FLOAT, 0x40400000},
      {"word to int", {STC_WORD, 0xFFFF}, Int(0), 1, STC_INT, 65535},
      {"int16 to int", {STC_INT16, 0xFFFF}, Int(0), 1, STC_INT, uint32_t(-1)},
      {"string to int", Str("-42abc"), Int(0), 1, STC_INT, uint32_t(-42)},
      {"string to float", Str("12.5e2"), Float(0), 1, STC_FLOAT, 0x449C4000},
      {"same type int", Int(9), Int(1), 1, STC_INT, 9},
      {"int to string refused", Int(5), Str(""), 11, STC_STRING, 0},
      {"float to string is an internal error", Float(1.5f), Str(""), 0, STC_STRING, 0},
      {"int to bool has no rule", Int(1), {STC_BOOL, 0}, 0, STC_BOOL, 0},
      {"untyped takes an int", Int(4), {0, 0}, 1, STC_INT, 4},
      {"pointer src to reference dst", {STC_INT | ST_PTR, 0x2000}, {STC_INT | ST_REF, 0}, 1, STC_INT | ST_PTR, 0x2000},
      {"value to reference dst", Int(1), {STC_INT | ST_REF, 77}, 0, STC_INT | ST_REF, 0},
      {"value to array dst", Int(1), {STC_INT | ST_ARRAY1, 0}, 0, STC_INT | ST_ARRAY1, 0},
  };
  for (Row& r : rows) {
    DrainLog();
    int res = Script_AssignValue(&r.src, &r.dst, SOWN_TEMP);
    EXPECT_EQ(res, r.result) << r.what;
    EXPECT_EQ(r.dst.type, r.type) << r.what;
    // A string's word is an address or 0 depending on its storage, so the table can't predict it
    // and only the type is compared.
    if (r.type != STC_STRING) {
      EXPECT_EQ(r.dst.value, r.value) << r.what;
    }
    Script_FreeValue(&r.src);
    Script_FreeValue(&r.dst);
  }
  EXPECT_EQ(Script_UsedBlocks(), 0);
}

// A failed conversion must leave the destination as it was: d still reads "x" and still owns its
// storage, so it is freed here. The float has nothing to free.
TEST_F(ValuesTest, CannotConvertLogsBothTypeNames) {
  ScriptValue s = Float(1.5f), d = Str("x");
  EXPECT_EQ(Script_AssignValue(&s, &d, SOWN_TEMP), 0);
  EXPECT_EQ(Log(), "Cannot cvt float to string in CLI_SCRIPT, line 28974\n");
  EXPECT_STREQ(Script_TextOf(&d), "x");
  Script_FreeValue(&d);
}

TEST_F(ValuesTest, AssignStringsAndDoubles) {
  // Plays the part of a string constant: its address points into the code area and not into the
  // heap, so lit is never freed.
  ScriptValue lit{STC_STRING | 0x200000, Script_CodeAddr() + 16};
  std::strcpy(reinterpret_cast<char*>(Script_CodeArea() + 16), "literal");
  ScriptValue d{STC_STRING, 0};
  EXPECT_EQ(Script_AssignValue(&lit, &d, 3), 1);
  EXPECT_NE(d.value, lit.value);  // the literal's capacity is 0: a heap copy
  EXPECT_TRUE(Script_IsHeapAddress(d.value));
  EXPECT_STREQ(Script_TextOf(&d), "literal");
  EXPECT_EQ(d.type, STC_STRING | 0x200000u);
  // The flag tells whether the last assignment altered the destination. Going from no text to
  // "literal" sets it to 1; storing the same text again brings it back to 0.
  EXPECT_EQ(*Script_AssignmentChangedFlag(), 1);
  EXPECT_EQ(Script_AssignValue(&lit, &d, 3), 1);
  EXPECT_EQ(*Script_AssignmentChangedFlag(), 0);

  ScriptValue x = Dbl(1.25), y = Dbl(0);
  EXPECT_EQ(Script_AssignValue(&x, &y, 3), 1);
  EXPECT_EQ(Script_ValueToDouble(&y), 1.25);
  // The number is copied from storage to storage. If both words held the same address, a later
  // write to y would change x, and freeing both would release one block twice.
  EXPECT_NE(x.value, y.value);
  ScriptValue i = Int(7);
  EXPECT_EQ(Script_AssignValue(&i, &y, 3), 1);
  EXPECT_EQ(Script_ValueToDouble(&y), 7.0);
  Script_FreeValue(&d);
  Script_FreeValue(&x);
  Script_FreeValue(&y);
  EXPECT_EQ(Script_UsedBlocks(), 0);
}

// A destination of type 0 takes over the source's type, encoding bits included, but not its
// address. Source and copy therefore each need their own Script_FreeValue.
TEST_F(ValuesTest, UntypedDestinationStoresACopyOfStringsAndStructures) {
  ScriptValue s = Str("hello", 3), d{0, 0};
  EXPECT_EQ(Script_AssignValue(&s, &d, 2), 1);
  EXPECT_EQ(d.type, STC_STRING | 0x300000u);
  EXPECT_NE(d.value, s.value);
  EXPECT_STREQ(Script_TextOf(&d), "hello");

  ScriptValue m{0, 0};
  ASSERT_EQ(Script_ChangeValueType(&m, STC_MESSAGE, 2), 1);
  // Byte 5 serves as a mark: finding 9 at the same place behind a different address proves that
  // the content was copied.
  static_cast<uint8_t*>(TA_ToPtr(m.value, 24))[5] = 9;
  ScriptValue e{0, 0};
  EXPECT_EQ(Script_AssignValue(&m, &e, 2), 1);
  EXPECT_EQ(e.type, STC_MESSAGE);
  ASSERT_NE(e.value, m.value);
  EXPECT_EQ(static_cast<uint8_t*>(TA_ToPtr(e.value, 24))[5], 9);
  for (ScriptValue* v : {&s, &d, &m, &e}) Script_FreeValue(v);
  EXPECT_EQ(Script_UsedBlocks(), 0);
}

// Assigning and copying a canvas both end with error 11, though their results differ:
// Script_AssignValue returns the 11 itself, Script_CopyValue returns 0. Both canvases keep their
// separate storage and must still be freed.
TEST_F(ValuesTest, StructuresWithHooksAreNotCopiedByValue) {
  ScriptValue a{0, 0}, b{0, 0};
  ASSERT_EQ(Script_ChangeValueType(&a, STC_CANVAS, 1), 1);
  ASSERT_EQ(Script_ChangeValueType(&b, STC_CANVAS, 2), 1);
  EXPECT_EQ(Script_AssignValue(&a, &b, 2), 11);
  EXPECT_EQ(host()->errorCode, 11);
  // Cleared so that the 11 expected below can only come from Script_CopyValue.
  host()->errorCode = 0;
  ScriptValue c{0, 0};
  EXPECT_EQ(Script_CopyValue(&a, &c, 2), 0);
  EXPECT_EQ(host()->errorCode, 11);
  EXPECT_NE(a.value, b.value);
  // Structures without a hook copy their bytes into storage of their own.
  ScriptValue t{0, 0}, u{0, 0};
  Script_ChangeValueType(&t, STC_TIMER, 1);
  static_cast<uint8_t*>(TA_ToPtr(t.value, 28))[0] = 77;
  EXPECT_EQ(Script_CopyValue(&t, &u, 1), 1);
  EXPECT_NE(u.value, t.value);
  EXPECT_EQ(static_cast<uint8_t*>(TA_ToPtr(u.value, 28))[0], 77);
  for (ScriptValue* v : {&a, &b, &c, &t, &u}) Script_FreeValue(v);
  EXPECT_EQ(Script_UsedBlocks(), 0);
}

TEST_F(ValuesTest, NumberConversions) {
  // Reading stops at the second dot, so "1..5" gives 1. The other text has 51 digits, about
  // 1.2e50, which is beyond the range of a float; the expected result is the finite 3e37.
  ScriptValue s1 = Str("1..5"), s2 = Str("123456789012345678901234567890123456789012345678901");
  EXPECT_EQ(Script_ValueToFloat(&s1), 1.0f);
  EXPECT_EQ(Script_ValueToFloat(&s2), 3e37f);
  ScriptValue big = Float(3e20f), nan = Float(NAN);
  EXPECT_EQ(Script_ValueToInt(&nan), 0);
  (void)Script_ValueToInt(&big);  // defined, whatever the low word
  // A double whose word is 0 has no storage to read; it counts as 0, as does a null pointer.
  ScriptValue noStorage{STC_DOUBLE, 0};
  EXPECT_EQ(Script_ValueToInt(&noStorage), 0);
  EXPECT_EQ(Script_ValueToDouble(&noStorage), 0.0);
  EXPECT_EQ(Script_ValueToInt(nullptr), 0);
  Script_FreeValue(&s1);
  Script_FreeValue(&s2);

  struct Row {
    const char* text;
    double dbl;
    float flt;
    // The number of characters the double reader moves the pointer, leading blanks included: "
    // -0.5" is two blanks and four characters, so 6.
    int moved;
  } rows[] = {
      {"12.5e2", 1250, 1250, 6},
      {"+7", 0, 7, 0},  // the double reader takes no plus sign
      {"  -0.5", -0.5, -0.5f, 6},
      {"1e31", 1e31, 1e31f, 4},
      {"2.5E-40", 2.5e-40, 2.5e-40f, 7},
      {"0.123456789012", 0.123456789012, 0.123456789f, 14},
  };
  for (const Row& r : rows) {
    const char* p = r.text;
    EXPECT_DOUBLE_EQ(Script_ParseDoubleText(&p, 40), r.dbl) << r.text;
    if (r.text[0] != '+') {
      EXPECT_EQ(p - r.text, r.moved) << r.text;
    }
    // The double reader has moved p, so it goes back to the start before the float reader gets the
    // same text.
    p = r.text;
    EXPECT_FLOAT_EQ(Script_ParseFloatText(&p, 40), r.flt) << r.text;
  }
  // The row with the plus sign skips the check of the pointer above; here it is seen to stay on
  // the sign, which tells a caller that nothing was read.
  const char* p = "+7";
  Script_ParseDoubleText(&p, 40);
  EXPECT_STREQ(p, "+7");
}

// The same value passes through several types. "42" is converted to the number 42, but turning
// that into a string gives an empty one with word 0, not the digits. The unknown type 300 returns
// 0. No block may be left at the end although v is never freed, so the change to int has to
// release the text.
TEST_F(ValuesTest, ChangeValueType) {
  ScriptValue v = Str("42");
  EXPECT_EQ(Script_ChangeValueType(&v, STC_INT, 1), 1);
  EXPECT_EQ(v.type, STC_INT);
  EXPECT_EQ(v.value, 42u);
  EXPECT_EQ(Script_ChangeValueType(&v, STC_STRING | 0x300000, 1), 1);
  EXPECT_EQ(v.value, 0u);
  EXPECT_EQ(Script_ChangeValueType(&v, STC_FLOAT, 1), 1);
  EXPECT_EQ(Script_ChangeValueType(&v, 300, 1), 0);
  ScriptValue p = Int(int32_t(Script_GlobalsAddr() + 68));
  EXPECT_EQ(Script_ChangeValueType(&p, STC_INT | ST_PTR, 1), 1);
  EXPECT_EQ(p.type, ST_PTR);  // the start of a global record
  EXPECT_EQ(Script_UsedBlocks(), 0);
}

// Strings are compared by content, since a and b have separate storage. NaN differs even from a
// NaN with the same bits, and int 1 differs from float 1 because the types do.
TEST_F(ValuesTest, ValuesDiffer) {
  ScriptValue a = Str("same"), b = Str("same"), c = Str("other");
  EXPECT_EQ(Script_ValuesDiffer(&a, &b), 0);
  EXPECT_EQ(Script_ValuesDiffer(&a, &c), 1);
  ScriptValue n1 = Float(NAN), n2 = Float(NAN);
  EXPECT_EQ(Script_ValuesDiffer(&n1, &n2), 1);
  ScriptValue i = Int(1), f = Float(1);
  EXPECT_EQ(Script_ValuesDiffer(&i, &f), 1);
  for (ScriptValue* v : {&a, &b, &c}) Script_FreeValue(v);
}

TEST_F(ValuesTest, StringStorageIsReusedAndSizedExactly) {
  ScriptValue v{0, 0};
  ASSERT_EQ(Script_SetString(&v, "short", 0, 1), 1);
  TAddr first = v.value;
  // With room for 63 characters the ten of "also short" fit, so the address stays the same; the
  // 200 that follow don't and need a larger block.
  EXPECT_EQ(Script_HeapCapacityAt(first), 63);
  ASSERT_EQ(Script_SetString(&v, "also short", 0, 1), 1);
  EXPECT_EQ(v.value, first);
  std::string longText(200, 'x');
  ASSERT_EQ(Script_SetString(&v, longText.c_str(), 0, 1), 1);
  EXPECT_GE(Script_HeapCapacityAt(v.value), 200);
  EXPECT_EQ(std::string(Script_TextOf(&v)), longText);
  // The last argument limits the length: three of the six characters are taken and the text is
  // terminated after them.
  ASSERT_EQ(Script_SetStringN(&v, "abcdef", 0, 1, 3), 1);
  EXPECT_STREQ(Script_TextOf(&v), "abc");
  ASSERT_EQ(Script_SetString(&v, "", 0, 1), 1);
  EXPECT_STREQ(Script_TextOf(&v), "");

  // Concatenation beyond the work buffer keeps every character.
  ScriptValue a = Str(std::string(1500, 'a').c_str(), 2);
  ScriptValue b = Str(std::string(700, 'b').c_str(), 2);
  ASSERT_EQ(Script_ConcatStrings(&a, &b), 1);
  EXPECT_EQ(std::strlen(Script_TextOf(&a)), 2200u);
  for (ScriptValue* x : {&v, &a, &b}) Script_FreeValue(x);
  EXPECT_EQ(Script_UsedBlocks(), 0);
}

// Texts in different encodings meet in UTF-8, and the part already in a is converted too. A-umlaut
// is C3 84 there, so both bytes together give C384C384. If the encodings agree, as with c and d,
// the result keeps them.
TEST_F(ValuesTest, ConcatenationEncodings) {
  ScriptValue a = Str("\x8E", 1);   // code page 850 A-umlaut
  ScriptValue b = Str("\xC4", 2);   // Windows-1252 A-umlaut
  ASSERT_EQ(Script_ConcatStrings(&a, &b), 1);
  EXPECT_EQ(Script_EncodingOfType(a.type), 3);
  EXPECT_EQ(Hex(Script_TextOf(&a)), "C384C384");
  ScriptValue c = Str("x", 1), d = Str("y", 1);
  Script_ConcatStrings(&c, &d);
  EXPECT_EQ(Script_EncodingOfType(c.type), 1);
  EXPECT_STREQ(Script_TextOf(&c), "xy");
  // Growing a UTF-8 text from a long Windows-1252 one: each byte may take three.
  ScriptValue e = Str("", 3), f = Str(std::string(600, '\x80').c_str(), 2);
  ASSERT_EQ(Script_ConcatStrings(&e, &f), 1);
  // Byte 0x80 is the euro sign in Windows-1252 and E2 82 AC in UTF-8, so 600 bytes grow to 1800.
  EXPECT_EQ(std::strlen(Script_TextOf(&e)), 1800u);
  for (ScriptValue* x : {&a, &b, &c, &d, &e, &f}) Script_FreeValue(x);
}

// Converts every Windows-1252 character with the script and with Python's codecs.
TEST_F(ValuesTest, StringEncodingsMatchPythonCodecs) {
  // Prints three lines of hex: all characters in UTF-8, then those that code page 850 also has,
  // first in that code page and then in Windows-1252. The five excluded bytes have no character in
  // Python's cp1252 and would make decode raise an error.
  FILE* py = popen(
      "python3 -c \""
      "import sys\n"
      "s=bytes(b for b in range(32,256) if b not in (0x81,0x8d,0x8f,0x90,0x9d)).decode('cp1252')\n"
      "print(s.encode('utf-8').hex().upper())\n"
      "print(''.join(c for c in s if c.encode('cp850','ignore')).encode('cp850').hex().upper())\n"
      "print(''.join(c for c in s if c.encode('cp850','ignore')).encode('cp1252').hex().upper())\n"
      "\" 2>/dev/null",
      "r");
  if (!py) GTEST_SKIP() << "python3 not available";
  char line[3][4096] = {};
  for (auto& l : line)
    if (!fgets(l, sizeof l, py)) l[0] = 0;
  // popen succeeds even without Python because the shell itself starts. A missing interpreter
  // shows only in the exit status or an empty first line, and then the test is skipped rather than
  // failed.
  if (pclose(py) != 0 || !line[0][0]) GTEST_SKIP() << "python3 not available";
  for (auto& l : line) l[std::strcspn(l, "\r\n")] = 0;

  // Must hold the same bytes in the same order as s in the Python code, 224 - 5 = 219 of them, or
  // the hex texts can't match.
  std::string ansi;
  for (int b = 32; b < 256; ++b)
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) ansi += char(b);
  ScriptValue src = Str(ansi.c_str(), 2), utf8{0, 0}, back{0, 0};
  EXPECT_EQ(Script_ConvertStringEncoding(&src, &utf8, STC_STRING | 0x300000), int(ansi.size()));
  EXPECT_EQ(Hex(Script_TextOf(&utf8)), line[0]);
  // And back from UTF-8: the length counts characters.
  EXPECT_EQ(Script_ConvertStringEncoding(&utf8, &back, STC_STRING | 0x200000), int(ansi.size()));
  EXPECT_EQ(std::string(Script_TextOf(&back)), ansi);

  // Turns the third line back into bytes, two digits at a time, so that "E4" becomes 0xE4. The
  // script then converts these to code page 850, and the second line is the expected result.
  std::string common;
  for (size_t i = 0; i + 1 < std::strlen(line[2]); i += 2)
    common += char(std::stoi(std::string(line[2] + i, 2), nullptr, 16));
  ScriptValue c1252 = Str(common.c_str(), 2), c850{0, 0};
  Script_ConvertStringEncoding(&c1252, &c850, STC_STRING | 0x100000);
  EXPECT_EQ(Hex(Script_TextOf(&c850)), line[1]);
  for (ScriptValue* x : {&src, &utf8, &back, &c1252, &c850}) Script_FreeValue(x);
  EXPECT_EQ(Script_UsedBlocks(), 0);
}

TEST_F(ValuesTest, ArraysCreateAddressAndCopy) {
  ScriptValue a{0, 0};
  const int32_t dims[3] = {4, 3, 0};
  ASSERT_EQ(Script_CreateArray(ctx(), &a, STC_INT, 1, 0, dims), 0);
  EXPECT_EQ(a.type, STC_INT | ST_ARRAY1 | ST_ARRAY2);
  EXPECT_EQ(Script_HeapSizeAt(a.value), 128);  // 4 x 3 x 4 + 64 = 112 bytes
  const int32_t idx[2] = {2, 1};
  uint32_t t = 0;
  TAddr e = Script_GetArrayElement(&a, idx, 2, &t);
  // Elements lie row by row behind a 64-byte header, so [2][1] is element 2 * 3 + 1 = 7, at 64 +
  // 28 = 92.
  EXPECT_EQ(e, a.value + 64 + (2 * 3 + 1) * 4);
  EXPECT_EQ(t, STC_INT | ST_REF);
  // Valid indexes of the first dimension are 0 to 3. An index of 4, or three indexes for two
  // dimensions, gives address 0 and not a neighbouring element.
  const int32_t bad[2] = {4, 0};
  EXPECT_EQ(Script_GetArrayElement(&a, bad, 2), 0u);
  EXPECT_EQ(Script_GetArrayElement(&a, idx, 3), 0u);

  // A 0 in the middle ends the size calculation, though the third dimension still gets its flag.
  // Counting the 5 would take 50 * 4 + 64 = 264 bytes, more than the 128 found.
  ScriptValue gap{0, 0};
  const int32_t gapDims[3] = {10, 0, 5};
  ASSERT_EQ(Script_CreateArray(ctx(), &gap, STC_INT, 1, 0, gapDims), 0);
  EXPECT_EQ(gap.type, STC_INT | ST_ARRAY1 | ST_ARRAY3);
  EXPECT_EQ(Script_HeapSizeAt(gap.value), 128);  // 10 elements + 64

  // A first dimension of -1 leaves the size open: the type gets its array flags but no storage, so
  // there is nothing to free.
  ScriptValue open{0, 0};
  const int32_t openDims[3] = {-1, 2, 0};
  EXPECT_EQ(Script_CreateArray(ctx(), &open, STC_FLOAT, 1, 0, openDims), 0);
  EXPECT_EQ(open.type, STC_FLOAT | ST_ARRAY1 | ST_ARRAY2);
  EXPECT_EQ(open.value, 0u);
  EXPECT_EQ(Script_CreateArray(ctx(), &open, 300, 1, 0, dims), 110);
  EXPECT_EQ(Script_CreateArray(ctx(), &open, STC_INT, 1, 7, dims), 94);

  // Copies of string arrays own their texts.
  ScriptValue s{0, 0}, c{0, 0};
  const int32_t two[3] = {2, 0, 0};
  ASSERT_EQ(Script_CreateArray(ctx(), &s, STC_STRING, 1, 0, two), 0);
  const int32_t i0[1] = {0};
  ScriptValue text = Str("element");
  // An element of a string array is the 4-byte address of its text. Copying the address hands the
  // text over to the array, so text must not be freed as well.
  std::memcpy(TA_ToPtr(Script_GetArrayElement(&s, i0, 1), 4), &text.value, 4);
  ASSERT_EQ(Script_CopyArray(&s, &c, 2), 1);
  uint32_t copied;
  std::memcpy(&copied, TA_ToPtr(Script_GetArrayElement(&c, i0, 1), 4), 4);
  EXPECT_NE(copied, text.value);
  Script_FreeValue(&s);  // releases "element"
  EXPECT_STREQ(static_cast<const char*>(TA_ToPtr(copied)), "element");
  for (ScriptValue* x : {&a, &gap, &c}) Script_FreeValue(x);
  EXPECT_EQ(Script_UsedBlocks(), 0);
}

TEST_F(ValuesTest, TypeTableAndNames) {
  EXPECT_STREQ(Script_DescName(Script_GetTypeDescriptor(STC_CANMSG)), "tCANmsg");
  EXPECT_EQ(Script_GetTypeDescriptor(STC_TABLE)->size, 1796u);
  EXPECT_EQ(Script_GetTypeDescriptor(STC_INT | ST_ARRAY1)->size, 4u);
  EXPECT_EQ(Script_GetTypeDescriptor(STC_INT | ST_PTR), Script_GetTypeDescriptor(STC_INT | ST_ARRAY1 | ST_PTR));
  // An unknown type code still gets a descriptor, with an empty name, while an unknown type name
  // gives a null pointer.
  EXPECT_STREQ(Script_DescName(Script_GetTypeDescriptor(60)), "");  // unknown
  EXPECT_EQ(Script_FindTypeByName(ctx(), "INTEGER"), Script_GetTypeDescriptor(STC_INT));
  EXPECT_EQ(Script_FindTypeByName(ctx(), "int16"), nullptr);
  EXPECT_EQ(Script_FindTypeByName(nullptr, "int"), nullptr);
  int index = -1;
  ScriptTypeComponent* c = Script_FindComponent(Script_GetTypeDescriptor(STC_ARRAYHEADER), "t_sample", &index);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(c->offset, 56u);
  ScriptTypeDesc* can = Script_GetTypeDescriptor(STC_CANMSG);
  EXPECT_EQ(can->count, 22u);
  ScriptTypeComponent* pgn = Script_FindComponent(can, "PGN", &index);
  ASSERT_NE(pgn, nullptr);
  EXPECT_EQ(pgn->dim[0], 17);
  EXPECT_EQ(pgn->dim[1], 8);
  ScriptTypeDesc* vd = Script_GetTypeDescriptor(STC_DISPLAYVARDEF);
  EXPECT_EQ(vd->count, 25u);  // room for 25, nine given
  EXPECT_EQ(Script_FindComponent(vd, "CopSubindex")->offset, 66u);
  EXPECT_EQ(Script_FindComponent(vd, "Missing"), nullptr);
  EXPECT_EQ(Script_FindComponent(Script_GetTypeDescriptor(STC_TIMER), "user")->type, uint32_t(STC_VARIANT));
  EXPECT_EQ(Script_IsIntegerType(14), 1);
  EXPECT_EQ(Script_IsIntegerType(2), 0);
  EXPECT_EQ(Script_TypeIsIndirect(STC_DOUBLE), 1);
  EXPECT_EQ(Script_TypeIsIndirect(STC_INT), 0);
}

TEST_F(ValuesTest, VariablesByNameAndDeclarations) {
  int32_t index = 0;
  EXPECT_EQ(Script_FindVariable(ctx(), 0, "nothing", &index), nullptr);
  EXPECT_EQ(index, -1);
  ScriptVariable* v = Script_DefineGlobal(ctx(), 0, "counter", &index);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(index, 0);
  // Defining an existing name again returns the same variable and makes no second one.
  EXPECT_EQ(Script_DefineGlobal(ctx(), 0, "counter", nullptr), v);

  // Locals come through the symbol table into the scratch record.
  Script_DefineSymbol(ctx(), "loc", 1, 1, 3, STC_INT);
  // The frame starts at 5 and the symbol has offset 1, so its value is read from stack[6]. The
  // returned index is 0x8000 + 1, which sets it apart from a global's index such as 0.
  ctx()->running = 1;
  ctx()->run.frameBase = 5;
  ctx()->stack[6].v = Int(99);
  ScriptVariable* l = Script_FindVariable(ctx(), 1, "loc", &index);
  EXPECT_EQ(l, Script_ScratchVariable());
  EXPECT_EQ(index, 0x8001);
  EXPECT_EQ(l->value.value, 99u);
  ctx()->running = 0;
  ctx()->run.frameBase = 0;
  EXPECT_EQ(Script_DefineGlobal(ctx(), 1, "loc", nullptr), nullptr);
  EXPECT_EQ(host()->errorCode, 113);
}

TEST_F(ValuesTest, NoinitArraysKeepTheirDataWhenTheDeclarationMatches) {
  const char* name = "hist";
  // The declaration holds the address of the name, not the text, so the name has to lie in the
  // code area first.
  std::strcpy(reinterpret_cast<char*>(Script_CodeArea() + 200), name);
  ScriptDeclaration decl{STC_INT, SVA_NOINIT, {8, 0, 0}, Script_CodeAddr() + 200};
  ASSERT_EQ(Script_DeclareGlobal(ctx(), &decl), 0);
  ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->kind, SVK_ARRAY);
  const int32_t i3[1] = {3};
  *static_cast<int32_t*>(TA_ToPtr(Script_GetArrayElement(&v->value, i3, 1), 4)) = 1234;
  TAddr header = v->value.value;

  // Marker and reset stand in for a restart with memory kept. Declaring the same array again must
  // then find the old block and the 1234 in it. The variable is looked up anew because the reset
  // comes between.
  Script_SetPersistenceMarker(SCRIPT_MARKER_VALID);
  Script_ResetRuntime();
  ASSERT_EQ(Script_DeclareGlobal(ctx(), &decl), 0);
  v = Script_FindVariable(ctx(), 0, name);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value.value, header);
  EXPECT_EQ(*static_cast<int32_t*>(TA_ToPtr(Script_GetArrayElement(&v->value, i3, 1), 4)), 1234);

  // Nine elements instead of eight no longer match the kept array, so the old data is dropped and
  // element 3 reads 0.
  ScriptDeclaration bigger{STC_INT, SVA_NOINIT, {9, 0, 0}, Script_CodeAddr() + 200};
  ASSERT_EQ(Script_DeclareGlobal(ctx(), &bigger), 0);
  EXPECT_EQ(*static_cast<int32_t*>(TA_ToPtr(Script_GetArrayElement(&v->value, i3, 1), 4)), 0);
}

TEST_F(ValuesTest, SetVariableFromValue) {
  ScriptVariable* v = Script_DefineGlobal(ctx(), 0, "greeting", nullptr);
  ScriptValue lit = Str("hi there", 3);
  ASSERT_EQ(Script_SetVariableFromValue(ctx(), v, &lit, 0), v);
  EXPECT_STREQ(Script_TextOf(&v->value), "hi there");
  EXPECT_EQ(v->value.type, STC_STRING | 0x300000u);
  ScriptValue n = Int(3);
  // The variable isn't bound to its first type: an int replaces the string, type code included.
  Script_SetVariableFromValue(ctx(), v, &n, 0);
  EXPECT_EQ(v->value.type, STC_INT);
  // A variable marked as an array takes no single value; the call returns null and sets error 90.
  v->kind = SVK_ARRAY;
  EXPECT_EQ(Script_SetVariableFromValue(ctx(), v, &n, 0), nullptr);
  EXPECT_EQ(host()->errorCode, 90);
  Script_FreeValue(&lit);
}
}  // namespace

namespace {
TEST_F(ValuesTest, StoreIntKeepTypeAndPreparedStorage) {
  // An untyped value becomes an int; bool, color and float keep their type. String and double are
  // refused with 0 and stay unchanged.
  struct Row {
    ScriptValue v;
    int result;
    uint32_t type;
  } rows[] = {
      {{0, 0}, 1, STC_INT}, {{STC_BOOL, 0}, 1, STC_BOOL}, {{STC_COLOR, 0}, 1, STC_COLOR},
      {{STC_FLOAT, 0}, 1, STC_FLOAT}, {{STC_STRING, 0}, 0, STC_STRING}, {{STC_DOUBLE, 0}, 0, STC_DOUBLE},
  };
  for (Row& r : rows) {
    EXPECT_EQ(Script_StoreIntKeepType(&r.v, 6), r.result) << r.type;
    EXPECT_EQ(r.v.type, r.type);
  }
  // Row 3 is the float: the 6 must be stored as 6.0f. Its plain bits would be a tiny fraction and
  // read back as 0.
  EXPECT_EQ(Script_ValueToInt(&rows[3].v), 6);

  ScriptValue s{STC_INT, 5};
  ASSERT_EQ(Script_PrepareString(&s, 100, 1), 1);
  EXPECT_EQ(s.type, STC_STRING);
  EXPECT_GE(Script_HeapCapacityAt(s.value), 100);
  TAddr block = s.value;
  // 50 characters fit into the block prepared for 100, so the address must not change.
  ASSERT_EQ(Script_PrepareString(&s, 50, 1), 1);
  EXPECT_EQ(s.value, block);

  ScriptValue b{0, 0};
  uint8_t* data = Script_PrepareByteArray(&b, 16, 1);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(b.type, STC_BYTE | ST_ARRAY1);
  // Set by hand so that the 0 expected after the next call proves that reuse resets the length.
  Script_Ptr<ScriptArrayHeader>(b.value)->len[0] = 9;
  EXPECT_EQ(Script_PrepareByteArray(&b, 8, 1), data);  // big enough: reused and emptied
  EXPECT_EQ(Script_Ptr<ScriptArrayHeader>(b.value)->len[0], 0);
  EXPECT_NE(Script_PrepareByteArray(&b, 100, 1), nullptr);
  Script_FreeValue(&s);
  Script_FreeValue(&b);
  EXPECT_EQ(Script_UsedBlocks(), 0);
}
}  // namespace

/*
 * Feeds expressions to the interpreter and compares the type, value, error code and unread text it
 * leaves behind. Most tests go through the fixture's Eval, which clears the error code, sets the
 * scan pointer and copies the sum register into an EvalOutcome. Other tests call the colour
 * readers and the cursor wrappers, which take a text position of their own. The two tests at the
 * end ignore the results and check only that the scan stays inside its text and that the nesting
 * depth returns to zero.
 */
#include <climits>
#include <memory>
#include <cstring>
#include <string>

#include "appl_test_hooks.h"
#include "interp_fixture.h"
#include "model/appl_data.h"
#include "model/terminal_memory.h"
#include "runtime/interp/interp_condtext.h"

namespace {
struct ExprCase {
  const char* text;
  uint8_t flags;
  // Compared after VT_Code: 0 is no value, 1 an integer, 2 a float, 3 a string and 15 an error.
  int32_t type;
  int32_t value;      // integer result (for strings: unused)
  double number;      // double of the sum register when the type is 2 or 10
  const char* str;    // text when the type is 3
  int error;
  const char* rest;   // text left unread (nullptr: not checked)
};

class EvalTable : public InterpTest {
 protected:
  // The base set-up resets the interpreter, so the variables and the silent context have to be set
  // after it. The table rows rely on these values: "x & a * c" is 9 & (3*2).
  void SetUp() override {
    InterpTest::SetUp();
    Interp_LetterVars['a' - 'a'] = 3;
    Interp_LetterVars['b' - 'a'] = 3;
    Interp_LetterVars['c' - 'a'] = 2;
    Interp_LetterVars['x' - 'a'] = 9;
    Interp_SetContext(IC_SILENT);
  }
};

std::string Nested(int depth) { return std::string(size_t(depth), '(') + "1" + std::string(size_t(depth), ')'); }
}  // namespace

// Number texts read as one value each (a fraction or an exponent after a sign or
// a "#" included), against Python's own readers.
TEST_F(EvalTable, NumberTextsMatchPython) {
  // Each row holds the number text, its type code and the expected value.
  for (const auto& f : ReferenceRows("numbers", 3)) {
    const std::string& line = f[0];
    EvalOutcome o = Eval(line.c_str());
    EXPECT_EQ(o.error, 0) << line;
    EXPECT_EQ(o.rest, "") << line;
    if (f[1] == "2") {
      double want = std::stod(f[2]);
      EXPECT_EQ(VT_Code(o.type), VT_FLOAT) << line;
      EXPECT_DOUBLE_EQ(o.number, want) << line;
      EXPECT_EQ(o.value, int32_t(want)) << line;  // the integer part with its sign
    } else {
      EXPECT_EQ(VT_Code(o.type), VT_INT) << line;
      // stoll reads values beyond the int32_t range, where stoi would throw. The cast then keeps
      // the low 32 bits, so 4294967295 becomes -1.
      EXPECT_EQ(o.value, int32_t(std::stoll(f[2]))) << line;
    }
  }
}

TEST_F(EvalTable, ExpressionsEvaluateAsOnTheTerminal) {
  // The table stores only the c_str() pointers of these two strings, so they must outlive it.
  const std::string deep = Nested(500);
  const std::string deepNot = std::string(300, '!') + "0";
  // Comparisons and additions share one level and run from left to right: "3<5+0.5" is (3<5)+0.5 =
  // 1.5. The "?" binds tighter, so "a>5?1:0" is a > (5?1:0), that is 3 > 1 = 1. In the same way "x
  // > 1 && b > 2" becomes 9 > 1 = 1, then 1 > 2 = 0. Integer division by zero is error 12, whereas
  // "5.0/0" keeps 5.0. A digit outside the base ends a number: "102" under EF_BIN gives 2 and
  // leaves "2" unread.
  const ExprCase kCases[] = {
      // literals and prefixes
      {"42", 0, 1, 42, 0, nullptr, 0, ""},
      {"4.5", 0, 2, 4, 4.5, nullptr, 0, ""},
      {"1e3", 0, 2, 1000, 1000.0, nullptr, 0, ""},
      {"4.5", EF_INT_ONLY, 1, 4, 0, nullptr, 0, ".5"},
      {"-4.5", 0, 2, -4, -4.5, nullptr, 0, ""},
      {"$1F", 0, 1, 31, 0, nullptr, 0, ""},
      {"0x1F", 0, 1, 31, 0, nullptr, 0, ""},
      {"0X1F", 0, 1, 0, 0, nullptr, 0, "X1F"},
      {"%101", 0, 1, 5, 0, nullptr, 0, ""},
      {"#12", 0, 1, 12, 0, nullptr, 0, ""},
      {"10", EF_HEX, 1, 16, 0, nullptr, 0, ""},
      {"102", EF_BIN, 1, 2, 0, nullptr, 0, "2"},
      {"-$10", 0, 1, -16, 0, nullptr, 0, ""},
      {"'A'", 0, 1, 65, 0, nullptr, 0, ""},
      {"'A", 0, 1, 65, 0, nullptr, 0, ""},
      {"!0", 0, 1, 1, 0, nullptr, 0, ""},
      {"!7", 0, 1, 0, 0, nullptr, 0, ""},
      {"~0", 0, 1, -1, 0, nullptr, 0, ""},
      {"", 0, 1, 0, 0, nullptr, 0, ""},
      {"-x", 0, 1, 0, 0, nullptr, 0, "x"},
      // precedence: one level for all sum operators, "?" and "&" inside the product
      {"2+3*4", 0, 1, 14, 0, nullptr, 0, ""},
      {"10-2-3", 0, 1, 5, 0, nullptr, 0, ""},
      {"1<2<3", 0, 1, 1, 0, nullptr, 0, ""},
      {"3<5+0.5", 0, 2, 1, 1.5, nullptr, 0, ""},
      {"a>5?1:0", 0, 1, 1, 0, nullptr, 0, ""},
      {"(a>5)?10:20", 0, 1, 20, 0, nullptr, 0, ""},
      {"x & a * c", 0, 1, 0, 0, nullptr, 0, ""},        // 9 & (3*2) = 0, not (9&3)*2 = 2
      {"x > 1 && b > 2", 0, 1, 0, 0, nullptr, 0, ""},   // x > (1 && b) > 2
      {"1||0", 0, 1, 1, 0, nullptr, 0, ""},
      {"3|4", 0, 1, 7, 0, nullptr, 0, ""},
      {"6^3", 0, 1, 5, 0, nullptr, 0, ""},
      {"1<<33", 0, 1, 2, 0, nullptr, 0, ""},
      {"-16>>2", 0, 1, -4, 0, nullptr, 0, ""},
      {"3<>4", 0, 1, 1, 0, nullptr, 0, ""},
      {"3>=3", 0, 1, 1, 0, nullptr, 0, ""},
      {"2<=1", 0, 1, 0, 0, nullptr, 0, ""},
      {"<SelectMe>+2", 0, 1, 2, 0, nullptr, 0, ""},
      {"5<Sel>", 0, 1, 0, 0, nullptr, 0, ""},
      {"5 ! 3", 0, 1, 5, 0, nullptr, 0, "! 3"},
      // division and remainder
      {"7/2", 0, 1, 3, 0, nullptr, 0, ""},
      {"7.0/2", 0, 2, 3, 3.5, nullptr, 0, ""},
      {"-7/2", 0, 1, -3, 0, nullptr, 0, ""},
      {"-7%3", 0, 1, -1, 0, nullptr, 0, ""},
      {"5/0", 0, 15, 0, 0, nullptr, 12, nullptr},
      {"5%0", 0, 15, 0, 0, nullptr, 12, nullptr},
      {"5.0/0", 0, 2, 5, 5.0, nullptr, 0, ""},
      {"1.5+2", 0, 2, 3, 3.5, nullptr, 0, ""},
      // undefined behaviour made defined: wrap, masked shifts, saturation
      {"-2147483648/-1", 0, 1, INT_MIN, 0, nullptr, 0, ""},
      {"-2147483648%-1", 0, 1, 0, 0, nullptr, 0, ""},
      {"2147483647+1", 0, 1, INT_MIN, 0, nullptr, 0, ""},
      {"65536*65536", 0, 1, 0, 0, nullptr, 0, ""},
      {"1<<32", 0, 1, 1, 0, nullptr, 0, ""},
      {"3e20", 0, 2, INT_MAX, 3e20, nullptr, 0, ""},
      {"4294967295", 0, 1, -1, 0, nullptr, 0, ""},
      {"12345678901.5", 0, 2, INT_MAX, 12345678901.5, nullptr, 0, ""},
      // strings
      {"\"ab\"+\"cd\"", 0, 3, 0, 0, "abcd", 0, ""},
      {"\"ab\"=\"ab\"", 0, 1, 1, 0, nullptr, 0, ""},
      {"\"ab\"!=\"AB\"", 0, 1, 1, 0, nullptr, 0, ""},
      {"\"ab\"==\"ab \"", 0, 1, 0, 0, nullptr, 0, ""},
      {"\"ab\"=5", 0, 1, 0, 0, nullptr, 0, ""},
      {"\"ab\"=a", 0, 15, 0, 0, nullptr, 11, nullptr},
      {"\"a\"<\"b\"", 0, 3, 0, 0, "a", 0, "<\"b\""},
      {"(\"x\"+\"y\")", 0, 3, 0, 0, "xy", 0, ""},
      // comments
      {"REM x", 0, 0, 0, 0, nullptr, 0, "REM x"},
      {"// note", 0, 0, 0, 0, nullptr, 0, "// note"},
      {"x // note", 0, 1, 9, 0, nullptr, 0, "// note"},
      {"xx+1", 0, 0, 0, 0, nullptr, 0, "+1"},
      // errors
      {"(1+2", 0, 15, 0, 0, nullptr, 5, nullptr},
      {"foo+1", 0, 15, 0, 0, nullptr, 2, nullptr},
      {"1?2", 0, 15, 0, 0, nullptr, 2, nullptr},
      {"1+5/0+7", 0, 15, 0, 0, nullptr, 12, nullptr},
      {deep.c_str(), 0, 15, 0, 0, nullptr, IE_NESTING, nullptr},
      {deepNot.c_str(), 0, 15, 0, 0, nullptr, IE_NESTING, nullptr},
  };
  for (const ExprCase& c : kCases) {
    SCOPED_TRACE(c.text);
    EvalOutcome o = Eval(c.text, c.flags);
    EXPECT_EQ(VT_Code(o.type), c.type);
    EXPECT_EQ(o.error, c.error);
    // A string result is compared by its text, because its integer value is only a reference to
    // that text. For errors neither is compared; the error code above decides.
    if (c.type == VT_STRING) {
      EXPECT_EQ(o.text, c.str);
    } else if (c.type != VT_ERROR) {
      EXPECT_EQ(o.value, c.value);
    }
    if (c.type == VT_FLOAT || c.type == VT_DOUBLE) {
      EXPECT_DOUBLE_EQ(o.number, c.number);
    }
    if (c.rest) {
      EXPECT_EQ(o.rest, c.rest);
    }
  }
}

// Depth is used up by more than parentheses. A flat chain 1&1&1 with 300 operators also ends in
// IE_NESTING, so long generated expressions can hit the limit without any bracket. Twenty nested
// parentheses still pass.
TEST_F(EvalTable, DeepNestingStopsWithAnErrorCode) {
  std::string ok = Nested(20);
  EXPECT_EQ(Eval(ok.c_str()).value, 1);
  std::string deep = Nested(500);
  EvalOutcome o = Eval(deep.c_str());
  EXPECT_EQ(o.type, VT_ERROR);
  EXPECT_EQ(o.error, IE_NESTING);
  std::string chain = "1";
  for (int i = 0; i < 300; ++i) chain += "&1";
  EXPECT_EQ(Eval(chain.c_str()).error, IE_NESTING);
  // the depth count is back at zero afterwards
  EXPECT_EQ(Intp->Depth, 0);
  // A depth count left over from the failed runs would use up part of the limit for later
  // expressions.
  EXPECT_EQ(Eval("2*3").value, 6);
}

// The two literals have 200 characters together. The result is cut, yet the empty rest shows that
// the second literal is still read to its end.
TEST_F(EvalTable, ConcatenationIsCutTo127Characters) {
  std::string text = "\"" + std::string(100, 'a') + "\"+\"" + std::string(100, 'b') + "\"";
  EvalOutcome o = Eval(text.c_str());
  ASSERT_EQ(o.type, VT_STRING);
  EXPECT_EQ(o.text.size(), 127u);
  EXPECT_EQ(o.rest, "");
}

// Adding or multiplying keeps VT_DOUBLE, but subtracting yields VT_FLOAT, so the three operators
// are checked one by one. The assertion on the pointer has to stop the test, since the next line
// dereferences it.
TEST_F(EvalTable, DoubleScriptValuesKeepTheirOperatorTypes) {
  ScriptVariable* d = DefineScriptGlobal("dval", STC_DOUBLE);
  ASSERT_NE(d, nullptr);
  Script_SetDouble(&d->value, 2.5);
  EXPECT_EQ(Eval("dval+1").type, VT_DOUBLE);
  EXPECT_EQ(Eval("dval-1").type, VT_FLOAT);
  EvalOutcome m = Eval("dval*2");
  EXPECT_EQ(m.type, VT_DOUBLE);
  EXPECT_DOUBLE_EQ(m.number, 5.0);
}

TEST_F(InterpTest, FirstErrorWinsAndMessagesGoToTheLog) {
  Interp_SetContext(IC_IDLE);
  EvalOutcome o = Eval("foo");
  EXPECT_EQ(o.error, IE_SYNTAX);
  auto log = DrainLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "CalcArg: Unknown numeric function near \"foo\".");
  // From here CalcArg and CalcSum are called directly, because Eval would clear the error code
  // between the two texts. "(1" sets IE_MISSING_RPAREN, and the later division by zero must not
  // replace it.
  Intp->ErrorCode = 0;
  Intp->ScanPtr = "(1";
  CalcArg(0);
  Intp->ScanPtr = "5/0";
  CalcSum(0);
  EXPECT_EQ(Intp->ErrorCode, IE_MISSING_RPAREN);
  // silent context: code and type, no message
  Interp_SetContext(IC_SILENT);
  // Empties the log so that the check below sees only messages caused by "bar".
  DrainLog();
  o = Eval("bar");
  EXPECT_EQ(o.type, VT_ERROR);
  EXPECT_EQ(o.error, IE_SYNTAX);
  EXPECT_TRUE(DrainLog().empty());
}

TEST_F(InterpTest, UpperCaseNamesAreVariablesOrScriptConstants) {
  Interp_SetContext(IC_SILENT);
  TestAppl_DefineVariable("SPEED", 3);
  // Slot 3 is the index under which SPEED was defined above; both must match for the name to read
  // 120.
  APPL_VarValues()[3].scaled_int = 120;
  EXPECT_EQ(Eval("SPEED/2").value, 60);
  // Reading the variable has marked the expression as dynamic.
  EXPECT_EQ(Intp->Dynamic, 1);
  EXPECT_EQ(Eval("O_RDWR+1").value, 3);  // a constant of the script language
  // The same unknown name is no error in a string context: it gives VT_NONE there and VT_ERROR
  // otherwise.
  EXPECT_EQ(Eval("NOPE", EF_STRING_CTX).type, VT_NONE);
  EXPECT_EQ(Eval("NOPE").type, VT_ERROR);
}

// An rgb() colour carries the top bit and keeps red in the lowest byte: rgb(1,2,3) is 0x80030201.
// A negative number is kept as its low byte with 0x40000000 set, so -2 gives 0x400000FE.
TEST_F(InterpTest, ColoursReadAndWriteBack) {
  struct {
    const char* text;
    uint32_t colour;
  } cases[] = {
      {"rgb(255,0,0)", 0x800000FFu}, {"#707", 0x100C7u}, {"-1", 0x400000FFu}, {"-2", 0x400000FEu},
      {"red", 4u},                   {"blueish", 1u},     {"12", 12u},          {"rgb(1,2,3)", 0x80030201u},
  };
  for (const auto& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(Eval_ColourAtPtr(&p), c.colour) << c.text;
  }
  // every code that is written reads back as the same code
  for (uint32_t colour : {0x100C7u, 0x10000u, 0x400000FFu, 0x400000FEu, 7u, 0x80102030u, 0x800000FFu}) {
    const char* text = Fmt_ColourValue(colour);
    // The reader advances p, so text stays at the start for the failure message.
    const char* p = text;
    EXPECT_EQ(Eval_ColourAtPtr(&p), colour) << text;
  }
  EXPECT_STREQ(Fmt_ColourValue(0x800000FFu), "rgb(255,0,0)");
  EXPECT_STREQ(Fmt_ColourValue(0x100C7u), "#707");
}

// A cursor carries its own text position and error code, which lets an evaluation run while
// another text is being scanned. Intp->ScanPtr must therefore point to "outer" again after the
// call.
TEST_F(InterpTest, WrappersRestoreTheOuterCursor) {
  Intp->ScanPtr = "outer";
  EvalCursor cursor;
  Eval_InitCursor(&cursor, "12+3 rest");
  EXPECT_EQ(Eval_SumIntAtCursor(&cursor), 15);
  // The blank after the sum has been skipped as well.
  EXPECT_STREQ(cursor.Text, "rest");
  EXPECT_STREQ(Intp->ScanPtr, "outer");

  Eval_InitCursor(&cursor, "1.5");
  // An integer sum does not accept a float: 1.5 gives 0 and IE_TYPE_CONFLICT instead of 1. As 0 is
  // also a valid sum, callers have to look at cursor.Error.
  EXPECT_EQ(Eval_SumIntAtCursor(&cursor), 0);
  EXPECT_EQ(cursor.Error, IE_TYPE_CONFLICT);
  Eval_InitCursor(&cursor, "xx");
  EXPECT_EQ(Eval_SumIntAtCursor(&cursor), 0);
  EXPECT_EQ(cursor.Error, IE_SYNTAX);

  int32_t type = 0, value = 0;
  Eval_InitCursor(&cursor, "\"abc\"");
  EXPECT_EQ(Eval_SumAtCursor(&cursor, &type, &value), 1);
  EXPECT_EQ(type, VT_STRING);
  // A string result arrives as a 32-bit value that TA_ToPtr turns back into a pointer.
  EXPECT_STREQ(static_cast<const char*>(TA_ToPtr(uint32_t(value))), "abc");

  const char* p = "no number";
  Interp_SetContext(IC_SILENT);
  // Without a number the pointer stays where it was, so a caller can try another reading of the
  // same text.
  EXPECT_EQ(Eval_NumberAtPtr(&p), EVAL_NO_VALUE);
  EXPECT_STREQ(p, "no number");
  p = "2.5x";
  EXPECT_DOUBLE_EQ(Eval_NumberAtPtr(&p), 2.5);
  EXPECT_STREQ(p, "x");
  p = "7*6;";
  EXPECT_EQ(Eval_SumIntAtPtr(&p), 42);
  EXPECT_STREQ(p, ";");
}

TEST_F(InterpTest, EveryPrefixOfAnExpressionStaysInsideItsText) {
  // Each prefix lives in a heap block of its exact size, so a read past the
  // terminator shows up under AddressSanitizer.
  static const char* kTexts[] = {
      "rtc.pack(2020,1,22,10,30,46)+rtc.dstr", "pdo[1].dat[3]+pdo2.cyc", "str(\"T=###.#C\",23.46)",
      "eval(\"T=23.5C\",\"T=\",4,F,-1)", "val((1)?\"2\":\"3\")", "hex$(255,4)+a2t(\"x\")", "kd(ENTER)+km[2]",
      "rot.lb+rot.f+nmt.s+syn.cnt", "script.v+&count", "\"a\\\"b\"=\"c\"", "'", "0x", "$", "#", "%", "1e",
      "(1?2:3)", "nbit(12,2)+lim(1,2,3)", "isin(-5)", "appl.name", "audio.vpeak", "sa[1]+sr[2]", "pn(\"Main\")",
      "<SelectVar>", "rgb(1,2", "1.", "-", "k", "inp32+out3", "type2str 7", "pscan.timer", "ti_sec",
  };
  Interp_SetContext(IC_SILENT);
  for (const char* full : kTexts) {
    size_t n = std::strlen(full);
    // Runs from the empty text up to and including the full one.
    for (size_t len = 0; len <= n; ++len) {
      std::unique_ptr<char[]> text(new char[len + 1]);
      std::memcpy(text.get(), full, len);
      text[len] = 0;
      Eval(text.get());
      EXPECT_GE(Intp->ScanPtr, text.get());
      // Equality is allowed, because text.get() + len is the terminator itself.
      EXPECT_LE(Intp->ScanPtr, text.get() + len) << full << " cut at " << len;
      const char* p = text.get();
      Eval_ColourAtPtr(&p);
      // Eval has moved the scan pointer, so it is set back to the start before each further
      // reader. The colour reader above works on its own pointer instead.
      Intp->ScanPtr = text.get();
      char out[129];
      Interp_SelectConditionalText(out, 128, 0);
      Intp->ScanPtr = text.get();
      uint8_t bytes[16];
      Scan_ParseDataBytes(bytes, 16);
      EXPECT_EQ(Intp->Depth, 0);
    }
  }
}

// The seed is fixed, so every run produces the same 4000 texts and a failure can be repeated. The
// unsigned arithmetic wraps at 32 bits by definition, and next() returns 15 bits of the state.
// Lengths run from 0 to 23.
TEST_F(InterpTest, RandomTextsNeverLeaveTheirBuffer) {
  static const char kAlphabet[] = "()[]{}\"'\\?:+-*/%&|^!~<>=,.#$0123456789 aAbcdeiklmnoprstvxyz_\xA0";
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  Interp_SetContext(IC_SILENT);
  for (int round = 0; round < 4000; ++round) {
    size_t len = next() % 24;
    std::unique_ptr<char[]> text(new char[len + 1]);
    // The minus one keeps the terminator of the alphabet out of the texts, which would otherwise
    // end early.
    for (size_t i = 0; i < len; ++i) text[i] = kAlphabet[next() % (sizeof kAlphabet - 1)];
    text[len] = 0;
    Eval(text.get());
    ASSERT_LE(Intp->ScanPtr, text.get() + len) << text.get();
    ASSERT_EQ(Intp->Depth, 0);
  }
}

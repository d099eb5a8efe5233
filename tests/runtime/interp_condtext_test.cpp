/*
 * Checks how the interpreter picks one text from a conditional list and how such a list is split
 * into parts and built back. Select hands a list over through Intp->ScanPtr and reads the same
 * pointer afterwards to learn how far the scan went. The other tests use the same shared
 * interpreter state to cover the eval() function and the reading of data type names.
 */
#include <string>

#include "interp_fixture.h"
#include "runtime/interp/interp_condtext.h"

namespace {
struct Selected {
  std::string text;
  int result;
  std::string rest;
};

// The buffer has one byte more than the limit of 128 passed on, which leaves room for a
// terminator. The rest is copied from the moved scan pointer, so the list must still be alive at
// that point.
Selected Select(const char* list, int flags = 0) {
  char out[129];
  Intp->ScanPtr = list;
  Selected s;
  s.result = Interp_SelectConditionalText(out, 128, flags);
  s.text = out;
  s.rest = Intp->ScanPtr;
  return s;
}
}  // namespace

TEST_F(InterpTest, ConditionalTextListsSelectOneText) {
  Interp_SetContext(IC_SILENT);
  Interp_LetterVars['x' - 'a'] = 7;
  // A value in parentheses can be matched against labels: (2)?1?"a":2?"b":"c" gives b, while 7
  // matches no label and falls to c. The result is 0 when no condition holds and no default
  // follows.
  struct {
    const char* list;
    const char* text;
    int result;
    const char* rest;
  } cases[] = {
      {"(1)?\"a\":\"b\"", "a", 1, ""},
      {"(0)?\"a\":\"b\"", "b", 1, ""},
      {"(2)?1?\"a\":2?\"b\":\"c\"", "b", 1, ""},
      {"(7)?1?\"a\":2?\"b\":\"c\"", "c", 1, ""},
      {"(0)?\"a\"", "", 0, ""},
      {"\"plain\":\"x\"", "plain", 1, ":\"x\""},
      {"(x>5)?\"big\":\"small\"", "big", 1, ""},
      {"(x<5)?\"lo\":(x<9)?\"mid\":\"hi\"", "mid", 1, ""},
      {"(x)?7?\"seven\":\"other\" ; 1", "seven", 1, " ; 1"},
      {"(0)?\"a\":\"b\"+\"c\"", "bc", 1, ""},
  };
  for (const auto& c : cases) {
    Selected s = Select(c.list);
    EXPECT_EQ(s.text, c.text) << c.list;
    EXPECT_EQ(s.result, c.result) << c.list;
    EXPECT_EQ(s.rest, c.rest) << c.list;
  }
}

TEST_F(InterpTest, ConditionalTextListsSplitAndBuildBack) {
  Interp_SetContext(IC_SILENT);
  CondTextList list;
  Intp->ScanPtr = "(x>1)?\"hi\":\"lo\"";
  EXPECT_EQ(Interp_ParseConditionalTexts(&list), 1);
  // The parts are stored without parentheses and quotes; building the list puts both back.
  EXPECT_STREQ(list.Expr[0], "x>1");
  EXPECT_STREQ(list.Text[0], "hi");
  EXPECT_STREQ(list.Default, "lo");
  EXPECT_STREQ(list.Expr[1], "");
  char out[129];
  EXPECT_EQ(Interp_BuildConditionalTexts(&list, out, sizeof out), 1);
  EXPECT_STREQ(out, "(x>1)?\"hi\":\"lo\"");

  StrCopyBounded(list.Text[0], "say \"q\"", 64);
  EXPECT_EQ(Interp_BuildConditionalTexts(&list, out, sizeof out), 1);
  EXPECT_STREQ(out, "(x>1)?\"say \\\"q\\\"\":\"lo\"");
  // the escaped text selects the original again
  Interp_LetterVars['x' - 'a'] = 2;
  EXPECT_EQ(Select(out).text, "say \"q\"");

  // The full text has 22 characters, so neither 8 nor 20 bytes can hold it. The result is 0, and
  // the output still ends inside the given size.
  EXPECT_EQ(Interp_BuildConditionalTexts(&list, out, 8), 0);
  EXPECT_EQ(Interp_BuildConditionalTexts(&list, out, 20), 0);
  EXPECT_LT(std::string(out).size(), 20u);

  Intp->ScanPtr = "(1)?a:(2)?b:(3)?c:(4)?d:e";
  EXPECT_EQ(Interp_ParseConditionalTexts(&list), 0);
  EXPECT_STREQ(list.Text[2], "c");
  EXPECT_STREQ(list.Default, "");
}

TEST_F(InterpTest, EvalReadsANumberOutOfAText) {
  Interp_SetContext(IC_SILENT);
  struct {
    const char* text;
    int32_t type;
    int32_t value;
    double number;
  } cases[] = {
      {"eval(\"T=23.5C\",\"T=\")", 2, 23, 23.5},
      {"eval(\"T=23.5C\",\"T=\",2)", 2, 23, 23.0},
      {"eval(\"T=23.5C\",\"X=\",2,F,-1.5)", 1, -1, -1.5},
      {"eval(\"T=23.5C\",9,2,F,4)", 1, 4, 4.0},
      {"eval(\"12\",0,0,I,7)", 1, 7, 7.0},
      {"eval(\"x=0x1F\",2,4,H)", 1, 31, 31.0},
      {"eval(\"a -42 b\",1,4,I)", 1, -42, -42.0},
      {"eval(\"5\",-3)", 1, 0, 0.0},
      {"eval+1", 1, 1, 1.0},
  };
  for (const auto& c : cases) {
    EvalOutcome o = Eval(c.text);
    EXPECT_EQ(VT_Code(o.type), c.type) << c.text;
    EXPECT_EQ(o.value, c.value) << c.text;
    // Integer rows are judged by their value alone: the default -1.5 arrives as -1.
    if (c.type == VT_FLOAT) {
      EXPECT_DOUBLE_EQ(o.number, c.number) << c.text;
    }
    EXPECT_EQ(o.rest, "") << c.text;
  }
  // Unlike the silent context, this one lets the message reach the log.
  Interp_SetContext(IC_IDLE);
  EvalOutcome bad = Eval("eval(a)");
  EXPECT_EQ(bad.type, VT_ERROR);
  auto log = DrainLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "CLI: missing argument in eval() near \"(a)\".");
}

TEST_F(InterpTest, DataTypeNamesBothWays) {
  struct {
    const char* text;
    int type;
    const char* rest;
  } cases[] = {
      {"U16", 6, ""},         {"UNSIGNED16X", -1, "UNSIGNED16X"}, {"uint16_t x", 6, " x"}, {" BOOL", 1, ""},
      {"FLOAT64", 17, ""},    {"???", 0, ""},                     {"W", 6, ""},           {"STR,", 9, ","},
  };
  for (const auto& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(Interp_ParseDataTypeName(&p), c.type) << c.text;
    EXPECT_STREQ(p, c.rest) << c.text;
  }
  EXPECT_STREQ(Interp_DataTypeShortName(7), "U32");
  EXPECT_STREQ(Interp_DataTypeShortName(11), "???");
  for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}) {
    const char* p = Interp_DataTypeShortName(t);
    EXPECT_EQ(Interp_ParseDataTypeName(&p), t);
  }
}

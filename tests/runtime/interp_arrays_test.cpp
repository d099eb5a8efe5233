/*
 * Exercises the interpreter's three-index float array: dimensioning, element access, parsing of
 * bracketed ranges, filling, printing and linear indexing. The fixture resets the interpreter and
 * sizes the array to 100 x 10 x 4 before a test body runs. Parsing reads from Intp->ScanPtr and
 * leaves its result in one ArrayRef, which the fill, print and index calls then use, so a
 * reference has to be parsed first.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/interp/interp_arrays.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"

namespace {

class ArrayTest : public ::testing::Test {
 protected:
  FloatArray3* arr = Array_InterpArray();
  ArrayRef ref{};
  void SetUp() override {
    Interp_Reset();
    Eval_ResetModule();
    ASSERT_EQ(Array_Dimension(arr, 100, 10, 4), 1);
  }
  int Parse(const char* text, int dimMode = 0) {
    Array_InitRef(&ref, arr);
    Intp->ScanPtr = text;
    return Array_ParseRefRange(&ref, dimMode);
  }
  // Two texts are scanned in turn: ScanPtr moves to init after the parse, and the fill works on
  // the ref that the parse left.
  void Fill(const char* refText, const char* init) {
    Parse(refText);
    Intp->ScanPtr = init;
    Array_ParseInitialiser(&ref);
  }
};

// The element number is (i1 * 10 + i2) * 4 + i3, so (99,9,3) gives 3960 + 36 + 3 = 3999, the last
// of 4000.
TEST_F(ArrayTest, ElementNumbersRunLastIndexFastest) {
  EXPECT_EQ(Array_ElementPtr(arr, 1, 0, 0) - arr->Data, 40);
  EXPECT_EQ(Array_ElementPtr(arr, 99, 9, 3) - arr->Data, 3999);
  EXPECT_EQ(Array_ElementPtr(arr, 100, 0, 0), nullptr);
  EXPECT_EQ(Array_ElementPtr(nullptr, 0, 0, 0), nullptr);
  float v = 7.0f;
  EXPECT_EQ(Array_ElementAccess(arr, 0, &v, 0, 0, 100), 0);
  EXPECT_EQ(v, 0.0f);
}

TEST_F(ArrayTest, DimensionLimits) {
  struct Case { int a, b, c, ok; } cases[] = {
      {4000, 1, 1, 1}, {4001, 1, 1, 0}, {64, 64, 1, 0}, {0, 5, 5, 0}, {-1, -1, 1, 0},
      // wraps to 0 in 32 bits: must be refused, not accepted as "fits"
      {65536, 65536, 1, 0}, {2, 32768, 65536, 0},
  };
  for (const Case& c : cases) {
    // An accepted case changes the size, so the known state is restored before the next one.
    ASSERT_EQ(Array_Dimension(arr, 100, 10, 4), 1);
    arr->Data[5] = 3.0f;
    EXPECT_EQ(Array_Dimension(arr, c.a, c.b, c.c), c.ok) << c.a << "x" << c.b << "x" << c.c;
    if (!c.ok) {
      EXPECT_EQ(arr->Size[0], 100);
      EXPECT_EQ(arr->Data[5], 3.0f);
    }
  }
}

TEST_F(ArrayTest, RangesAndShapeCodes) {
  EXPECT_EQ(Parse(""), 0);
  EXPECT_EQ(ref.Count, 4000);
  EXPECT_EQ(Parse("[0][0..9][0]"), 3);
  EXPECT_EQ(ref.Count, 10);
  EXPECT_EQ(Parse("[0..9]"), 0);
  EXPECT_EQ(Parse("[0][0][0..3]"), 2);
  EXPECT_EQ(Parse("[5..2]"), 2);  // the unbracketed third index spans its size
  // A reversed range shrinks to its start, and single indices are clamped to 0..99: 200 becomes 99
  // and -3 becomes 0.
  EXPECT_EQ(ref.First1, 5);
  EXPECT_EQ(ref.Last1, 5);
  Parse("[200]");
  EXPECT_EQ(ref.First1, 99);
  Parse("[-3]");
  EXPECT_EQ(ref.First1, 0);
  Parse("[2~4][1][1]");
  EXPECT_EQ(ref.Last1, 4);
  EXPECT_EQ(Array_ParseRefRange(nullptr, 0), -1);
  Array_InitRef(&ref, nullptr);
  EXPECT_EQ(Array_ParseRefRange(&ref, 0), -2);
}

TEST_F(ArrayTest, LoopVariablesAndFormulaFill) {
  // The old value 55 shows that the formula reads the loop's own i: element 9 must be 18, not 110.
  Interp_LetterVars['i' - 'a'] = 55;
  Fill("[i=0..9][0][0]", "i*2");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(*Array_ElementPtr(arr, i, 0, 0), float(i * 2)) << i;
  // [i] without "=" is an expression, not a loop variable
  Interp_LetterVars['i' - 'a'] = 3;
  EXPECT_EQ(Parse("[i][0][0]"), 3);
  EXPECT_EQ(ref.First1, 3);
  EXPECT_EQ(ref.LoopVar[0], nullptr);
}

TEST_F(ArrayTest, BraceListFill) {
  Fill("[0][0][0..2]", "{1,2,3}");
  EXPECT_EQ(arr->Data[0], 1.0f);
  EXPECT_EQ(arr->Data[2], 3.0f);
  Fill("[0..1][0][0..2]", "{{1,2,3},{4,5,6}}");
  EXPECT_EQ(*Array_ElementPtr(arr, 1, 0, 0), 4.0f);
  EXPECT_EQ(*Array_ElementPtr(arr, 1, 0, 2), 6.0f);
  Fill("[3][0][0]", "2.5");
  EXPECT_EQ(*Array_ElementPtr(arr, 3, 0, 0), 2.5f);
}

TEST_F(ArrayTest, Printing) {
  Fill("[0][0][0..2]", "{1,2,3}");
  char out[200];
  Parse("[0][0][0..2]");
  ASSERT_EQ(Array_PrintRef(&ref, out, sizeof out), 1);
  EXPECT_STREQ(out, "{1,2,3}");
  Parse("[0..1][0][0..1]");
  Array_PrintRef(&ref, out, sizeof out);
  EXPECT_STREQ(out, "{{1,2},{0,0}}");
  // The text has 13 characters, yet 30 bytes are refused, while 60 bytes are accepted below and a
  // long list is cut to fit.
  EXPECT_EQ(Array_PrintRef(&ref, out, 30), 0);
  Parse("");
  char small[60];
  ASSERT_EQ(Array_PrintRef(&ref, small, sizeof small), 1);
  std::string s = small;
  EXPECT_LT(s.size(), sizeof small);
  EXPECT_NE(s.find("..."), std::string::npos);
  EXPECT_EQ(s.back(), '}');
}

TEST_F(ArrayTest, LinearIndexInsideRange) {
  Parse("[2..3][0..1][1..2]");
  // The range holds 2 x 2 x 2 = 8 elements. 5 = 1*4 + 0*2 + 1 adds the offsets 1, 0, 1 to the
  // starts 2, 0, 1; number 8 is one past the end.
  ASSERT_EQ(Array_RefLinearToIndex(&ref, 5), 1);
  EXPECT_EQ(ref.Current1, 3);
  EXPECT_EQ(ref.Current2, 0);
  EXPECT_EQ(ref.Current3, 2);
  EXPECT_EQ(Array_RefLinearToIndex(&ref, 8), 0);
}

}  // namespace

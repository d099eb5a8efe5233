/*
 * Checks the interpreter's shared state in Intp: error texts, what a reset clears, reuse of an
 * EvalCursor and the location added to reports. The tests put values into the fields directly,
 * call one function and read the fields or the drained log back. The value -1 means that no event,
 * page or line is set.
 */
#include "interp_fixture.h"

TEST_F(InterpTest, ErrorTextsAndUnknownCodes) {
  EXPECT_STREQ(Interp_ErrorText(0), "no error");
  EXPECT_STREQ(Interp_ErrorText(12), "division by zero");
  EXPECT_STREQ(Interp_ErrorText(63), "Warning: Loop variable not specified after 'next'");
  EXPECT_STREQ(Interp_ErrorText(129), "internal error - SORRY !");
  // These codes lie in gaps of the text table or beyond its end, and the fallback text has to name
  // the number.
  for (int code : {1, 29, 64, 200, 255})
    EXPECT_EQ(std::string(Interp_ErrorText(uint8_t(code))), "unknown error code (" + std::to_string(code) + ")");
}

TEST_F(InterpTest, ResetClearsPendingValueAndLocation) {
  Intp->PendingDouble = 1.0;
  Intp->PendingType = 3;
  Intp->ErrPage = 4;
  Intp->ErrorCode = 9;
  Interp_SetContext(IC_COMMANDS);
  Interp_Reset();
  EXPECT_EQ(Intp->PendingDouble, EVAL_NO_VALUE);
  EXPECT_EQ(Intp->PendingType, 0);
  EXPECT_EQ(Intp->ErrEvent, -1);
  EXPECT_EQ(Intp->ErrPage, -1);
  EXPECT_EQ(Intp->ErrLine, -1);
  EXPECT_EQ(Intp->ErrorCode, 0);
  EXPECT_EQ(Interp_Context(), IC_IDLE);
  EXPECT_EQ(Intp->ScanPtr, Intp->StringBuf);
}

TEST_F(InterpTest, InitCursorClearsAUsedCursor) {
  EvalCursor cursor;
  Eval_InitCursor(&cursor, "1.5");
  // Integer evaluation of "1.5" leaves an error, so the second init has something to clear.
  Eval_SumIntAtCursor(&cursor);
  cursor.Dynamic = 1;
  ASSERT_NE(cursor.Error, 0);
  Eval_InitCursor(&cursor, "2");
  EXPECT_EQ(cursor.Error, 0);
  EXPECT_EQ(cursor.Dynamic, 0);
  EXPECT_STREQ(cursor.Text, "2");
}

TEST_F(InterpTest, ErrorReportCarriesTheLocation) {
  Interp_SetContext(IC_IDLE);
  Intp->ErrEvent = 3;
  Interp_Report("x");
  Intp->ErrEvent = -1;
  Intp->ErrPage = 2;
  Intp->ErrLine = -1;
  Interp_Report("y");
  auto log = DrainLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "INTP: (global event #3) x");
  EXPECT_EQ(log[1], "INTP: y");
  // The second report carries no location, as a page without a line is not enough, and it does not
  // replace the stored text of the first.
  EXPECT_STREQ(Intp->LastErrorText, "INTP: (global event #3) x");
}

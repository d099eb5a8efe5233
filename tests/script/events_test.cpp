/*
 * Checks the table of event names and the table of event signatures, then the matching of compiled
 * script functions against those signatures. The first two tests read the tables directly and need
 * no script. The fixture test has to compile its script first, because the functions are looked up
 * by name among the compiled symbols.
 */
#include <string>

#include "script/cli_script_events.h"
#include "script_fixture.h"

namespace {

class EventTableTest : public ScriptRunTest {
 protected:
  const ScriptSymbol* Fn(const char* name) { return Script_FindSymbol(ctx(), 0, name); }
};

TEST(EventNames, NamesAndCodes) {
  EXPECT_STREQ(Script_EventName(0), "");
  EXPECT_STREQ(Script_EventName(3), "OnKeyDown");
  EXPECT_STREQ(Script_EventName(12), "OnEraseBackgnd");
  EXPECT_STREQ(Script_EventName(30), "OnSetEditText");
  // The codes just outside the table on either side give a placeholder, which keeps them apart
  // from code 0 with its empty name.
  EXPECT_STREQ(Script_EventName(31), "??");
  EXPECT_STREQ(Script_EventName(-1), "??");
  EXPECT_EQ(Script_EventCodeByName("OnTimer"), 22);
  EXPECT_EQ(Script_EventCodeByName("onTimer"), 0);  // case-sensitive
  // 0 is also the answer for an unknown name, so a result of 0 does not prove that the name was
  // found.
  EXPECT_EQ(Script_EventCodeByName(""), 0);
  EXPECT_EQ(Script_EventCodeByName(nullptr), 0);
  // The round trip also shows that the 30 names differ: two codes sharing a name could not both
  // come back.
  for (int code = 1; code <= 30; ++code) EXPECT_EQ(Script_EventCodeByName(Script_EventName(code)), code);
}

TEST(EventNames, SignatureRows) {
  const ScriptEventSignature* row = Script_FindEventSignature(EVK_CONTROL);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->argCount, 4);
  EXPECT_STREQ(row->argNames[1], "controlID");
  row = Script_FindEventSignature(EVK_GET_CELL_TEXT);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->argTypes[0], 0x826u);
  EXPECT_EQ(row->argTypes[3], 0x803u);
  EXPECT_EQ(Script_FindEventSignature(EVK_SYSTEM_SHUTDOWN)->argNames[1], nullptr);
  // Codes 1, 2, 14, 15 and 16 have names but no signature row, while 31, 0 and -3 are no events at
  // all.
  for (int code : {1, 2, 14, 15, 16, 31, 0, -3}) EXPECT_EQ(Script_FindEventSignature(code), nullptr) << code;
  int rows = 0;
  // The table ends at a row whose code is not positive. The 30 named codes less the five without a
  // row leave 25.
  for (const ScriptEventSignature* r = kScriptEventSignatures; r->code > 0; ++r) ++rows;
  EXPECT_EQ(rows, 25);
}

TEST_F(EventTableTest, HandlersMatchTheirEventBySignature) {
  ASSERT_EQ(Compile("proc OnKeyUp(int key)\nendproc\n"
                    "func OnKeyDown(int key)\nreturn 1\nendfunc\n"
                    "func Wrong(tCANmsg m)\nreturn 0\nendfunc\n"
                    "func Right(tCANmsg *m)\nreturn 0\nendfunc\n"
                    "func Cell(tTable *t, int r, int c, string *s)\nreturn 0\nendfunc\n"
                    "func Tick(tTimer *t)\nreturn 0\nendfunc\n"
                    "func Quit()\nreturn 0\nendfunc\n"
                    "end_script\n"),
            0)
      << ctx()->errorText;
  EXPECT_EQ(Script_FunctionMatchesEvent(Fn("OnKeyUp"), EVK_KEY_UP), 0) << "a procedure returns nothing";
  EXPECT_EQ(Script_FunctionMatchesEvent(Fn("OnKeyDown"), EVK_KEY_DOWN), 1);
  EXPECT_EQ(Script_FunctionMatchesEvent(Fn("OnKeyDown"), EVK_PEN_DOWN), 0) << "two arguments wanted";
  EXPECT_EQ(Script_FunctionMatchesEvent(Fn("Wrong"), EVK_CAN_RECEIVE), 0) << "a value, not a pointer";
  EXPECT_EQ(Script_FunctionMatchesEvent(Fn("Right"), EVK_CAN_RECEIVE), 1);
  EXPECT_EQ(Script_FunctionMatchesEvent(Fn("Cell"), EVK_GET_CELL_TEXT), 1);
  // The four arguments of Cell fit two different events, so a match does not tell which event a
  // handler was written for.
  EXPECT_EQ(Script_FunctionMatchesEvent(Fn("Cell"), EVK_SET_EDIT_TEXT), 1);
  EXPECT_EQ(Script_FunctionMatchesEvent(Fn("Cell"), EVK_TABLE_CLICK), 0);
  EXPECT_EQ(Script_FunctionMatchesEvent(Fn("Tick"), EVK_TIMER), 1);
  EXPECT_EQ(Script_FunctionMatchesEvent(Fn("Quit"), EVK_SET_FOCUS), 1);
  EXPECT_EQ(Script_FunctionMatchesEvent(Fn("Quit"), EVK_PAGE_QUIT), 0) << "no row: never";
  EXPECT_EQ(Script_FunctionMatchesEvent(nullptr, EVK_SET_FOCUS), 0);
}

}  // namespace

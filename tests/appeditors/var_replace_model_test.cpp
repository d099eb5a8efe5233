// The variable reference correction dialog's model: the listed lines, the
// checks of each connection, picks, the display-text replacement and the
// write-back.
#include <gtest/gtest.h>

#include <string>

#include "appl_test_hooks.h"
#include "case_names.h"
#include "page_fixture.h"
#include "appeditors/var_replace_model.h"
#include "script/cli_script_memory.h"

namespace {
// Each test starts with "Speed" in slot 0, "TEMP" in slot 1 and page 1 named "Drive". Tests fill
// page lines with Connected, load the model with Open and then read the shared VarRepl state.
class VarReplaceModelTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    TestAppl_Clear();
    general_settings.nr_display_pages = 4;
    TestAppl_DefineVariable("Speed", 0);
    TestAppl_DefineVariable("TEMP", 1);
    NamePage(1, "Drive");
    // autoSwitch moves the selection on after a pick, and adjustText lets a pick change the
    // display text. Both live in the global model, so they are set anew for each test.
    VarRepl.autoSwitch = VarRepl.adjustText = true;
  }
  // The display line is made first and its connection is then stored in it. This must come before
  // Open, which fills the model from the page.
  static void Connected(int line, const char* text, const char* connection) {
    DisplayLine(1, line, text);
    StrCopyBounded(eep_pages[1].cmd[line].def.displ.vn, connection, sizeof eep_pages[1].cmd[line].def.displ.vn);
  }
  // A line of -1 names no display line. Otherwise that line is listed even if it has no
  // connection.
  static void Open(int mode = 0, int line = -1) {
    VarRepl_Open(1, nullptr, mode, line);
    VarRepl_Activate();
  }
  static std::string Cell(int col, int row) { return VarRepl.lines.Cell(col, row); }
  // The pick functions take a position in the list, so tests look it up by name; -1 means the name
  // is not listed.
  static int Item(const char* name) {
    for (size_t i = 0; i < VarRepl.variables.size(); ++i)
      if (VarRepl.variables[i] == name) return int(i);
    return -1;
  }
};

TEST_F(VarReplaceModelTest, PageWithoutConnectionsListsOnlyTheInitialLine) {
  DisplayLine(1, 2, "plain");
  Open(0, -1);
  // Two rows are the heading and one line. The list never shrinks to the heading alone here, even
  // when there is nothing to correct.
  EXPECT_EQ(VarRepl.lines.RowCount(), 2);
  EXPECT_EQ(Cell(VRC_LINE, 1), "");
  EXPECT_EQ(VarRepl.msg, "No VARIABLES on this page, nothing to do .");
  Open(0, 2);
  EXPECT_EQ(VarRepl.lines.RowCount(), 2);
  EXPECT_EQ(Cell(VRC_LINE, 1), "2");
  EXPECT_EQ(Cell(VRC_TEXT, 1), "plain");
  EXPECT_EQ(VarRepl.caption, "Select VARIABLES to be used on page 1 (\"Drive\")");
}

TEST_F(VarReplaceModelTest, PlaceholderIsReportedThenRepairedAndTheSelectionMoves) {
  Connected(0, "a", "<SelectVar>");
  Connected(1, "b", "Speed");
  Open();
  ASSERT_EQ(VarRepl.lines.RowCount(), 3);
  EXPECT_EQ(VarRepl.selectedRow, 1);
  EXPECT_EQ(VarRepl.msg, "Please select a signal or a variable for this display line");
  EXPECT_EQ(VarRepl.msgColour, VarReplMsg::Yellow);
  EXPECT_EQ(VarRepl_CheckAllLines(1), 1);
  EXPECT_TRUE(VarRepl.rowFlags[1] & VRF_PROBLEM);

  VarRepl_PickVariable(Item("TEMP"));
  EXPECT_EQ(Cell(VRC_CONNECTION, 1), "TEMP");
  EXPECT_EQ(Cell(VRC_TYPE, 1), "Var");
  EXPECT_FALSE(VarRepl.rowFlags[1] & VRF_PROBLEM);
  // The repaired row is left and the selection goes to row 2, because autoSwitch is on.
  EXPECT_EQ(VarRepl.selectedRow, 2);
  EXPECT_TRUE(VarRepl.undoEnabled);
  EXPECT_STREQ(eep_pages[1].cmd[0].def.displ.vn, "<SelectVar>");  // not before OK
  // Picks change only the model; this call copies the connections to the page and marks the
  // application as modified.
  VarRepl_ApplyLineNames(1);
  EXPECT_STREQ(eep_pages[1].cmd[0].def.displ.vn, "TEMP");
  EXPECT_EQ(ApplicationModified, 1);
}

TEST_F(VarReplaceModelTest, PickReplacesTheOldNameInTheDisplayTextOnlyForUpperCaseNames) {
  struct Case {
    const char* old;
    const char* text;
    // Only the first match is replaced, so "TEMP: TEMP" keeps its second word. The lower-case name
    // and the placeholder leave the text alone, though the connection itself still changes.
    const char* expected;
  } cases[] = {{"TEMP", "TEMP: TEMP", "Speed: TEMP"}, {"temp", "temp", "temp"}, {"<Sel>", "<Sel>", "<Sel>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old);
    Connected(0, c.text, c.old);
    Open();
    VarRepl_PickVariable(Item("Speed"));
    EXPECT_EQ(Cell(VRC_TEXT, 1), c.expected);
    EXPECT_EQ(Cell(VRC_CONNECTION, 1), "Speed");
  }
  // with the check box off the text stays
  Connected(0, "TEMP", "TEMP");
  Open();
  // This is set after Open and before the pick, which is when the flag is read.
  VarRepl.adjustText = false;
  VarRepl_PickVariable(Item("Speed"));
  EXPECT_EQ(Cell(VRC_TEXT, 1), "TEMP");
}

TEST_F(VarReplaceModelTest, SpecialItemsAreNotTakenAndLongScriptNamesAreRefused) {
  Connected(0, "a", "<Sel>");
  ScriptVariable* g = Script_Globals();
  // The script variables are shared memory. The entry is borrowed only while Open collects the
  // names and is put back at once, so that a failed ASSERT further down cannot leave it changed.
  const ScriptVariable saved = g[0];
  g[0].kind = SVK_SCALAR;
  StrCopyBounded(g[0].name, "rpm", sizeof g[0].name);
  Open();
  g[0] = saved;
  // Entries such as "--expression--" stand in the same list as the variables but are no names to
  // connect to.
  VarRepl_PickVariable(Item("--expression--"));
  EXPECT_EQ(Cell(VRC_CONNECTION, 1), "<Sel>");
  // a name of 58 characters makes "script." + name longer than 64
  VarRepl.script.push_back(std::string(58, 'w'));
  // "script." has 7 characters, and with the 58 of the name that makes 65, one more than the
  // limit.
  VarRepl_PickScript(int(VarRepl.script.size()) - 1);
  EXPECT_EQ(VarRepl.msg, "Script variable too long for the display");
  EXPECT_EQ(VarRepl.msgColour, VarReplMsg::Red);
  EXPECT_EQ(Cell(VRC_CONNECTION, 1), "<Sel>");
  int rpm = -1;
  for (size_t i = 0; i < VarRepl.script.size(); ++i)
    if (VarRepl.script[i] == "rpm") rpm = int(i);
  ASSERT_GE(rpm, 0);
  VarRepl_PickScript(rpm);
  EXPECT_EQ(Cell(VRC_CONNECTION, 1), "script.rpm");
  // The name is in the list, so the line is acceptable; the table further down has the opposite
  // case, "script.nothere".
  EXPECT_EQ(VarRepl_ClassifyLineConnection(1, 0), 1);
}

TEST_F(VarReplaceModelTest, TypedConnectionsMarkModifiedAndOverlongOnesAreNotWrittenBack) {
  Connected(0, "a", "Speed+1");
  Connected(1, "b", "TEMP*2");
  Open(VRM_EXPRESSIONS);
  EXPECT_EQ(VarRepl.caption, "Edit/correct the EXPRESSIONS on page 1 (\"Drive\")");
  // The model takes the text although it is too long; the length is checked at the write-back.
  VarRepl_TypeConnection(1, std::string(64, 'x'));
  EXPECT_EQ(VarRepl.modified, 1);  // a page step asks before dropping it
  VarRepl_TypeConnection(2, "Speed*3");
  VarRepl_ApplyLineNames(1);
  EXPECT_EQ(VarRepl.msg, "Name too long in line 0");
  EXPECT_STREQ(eep_pages[1].cmd[0].def.displ.vn, "Speed+1");
  // A refused name does not stop the loop: the next line is still written.
  EXPECT_STREQ(eep_pages[1].cmd[1].def.displ.vn, "Speed*3");
}

TEST_F(VarReplaceModelTest, PageStepAsksAndAppliesOnYes) {
  NamePage(2, "Next");
  Connected(0, "a", "<Sel>");
  VarRepl_Open(1, nullptr, VRM_PAGE_STEPPING, -1);
  VarRepl_Activate();
  EXPECT_TRUE(VarRepl.prevEnabled);  // page 0 exists in the range
  EXPECT_TRUE(VarRepl.nextEnabled);
  VarRepl_PickVariable(Item("Speed"));
  // The answer has to be set before the step, because the question is asked inside
  // VarRepl_NextPage.
  BoxRecorder::answer = mrYes;
  VarRepl_NextPage();
  ASSERT_EQ(BoxRecorder::texts.size(), 1u);
  EXPECT_EQ(BoxRecorder::texts[0], "Apply changes on current page ?");
  // The pick must reach page 1 before the model moves to page 2; afterwards the modified mark is
  // cleared, so the next step need not ask.
  EXPECT_STREQ(eep_pages[1].cmd[0].def.displ.vn, "Speed");
  EXPECT_EQ(VarRepl.page, 2);
  EXPECT_EQ(VarRepl.modified, 0);
}

TEST_F(VarReplaceModelTest, TargetBufferIsReadAndWrittenInsteadOfThePage) {
  // Static keeps the large page record off the stack; the assignment below gives it fresh
  // contents.
  static EEP_PageDef buffer;
  buffer = eep_pages[1];
  StrCopyBounded(buffer.hdr.pn, "Gallery", sizeof buffer.hdr.pn);
  InitDisplayLineWithText(&buffer.cmd[5], "x");
  StrCopyBounded(buffer.cmd[5].def.displ.vn, "<SelectMe>", sizeof buffer.cmd[5].def.displ.vn);
  VarRepl_Open(1, &buffer, VRM_PAGE_STEPPING, -1);
  VarRepl_Activate();
  // Stepping is off although the mode asks for it, since a single buffer has no neighbouring
  // pages.
  EXPECT_FALSE(VarRepl.prevEnabled);
  EXPECT_FALSE(VarRepl.nextEnabled);
  VarRepl_PickVariable(Item("TEMP"));
  VarRepl_ApplyLineNames(1);
  EXPECT_STREQ(buffer.cmd[5].def.displ.vn, "TEMP");
  EXPECT_EQ(eep_pages[1].cmd[5].kind, 0);
  EXPECT_EQ(ApplicationModified, 0);
}

struct ClassifyCase {
  const char* connection;
  int mode;
  // 1 means the connection may stay as it is. A 0 can come with no message, as for "daq[x]".
  int acceptable;
  const char* message;
  VarReplMsg colour;
};
// Deriving from the fixture runs its SetUp for each table row, so no row sees the page line of
// another.
class ClassifyLineConnectionTest : public VarReplaceModelTest, public ::testing::WithParamInterface<ClassifyCase> {};

TEST_P(ClassifyLineConnectionTest, Classifies) {
  const ClassifyCase& c = GetParam();
  Connected(0, "a", c.connection);
  Open(c.mode);
  // Open already reports the first problem line, so its message is cleared to see only the one
  // from the call below.
  VarRepl.msg.clear();
  EXPECT_EQ(VarRepl_ClassifyLineConnection(1, 1), c.acceptable);
  EXPECT_EQ(VarRepl.msg, c.message);
  // The colour means nothing without a message and may be left over from Open, so it is not
  // compared then.
  if (c.message[0]) {
    EXPECT_EQ(VarRepl.msgColour, c.colour);
  }
}

// "Speed+1" appears twice because the mode changes only the message, not the verdict. The "_expr"
// suffix keeps the two test names apart, as gtest demands unique names.
INSTANTIATE_TEST_SUITE_P(
    Table, ClassifyLineConnectionTest,
    ::testing::Values(
        ClassifyCase{"Speed", 0, 1, "", VarReplMsg::Neutral},
        ClassifyCase{"--DAQ-ref--", 0, 1, "", VarReplMsg::Neutral},
        ClassifyCase{"<SelectMe>", 0, 0, "Please select a signal or a variable for this display line", VarReplMsg::Yellow},
        ClassifyCase{"obd(0x4005.01)", 0, 0, "Display line contains a REFERENCE into the local CANopen OD",
                     VarReplMsg::Yellow},
        ClassifyCase{"daq[3]", 0, 1, "", VarReplMsg::Neutral},
        ClassifyCase{"daq[x]", 0, 0, "", VarReplMsg::Neutral},
        ClassifyCase{"script.nothere", 0, 0, "", VarReplMsg::Neutral},
        ClassifyCase{"UNKNOWN", 0, 0, "Illegal or unknown Connection : \"UNKNOWN\"  -  please select another",
                     VarReplMsg::Red},
        ClassifyCase{"Speed+1", 0, 0, "Special expression found: \"Speed+1\"  -  should not be replaced here",
                     VarReplMsg::Orange},
        ClassifyCase{"Speed+1", VRM_EXPRESSIONS, 0, "\"Speed+1\"  -  be careful when editing this expression !",
                     VarReplMsg::Orange}),
    NamedBy([](const ClassifyCase& c) { return std::string(c.connection) + (c.mode ? "_expr" : ""); }));

TEST(ParseObdReferenceTest, ReadsHexIndexAndSubindex) {
  int32_t index = 0, sub = 0;
  // Both hex prefixes, "0x" and "$", are understood, and the closing bracket ends the subindex.
  ParseObdReference("0x2001.03)", &index, &sub);
  EXPECT_EQ(index, 0x2001);
  EXPECT_EQ(sub, 3);
  ParseObdReference("$4005..1", &index, &sub);
  EXPECT_EQ(index, 0x4005);
  // The second dot is no digit, so the subindex becomes 0 and does not keep the 3 from the call
  // before.
  EXPECT_EQ(sub, 0);
}
}  // namespace

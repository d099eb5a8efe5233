// The display-line property panel and its table and meter lists without
// widgets: what the panel shows for a line, its checks, zoom steps, character
// insertion, control-ID colours against a compiled script, field writes, and the
// lists' rows written back and parsed again.
#include <gtest/gtest.h>

#include <algorithm>

#include "script_fixture.h"
#include "page_fixture.h"
#include "project/colour_names.h"
#include "pageeditor/line_panel.h"
#include "pageeditor/property_lists.h"
#include "runtime/interp_script_query.h"
#include "toolbase/list_choices.h"
#include "toolbase/window_state.h"
#include "base/tool_state.h"

namespace {
// Calls the logic behind the line property panel directly and compares what it returns, or what it
// stores in the page data, with fixed expectations. SetUp makes page 0 the current and only page,
// so the slot numbers given to the panel functions mean lines on that page. D() reaches the same
// lines behind the panel's back, to prepare fields before a view or to see where a write landed.
// Tests that depend on a script compile one with ScriptCompiler before they query names. The list
// tests parse a command text into rows, change some, write them back into the text and parse the
// result again.
class LinePanelTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    NamePage(0, "Main");
    general_settings.nr_display_pages = 1;
    SetCurrentPageNr(0);
  }
  // Returns a reference, so assignments through it change the stored line itself. The page is
  // fixed at 0 and the slot is not checked; use it on slots that hold a display line.
  static EEP_DisplDef& D(int slot) { return eep_pages[0].cmd[slot].def.displ; }
};

// Compiles a script the way the script tests do.
struct ScriptCompiler : ScriptRunTest {
  // Google Test leaves this function pure virtual; the empty override lets the struct be created
  // as a plain local object inside another test.
  void TestBody() override {}
  // Google Test runs SetUp only for the tests it starts itself, so it is called by hand here
  // before compiling. The callers take 0 as success.
  int Run(const std::string& source) {
    ScriptRunTest::SetUp();
    return Compile(source);
  }
};

TEST_F(LinePanelTest, KindsChooseItemAndTab) {
  struct Case {
    const char* text;
    int32_t item;
    LinePanelTab tab;
  } cases[] = {
      {"Hello", 0, LPT_TEXT},           {"\\poly(0,0,5,5)", 0, LPT_TEXT}, {"\\canvas(c)", 9, LPT_TEXT},
      {"\\panel(bo=0,bi=0)", 6, LPT_TEXT}, {"\\table(t)", 7, LPT_TABLE}, {"\\meter(ATyp=pointer)", 8, LPT_METER},
      {"\\btn(10,10,1,\"x\",0,x)", 2, LPT_BUTTON},
  };
  terminal_constants.graph_funcs_s = 0;  // no buttons, bargraphs or diagrams
  for (const Case& c : cases) {
    // The same slot is rewritten for each case, so the view always describes the text just placed.
    DisplayLine(0, 1, c.text);
    LinePanelView v;
    ASSERT_TRUE(LinePanel_View(1, &v)) << c.text;
    EXPECT_EQ(v.shown.item, c.item) << c.text;
    EXPECT_EQ(v.shown.tab, c.tab) << c.text;
    // With graph_funcs_s at 0 the button tab shows only when the line itself is a button: true for
    // the \btn case, false for the other six.
    EXPECT_EQ(v.tabVisible[LPT_BUTTON], c.tab == LPT_BUTTON) << c.text;
  }
  // Numbers outside the known kinds fall back to plain text instead of failing: 12 gives item 0
  // and -1 gives the text tab.
  EXPECT_EQ(LinePanel_KindOf(12).item, 0);
  EXPECT_EQ(LinePanel_KindOf(-1).tab, LPT_TEXT);
  LinePanelView v;
  // A slot that holds another kind of command is refused just like slot 100, so callers must test
  // the result before they use the view.
  Line(0, 2, CMD_COMMAND_LINE, "x=1");
  EXPECT_FALSE(LinePanel_View(2, &v));
  EXPECT_FALSE(LinePanel_View(100, &v));
}

TEST_F(LinePanelTest, ViewOfMenuItemsAndVariables) {
  StrCopyBounded(APPL_VarDefs()[0].Name, "Speed", sizeof APPL_VarDefs()[0].Name);
  nr_of_variables = 1;
  // Built after the name and the count are in place, so that the index covers the new variable.
  APPL_BuildVarNameIndex();
  DisplayLine(0, 0, "v=###");
  StrCopyBounded(D(0).vn, "Speed", sizeof D(0).vn);
  D(0).ar = 0x04;
  LinePanelView v;
  ASSERT_TRUE(LinePanel_View(0, &v));
  EXPECT_EQ(v.varItem, 2);
  EXPECT_EQ(v.varName, "Speed");
  EXPECT_EQ(v.accessItem, -1);  // access not set
  // The text is no longer the bare name of a variable, so the item drops from 2 to 1 and the field
  // becomes an expression edit.
  StrCopyBounded(D(0).vn, "Speed*2", sizeof D(0).vn);
  ASSERT_TRUE(LinePanel_View(0, &v));
  EXPECT_EQ(v.varItem, 1);
  EXPECT_STREQ(v.varLabel, "Expression");
  EXPECT_TRUE(v.expressionEdit);
  D(0).fl = 0x02;  // a menu item: the variable field is its event, access its hot key
  // The key code must fit the eight bits of ar; the view turns it back into a name, so "F1" has to
  // survive the round trip.
  D(0).ar = uint8_t(KeyNameToCode("F1"));
  ASSERT_TRUE(LinePanel_View(0, &v));
  EXPECT_STREQ(v.varLabel, "Menu Event");
  EXPECT_STREQ(v.accessLabel, "Hotkey");
  EXPECT_EQ(v.hotkey, "F1");
}

TEST_F(LinePanelTest, StatusChecks) {
  StrCopyBounded(APPL_VarDefs()[0].Name, "Speed", sizeof APPL_VarDefs()[0].Name);
  // With the variable's rights at 1, access item 2 draws the warning, 1 matches and 0 is exempt.
  APPL_VarDefs()[0].AccessRights = 1;
  nr_of_variables = 1;
  APPL_BuildVarNameIndex();
  struct Case {
    // Filled by position: two flags, the variable name, the access item and the radix text. The
    // first flag alone brings up the redraw hint; setting the second as well silences it.
    LinePanelCheckInput in;
    const char* message;
    bool accessRed, radixRed;
  } cases[] = {
      {{false, false, "", 0, "8"}, "Warning: The number's base looks strange.", false, true},
      {{false, false, "", 0, "0"}, "", false, false},
      {{false, false, "", 0, "16"}, "", false, false},
      {{false, false, "Speed", 0, "10"}, "", false, false},  // read only never warns
      {{false, false, "Speed", 2, "10"}, "Warning: Access Rights are not equal to Variable", true, false},
      {{false, false, "Speed", 1, "10"}, "", false, false},
      {{true, false, "", 0, "10"}, "Use \"redraw line completely\", there may be side effects somewhere !", false, false},
      {{true, true, "", 0, "10"}, "", false, false},
  };
  for (const Case& c : cases) {
    const LinePanelCheck r = LinePanel_Check(c.in);
    EXPECT_EQ(r.message, c.message) << c.in.radixText << " " << c.in.accessItem;
    EXPECT_EQ(r.accessRed, c.accessRed);
    EXPECT_EQ(r.radixRed, c.radixRed);
  }
}

TEST_F(LinePanelTest, ZoomStepsAndCharacterInsertion) {
  // For a first argument of 5 the step is 8: 24 goes to 32 or 16. Values stop at 16 and 240 rather
  // than wrapping or going past.
  EXPECT_EQ(StepZoom(5, 24, +1), 32);
  EXPECT_EQ(StepZoom(5, 24, -1), 16);
  EXPECT_EQ(StepZoom(5, 16, -1), 16);
  EXPECT_EQ(StepZoom(5, 240, +1), 240);
  // Here the step is 1, so 16 becomes 17, and for 22 the value does not fall below 1.
  EXPECT_EQ(StepZoom(21, 16, +1), 17);
  EXPECT_EQ(StepZoom(22, 1, -1), 1);

  // A printable code goes in as itself, others as a four-character escape: 200 is hex C8, which
  // moves the caret from 2 to 6. If \x already stands before the caret, only the two digits are
  // added. Code -2 removes up to two characters before the caret, and just one when the caret is
  // at 1. A caret past the end is pulled back first, so 9 in "AB" counts as 2.
  struct Case {
    const char* text;
    int32_t caret, code;
    const char* result;
    int32_t caretAfter;
  } cases[] = {
      {"AB", 2, 200, "AB\\xC8", 6}, {"AB", 2, 65, "ABA", 3},       {"A\\x", 3, 200, "A\\xC8", 5},
      {"A\\xC8", 5, -2, "A\\x", 3},  {"AB", 1, -2, "B", 0},          {"", 0, -2, "", 0},
      {"AB", 9, 10, "AB\\x0a", 6},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    int32_t caret = c.caret;
    InsertCharIntoText(&text, &caret, c.code);
    EXPECT_EQ(text, c.result) << c.text << " " << c.code;
    EXPECT_EQ(caret, c.caretAfter) << c.text << " " << c.code;
  }
  std::string full(509, 'a');
  int32_t caret = 509;
  EXPECT_EQ(InsertCharIntoText(&full, &caret, 200), 0);  // would reach 511 characters
  // A refused insertion leaves the text as it was, with no part of the escape added.
  EXPECT_EQ(full.size(), 509u);
}

TEST_F(LinePanelTest, LengthLabelAndTextStoredAnyway) {
  terminal_constants.max_format_string_length = 10;
  bool red = false;
  // The second argument is printed first, so 10 and 3 give [3/10]. A length equal to the limit is
  // still accepted; 11 is the first to turn the label red.
  EXPECT_EQ(FormatStringLengthLabel(10, 3, &red), "[3/10]");
  EXPECT_FALSE(red);
  EXPECT_EQ(FormatStringLengthLabel(11, 11, &red), "[11/11] exceeds max length (10)");
  EXPECT_TRUE(red);
  DisplayLine(0, 0, "x");
  // Eleven characters against a limit of ten: the limit only warns, and the text is stored uncut.
  // The write also marks the application as modified and asks the simulator for the line's page.
  ASSERT_EQ(WriteDisplayLineTextCore(0, "0123456789A"), 1);
  EXPECT_STREQ(D(0).fs, "0123456789A");
  EXPECT_EQ(PendingSimulatorPage, 0);
  EXPECT_EQ(ApplicationModified, 1);
}

TEST_F(LinePanelTest, ControlIdColoursAgainstACompiledScript) {
  EXPECT_EQ(ControlIdColour("Idx"), 1);  // no compiled script
  ScriptCompiler compiler;
  ASSERT_EQ(compiler.Run("const\nint C_Ok = 7;\nstring C_Name = \"n\";\nendconst\nvar\nint Count;\ntTable Tab1;\nendvar\n"), 0)
      << Script_HostContext()->errorText;
  // 0 stands for a number or an integer constant or variable, and also for an empty ID; 1 for a
  // name the script does not know; 2 for a known name of the wrong type, here a string constant.
  struct Case {
    const char* id;
    int32_t colour;
  } cases[] = {{"Idx", 1}, {"42", 0}, {"C_Ok", 0}, {"Count", 0}, {"C_Name", 2}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(ControlIdColour(c.id), c.colour) << c.id;
  int32_t type = 0, value = 0;
  ASSERT_EQ(Interp_GetScriptVarValue("C_Ok", &type, &value), 1);
  EXPECT_EQ(value, 7);
  // the table list offers the script's tTable variables
  const std::vector<std::string> tables = PropertyList_PickList(true, "tTable");
  EXPECT_NE(std::find(tables.begin(), tables.end(), "Tab1"), tables.end());
  const std::vector<std::string> names = Interp_ScriptConstantNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "C_Ok"), names.end());
}

TEST_F(LinePanelTest, FieldWrites) {
  DisplayLine(0, 0, "x");
  // Bits 6 and 7 are set beforehand to show that SetFlags leaves them alone: 0xC0 with 0x05
  // written gives 0xC5.
  D(0).fl = 0xC0;
  // A leading $ marks hexadecimal, so "$20" is stored as 32.
  ASSERT_EQ(LinePanel_SetField(0, LPF_X, "$20"), 1);
  EXPECT_EQ(D(0).xp, 32);
  // The three texts go to fc, bc and b2 in this order; one unreadable entry does not stop the
  // others from being written.
  const std::string colours[3] = {"3", "?", "5"};
  ASSERT_EQ(LinePanel_SetColours(0, colours), 1);
  EXPECT_EQ(D(0).fc, 3u);
  EXPECT_EQ(D(0).bc, 0u);  // unreadable: the default
  EXPECT_EQ(D(0).b2, 5u);
  ASSERT_EQ(LinePanel_SetFlags(0, 0x05), 1);
  EXPECT_EQ(D(0).fl, 0xC5);
  // Zoom is stored in sixteenths: 1.5 becomes 24 and 2 becomes 32.
  ASSERT_EQ(LinePanel_SetZoom(0, "1.5", "2"), 1);
  EXPECT_EQ(D(0).zx, 24);
  EXPECT_EQ(D(0).zy, 32);
  // Reset here because earlier writes may have set it; only then does the next check show what the
  // control ID write does.
  PendingSimulatorPage = -1;
  ASSERT_EQ(LinePanel_SetField(0, LPF_CONTROL_ID, "C_Ok"), 1);
  EXPECT_EQ(PendingSimulatorPage, -1);  // the control ID does not switch the simulator
  EXPECT_EQ(LinePanel_SetField(1, LPF_X, "5"), 0);  // no display line there
}

TEST_F(LinePanelTest, TableListRowsWrittenBackAndParsedAgain) {
  const std::string table =
      "\\table(tab,rc=5,cc=12,bs=1,ss=3,dfc=4,t0=\"Name\",w0=40,w11=30,frh12=18,sm=2,otc=OnClick,ose=OnSet)";
  int32_t first = 0, last = 0;
  // Besides the rows, the call reports the positions of the first and last event rows through
  // first and last.
  const std::vector<PropertyRow> rows = TableList_Rows(table, &first, &last);
  ASSERT_FALSE(rows.empty());
  int titles = 0;
  // rfind with position 0 matches only at the start of the key, so this counts rows whose key
  // begins with "Title[".
  for (const PropertyRow& r : rows) titles += r.key.rfind("Title[", 0) == 0 ? 1 : 0;
  EXPECT_EQ(titles, 10);  // columns 0..9 of 12
  // Rows are addressed by fixed position here and in the edits below, so inserting or moving a row
  // in the list means changing these indexes. The numbers in the text appear as names: bs=1 as
  // bsFramed, ss=3 as ssBoth.
  EXPECT_EQ(rows[4].value, "bsFramed");
  EXPECT_EQ(rows[6].value, "ssBoth");
  EXPECT_EQ(rows[9].key, "Normal foreground colour");
  EXPECT_EQ(rows[9].value, PaletteIndexToName(4));
  EXPECT_EQ(rows[size_t(first)].key, "OnTableClick");
  EXPECT_EQ(rows[size_t(first)].value, "OnClick");
  EXPECT_EQ(rows[size_t(last)].key, "OnSetEditText");
  EXPECT_EQ(rows[size_t(last)].value, "OnSet");

  std::vector<PropertyRow> edited = rows;
  edited[2].value = "7";           // RowCount
  edited[9].value = "Black";       // a colour row
  // The original text is passed along with the rows, because settings that have no row can only be
  // taken from there.
  const std::string written = TableList_Write(table, edited);
  ASSERT_FALSE(written.empty());
  const std::vector<PropertyRow> again = TableList_Rows(written, &first, &last);
  ASSERT_EQ(again.size(), rows.size());
  EXPECT_EQ(again[2].value, "7");
  EXPECT_EQ(again[4].value, "bsFramed");
  EXPECT_EQ(again[6].value, "ssBoth");
  EXPECT_EQ(again[9].value, "Black");
  EXPECT_NE(written.find("=18"), std::string::npos) << written;  // the row height has no row and is kept
  EXPECT_TRUE(TableList_Rows("Hello", &first, &last).empty());
}

TEST_F(LinePanelTest, ScriptPickListsOfferOnlyWhatFits) {
  EXPECT_TRUE(PropertyList_PickList(true, "DataSource").empty());  // no compiled script
  ScriptCompiler compiler;
  // The script mixes fitting names with near misses: plain is no array, OneArg has one parameter
  // too few, FloatFirst starts with a float, and Clicked has OnClick's parameters but is a
  // procedure.
  ASSERT_EQ(compiler.Run("var\nint grid[3][4];\nint plain;\ntTable tab;\nendvar\n"
                         "func OnClick(tTable *t, int r, int c)\nreturn 1\nendfunc\n"
                         "func Cell(tTable *t, int r, int c, string *s)\nreturn 0\nendfunc\n"
                         "func Source(int r, int c)\nreturn r\nendfunc\n"
                         "func OneArg(int r)\nreturn r\nendfunc\n"
                         "func FloatFirst(float r, int c)\nreturn 0\nendfunc\n"
                         "proc Both(int r, int c)\nendproc\n"
                         "proc Clicked(tTable *t, int r, int c)\nendproc\n"),
            0)
      << Script_HostContext()->errorText;
  using Names = std::vector<std::string>;
  struct Case {
    const char* key;
    Names offered;
  } cases[] = {
      {"DataSource", {"grid", "Source"}},  // arrays first, then int,int,... functions
      {"OnTableClick", {"OnClick"}},       {"OnSelectCell", {"OnClick"}},  {"OnTableScroll", {"OnClick"}},
      {"OnGetCellText", {"Cell"}},         {"OnGetEditText", {"Cell"}},    {"OnSetEditText", {"Cell"}},
      {"RowCount", {}},
  };
  // Whole lists are compared, so a near miss that slips in fails the test, and so does a changed
  // order.
  for (const Case& c : cases) EXPECT_EQ(PropertyList_PickList(true, c.key), c.offered) << c.key;
  Names procedures = ScriptProcedureNames();
  // Sorted so that the check does not depend on the order in which the names are delivered.
  std::sort(procedures.begin(), procedures.end());
  EXPECT_EQ(procedures, (Names{"Both", "Clicked"}));
}

TEST_F(LinePanelTest, ABorderStyleWithoutANameShowsAndKeepsItsNumber) {
  const std::string table = "\\table(tab,rc=2,cc=2,bs=7)";
  int32_t first = 0, last = 0;
  std::vector<PropertyRow> rows = TableList_Rows(table, &first, &last);
  ASSERT_EQ(rows[4].key, "BorderStyle");
  EXPECT_EQ(rows[4].value, "7");
  rows[2].value = "3";  // another row changes: the border stays 7
  EXPECT_EQ(TableList_Rows(TableList_Write(table, rows), &first, &last)[4].value, "7");
  // A named style goes back into the text as its number, here 3.
  rows[4].value = "bsRounded";
  EXPECT_NE(TableList_Write(table, rows).find("bs=3"), std::string::npos);
}

TEST_F(LinePanelTest, MeterListKeepsTheUnitAndTitlesFollowTheLanguage) {
  const std::string meter = "\\meter(ATyp=pointer,ACol=1,SAng=-120,EAng=120,ScStart=0,ScEnd=200,Unit=\"km/h\")";
  const std::vector<PropertyRow> rows = MeterList_Rows(meter);
  ASSERT_EQ(rows.size(), 18u);
  EXPECT_EQ(rows[2].value, "pointer");
  EXPECT_EQ(rows[13].value, "200");
  std::vector<PropertyRow> edited = rows;
  edited[3].value = "Red";  // ArrowColor
  // Only the colour row was changed, so the unit in the original text must come through untouched.
  const std::string written = MeterList_Write(meter, edited);
  EXPECT_NE(written.find("km/h"), std::string::npos) << written;
  const std::vector<PropertyRow> again = MeterList_Rows(written);
  EXPECT_EQ(again[3].value, "Red");
  EXPECT_EQ(again[2].value, "pointer");
  // The row numbers are one higher than the list positions: ArrowColor is rows[3] above but is
  // asked for as 4, and the table colour at rows[9] as 10. The first argument selects the table
  // list when true and the meter list when false.
  EXPECT_TRUE(PropertyList_IsColourRow(false, 4, "ArrowColor"));
  EXPECT_TRUE(PropertyList_IsColourRow(true, 10, "Normal foreground colour"));
  EXPECT_EQ(PropertyList_PickList(false, "ArrowType").size(), 6u);
  EXPECT_EQ(PropertyList_PickList(true, "SelMode").size(), 4u);
  EXPECT_STREQ(PropertyList_Title(0), "Property");
  Language = LANGUAGE_GERMAN;
  EXPECT_STREQ(PropertyList_Title(0), "Eigenschaft");
  EXPECT_STREQ(PropertyList_Title(1), "Wert");
  // Language is shared beyond this test, so it is put back. The checks above do not abort on
  // failure, so this line is still reached when a title is wrong.
  Language = LANGUAGE_ENGLISH;
}
}  // namespace

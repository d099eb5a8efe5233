// Display lines with elements, page handlers, inputs on page entry, touched
// digits, edit highlighting, array fields and the demo application's page 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "disp_test_util.h"
#include "runtime/appl_load.h"
#include "display/disp_boxes.h"
#include "display/disp_button.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_diagram.h"
#include "display/disp_line.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/disp_text.h"
#include "display/disp_table.h"
#include "display/disp_text_panel.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_arrays.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_state.h"
#include "runtime/script_bridge.h"
#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_types.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "base/msg_log.h"
#include "terminal_fixture.h"

namespace {

// The frames are a member, so the buffers live as long as the test object. SetUp points the
// display at them before the first page is defined, with the 320 x 240 screen that the pixel
// positions below count on.
struct Page320 : ::testing::Test {
  GuardedFrames frames;
  void SetUp() override { ResetDisplayWorld(frames, 320, 240); }
};

// ---- elements ----

TEST_F(Page320, PolygonEscapeDrawsFromTheLinePosition) {
  DefinePage(0, "Poly", 320, 240);
  // The points are offsets from the line position (20,30): (0,0), (40,0), (40,20) land on (20,30),
  // (60,30), (60,50).
  DefineLine(0, 0, 20, 30, "\\li(0,0,40,0,40,20)");
  DefineLine(0, 1, 20, 100, "a\\li(0,0;5,5)b");   // not plain points: nothing drawn, the text goes on
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(ShownPixel(20, 30), 0xFFFF);
  EXPECT_EQ(ShownPixel(60, 30), 0xFFFF);
  EXPECT_EQ(ShownPixel(60, 50), 0xFFFF);
  // (40,40) is the middle of the straight way from (60,50) back to (20,30), so a black pixel there
  // shows that the polygon is neither closed nor filled.
  EXPECT_EQ(ShownPixel(40, 40), 0x0000);
  EXPECT_EQ(DISP_DrawnArea[0].x2, 60);
  EXPECT_EQ(DISP_DrawnArea[0].y2, 50);
  EXPECT_TRUE(GlyphAt(20, 100, 'a', 0xFFFF, 0x0000));
  EXPECT_TRUE(GlyphAt(28, 100, 'b', 0xFFFF, 0x0000));
  int w = -1, h = -1;
  // The height pointer comes before the width pointer. Both start at -1 so that an untouched
  // result cannot pass for a measured one. The expected 16 is the two 8-pixel cells of a and b.
  DISP_MeasureText(-1, 0, "a\\li(0,0,9,9)b", &h, &w);
  EXPECT_EQ(w, 16);   // a polygon does not move the text cursor
}

TEST_F(Page320, ElementLinesReportTheirKindAndFailuresDrawABackslash) {
  DefinePage(0, "Elements", 320, 240);
  EEP_DisplDef& b = DefineLine(0, 0, 10, 10, "\\btn OK ");
  b.wp = 40, b.hp = 24;
  // The box starts at x 10 and is 100 pixels wide. The value 50 in a range of 0 to 100 fills it to
  // about x 60, which lies between the two pixels probed at 50 and 70.
  EEP_DisplDef& g = DefineLine(0, 1, 10, 50, "\\bar($0,10,$FFFF,0)", "LEVEL");
  g.wp = 100, g.hp = 10;
  DefineLine(0, 2, 10, 80, "\\canvas(nothing)x");
  EEP_DisplDef& t = DefineLine(0, 3, 10, 110, "\\table(,bs=1)");
  t.wp = 50, t.hp = 20;
  DefineLine(0, 4, 10, 150, "\\m5Z");   // begins like "\meter" but is an attribute escape
  DefineVariable(0, "LEVEL", 5, 50);
  APPL_VarDefs()[0].MinValue = 0, APPL_VarDefs()[0].MaxValue = 100;
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  const struct {
    int line, kind;
  } kinds[] = {{0, LK_BUTTON}, {1, LK_BARGRAPH}, {2, LK_CANVAS}, {3, LK_TABLE}, {4, LK_TEXT}};
  for (const auto& k : kinds) {
    // DISP_DrawDisplayLine works on the globals DISP_CurLine and DISP_WorkValue, so both are
    // loaded for the line before each call. The page switch has already drawn the lines once; this
    // second pass is there for the returned kind.
    DISP_CurLine = display_page.line[k.line];
    DISP_WorkValue = DISP_LineValues[k.line];
    EXPECT_EQ(DISP_DrawDisplayLine(k.line), k.kind) << k.line;
  }
  EXPECT_STREQ(DISP_LineButtons[0].text, "OK");
  EXPECT_EQ(ShownPixel(11, 11), 0xFFFF);                 // button frame, one pixel inside the box
  // Two letters of 8 x 16 pixels take 16 x 16, so the margins are (40 - 16) / 2 = 12 and (24 - 16)
  // / 2 = 4, counted from the line position (10,10).
  EXPECT_TRUE(GlyphAt(22, 14, 'O', 0xFFFF, 0x0000));     // label centred in 40 x 24
  EXPECT_FLOAT_EQ(DISP_LineBargraphs[1].maximum, 100.0f);  // range from the variable
  EXPECT_EQ(ShownPixel(50, 55), 0xFFFF);                 // bar filled to half
  EXPECT_EQ(ShownPixel(70, 55), 0x0000);
  EXPECT_TRUE(GlyphAt(10, 80, '\\', 0xFFFF, 0x0000));    // no such canvas
  // After the failure the escape is shown as ordinary text: the backslash takes the first cell and
  // the c of canvas the next one, 8 pixels on.
  EXPECT_TRUE(GlyphAt(18, 80, 'c', 0xFFFF, 0x0000));
  // The box of 50 x 20 at (10,110) ends at (59,129).
  EXPECT_EQ(ShownPixel(58, 128), 0xFFFF);                // table frame, one pixel inside the box
  EXPECT_TRUE(GlyphAt(10, 150, 'Z', 0x0000, 0xFFFF));    // attribute 5: inverse
}

TEST_F(Page320, DiagramLinesAreDrawnOnceAfterThemAndTakeItsArea) {
  DefinePage(0, "Dia", 320, 240);
  EEP_DisplDef& d = DefineLine(0, 0, 10, 10, "\\dia2(0,0,0,0,10)");
  // With an inclusive right and bottom edge the box runs from 10 to 10 + 100 - 1 = 109 and from 10
  // to 10 + 50 - 1 = 59. The probes take its first pixel, its last pixel and the one diagonally
  // outside.
  d.wp = 100, d.hp = 50;
  d.bc = 4;  // the diagram's background
  DefineLine(0, 1, 10, 100, "after");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(ShownPixel(10, 10), DISP_ColorCodeToRGB565(4));
  EXPECT_EQ(ShownPixel(109, 59), DISP_ColorCodeToRGB565(4));
  EXPECT_EQ(ShownPixel(110, 60), 0x0000);
  // The line's element pointer refers to the bounds inside the global DISP_Diagram, not to a
  // record of the line's own.
  EXPECT_EQ(DISP_LineElement[0], &DISP_Diagram.bounds);
  EXPECT_EQ(DISP_DrawnArea[0].x1, 10);
  EXPECT_EQ(DISP_DrawnArea[0].x2, 109);
  EXPECT_EQ(DISP_DrawnArea[0].y2, 59);
  // Both the diagram and the line's link to it are wiped, so what the checks below find can only
  // come from DISP_DrawDiagramsOfPage working through the page's lines again.
  DIA_InitDiagram(&DISP_Diagram);
  DISP_LineElement[0] = nullptr;
  DISP_DrawDiagramsOfPage();
  EXPECT_EQ(DISP_Diagram.defined, 1);
  EXPECT_EQ(DISP_LineElement[0], &DISP_Diagram.bounds);
  EXPECT_EQ(DISP_LineElement[1], nullptr);
}

TEST_F(Page320, ResetLeavesThePageEngineAsAtAFreshStart) {
  DefinePage(0, "Dirty", 320, 240);
  EEP_DisplDef& t = DefineLine(0, 0, 10, 110, "\\table(rows=2)");
  t.wp = 50, t.hp = 20;
  EEP_DisplDef& d = DefineLine(0, 1, 10, 10, "\\dia2(0,0,0,0,10)");
  d.wp = 100, d.hp = 50;
  // A picture that cannot be found sets the line's entry in DISP_BitmapMissing, which gives the
  // reset one more piece of state to clear.
  DefineLine(0, 2, 200, 10, "\\inosuch");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  DISP_Page.touched_line = 2;
  DISP_Page.edit_line = 1;
  DISP_OfflineRendering = 1;   // a preview that never ended
  // These four assertions prove that the state is dirty before the reset. Without them the later
  // checks would also pass on a page that had never set anything.
  ASSERT_EQ(TABLE_SpareRecord()->width, 50);
  ASSERT_EQ(DISP_LineElement[1], &DISP_Diagram.bounds);
  ASSERT_EQ(DISP_BitmapMissing[2], 1);
  ASSERT_EQ(DISP_PageUpdateDone, 1);

  // The reference record is built with TABLE_Init itself, so the comparison follows the table's
  // defaults when they change. memcmp looks at whole records, padding included, so both must have
  // been filled in the same way.
  TableElement fresh{};
  TABLE_Init(&fresh, nullptr);
  DISP_ResetState(0);   // what the application reset clears
  EXPECT_EQ(std::memcmp(TABLE_SpareRecord(), &fresh, sizeof fresh), 0);
  EXPECT_EQ(DISP_LineElement[1], nullptr);
  EXPECT_EQ(DISP_Diagram.defined, 0);

  // This goes further than DISP_ResetState: besides the elements it clears the rendering flag, the
  // update flag, the missing pictures and the page's edit and touch state.
  DISP_ResetPageModule();
  EXPECT_EQ(std::memcmp(TABLE_SpareRecord(), &fresh, sizeof fresh), 0);
  EXPECT_EQ(DISP_OfflineRendering, 0);
  EXPECT_EQ(DISP_PageUpdateDone, 0);
  EXPECT_EQ(DISP_BitmapMissing[2], 0);
  // The touched line and the pending page rest at -1 because 0 is a valid number for both. The
  // edit line goes back to 0.
  EXPECT_EQ(DISP_Page.touched_line, -1);
  EXPECT_EQ(DISP_Page.edit_line, 0);
  EXPECT_EQ(DISP_Page.pending_page, -1);
}

TEST_F(Page320, PanelLinesTakeTheirRecordFramesAndBox) {
  DefinePage(0, "Panels", 320, 240);
  EEP_DisplDef& a = DefineLine(0, 0, 10, 20, "\\panel(bi=1,bo=2)");
  a.wp = 100, a.hp = 40;
  EEP_DisplDef& b = DefineLine(0, 1, 150, 20, "\\panel");
  b.wp = 50, b.hp = 30;
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  // Panels are numbered in the order of their lines, and each panel line keeps its number in its
  // run state. Here line number and panel number happen to agree.
  EXPECT_EQ(DISP_RunState(&display_page.line[1])->panel_index, 1);
  const TextPanel& p = DISP_TextPanels[0];
  // The parameter bo sets the outer frame and bi the inner one, although bi stands first in the
  // text.
  EXPECT_EQ(p.outer_frame, 2);
  EXPECT_EQ(p.inner_frame, 1);
  EXPECT_EQ(p.x2, 109);
  EXPECT_EQ(p.y2, 59);
  EXPECT_EQ(DISP_TextPanels[1].x1, 150);
  EXPECT_EQ(DISP_DrawnArea[0].x2, 110);   // the box and one more pixel, as the panel reports it
  EXPECT_EQ(DISP_DrawnArea[0].y2, 60);
}

TEST_F(Page320, ButtonGroupChangesMarkTheirButtons) {
  DefinePage(0, "Groups", 320, 240);
  DefineLine(0, 0, 10, 10, "\\btn One");
  DefineLine(0, 1, 10, 40, "\\btn Two");
  DefineLine(0, 2, 10, 70, "plain");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  // The groups are assigned by hand after the page switch, since the two button texts name none.
  DISP_LineButtons[0].group = 1;
  DISP_LineButtons[1].group = 2;
  DISP_SetActiveButtonGroup(1);
  // Making group 1 active marks the button that belongs to it; the button of group 2 has not
  // changed its look and stays unmarked.
  EXPECT_EQ(DISP_LineRedrawMark[0], 1);
  EXPECT_EQ(DISP_LineRedrawMark[1], 0);
  EXPECT_EQ(DISP_RunState(&display_page.line[0])->button_state & 1, 1);
  // No page update runs in this test, so the marks are cleared by hand. Otherwise marks from the
  // previous step would be taken for new ones.
  std::memset(DISP_LineRedrawMark, 0, sizeof DISP_LineRedrawMark);
  DISP_SetActiveButtonGroup(2);
  // Going from group 1 to group 2 changes two buttons: one loses bit 0 of its state, the other
  // gains it. Both need drawing again, while the plain text line does not.
  EXPECT_EQ(DISP_LineRedrawMark[0], 1);
  EXPECT_EQ(DISP_LineRedrawMark[1], 1);
  EXPECT_EQ(DISP_LineRedrawMark[2], 0);
  EXPECT_EQ(DISP_RunState(&display_page.line[0])->button_state & 1, 0);
  std::memset(DISP_LineRedrawMark, 0, sizeof DISP_LineRedrawMark);
  DISP_SetActiveButtonGroup(2);   // already active
  EXPECT_EQ(DISP_LineRedrawMark[1], 0);
}

TEST_F(Page320, EnteringAPageForgetsKeysAndGroupsUnlessItKeepsThem) {
  DefinePage(0, "A", 320, 240);
  DefinePage(1, "B", 320, 240);
  eep_pages[1].hdr.fl = PG_KEEP_KEY_BUFFERS;
  // The loop variable is the page number and the expected result at once. Page 0 lacks the flag
  // and clears the entries to 0; page 1 has it and leaves them at 1. The state is set again in
  // each pass because the first pass wipes it.
  for (int keep : {0, 1}) {
    DISP_InputKeys.pressed[3] = 1;
    DISP_InputKeys.released[4] = 1;
    DISP_ActiveButtonGroup = 5;
    ASSERT_EQ(DISP_SwitchPage(1, keep), 1);
    EXPECT_EQ(DISP_InputKeys.pressed[3], keep);
    EXPECT_EQ(DISP_InputKeys.released[4], keep);
    EXPECT_EQ(DISP_ActiveButtonGroup, keep ? 5 : 0);
  }
}

// ---- value places: touched digits, edit highlighting, array fields ----

TEST_F(Page320, PenTouchOnAValuePlaceSelectsThatDigit) {
  // In N=#### the value places are the cells 2 to 5, so 1234 is drawn from x 16 and its digit 2
  // stands at x 24.
  DefineVariable(0, "N", 3, 1234);
  DefinePage(0, "Edit", 320, 240);
  DefineLine(0, 0, 0, 0, "N=####", "N");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  DISP_Page.edit_mode = 2;
  DISP_Page.edit_line = 0;
  DISP_Page.pen_line = 0;
  // x = 26 falls into cell 3, which spans 24 to 31. Edit positions count from the right starting
  // at 0: the 4 is 0, the 3 is 1, the 2 is 2.
  DISP_Page.pen_x = 8 * 3 + 2;   // over the second place: the third digit from the right
  DISP_Page.pen_y = 4;
  // The touch waits in DISP_Page until the page update takes it up, so the line has to be marked
  // dirty first. Afterwards pen_line is -1, so that one touch is not used twice.
  DISP_MarkLineDirty(0);
  UpdatePage();
  EXPECT_EQ(DISP_Page.edit_pos, 2);
  EXPECT_EQ(DISP_Page.pen_line, -1);
  // Edit position 2 of four places: the second place is drawn highlighted (inverse).
  EXPECT_TRUE(GlyphAt(24, 0, '2', 0x0000, 0xFFFF));
  EXPECT_TRUE(GlyphAt(16, 0, '1', 0xFFFF, 0x0000));
  // Mode 2 highlights a single digit, mode 1 the whole value field. The label in front of it keeps
  // its normal colours in both.
  DISP_Page.edit_mode = 1;
  DISP_MarkLineDirty(0);
  UpdatePage();
  EXPECT_TRUE(GlyphAt(16, 0, '1', 0x0000, 0xFFFF));   // every place
  EXPECT_TRUE(GlyphAt(0, 0, 'N', 0xFFFF, 0x0000));
}

TEST_F(Page320, FloatVariableGivesItsIntegerValueInTheSymmetricRange) {
  DefineVariable(0, "F", 8, 0);   // REAL32
  DefinePage(0, "Float", 320, 240);
  DefineLine(0, 0, 0, 0, "####", "F");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  // Fractions are cut towards zero. 2147000000 is the last value converted as it is: 2147000000.5
  // already gives the largest integer although it would fit. The negative end stops at
  // -0x7FFFFFFF, not at INT32_MIN, and NAN gives 0.
  const struct {
    double value;
    int32_t integer;
  } cases[] = {{-7.9, -7}, {2.147e9, 2147000000}, {2147000000.5, 0x7FFFFFFF}, {3e9, 0x7FFFFFFF},
               {-3e9, -0x7FFFFFFF}, {NAN, 0}};
  for (const auto& c : cases) {
    APPL_VarValues()[0].scaled_double = c.value;
    DISP_FetchLineValue(0);
    // The type stays 2 in every case, so the value still counts as a floating-point one even when
    // its integer copy is saturated.
    EXPECT_EQ(DISP_LineValues[0].type, 2) << c.value;
    EXPECT_EQ(DISP_LineValues[0].int_value, c.integer) << c.value;
  }
}

TEST_F(Page320, ArrayRangeFillsOneFieldPerElement) {
  FloatArray3* a = Array_InterpArray();
  ArrayRef* ref = Array_RingRef(0);
  ASSERT_EQ(Array_Dimension(a, 3, 1, 1), 1);
  Array_InitRef(ref, a);
  // First and last index are both inclusive. The first dimension runs over 0 to 2 and the other
  // two stay at 0, which makes three elements; the loop below fills them with 10, 20 and 30.
  ref->First1 = 0, ref->Last1 = 2, ref->First2 = ref->Last2 = 0, ref->First3 = ref->Last3 = 0;
  for (int i = 0; i < 3; ++i) {
    Array_SetCurrent(ref, i, 0, 0);
    Array_RefWriteValue(ref, float(10 * (i + 1)));
  }
  DefinePage(0, "Array", 320, 240);
  DefineLine(0, 0, 0, 0, "## ## ##");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  DISP_CurLine = display_page.line[0];
  // The line names no variable, so its value is supplied by hand: a valid one of type 2 that
  // carries the array reference, with the line marked as an expression. This must follow the page
  // switch, which sets up the line and its run state.
  DISP_WorkValue = LineValue{};
  DISP_WorkValue.valid = 1;
  DISP_WorkValue.type = 2;
  DISP_WorkValue.array_ref = ref;
  DISP_RunState(&DISP_CurLine)->var_index = VIDX_EXPRESSION;
  DISP_DrawDisplayLine(0);
  // The fields of two places start at cells 0, 3 and 6, hence x 0, 24 and 48. The last check is
  // the second digit of 30.
  EXPECT_TRUE(GlyphAt(0, 0, '1', 0xFFFF, 0x0000));
  EXPECT_TRUE(GlyphAt(24, 0, '2', 0xFFFF, 0x0000));
  EXPECT_TRUE(GlyphAt(48, 0, '3', 0xFFFF, 0x0000));
  EXPECT_TRUE(GlyphAt(56, 0, '0', 0xFFFF, 0x0000));
}

// ---- page handlers ----

void ClearCalls() {
  // The index reported by the search is handed on to the write, so the two calls have to stay
  // together. If the script has no such variable, nothing is done.
  int32_t index = 0;
  ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, "calls", &index);
  if (v) Script_SetString(&v->value, "", 0, index);
}

// Compiles handlers that append "kind:arg,arg,...,name" for each call to the
// global text calls, ";" between calls.
void CompileHandlers(const std::string& handlers) {
  // The declaration goes in front of the handlers because they append to calls. The text is
  // emptied last, after a successful compile, since the variable does not exist earlier.
  const std::string source = "var\nstring calls;\nendvar\n" + handlers;
  TestScript_Reset();
  ASSERT_EQ(TestScript_Compile(source), 0) << TestScript_CompileError();
  Script_HostContext()->debuggerActive = 1;
  ClearCalls();
}

// Splits the recorded text at the semicolons. An entry counts only once its semicolon has been
// seen, so "a;b" gives just "a", and an empty text gives an empty list.
std::vector<std::string> Calls() {
  ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, "calls");
  EXPECT_NE(v, nullptr);
  const char* t = v ? Script_TextOf(&v->value) : nullptr;
  std::vector<std::string> out;
  std::string all = t ? t : "", item;
  for (char c : all) {
    if (c == ';') {
      out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return out;
}


// Page 1 has two lines so that the update calls after each line can be told apart. The script is
// dropped in TearDown, or its handlers would still be there for the next test.
struct PageHandlers : Page320 {
  void SetUp() override {
    Page320::SetUp();
    DefinePage(0, "Main", 320, 240);
    DefineLine(0, 0, 0, 0, "Main");
    DefinePage(1, "Second", 320, 240);
    DefineLine(1, 0, 0, 0, "Second");
    DefineLine(1, 1, 0, 20, "More");
  }
  void TearDown() override { TestScript_Reset(); }
};

TEST_F(PageHandlers, EnterQuitLoadedAndUpdateAreCalledWithThePage) {
  CompileHandlers(
      "func OnPageEnter(int page, string name)\ncalls = calls + \"14:\" + itoa(page) + \",\" + name + \";\"\nreturn 0\nendfunc\n"
      "func OnPageQuit(int page, string name)\ncalls = calls + \"15:\" + itoa(page) + \",\" + name + \";\"\nreturn 0\nendfunc\n"
      "func OnPageLoaded(int page, int previous)\ncalls = calls + \"13:\" + itoa(page) + \",\" + itoa(previous) + \";\"\nreturn 0\nendfunc\n"
      "func OnPageUpdate(int page, string name, int line)\n"
      "calls = calls + \"16:\" + itoa(page) + \",\" + itoa(line) + \",\" + name + \";\"\nreturn 0\nendfunc\n");
  // Page 0 has to be shown first so that there is a page to quit. The calls made by this first
  // switch are then thrown away.
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  ClearCalls();
  ASSERT_EQ(DISP_RequestPageSwitch(1, 0, "test"), 1);
  // The request only notes the switch; this step carries it out and thereby calls the handlers.
  DISP_PageSwitchStep(0);
  const std::vector<std::string> expected = {
      "15:0,Main",       // quit on the old page
      "13:1,0",          // loaded: new and previous page
      "14:1,Second",     // entered, before the lines are drawn
      "16:1,0,Second",   // before the lines
      "16:1,0,Second",   // after line 0
      "16:1,1,Second",   // after line 1
      "16:1,255,Second",
  };
  const std::vector<std::string> seen = Calls();
  // More update calls may follow the first seven, so the length is checked as a minimum and only
  // the beginning is compared. The length check also keeps the iterator range below valid.
  ASSERT_GE(seen.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 7), expected);

  // A switch already under way when the event cycle began: entered without quitting.
  ClearCalls();
  // Builds the state of a switch in progress by hand. The first call recorded is then the loaded
  // one, with no quit call before it, and the lock is released at the end.
  DISP_Page.switch_lock = 1;
  DISP_Page.pending_page = 0;
  EXPECT_EQ(DISP_PageSwitchStep(1), 1);
  EXPECT_EQ(display_page.hdr.page_nr, 0);
  EXPECT_EQ(DISP_Page.switch_lock, 0);
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls()[0], "13:0,1");
}

TEST_F(PageHandlers, UpdateHandlerWithACanvasGetsTheDisplayCanvas) {
  CompileHandlers(
      "var\nint a;\nendvar\n"
      "func OnPageUpdate(int page, string name, int line, tCanvas *c)\n"
      "a = c\ncalls = calls + itoa(a) + \";\"\nreturn 0\nendfunc\n");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  const std::vector<std::string> seen = Calls();
  ASSERT_FALSE(seen.empty());
  // The script prints the address as an integer, which may come out negative. Reading it as 64
  // bits and cutting it to 32 gives the same address either way.
  EXPECT_EQ(uint32_t(std::stoll(seen[0])), Script_Canvas4FBAddr());
}

// The handler draws through the display canvas; sizes written beyond the
// screen are bounded by the frame buffer.
TEST_F(PageHandlers, DisplayCanvasDrawsOnTheScreenAndNeverBeyondTheFrameBuffer) {
  // At two bytes per pixel the screen uses 153600 bytes of the frame. The remainder is filled with
  // a pattern, so a write past the visible part shows even though it stays inside the buffer.
  const size_t used = 320 * 240 * 2;
  std::memset(frames.a + used, 0x5A, LCD_FRAME_BYTES - used);
  // The pixel array is indexed by row and then column, so pixel[100][200] is read back at
  // (200,100). Pixel (319,239) is first set to 0x001F and then covered by the rectangle from
  // (300,238), which is why 0x1234 is expected there, while x 299 stays black.
  CompileHandlers(
      "var\nint w, h;\nendvar\n"
      "func OnPageUpdate(int page, string name, int line, tCanvas *c)\n"
      "c.rect(10, 10, 19, 14, 0xF800)\nc.pixel[100][200] := 0x07E0\n"
      "c.width := 100000\nc.height := 100000\n"
      "c.pixel[239][319] := 0x001F\nc.pixel[5000][90000] := 0x1234\nc.pixel[241][0] := 0x1234\n"
      "c.rect(300, 238, 99999, 99999, 0x1234)\nc.vscroll(0, 200, 99999, 99999, 30000)\n"
      "w := c.width\nh := c.height\nreturn 0\nendfunc\n");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(ShownPixel(10, 10), 0xF800);
  EXPECT_EQ(ShownPixel(19, 14), 0xF800);
  EXPECT_EQ(ShownPixel(200, 100), 0x07E0);
  EXPECT_EQ(ShownPixel(319, 239), 0x1234);
  EXPECT_EQ(ShownPixel(299, 239), 0x0000);
  ScriptVariable* w = Script_FindVariable(Script_HostContext(), 0, "w");
  ScriptVariable* h = Script_FindVariable(Script_HostContext(), 0, "h");
  ASSERT_TRUE(w && h);
  // The handler wrote 100000 to both sizes and reads them back as the real screen size.
  EXPECT_EQ(Script_ValueToInt(&w->value), 320);
  EXPECT_EQ(Script_ValueToInt(&h->value), 240);
  EXPECT_TRUE(frames.Intact());
  size_t touched = 0;
  // Changed bytes are counted first and compared once, so a stray write gives one failure with a
  // number instead of thousands.
  for (size_t i = used; i < LCD_FRAME_BYTES; ++i) touched += frames.a[i] != 0x5A;
  EXPECT_EQ(touched, 0u);
}

// A script canvas shows in a "\\canvas(" line, behind a diagram's curves and
// through the interpreter's icon command.
TEST_F(PageHandlers, ScriptCanvasesShowInLinesDiagramsAndTheIconCommand) {
  CompileHandlers("var\ntCanvas cv;\nendvar\ncv.width := 8\ncv.height := 4\ncv.rect(0, 0, 7, 3, 0x07E0)\n");
  // The canvas is sized and painted by the script's main part, so that has to run before a page
  // that shows the canvas is entered.
  ASSERT_EQ(TestScript_Run(100), 0);
  EEP_DisplDef& line = DefineLine(1, 2, 100, 100, "\\canvas(cv)");
  line.wp = 8, line.hp = 4;
  EEP_DisplDef& dia = DefineLine(1, 3, 20, 150, "\\dia2(0,0,0,0,10,bg=cv)");
  dia.wp = 40, dia.hp = 20;
  ASSERT_EQ(DISP_SwitchPage(1, 1), 1);
  EXPECT_EQ(ShownPixel(100, 100), 0x07E0);
  EXPECT_EQ(ShownPixel(107, 103), 0x07E0);
  EXPECT_EQ(ShownPixel(108, 103), 0x0000);
  EXPECT_EQ(ShownPixel(20, 150), 0x07E0);  // behind the curves: sized to the plot, drawn from its corner
  // The diagram is 40 x 20 but the canvas only 8 x 4, so from (20,150) the canvas reaches to
  // (27,153).
  EXPECT_EQ(ShownPixel(27, 153), 0x07E0);
  // The interpreter reads its command from ScanPtr. The canvas is found by its script name and
  // drawn with its corner at (200,10), so it ends at (207,13).
  Intp->ScanPtr = "ic(\"cv\",200,10)";
  Interp_ExecCommandLine(0);
  EXPECT_EQ(ShownPixel(200, 10), 0x07E0);
  EXPECT_EQ(ShownPixel(207, 13), 0x07E0);
}

TEST_F(PageHandlers, HandlersWithAnotherSignatureAreNotCalled) {
  // Each handler has a known name but the wrong parameters: one too few, a text in place of a
  // number, or a number in place of the text. A matching name alone must not lead to a call.
  CompileHandlers(
      "func OnPageEnter(int page)\ncalls = calls + \"enter;\"\nreturn 0\nendfunc\n"
      "func OnPageLoaded(int page, string name)\ncalls = calls + \"loaded;\"\nreturn 0\nendfunc\n"
      "func OnPageUpdate(int page, int a, int b)\ncalls = calls + \"update;\"\nreturn 0\nendfunc\n");
  ASSERT_EQ(DISP_SwitchPage(1, 1), 1);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// ---- the demo application ----

TEST(DemoApplication, PageZeroOfTheShippedProgram) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 320, 240);
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, XUT_SOURCE_DIR "/data/programs/default.xut", nullptr, 0));
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  UpdatePage();
  // The picture is written for looking at; the test does not compare it with anything.
  SaveFramePng("demo_page0");
  EXPECT_STREQ(display_page.hdr.pn, "Main");
  const char* title = "Panelwright demo";
  // The title starts at (8,8) with 8 pixels per letter and is drawn inverse, black on white.
  for (int i = 0; title[i]; ++i)
    EXPECT_TRUE(GlyphAt(8 + 8 * i, 8, uint8_t(title[i]), 0x0000, 0xFFFF)) << i;
  // What the simulator can show, each element fed by the script, and the buttons to the other pages.
  const struct {
    int line;
    int kind;
  } elements[] = {{1, LK_BARGRAPH}, {2, LK_METER}, {3, LK_TABLE}, {4, LK_DIAGRAM}, {8, LK_BUTTON}, {9, LK_BUTTON}};
  for (const auto& e : elements) EXPECT_EQ(DISP_RunState(&display_page.line[e.line])->kind, e.kind) << e.line;
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // variable name starts with "script.".
  for (int line : {1, 2, 6, 7})
    EXPECT_EQ(std::string(display_page.line[line].cmd.def.displ.vn).rfind("script.", 0), 0u) << line;
  EXPECT_EQ(ShownPixel(9, 209), 0x0000);   // the "Measure" button's frame
  EXPECT_TRUE(frames.Intact());
}

}  // namespace

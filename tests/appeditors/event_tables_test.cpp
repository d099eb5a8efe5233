// The event tables without widgets: rows of the global and page grids, their
// write-back (codes stored, names shown), row moves, delete and undo, typed-in
// event lines, the test command, breakpoint frames and column widths.
#include <gtest/gtest.h>

#include "page_fixture.h"
#include "appeditors/event_tables.h"
#include "project/colour_names.h"
#include "project/script_control.h"
#include "runtime/appl_mainloop.h"
#include "toolbase/window_state.h"

namespace {
// Exercises the functions behind the event grids directly on the grid models, with no dialog or
// window. A test fills the global slots or page lines, builds the grid from them, edits cells and
// then applies a row, which writes the text back to the stored command. Grid row 0 is the header,
// so global slot n appears in row n + 1, while page lines are found through the number in column
// 0. Slots, grids, breakpoint and current rows are shared globals, which is why SetUp resets those
// these tests depend on.
class EventTablesTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    terminal_constants.max_global_events = 10;
    std::memset(GlbEvts, 0, sizeof GlbEvts);
    ClearEventBreakpoint();
    GlobalEventGridModel.currentRow = 1;
    EventLineGridModel.currentRow = 1;
  }
  // Writes the slot directly, past the grid, so the event text must already be the stored code,
  // such as "pe", and not the long name.
  static void Global(int slot, const char* ev, const char* re) {
    GlbEvts[slot].kind = CMD_EVENT_DEF;
    StrCopyBounded(GlbEvts[slot].def.event.ev, ev, sizeof GlbEvts[slot].def.event.ev);
    StrCopyBounded(GlbEvts[slot].def.event.re, re, sizeof GlbEvts[slot].def.event.re);
  }
  // Joins one column from top to bottom, skipping the header row, and ends each cell with a
  // semicolon, so an empty cell still shows in the result.
  static std::string Column(const StringGrid& g, int col) {
    std::string out;
    for (int r = 1; r < g.RowCount(); ++r) out += g.Cell(col, r) + ";";
    return out;
  }
};

TEST_F(EventTablesTest, GlobalGridShowsNamesAndStoresCodes) {
  terminal_constants.max_global_events = 0;
  GlobalEvents_FillGrid(GlobalEventGridModel);
  // Even with no events allowed the grid keeps the header and one row below it.
  EXPECT_EQ(GlobalEventGridModel.RowCount(), 2);
  terminal_constants.max_global_events = 10;
  Global(0, "pe", "beep(1)");
  Global(1, "kb1 && (pn>1)", "g(pn-1)");
  GlobalEvents_FillGrid(GlobalEventGridModel);
  EXPECT_EQ(GlobalEventGridModel.RowCount(), 11);
  EXPECT_EQ(Column(GlobalEventGridModel, 0), "0;1;2;3;4;5;6;7;8;9;");
  EXPECT_EQ(GlobalEventGridModel.Cell(1, 1), "page_enter");
  EXPECT_EQ(GlobalEventGridModel.Cell(1, 2), "kb1 && (pn>1)");
  // a typed long name is stored as its code; an empty row selected becomes an event
  GlobalEventGridModel.SetCell(1, 3, "page_enter");
  GlobalEventGridModel.SetCell(2, 3, "page_enter=1");  // reactions as typed
  // Row 3 belongs to slot 2. The event column is translated to its code, the reaction column is
  // not.
  ASSERT_EQ(ApplyGlobalEventRow(3), 1);
  EXPECT_STREQ(GlbEvts[2].def.event.ev, "pe");
  EXPECT_STREQ(GlbEvts[2].def.event.re, "page_enter=1");
  // Nothing was typed in row 5, yet applying it turns slot 4 into an event with an empty text.
  ASSERT_EQ(ApplyGlobalEventRow(5), 1);
  EXPECT_EQ(GlbEvts[4].kind, CMD_EVENT_DEF);
  EXPECT_STREQ(GlbEvts[4].def.event.ev, "");
  EXPECT_EQ(ApplyGlobalEventRow(0), 0);
  EXPECT_NE(Log().find("Error#801: Illegal string grid index (0)"), std::string::npos);
  // Row 11 would be slot 10, the first one past the limit of 10, and has to stay untouched.
  EXPECT_EQ(ApplyGlobalEventRow(11), 0);  // beyond max_global_events
  EXPECT_EQ(GlbEvts[10].kind, 0);
}

TEST_F(EventTablesTest, DraggingAGlobalRowMovesTextsNotNumbers) {
  for (int s = 0; s < 6; ++s) Global(s, ("e" + std::to_string(s)).c_str(), ("r" + std::to_string(s)).c_str());
  GlobalEvents_FillGrid(GlobalEventGridModel);
  // Row 2 holds slot 1 and row 5 holds slot 4. Event e1 therefore lands in slot 4, and e2 to e4
  // each move up one slot into 1 to 3. GlobalEvents_RowMoved must run after the move, since it
  // works on rows already in their new order.
  GlobalEventGridModel.MoveRow(2, 5);  // the grid moves the whole row first
  GlobalEvents_RowMoved(2, 5);
  EXPECT_EQ(Column(GlobalEventGridModel, 0), "0;1;2;3;4;5;6;7;8;9;");
  EXPECT_STREQ(GlbEvts[4].def.event.ev, "e1");
  EXPECT_STREQ(GlbEvts[1].def.event.ev, "e2");
  EXPECT_STREQ(GlbEvts[3].def.event.re, "r4");
  EXPECT_STREQ(GlbEvts[0].def.event.ev, "e0");
  // The opposite move brings the earlier order back.
  GlobalEventGridModel.MoveRow(5, 2);
  GlobalEvents_RowMoved(5, 2);
  EXPECT_STREQ(GlbEvts[1].def.event.ev, "e1");
  EXPECT_STREQ(GlbEvts[4].def.event.ev, "e4");
}

TEST_F(EventTablesTest, DeleteShiftsSlotsAndUndoRestores) {
  for (int s = 0; s < MAX_GLOBAL_EVENT_DEFS; ++s) Global(s, ("e" + std::to_string(s)).c_str(), "");
  // The last slot has nothing behind it to shift, so slot 98 keeps its text.
  ASSERT_EQ(GlobalEvents_DeleteSlot(99), 1);
  EXPECT_EQ(GlbEvts[99].kind, 0);
  EXPECT_STREQ(GlbEvts[98].def.event.ev, "e98");
  ASSERT_EQ(GlobalEvents_DeleteSlot(0), 1);
  EXPECT_STREQ(GlbEvts[0].def.event.ev, "e1");
  EXPECT_EQ(GlbEvts[99].kind, 0);
  EXPECT_EQ(ApplicationModified, 1);
  ASSERT_EQ(GlobalEvents_Undo(), 1);
  EXPECT_STREQ(GlbEvts[0].def.event.ev, "e0");
  // Deleting slot 0 had moved the empty slot 99 into 98; an event there again shows that undo
  // restores the whole shifted range and not just slot 0.
  EXPECT_EQ(GlbEvts[98].kind, CMD_EVENT_DEF);
}

TEST_F(EventTablesTest, TypingIntoAPageWithoutEventsCreatesTheLastLine) {
  NamePage(0, "Main");
  general_settings.nr_display_pages = 1;
  SetCurrentPageNr(0);
  // With 40 commands per page the last line is 39, the number the first typed event gets.
  terminal_constants.max_commands_per_page = 40;
  LocalEvents_FillGrid(EventLineGridModel, &eep_pages[0]);
  ASSERT_EQ(EventLineGridModel.RowCount(), 2);
  // An empty row is selected, but no command line belongs to it yet, so the result is -1.
  EXPECT_EQ(GetCurrentEventLine(), -1);
  EventLineGridModel.SetCell(1, 1, "page_enter");
  ASSERT_EQ(LocalEvents_CreateTypedLine(1), 39);
  // The new line's number is written into the row, and the typed text is stored by the separate
  // apply that follows. Creating the line has to come first.
  EXPECT_EQ(EventLineGridModel.Cell(0, 1), "39");
  ASSERT_EQ(ApplyLocalEventRow(1), 1);
  EXPECT_EQ(eep_pages[0].cmd[39].kind, CMD_EVENT_DEF);
  EXPECT_STREQ(eep_pages[0].cmd[39].def.event.ev, "pe");
  EXPECT_EQ(PendingSimulatorPage, 0);
  EXPECT_EQ(GetCurrentEventLine(), 39);
  // rows from line 99 down
  Line(0, 5, CMD_EVENT_DEF, "t0");
  LocalEvents_FillGrid(EventLineGridModel, &eep_pages[0]);
  EXPECT_EQ(Column(EventLineGridModel, 0), "39;5;");
  EXPECT_EQ(EventLineGridModel.Cell(1, 2), "timer0");
  // the page's reactions are stored as typed
  ASSERT_EQ(SetLocalEventText(5, nullptr, "page_enter"), 1);
  EXPECT_STREQ(eep_pages[0].cmd[5].def.event.re, "page_enter");
  EventLineGridModel.currentRow = 2;
  EXPECT_EQ(LocalEvents_InsertStart(), 5);
}

TEST_F(EventTablesTest, OtherCommandRowsByType) {
  NamePage(0, "Main");
  general_settings.nr_display_pages = 1;
  SetCurrentPageNr(0);
  Line(0, 3, CMD_COMMAND_LINE, "x=1");
  // Columns hold the line number, the type letter and the definition. Row 2 is left blank for the
  // refused case at the end.
  CommandLineGridModel.SetSize(3, 3);
  CommandLineGridModel.SetCell(0, 1, "3");
  CommandLineGridModel.SetCell(1, 1, "e");
  CommandLineGridModel.SetCell(2, 1, "ev=\"kd(F1)\",re=\"beep(1)\"");
  // The letter "e" changes the stored command line into an event, and its definition is split into
  // the ev and re parts. The letter "c" below changes the same line back.
  ASSERT_EQ(ApplyGeneralCommandRow(1), 1);
  EXPECT_EQ(eep_pages[0].cmd[3].kind, CMD_EVENT_DEF);
  EXPECT_STREQ(eep_pages[0].cmd[3].def.event.re, "beep(1)");
  CommandLineGridModel.SetCell(1, 1, "c");
  CommandLineGridModel.SetCell(2, 1, "y=2");
  ASSERT_EQ(ApplyGeneralCommandRow(1), 1);
  EXPECT_EQ(eep_pages[0].cmd[3].kind, CMD_COMMAND_LINE);
  EXPECT_STREQ(eep_pages[0].cmd[3].def.cmdline.cm, "y=2");
  // A row without a line number is refused and logged, and writes nothing.
  EXPECT_EQ(ApplyGeneralCommandRow(2), 0);
  EXPECT_NE(Log().find("Error#701"), std::string::npos);
}

TEST_F(EventTablesTest, TestCommandBreakpointFramesAndWidths) {
  const std::string reaction(100, 'r');
  EventTest_ExecuteNow(reaction.c_str());
  // The pending command keeps the first 80 of the 100 characters.
  EXPECT_EQ(std::string(PendingTestCommand), reaction.substr(0, 80));

  for (int p = 0; p < 4; ++p) NamePage(p, "P");
  general_settings.nr_display_pages = 4;
  Line(3, 7, CMD_EVENT_DEF, "pe");
  SetCurrentPageNr(3);
  LocalEvents_FillGrid(EventLineGridModel, &eep_pages[3]);
  SetEventBreakpoint(3, 7);
  // State 2 is set by hand, so the expected colour differs in origin from the state 1 that a fresh
  // breakpoint has below.
  EventBreakpoint.state = 2;
  EXPECT_EQ(LocalEvents_BreakpointFrame(EventLineGridModel, 1), int64_t(EventStateToColour(2)));
  EXPECT_TRUE(LocalEvents_BreakpointSet(7));
  SetCurrentPageNr(2);
  // The grid still holds the rows of page 3; the current page alone makes the frame disappear.
  EXPECT_EQ(LocalEvents_BreakpointFrame(EventLineGridModel, 1), -1);
  // Page -1 stands for the global table. Slot 4 is row 5, so row 4 gets no frame.
  SetEventBreakpoint(-1, 4);
  EXPECT_EQ(GlobalEvents_BreakpointFrame(5), int64_t(EventStateToColour(1)));
  EXPECT_EQ(GlobalEvents_BreakpointFrame(4), -1);

  int32_t w[3];
  // At 200 the three columns add up to 340, so they are not squeezed into the given width. At 1000
  // the second gets 300 and the third 652.
  EventGrid_ColumnWidths(200, w);
  EXPECT_EQ(w[0], 20);
  EXPECT_EQ(w[1], 80);
  EXPECT_EQ(w[2], 240);
  EventGrid_ColumnWidths(1000, w);
  EXPECT_EQ(w[1], 300);
  EXPECT_EQ(w[2], 652);
}
}  // namespace

// The "Other Commands" table: its rows in both modes, the record texts of the
// show-all mode read back by the record readers, and the buttons' insert,
// delete and copy on the page's line slots.
#include "page_fixture.h"

#include "appeditors/event_tables.h"
#include "pageeditor/page_lines.h"
#include "pageeditor/command_line_table.h"
#include "project/record_codec.h"
#include "toolbase/window_state.h"

namespace {
class CommandLineTableTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    general_settings.nr_display_pages = 4;
    terminal_constants.max_commands_per_page = 100;
    CommandLinesShowAll = 0;
    NamePage(0, "P0");
    SetCurrentPageNr(0);
  }
  void TearDown() override {
    CommandLinesShowAll = 0;
    PageEditorTest::TearDown();
  }
  static StringGrid& Grid() { return CommandLineGridModel; }
  void Fill(bool showAll) {
    CommandLinesShowAll = showAll ? 1 : 0;
    CommandLines_FillGrid(Grid(), &eep_pages[CurrentPageNr], showAll);
  }
  // Column 0 of rows 1.. joined by blanks.
  static std::string Numbers() {
    std::string all;
    for (int r = 1; r < Grid().RowCount(); ++r) all += (r > 1 ? " " : "") + Grid().Cell(0, r);
    return all;
  }
  static void ExpectSameDisplayLine(const EEP_Command& a, const EEP_Command& b, const std::string& where) {
    const EEP_DisplDef &x = a.def.displ, &y = b.def.displ;
    EXPECT_EQ(a.kind, b.kind) << where;
    EXPECT_STREQ(a.na, b.na) << where;
    EXPECT_EQ(x.xp, y.xp) << where;
    EXPECT_EQ(x.yp, y.yp) << where;
    EXPECT_EQ(x.wp, y.wp) << where;
    EXPECT_EQ(x.hp, y.hp) << where;
    EXPECT_EQ(x.fn, y.fn) << where;
    EXPECT_EQ(x.dm, y.dm) << where;
    EXPECT_EQ(x.fc, y.fc) << where;
    EXPECT_EQ(x.bc, y.bc) << where;
    EXPECT_EQ(x.b2, y.b2) << where;
    EXPECT_EQ(x.zx, y.zx) << where;
    EXPECT_EQ(x.zy, y.zy) << where;
    EXPECT_EQ(x.ba, y.ba) << where;
    EXPECT_EQ(x.ar, y.ar) << where;
    EXPECT_EQ(x.fl, y.fl) << where;
    EXPECT_STREQ(x.vn, y.vn) << where;
    EXPECT_STREQ(x.id, y.id) << where;
    EXPECT_STREQ(x.fs, y.fs) << where;
  }
  // Every show-all row of the current page read back by the record readers equals its slot.
  void ExpectRowsReadBack() {
    Fill(true);
    for (int r = 1; r < Grid().RowCount(); ++r) {
      const int slot = GetCommandLineNrOfRow(r);
      ASSERT_GE(slot, 0);
      const EEP_Command& original = eep_pages[CurrentPageNr].cmd[slot];
      const std::string text = Grid().Cell(2, r);
      const std::string where = std::string(eep_pages[CurrentPageNr].hdr.pn) + " slot " + std::to_string(slot) + ": " + text;
      EEP_Command back{};
      ScanCursorGuard cursor;
      if (Grid().Cell(1, r) == "d") {
        REC_InitDisplayLine(&back);
        Intp->ScanPtr = text.c_str();
        REC_ReadDisplayLine(&back);
        ExpectSameDisplayLine(back, original, where);
      } else if (Grid().Cell(1, r) == "e") {
        REC_InitEventDef(&back);
        back.kind = CMD_EVENT_DEF;
        Intp->ScanPtr = text.c_str();
        REC_ReadEventDef(&back);
        EXPECT_STREQ(back.def.event.ev, original.def.event.ev) << where;
        EXPECT_STREQ(back.def.event.re, original.def.event.re) << where;
      } else if (Grid().Cell(1, r) == "cmd") {
        EXPECT_EQ(text, original.def.cmdline.cm) << where;
      } else {
        EXPECT_TRUE(PageLines_IsFree(original)) << where;
        EXPECT_EQ(text, "unused") << where;
      }
    }
  }
};
}  // namespace

TEST_F(CommandLineTableTest, RowsOfBothModes) {
  Fill(false);
  EXPECT_EQ(Grid().RowCount(), 2);  // header and one empty row
  EXPECT_EQ(Grid().ColCount(), 2);
  EXPECT_EQ(Grid().Cell(1, 0), "Command(s)");
  EXPECT_EQ(Grid().Cell(0, 1), "");

  Line(0, 0, CMD_DISPLAY_LINE, "title");
  Line(0, 2, CMD_COMMAND_LINE, "cmd two");
  Line(0, 3, CMD_DISPLAY_LINE, "between");
  Line(0, 5, CMD_COMMAND_LINE, "cmd five");
  Line(0, 7, CMD_COMMAND_LINE, "cmd seven");
  Line(0, 39, CMD_EVENT_DEF, "pe");
  eep_pages[0].cmd[8].kind = 9;  // a kind no writer knows
  Fill(false);
  EXPECT_EQ(Numbers(), "2 5 7");
  EXPECT_EQ(Grid().Cell(1, 2), "cmd five");

  terminal_constants.max_commands_per_page = 40;
  Fill(true);
  EXPECT_EQ(Grid().ColCount(), 3);
  EXPECT_EQ(Grid().Cell(1, 0), "Typ");
  ASSERT_EQ(Grid().RowCount(), 41);  // one row per slot 0..39
  EXPECT_EQ(Grid().Cell(0, 40), "39");
  EXPECT_EQ(Grid().Cell(1, 1), "d");
  EXPECT_NE(Grid().Cell(2, 1).find("fs="), std::string::npos);
  EXPECT_NE(Grid().Cell(2, 1).substr(0, 2), "d ");
  EXPECT_EQ(Grid().Cell(1, 3), "cmd");
  EXPECT_EQ(Grid().Cell(2, 2), "unused");
  EXPECT_EQ(Grid().Cell(1, 9), "?");
  EXPECT_EQ(Grid().Cell(2, 9), "unknown type");
  EXPECT_EQ(Grid().Cell(1, 40), "e");

  // the record writer's cursor is where it was
  char outer[64];
  REC_SetOutput(outer, sizeof outer);
  REC_Append("x ");
  Fill(true);
  REC_Append("y");
  EXPECT_STREQ(outer, "x y");
}

TEST_F(CommandLineTableTest, ShowAllRowsReadBackEqualTheirSlots) {
  // every kind of line of a hand-made page on a colour display, then every page of the demo
  terminal_constants.display_type = 2;
  Line(0, 0, CMD_DISPLAY_LINE, "Temp: \\n%5.1f\\\"C\"");
  EEP_DisplDef& d = eep_pages[0].cmd[0].def.displ;
  d.xp = 12, d.yp = 34, d.wp = 56, d.hp = 20, d.fn = 3, d.fc = 0x10005, d.bc = 7, d.zx = 2, d.zy = 2, d.fl = 2;
  StrCopyBounded(d.vn, "Temperature", sizeof d.vn);
  StrCopyBounded(eep_pages[0].cmd[0].na, "temp", sizeof eep_pages[0].cmd[0].na);
  Line(0, 1, CMD_COMMAND_LINE, "line(0,0,10,10)");
  Line(0, 99, CMD_EVENT_DEF, "kd");
  StrCopyBounded(eep_pages[0].cmd[99].def.event.re, "page \"Main\"", sizeof eep_pages[0].cmd[99].def.event.re);
  ExpectRowsReadBack();

  LoadDemo();
  for (int p = 0; p < general_settings.nr_display_pages && p < 256; ++p) {
    if (!PageSlotInUse(eep_pages[p])) continue;
    SetCurrentPageNr(p);
    ExpectRowsReadBack();
  }
}

TEST_F(CommandLineTableTest, EditingOneKeyOfAShownRecordChangesOnlyThatField) {
  // a monochrome target's record has no colours: they stay as they were
  terminal_constants.display_type = 1;
  Line(0, 0, CMD_DISPLAY_LINE, "label");
  EEP_DisplDef& d = eep_pages[0].cmd[0].def.displ;
  d.xp = 12, d.yp = 34, d.fc = 0x10004, d.zx = d.zy = 16;
  const EEP_Command before = eep_pages[0].cmd[0];
  Fill(true);
  std::string text = Grid().Cell(2, 1);
  const size_t at = text.find("yp=34");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 5, "yp=77");
  Grid().SetCell(2, 1, text);
  ASSERT_EQ(ApplyGeneralCommandRow(1), 1);
  EEP_Command expected = before;
  expected.def.displ.yp = 77;
  ExpectSameDisplayLine(eep_pages[0].cmd[0], expected, text);
}

TEST_F(CommandLineTableTest, ButtonsInsertDeleteAndCopy) {
  Line(0, 0, CMD_DISPLAY_LINE, "d0");
  Line(0, 1, CMD_COMMAND_LINE, "c1");
  Line(0, 2, CMD_DISPLAY_LINE, "d2");
  Line(0, 99, CMD_EVENT_DEF, "e99");
  auto kinds = [] {
    std::string all;
    for (int i = 0; i < 5; ++i) {
      const uint8_t k = eep_pages[0].cmd[i].kind;
      all += k == 1 ? 'd' : k == 2 ? 'c' : k == 3 ? 'e' : '.';
    }
    return all;
  };
  // "New" outside show-all mode: an empty command line at the selected slot, the lines behind move up
  Fill(false);
  Grid().currentRow = 1;  // slot 1
  ASSERT_NE(CommandLines_Insert(0), 0);
  EXPECT_EQ(kinds(), "dccd.");
  EXPECT_EQ(Text(0, 1), "");
  EXPECT_EQ(Text(0, 2), "c1");

  // "Delete" of a command row keeps it for "New" and "Paste"
  Fill(false);
  Grid().currentRow = 2;  // slot 2 ("c1")
  ASSERT_EQ(CommandLines_Delete(), 1);
  EXPECT_EQ(kinds(), "dcd..");
  EXPECT_STREQ(CommandLineClipboard.def.cmdline.cm, "c1");
  Fill(false);
  Grid().currentRow = 1;
  ASSERT_NE(CommandLines_Insert(0), 0);
  EXPECT_EQ(Text(0, 1), "c1");

  // show-all: deleting a display line puts it into its clipboard; "Paste" inserts it again
  Fill(true);
  Grid().currentRow = 1;  // slot 0, the display line
  ASSERT_EQ(CommandLines_Delete(), 1);
  EXPECT_STREQ(DisplayLineClipboard.def.displ.fs, "d0");
  EXPECT_EQ(LineClipboardKind, CMD_DISPLAY_LINE);
  Fill(true);
  Grid().currentRow = 1;
  ASSERT_NE(CommandLines_Insert(1), 0);
  EXPECT_EQ(eep_pages[0].cmd[0].kind, CMD_DISPLAY_LINE);
  EXPECT_EQ(Text(0, 0), "d0");

  // "Copy" of a display row in show-all mode, then "Paste" in the command table
  Line(0, 5, CMD_DISPLAY_LINE, "copied");
  Fill(true);
  Grid().currentRow = FindCommandLineRow(5);
  ASSERT_EQ(CommandLines_Copy(), 1);
  EXPECT_EQ(LineClipboardKind, CMD_DISPLAY_LINE);
  Grid().currentRow = 1;
  ASSERT_NE(CommandLines_Insert(1), 0);
  EXPECT_EQ(Text(0, 0), "copied");

  // refusals: during an update, and without a command line selected
  DrainLog();
  Fill(false);
  Grid().currentRow = 1;
  {
    UiUpdateGuard filling;
    EXPECT_EQ(CommandLines_Delete(), 0);
  }
  CommandLinesShowAll = 0;
  CommandLineGridModel.SetCell(0, 1, "0");  // a row that stands for the display line in slot 0
  EXPECT_EQ(CommandLines_Delete(), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Problem: Cannot modify during update."), std::string::npos) << log;
  EXPECT_NE(log.find("Error: Current line is no \"command\" line."), std::string::npos) << log;
}

TEST_F(CommandLineTableTest, ApplyTakesTheSnapshotAndAsksForTheOverview) {
  Line(0, 1, CMD_COMMAND_LINE, "applied");
  OverviewRefreshFlags = 0;
  ApplicationModified = 0;
  CommandLines_CommitPageEdits();
  EXPECT_EQ(PageUndoBackupNr, 0);
  EXPECT_STREQ(PageUndoBackup.cmd[1].def.cmdline.cm, "applied");
  EXPECT_EQ(ApplicationModified, 1);
  EXPECT_TRUE(OverviewRefreshFlags & 0x80);
}

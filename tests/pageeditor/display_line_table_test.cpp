// The display-line table's row codec: cells of a line, the write-back of a row,
// row moves, and that looking at a row never alters its line.
#include "page_fixture.h"

#include <algorithm>

#include "display/disp_line.h"
#include "pageeditor/display_line_table.h"
#include "toolbase/window_state.h"

namespace {
class DisplayLineTableTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    general_settings.nr_display_pages = 4;
    NamePage(0, "Kinds");
    CurrentPageNr = 0;
    terminal_constants.max_commands_per_page = 100;
  }
  static EEP_DisplDef& D(int slot) { return eep_pages[0].cmd[slot].def.displ; }
  // A page with a line of every element kind, arrow glyphs, 8-bit and 0x80BBGGRR
  // colours, zooms and a menu item with a hot key.
  static void FillEveryKind() {
    const char* const texts[] = {
        "go \x10 \x11 \x1E \x1F ##0.0",  // the terminal's arrow glyphs
        "\\i(0)logo:(1)alarm,Counter",
        "\\btn(100,28,1,\"Go\",0,g\"Main\")",
        "\\bar(80,16,1,10,$FFFF,$1144)",
        "\\dia(0,0,100,50)",
        "\\panel(bo=0,bi=0)",
        "\\table(t1,rc=3,cc=2)",
        "\\li(0,0,20,20,40,0)",
        "\\meter(ATyp=pointer)",
        "\\canvas(c1)",
    };
    for (int i = 0; i < 10; ++i) {
      DisplayLine(0, i, texts[i], 8 * i, 12 * i);
      StrCopyBounded(eep_pages[0].cmd[i].na, ("n" + std::to_string(i)).c_str(), 21);
    }
    D(0).fl = 0x02;  // a menu item: the access byte is its hot key
    D(0).ar = 0x3B;
    D(0).fc = 0x1005A;      // an 8-bit colour that is no standard colour
    D(0).bc = 0x80123456;  // 0x80BBGGRR: no text shows it
    D(0).b2 = 0x80654321;
    D(0).zx = 24;
    D(0).zy = 40;
    D(1).fc = 0x80FFFFFF;
    D(2).wp = 100, D(2).hp = 28;
    D(3).wp = 80, D(3).hp = 16;
    D(8).wp = 60, D(8).hp = 60;
    D(9).xp = -1;
    StrCopyBounded(D(9).vn, "script.x+1", sizeof D(9).vn);
    StrCopyBounded(D(9).id, "CANVAS_ID", sizeof D(9).id);
  }
  static std::string Cell(int col, int row) { return DisplayLineGridModel.Cell(col, row); }
};
}  // namespace

TEST_F(DisplayLineTableTest, CellsOfTheLines) {
  FillEveryKind();
  DisplayLines_FillGrid(DisplayLineGridModel, &eep_pages[0]);
  EXPECT_EQ(DisplayLineGridModel.RowCount(), 11);
  EXPECT_EQ(Cell(DLC_TEXT, 0), "Text / Display Cmd");
  EXPECT_EQ(Cell(DLC_NAME, 1), "n0");
  EXPECT_EQ(Cell(DLC_TEXT, 1).substr(0, 11), "go > < ^ v ");  // the glyphs as the Windows code page shows them
  EXPECT_EQ(Cell(DLC_ACCESS, 1), "F1");
  EXPECT_EQ(Cell(DLC_ZOOM, 1), "1.50,2.50");
  EXPECT_EQ(Cell(DLC_COLOUR, 3), "-1,-1");  // second background = background: two parts
  const std::string colours = Cell(DLC_COLOUR, 1);
  EXPECT_EQ(std::count(colours.begin(), colours.end(), ','), 2);  // three parts
  EXPECT_EQ(Cell(DLC_X, 10), "65535");  // x = -1
  EXPECT_EQ(Cell(DLC_W, 3), "100");
  EXPECT_EQ(Cell(DLC_VAR, 10), "script.x+1");
  EXPECT_EQ(Cell(DLC_ID, 10), "CANVAS_ID");

  // a target without element sizes: no W and H cells for lines without a size, and no columns
  terminal_constants.display_type = 1;
  terminal_constants.firmware_comp_date = 20000101;
  DisplayLines_FillGrid(DisplayLineGridModel, &eep_pages[0]);
  EXPECT_EQ(Cell(DLC_W, 1), "");
  EXPECT_EQ(Cell(DLC_W, 3), "100");  // a size above 0 is always shown
  int32_t widths[DL_COLUMNS];
  DisplayLines_ColumnWidths(1200, widths);
  EXPECT_EQ(widths[DLC_W], 0);
  EXPECT_EQ(widths[DLC_H], 0);
  EXPECT_EQ(widths[DLC_VAR], 160);
  DisplayLines_ColumnWidths(500, widths);
  EXPECT_EQ(widths[DLC_TEXT], 140);
  EXPECT_EQ(widths[DLC_VAR], 60);

  // a page without display lines: the header and one empty row
  std::memset(eep_pages[0].cmd, 0, sizeof eep_pages[0].cmd);
  DisplayLines_FillGrid(DisplayLineGridModel, &eep_pages[0]);
  EXPECT_EQ(DisplayLineGridModel.RowCount(), 2);
  EXPECT_EQ(Cell(DLC_NR, 1), "");
}

TEST_F(DisplayLineTableTest, SelectingEveryRowLeavesThePageByteIdentical) {
  auto check = [](int page) {
    CurrentPageNr = page;
    const EEP_PageDef before = eep_pages[page];
    DisplayLines_FillGrid(DisplayLineGridModel, &eep_pages[page]);
    for (int row = 1; row < DisplayLineGridModel.RowCount(); ++row) ApplyDisplayLineEdit(row, 0);
    EXPECT_EQ(std::memcmp(&before, &eep_pages[page], sizeof before), 0) << "page " << page;
  };
  FillEveryKind();
  check(0);
  LoadDemo();
  for (int page = 0; page < 3; ++page) check(page);
  EXPECT_EQ(ApplicationModified, 0);
}

TEST_F(DisplayLineTableTest, AnEditedCellIsWrittenIntoItsLine) {
  FillEveryKind();
  DisplayLines_FillGrid(DisplayLineGridModel, &eep_pages[0]);
  StringGrid& g = DisplayLineGridModel;
  struct Case {
    int row, col;
    const char* text;
  };
  const Case cases[] = {{2, DLC_X, "13"}, {2, DLC_COLOUR, "$0407"}, {3, DLC_COLOUR, "3,,5"}, {4, DLC_ZOOM, "2"},
                        {1, DLC_ACCESS, "F2"}, {5, DLC_FLAGS, "$24"}, {6, DLC_TEXT, "\\panel(bo=1)"}};
  for (const Case& c : cases) {
    g.SetCell(c.col, c.row, c.text);
    EXPECT_EQ(ApplyDisplayLineEdit(c.row, 1), 1);
  }
  EXPECT_EQ(D(1).xp, 13);
  EXPECT_EQ(D(1).fc, 7u);
  EXPECT_EQ(D(1).bc, 4u);
  EXPECT_EQ(D(1).b2, 4u);
  EXPECT_EQ(D(2).fc, 3u);
  EXPECT_EQ(D(2).bc, 0x400000FFu);
  EXPECT_EQ(D(2).b2, 5u);
  EXPECT_EQ(D(3).zx, 32);
  EXPECT_EQ(D(3).zy, 32);
  EXPECT_EQ(D(0).ar, 0x3C);
  EXPECT_EQ(D(0).bc, 0x80123456u);  // untouched cells keep what they cannot show
  EXPECT_EQ(D(4).fl, 0x24);
  EXPECT_STREQ(D(5).fs, "\\panel(bo=1)");
  EXPECT_EQ(ApplicationModified, 1);
  EXPECT_EQ(PendingSimulatorPage, 0);
  // typing the old text back writes it too
  g.SetCell(DLC_X, 2, "8");
  ApplyDisplayLineEdit(2, 1);
  EXPECT_EQ(D(1).xp, 8);

  g.SetCell(DLC_NR, 3, "x");
  EXPECT_EQ(ApplyDisplayLineEdit(3, 1), 0);
  EXPECT_NE(Log().find("Error#601: Illegal string grid index (3)"), std::string::npos);
}

TEST_F(DisplayLineTableTest, MovingARowMovesTheExactLinesBetweenTheSlots) {
  FillEveryKind();
  // display lines in slots 3, 5 and 7, command lines between them
  const EEP_Command three = eep_pages[0].cmd[0], five = eep_pages[0].cmd[1], seven = eep_pages[0].cmd[2];
  std::memset(eep_pages[0].cmd, 0, sizeof eep_pages[0].cmd);
  for (int slot : {0, 1, 2, 4, 6}) Line(0, slot, CMD_COMMAND_LINE, "x=1");
  eep_pages[0].cmd[3] = three;
  eep_pages[0].cmd[5] = five;
  eep_pages[0].cmd[7] = seven;
  DisplayLines_FillGrid(DisplayLineGridModel, &eep_pages[0]);
  ASSERT_EQ(Cell(DLC_NR, 1) + Cell(DLC_NR, 2) + Cell(DLC_NR, 3), "357");
  DisplayLineGridModel.MoveRow(1, 3);  // what the grid did: row 1 below row 3
  DisplayLines_RowMoved(1, 3);
  EXPECT_EQ(Cell(DLC_NR, 1) + Cell(DLC_NR, 2) + Cell(DLC_NR, 3), "357");
  EXPECT_EQ(std::memcmp(&eep_pages[0].cmd[7], &three, sizeof three), 0);
  EXPECT_EQ(std::memcmp(&eep_pages[0].cmd[3], &five, sizeof five), 0);
  EXPECT_EQ(std::memcmp(&eep_pages[0].cmd[5], &seven, sizeof seven), 0);
  EXPECT_EQ(Text(0, 4), "x=1");
  // and back up
  DisplayLineGridModel.MoveRow(3, 1);
  DisplayLines_RowMoved(3, 1);
  EXPECT_EQ(std::memcmp(&eep_pages[0].cmd[3], &three, sizeof three), 0);
  EXPECT_EQ(std::memcmp(&eep_pages[0].cmd[7], &seven, sizeof seven), 0);
  EXPECT_EQ(ApplicationModified, 1);
}

TEST_F(DisplayLineTableTest, MissingSizesComeFromTheDefinition) {
  DisplayLine(0, 0, "\\bar(120,20,1,10,$FFFF,$1144)");
  DisplayLine(0, 1, "\\btn(\"x\")");
  DisplayLine(0, 2, "plain");
  DisplayLines_FillMissingSizes();
  EXPECT_EQ(D(0).wp, 120);
  EXPECT_EQ(D(0).hp, 20);
  EXPECT_EQ(D(1).wp, 0);  // only a bargraph takes its size from its definition
  EXPECT_EQ(D(2).wp, 0);
  DisplayLineGridModel.currentRow = 1;
  DisplayLines_FillGrid(DisplayLineGridModel, &eep_pages[0]);
  EXPECT_EQ(GetCurrentDisplayLine(), 0);
  DisplayLineGridModel.currentRow = 5;
  EXPECT_EQ(GetCurrentDisplayLine(), -1);
}

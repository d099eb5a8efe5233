// Table definitions: keys, scaling, modes, write-back and the bounds of the
// writer; column layout and a cell's alignment escape on the display.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disp_test_util.h"
#include "display/disp_page.h"
#include "display/disp_table.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "runtime/interp/interp_state.h"

namespace {

// The design size is set equal to the display, so sizes come out as written unless a test changes
// the header. That must happen before parsing, because the parser does the scaling.
struct TableDefs : ::testing::Test {
  GuardedFrames frames;
  TableElement t{};
  void SetUp() override {
    ResetDisplayWorld(frames, 320, 240);
    display_page.hdr.dw = 320, display_page.hdr.dh = 240;
    TABLE_Init(&t, nullptr);
  }
  // The end position is lost here; tests that need it pass their own pointer.
  int Parse(const char* text, int apply = 1) {
    const char* p = text;
    return TABLE_ParseArgs(&p, &t, apply);
  }
  // The buffer is filled with 'x' first, so a missing terminator can't be hidden by zeros. The
  // size must not exceed the 600 bytes it has, and a refusal comes back as text that no definition
  // can equal.
  std::string Write(int size = 600) {
    char buffer[600];
    std::memset(buffer, 'x', sizeof buffer);
    if (!TABLE_WriteDefinition(&t, buffer, size)) return "<refused>";
    return buffer;
  }
};

TEST_F(TableDefs, KeysLongAndShortWithConstantsAndNames) {
  // A pointer to member lets one loop check a different field for each text.
  struct Case {
    const char* text;
    int32_t TableElement::*field;
    int32_t value;
  };
  // Values may be expressions (2*3+1 gives 7), names or display texts. An unknown selection name
  // falls back to 1, whereas a number is taken as it is, even 6.
  for (const Case& c : {Case{"RowCount=5", &TableElement::rowCount, 5}, Case{"rc=2*3+1", &TableElement::rowCount, 7},
                        Case{"cc=12", &TableElement::colCount, 12}, Case{"ss=ssBoth", &TableElement::scrollbars, 3},
                        Case{"bs=bsRounded", &TableElement::borderStyle, 3},
                        Case{"FixedRow=\"show column tiles\"", &TableElement::fixedRow, 1},
                        Case{"fr=1", &TableElement::fixedRow, 1},
                        Case{"fr=tfrShowUserData", &TableElement::fixedRow, 2},
                        Case{"fc=show row numbers", &TableElement::fixedColumn, 1},
                        Case{"SelMode=smColumn", &TableElement::selMode, 4}, Case{"sm=smOff", &TableElement::selMode, 0},
                        Case{"sm=whatever", &TableElement::selMode, 1}, Case{"sm=6", &TableElement::selMode, 6},
                        Case{"sr=2,sc=3", &TableElement::selColumn, 3}, Case{"LineWidth=2", &TableElement::lineWidth, 2}}) {
    // Starting from a fresh table stops a value of the previous case from passing for this one.
    TABLE_Init(&t, nullptr);
    EXPECT_EQ(Parse(c.text), 1) << c.text;
    EXPECT_EQ(t.*c.field, c.value) << c.text;
  }
  // Titles can be addressed as t2 or as Title[3], and both numbers are zero-based column indexes.
  EXPECT_EQ(Parse("DataSource=\"my data\",t2=\"Two\",Title[3]=Three,otc=Click,OnGetCellText=Cell"), 1);
  EXPECT_STREQ(t.dataSourceName, "my data");
  EXPECT_STREQ(t.titles[2], "Two");
  EXPECT_STREQ(t.titles[3], "Three");
  EXPECT_STREQ(t.handlerNames[THN_CLICK], "Click");
  EXPECT_STREQ(t.handlerNames[THN_CELL_TEXT], "Cell");
  EXPECT_EQ(Parse("dfc=4,glc=1,sbg=7"), 1);
  EXPECT_EQ(t.dataColours[0], 4u);
  EXPECT_EQ(t.gridColour, 1u);
  EXPECT_EQ(t.selectColours[2], 7u);
  // with apply 0 nothing is stored
  TABLE_Init(&t, nullptr);
  EXPECT_EQ(Parse("rc=9,t0=\"x\"", 0), 1);
  EXPECT_EQ(t.rowCount, 0);
  EXPECT_STREQ(t.titles[0], "");
}

TEST_F(TableDefs, BadKeysAreSkippedAndAMissingAssignmentIsReported) {
  const char* p = "rc 5";
  EXPECT_EQ(TABLE_ParseKey(&p, &t, 1), IE_ASSIGNMENT_EXPECTED);
  p = "nosuch=3";
  EXPECT_EQ(TABLE_ParseKey(&p, &t, 1), 0);
  // The comma inside the parentheses belongs to the skipped value. Splitting there would leave
  // "2)" to be read as a key.
  EXPECT_EQ(Parse("nosuch=(1,2),rc=4"), 1);  // the unknown pair is passed over
  EXPECT_EQ(t.rowCount, 4);
  EXPECT_EQ(Parse("t12=\"far\""), 0);  // titles take columns 0..9 only
}

TEST_F(TableDefs, SizesScaleFromTheDesignToTheDisplay) {
  ResetDisplayWorld(frames, 800, 480);
  // 800 / 400 and 480 / 240 both give a factor of 2, so the column width 50 becomes 100 and the
  // heights 10 and 12 become 20 and 24.
  display_page.hdr.dw = 400, display_page.hdr.dh = 240;
  TABLE_Init(&t, nullptr);
  EXPECT_EQ(Parse("w1=50,frh=10,drh2=12"), 1);
  EXPECT_EQ(t.colWidths[1], 100);
  EXPECT_EQ(t.fixedRowHeight, 20);
  EXPECT_EQ(t.dataRowHeight, 24);
  display_page.hdr.dw = 90;  // a design below 100 pixels is taken as it is
  TABLE_Init(&t, nullptr);
  Parse("w0=50");
  EXPECT_EQ(t.colWidths[0], 50);
}

TEST_F(TableDefs, WriteBackParsesToTheSameDefinition) {
  const char* text =
      "\\table(tab,ds=grid,rc=5,cc=3,bs=2,lw=1,fr=1,fc=2,ss=3,dfc=4,sbc=1,t0=\"A \\\"q\\\"\",t1=\"B\",w0=60,"
      "frh3=20,drh3=18,sr=2,sc=1,sm=2,otc=Click,osc=Sel,ogc=Cell)";
  // Skips the seven characters of "\table(", so parsing starts at the name, which has no "=" and
  // is passed over.
  const char* p = text + 7;
  ASSERT_EQ(TABLE_ParseArgs(&p, &t, 1), 1);
  StrCopyBounded(t.name, "tab", sizeof t.name);  // the renderer keeps the name
  const std::string once = Write();
  // The match is exact, so the keys in the text above have to stand in the order in which the
  // writer puts them out.
  EXPECT_EQ(once, text);
  TableElement again{};
  TABLE_Init(&again, nullptr);
  p = once.c_str() + 7;
  // the name comes first, the keys follow its comma
  while (*p && *p != ',') ++p;
  ++p;
  TABLE_ParseArgs(&p, &again, 1);
  StrCopyBounded(again.name, "tab", sizeof again.name);
  // Write works on the fixture's table, so the second definition is swapped in to be written.
  std::swap(t, again);
  EXPECT_EQ(Write(), once);
}

TEST_F(TableDefs, TheWriterLeavesOutWhatDoesNotFitAndOnlyTheUsedTitles) {
  // 79 is refused while 80, the first size in the loop below, is accepted.
  EXPECT_EQ(Write(79), "<refused>");
  EXPECT_EQ(TABLE_WriteDefinition(nullptr, nullptr, 100), 0);
  Parse("cc=1,t0=\"one\",t1=\"two\"");
  // The second title is dropped because there is one column. The selection mode is written
  // although it wasn't given, with the value 1 set by TABLE_Init.
  EXPECT_EQ(Write(), "\\table(,cc=1,t0=\"one\",sm=1)");
  // 40-character name, data source and titles in a small buffer: groups that
  // would not fit are left out, and nothing is written past the buffer
  const std::string forty(40, 'n');
  TABLE_Init(&t, nullptr);
  StrCopyBounded(t.name, forty.c_str(), sizeof t.name);
  StrCopyBounded(t.dataSourceName, forty.c_str(), sizeof t.dataSourceName);
  t.colCount = 2;
  // 41 is the 40 characters and their terminating zero.
  StrCopyBounded(t.titles[0], forty.c_str(), 41);
  StrCopyBounded(t.titles[1], forty.c_str(), 41);
  for (int size : {80, 100, 130, 200}) {
    char buffer[260];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(TABLE_WriteDefinition(&t, buffer, size), 1);
    EXPECT_LT(std::strlen(buffer), size_t(size)) << size;
    // Room for the closing parenthesis has to be kept back even when groups are left out,
    // otherwise the text could not be parsed again.
    EXPECT_EQ(buffer[std::strlen(buffer) - 1], ')') << size;
    EXPECT_EQ(buffer[size], 'x') << size;
  }
}

TEST_F(TableDefs, ScrollBarValuesOfATableWithoutColumns) {
  Parse("ss=3,rc=40");
  t.width = 200, t.height = 100;
  t.visibleRows = 5;
  TABLE_UpdateScrollBars(&t);  // no columns yet: no division by their count
  EXPECT_EQ(t.hbar.page, 0);
  EXPECT_EQ(t.hbar.range, 0);
  // 40 rows with 5 visible leave 35 positions to scroll to.
  EXPECT_EQ(t.vbar.range, 35);
  EXPECT_EQ(t.vbar.page, 5);
  // This call takes no table, so it acts on state outside t, which would otherwise outlast the
  // test.
  TABLE_ResetScrollBars();
}

TEST_F(TableDefs, ModeNames) {
  // The spelling "tiles" matters: the same text is accepted as a value of FixedRow when parsing.
  EXPECT_STREQ(TABLE_FixedRowModeName(1), "show column tiles");
  EXPECT_STREQ(TABLE_FixedColumnModeName(1), "show row numbers");
  EXPECT_STREQ(TABLE_FixedColumnModeName(2), "show user data");
  EXPECT_STREQ(TABLE_FixedRowModeName(0), "no fixed row");
}

TEST(TableSelectionModes, NamesAndNumbers) {
  EXPECT_EQ(SelectionModeFromName("smColumns"), 4);
  EXPECT_EQ(SelectionModeFromName("smCol"), 4);
  EXPECT_EQ(SelectionModeFromName("SMROW"), 2);
  // Numbers pass through as they are, names match in any case, and an unknown name gives 1.
  EXPECT_EQ(SelectionModeFromName("7"), 7);
  EXPECT_EQ(SelectionModeFromName("none"), 1);
  EXPECT_STREQ(SelectionModeToName(4), "smColumn");
  EXPECT_STREQ(SelectionModeToName(3), "smCell");
  for (int mode : {0, 1, 2, 4}) EXPECT_EQ(SelectionModeFromName(SelectionModeToName(mode)), mode);
}

TEST_F(TableDefs, AutomaticColumnsShareTheFreeWidth) {
  Parse("cc=3,lw=2");
  t.innerLeft = 0, t.innerRight = 299;
  TABLE_LayoutColumns(&t);
  // 0 to 299 is 300 pixels. Three columns need four lines of 2, so (300 - 8) / 3 = 97, with the
  // remainder dropped.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.computedWidths[i], (300 - 4 * 2) / 3) << i;
  EXPECT_EQ(t.computedWidths[3], 0);
  // a fixed width comes off first; twelve columns are ten
  TABLE_Init(&t, nullptr);
  Parse("cc=12,lw=1,w0=100");
  t.innerLeft = 0, t.innerRight = 299;
  TABLE_LayoutColumns(&t);
  EXPECT_EQ(t.computedWidths[0], 100);
  // Ten columns have eleven lines of 1: 300 - 11 - 100 = 189, shared by the nine automatic
  // columns, is 21 each.
  EXPECT_EQ(t.computedWidths[1], (300 - 11 - 100) / 9);
  int first = 0, last = 0;
  TABLE_ColumnRange(&t, &first, &last);
  EXPECT_EQ(last, 9);
}

TEST_F(TableDefs, ARightAlignmentEscapeDrawsTheTextAtTheCellsRightEdge) {
  DefinePage(0, "T", 320, 240);
  EEP_DisplDef& d = DefineLine(0, 0, 0, 0, "\\table(,cc=1,fr=1,lw=1,t0=\"\\ar42\")");
  d.wp = 160, d.hp = 60;
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  const TableElement* s = TABLE_SpareRecord();
  // The line is 160 wide and loses one pixel to the grid line on each side.
  ASSERT_EQ(s->computedWidths[0], 158);
  // the cell runs from 2 to 157; "42" ends at its right edge, centred in 2..23
  EXPECT_TRUE(GlyphAt(142, 6, '4', 0xFFFF, 0x0000));
  EXPECT_TRUE(GlyphAt(150, 6, '2', 0xFFFF, 0x0000));
  EXPECT_EQ(ShownPixel(0, 0), 0xFFFF);    // the grid's top line
  EXPECT_EQ(ShownPixel(159, 30), 0xFFFF); // its right line
}

}  // namespace

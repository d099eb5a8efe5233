// The variable panel's plausibility check, the free subindex of an own-OD
// array and the signal value table's text as memo lines and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appeditors/var_panel.h"
#include "appeditors/var_defs_table.h"

namespace {
struct CheckCase {
  const char* name;
  VarPanelFields fields;
  const char* status;
  uint32_t red;
};

TEST(CheckVariableEditorTest, Table) {
  const CheckCase cases[] = {
      {"fits", {2, 1, "0", "0", "1000", "10", "1", "0"}, "", 0},
      {"max exceeds INTEGER8", {2, 1, "0", "0", "2000", "10", "1", "0"}, "Warning: max value exceeds SDO data type",
       VPF_MAX | VPF_TYPE | VPF_STATUS},
      {"factor 0 skips the division", {3, 1, "5", "0", "300", "0", "1", "0"}, "", 0},
      {"divisor 0 skips the multiplication", {3, 1, "5", "0", "300", "2", "0", "0"}, "", 0},
      {"equal min and max", {4, 1, "5", "5", "5", "1", "1", "0"}, "Warning: Suspicious min- and max-value",
       VPF_MIN | VPF_MAX | VPF_TYPE_LIGHT | VPF_STATUS},
      {"default below min", {4, 1, "-1", "0", "9", "1", "1", "0"}, "Warning: default value < min",
       VPF_DEFAULT | VPF_MIN | VPF_TYPE_LIGHT | VPF_STATUS},
      {"default above max", {4, 1, "10", "0", "9", "1", "1", "0"}, "Warning: default value > max",
       VPF_DEFAULT | VPF_MAX | VPF_TYPE_LIGHT | VPF_STATUS},
      {"float skips the order", {8, 1, "0", "9", "1", "1", "1", "0"}, "", 0},
      {"unknown type", {0, 1, "0", "0", "9", "1", "1", "0"}, "Warning: data type #0 is not supported.",
       VPF_TYPE | VPF_STATUS},
      {"access", {4, 3, "0", "0", "9", "1", "1", "0"}, "Warning: VAR-Access Rights #3 not supported",
       VPF_ACCESS | VPF_STATUS},
      {"not a number counts 0", {4, 1, "x", "y", "9", "z", "1", "0"}, "", 0},
  };
  for (const CheckCase& c : cases) {
    const VarPanelCheck r = CheckVariableEditor(c.fields);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.red, c.red) << c.name;
  }
  // the last warning stays in the status line, all fields keep their colour
  const VarPanelCheck both = CheckVariableEditor({0, 7, "0", "5", "5", "1", "1", "0"});
  EXPECT_EQ(both.status, "Warning: VAR-Access Rights #7 not supported");
  EXPECT_EQ(both.red & (VPF_MIN | VPF_ACCESS | VPF_TYPE), VPF_MIN | VPF_ACCESS | VPF_TYPE);
}

TEST(MarkUsedSubindexesTest, LowestFreeSubindexOfTheIndex) {
  StringGrid grid(6, VDC_VALUE + 1);
  grid.SetCell(VDC_OD, 1, "4005.01");
  grid.SetCell(VDC_OD, 2, "4005.02");
  grid.SetCell(VDC_OD, 3, "4006.03");
  grid.SetCell(VDC_OD, 4, "4005");  // no subindex: 1
  EXPECT_EQ(MarkUsedSubindexes(grid, 0x4005), 3);
  EXPECT_EQ(MarkUsedSubindexes(grid, 0x4006), 1);
  StringGrid full(257, VDC_VALUE + 1);
  char cell[16];
  for (int s = 1; s <= 255; ++s) {
    std::snprintf(cell, sizeof cell, "4001.%02X", s);
    full.SetCell(VDC_OD, s, cell);
  }
  EXPECT_EQ(MarkUsedSubindexes(full, 0x4001), 0);
}

TEST(SignalValueTableTest, TextToLinesAndBack) {
  const std::vector<std::string> lines = ValueTableToLines("0=Off,1=On");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0         Off");
  EXPECT_EQ(lines[1], "1         On");
  std::string text = "old";
  EXPECT_EQ(LinesToValueTable(lines, 511, &text), 1);
  EXPECT_EQ(text, "0=Off,1=On");
  // negative values, blanks around "=", a broken item ends the table
  EXPECT_EQ(ValueTableToLines(" -5 = minus five ,x=7,2=b").size(), 1u);
  EXPECT_EQ(ValueTableToLines(" -5 = minus five ,x=7")[0], "-5        minus five ");
  // a memo line without a number ends the table; an empty memo keeps the text
  text = "keep";
  LinesToValueTable({"3 three", "none", "4 four"}, 511, &text);
  EXPECT_EQ(text, "3=three");
  text = "keep";
  LinesToValueTable({}, 511, &text);
  EXPECT_EQ(text, "keep");
  LinesToValueTable({"oops"}, 511, &text);
  EXPECT_EQ(text, "keep");
  // the capacity: no item starts without 8 characters left
  LinesToValueTable({"1 aaaaaaaaaa", "2 b"}, 16, &text);
  EXPECT_EQ(text, "1=aaaaaaaaaa");
}
}  // namespace

namespace {
TEST(ConnectRowToOwnOdTest, PicksTheLowestFreeSubindexAndFreshCells) {
  StringGrid grid(5, VDC_VALUE + 1);
  grid.SetCell(VDC_OD, 1, "4005.01");
  grid.SetCell(VDC_OD, 2, "4005.02");
  grid.SetCell(VDC_CHANNEL, 3, "0 (SDO)");
  grid.SetCell(VDC_FACTOR, 3, "7");
  ASSERT_EQ(VarPanel_ConnectRowToOwnOd(grid, 3, 0x4005), 1);
  EXPECT_EQ(grid.Cell(VDC_OD, 3), "4005.03");
  EXPECT_EQ(grid.Cell(VDC_CHANNEL, 3), "255 (---)");
  EXPECT_EQ(grid.Cell(VDC_FACTOR, 3), "1");
  EXPECT_EQ(grid.Cell(VDC_MIN, 3), "0");
  EXPECT_EQ(grid.Cell(VDC_MAX, 3), "255");
  // the same index again keeps the cell
  ASSERT_EQ(VarPanel_ConnectRowToOwnOd(grid, 1, 0x4005), 1);
  EXPECT_EQ(grid.Cell(VDC_OD, 1), "4005.01");
  EXPECT_EQ(VarPanel_ConnectRowToOwnOd(grid, 1, 0), 0);
  // subindexes 1..40 all used: the cell stays empty
  StringGrid full(43, VDC_VALUE + 1);
  char cell[16];
  for (int s = 1; s <= 40; ++s) {
    std::snprintf(cell, sizeof cell, "4002.%02X", s);
    full.SetCell(VDC_OD, s, cell);
  }
  ASSERT_EQ(VarPanel_ConnectRowToOwnOd(full, 41, 0x4002), 1);
  EXPECT_EQ(full.Cell(VDC_OD, 41), "");
  EXPECT_EQ(full.Cell(VDC_MIN, 41), "-128");
}
}  // namespace

// The variable panel's plausibility check, the free subindex of an own-OD
// array and the signal value table's text as memo lines and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appeditors/var_panel.h"
#include "appeditors/var_defs_table.h"

namespace {
// Fields stand in the order data type, access rights, default, min, max, factor, divisor and a
// last text that stays "0" in this table. The numbers are strings because the check gets the text
// of the edit fields.
struct CheckCase {
  const char* name;
  VarPanelFields fields;
  const char* status;
  // The whole mask is compared, so a row fails if a field is red that should not be, as well as
  // when a red one is absent.
  uint32_t red;
};

// The first two rows bracket the INTEGER8 limit: max 1000 divided by factor 10 gives 100, which
// fits, while 2000 gives 200, above 127. Type 8 is the float row, where min 9 above max 1 passes
// without a warning.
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
  // The mask picks out three bits because several checks fire here: min equals max, type 0 and
  // access 7. Other bits may be set as well.
  EXPECT_EQ(both.red & (VPF_MIN | VPF_ACCESS | VPF_TYPE), VPF_MIN | VPF_ACCESS | VPF_TYPE);
}

// The row order must not matter, and an entry counts only for the index asked for.
TEST(MarkUsedSubindexesTest, LowestFreeSubindexOfTheIndex) {
  // The constructor takes rows before columns, while SetCell takes the column first. Row 0 is the
  // heading, so the entries start at row 1.
  StringGrid grid(6, VDC_VALUE + 1);
  grid.SetCell(VDC_OD, 1, "4005.01");
  grid.SetCell(VDC_OD, 2, "4005.02");
  grid.SetCell(VDC_OD, 3, "4006.03");
  grid.SetCell(VDC_OD, 4, "4005");  // no subindex: 1
  // 4005 has 1 and 2 in use, and the bare "4005" counts as 1 again, so 3 is next.
  EXPECT_EQ(MarkUsedSubindexes(grid, 0x4005), 3);
  // Only subindex 3 of 4006 is taken, so the answer is 1 and not one above the highest.
  EXPECT_EQ(MarkUsedSubindexes(grid, 0x4006), 1);
  StringGrid full(257, VDC_VALUE + 1);
  char cell[16];
  for (int s = 1; s <= 255; ++s) {
    // Subindexes are two hex digits in the cell, so the last row reads "4001.FF".
    std::snprintf(cell, sizeof cell, "4001.%02X", s);
    full.SetCell(VDC_OD, s, cell);
  }
  // With 1 to 255 all in use the answer is 0, which callers have to treat as "none free".
  EXPECT_EQ(MarkUsedSubindexes(full, 0x4001), 0);
}

// Both directions are checked in one test, since the memo lines of the first call are the input of
// the second and must give the same text again.
TEST(SignalValueTableTest, TextToLinesAndBack) {
  const std::vector<std::string> lines = ValueTableToLines("0=Off,1=On");
  ASSERT_EQ(lines.size(), 2u);
  // The value is padded to ten characters, so the texts line up in the memo whatever the width of
  // the number.
  EXPECT_EQ(lines[0], "0         Off");
  EXPECT_EQ(lines[1], "1         On");
  std::string text = "old";
  EXPECT_EQ(LinesToValueTable(lines, 511, &text), 1);
  EXPECT_EQ(text, "0=Off,1=On");
  // negative values, blanks around "=", a broken item ends the table
  EXPECT_EQ(ValueTableToLines(" -5 = minus five ,x=7,2=b").size(), 1u);
  // Blanks before the number and around it are dropped, but the blank before the comma belongs to
  // the text and stays.
  EXPECT_EQ(ValueTableToLines(" -5 = minus five ,x=7")[0], "-5        minus five ");
  // a memo line without a number ends the table; an empty memo keeps the text
  text = "keep";
  LinesToValueTable({"3 three", "none", "4 four"}, 511, &text);
  // "4 four" is well formed but comes after the broken line, so it is lost too.
  EXPECT_EQ(text, "3=three");
  text = "keep";
  LinesToValueTable({}, 511, &text);
  EXPECT_EQ(text, "keep");
  LinesToValueTable({"oops"}, 511, &text);
  // A memo whose first line is already broken acts like an empty one: the old text is not wiped.
  EXPECT_EQ(text, "keep");
  // the capacity: no item starts without 8 characters left
  LinesToValueTable({"1 aaaaaaaaaa", "2 b"}, 16, &text);
  // The first item takes 12 of the 16 characters and leaves 4, fewer than 8, so the second item is
  // dropped whole instead of being cut.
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
  // Row 3 starts with an SDO channel and factor 7, so the checks below show that old settings are
  // replaced and not only the object cell filled.
  ASSERT_EQ(VarPanel_ConnectRowToOwnOd(grid, 3, 0x4005), 1);
  EXPECT_EQ(grid.Cell(VDC_OD, 3), "4005.03");
  EXPECT_EQ(grid.Cell(VDC_CHANNEL, 3), "255 (---)");
  EXPECT_EQ(grid.Cell(VDC_FACTOR, 3), "1");
  EXPECT_EQ(grid.Cell(VDC_MIN, 3), "0");
  EXPECT_EQ(grid.Cell(VDC_MAX, 3), "255");
  // the same index again keeps the cell
  ASSERT_EQ(VarPanel_ConnectRowToOwnOd(grid, 1, 0x4005), 1);
  // Without this rule the row would see its own 4005.01 as used and move to the next free
  // subindex.
  EXPECT_EQ(grid.Cell(VDC_OD, 1), "4005.01");
  // Index 0 names no object and gives 0, where the other calls give 1.
  EXPECT_EQ(VarPanel_ConnectRowToOwnOd(grid, 1, 0), 0);
  // subindexes 1..40 all used: the cell stays empty
  StringGrid full(43, VDC_VALUE + 1);
  char cell[16];
  for (int s = 1; s <= 40; ++s) {
    std::snprintf(cell, sizeof cell, "4002.%02X", s);
    full.SetCell(VDC_OD, s, cell);
  }
  // The call still reports 1, so the result does not tell that no subindex was assigned; only the
  // empty cell does.
  ASSERT_EQ(VarPanel_ConnectRowToOwnOd(full, 41, 0x4002), 1);
  EXPECT_EQ(full.Cell(VDC_OD, 41), "");
  // The other cells are filled even so. The minimum is -128 here and was 0 for 0x4005, so the
  // default limits are not the same for the two calls.
  EXPECT_EQ(full.Cell(VDC_MIN, 41), "-128");
}
}  // namespace

#include <cstring>

#include "base/tool_state.h"
#include "model/appl_data.h"
#include "net/abk_client.h"

namespace {
AbkVarMeta Meta(const char* name) {
  // Zeroing first gives the strncpy below its terminator, because it copies at most size - 1
  // characters.
  AbkVarMeta m{};
  std::strncpy(m.Name, name, sizeof m.Name - 1);
  m.Kind = ABK_KIND_VARIABLE;
  // Factor 1 is the neutral value, for which the memo has no line; a zeroed factor would not be
  // neutral.
  m.Factor = 1.0f;
  return m;
}

TEST(VarPanelConnectionTest, OpenAbkMetadataLines) {
  AbkVarMeta plain = Meta("Level");
  // The limits are equal but not 0, which shows that the range line depends on their difference.
  plain.RangeMin = plain.RangeMax = 3.0f;
  EXPECT_TRUE(VarPanel_AbkMemo(plain).empty());  // equal range, factor 1, offset 0
  AbkVarMeta full = Meta("Level");
  std::strcpy(full.Comment, "tank level");
  std::strcpy(full.Unit, "l");
  full.RangeMin = -1.5f;
  full.RangeMax = 100.0f;
  full.Factor = 0.125f;
  full.Offset = 2.0f;
  // Zero thresholds are left out and the others keep their array index, so the memo shows [1] and
  // [4] and not [1] and [2].
  const float thresholds[5] = {0, 5, 0, 0, 7};
  std::memcpy(full.Thresholds, thresholds, sizeof thresholds);
  EXPECT_EQ(VarPanel_AbkMemo(full),
            (std::vector<std::string>{"Comment : tank level", "Unit    : l", "RangeMin:-1.5", "RangeMax:100.0",
                                      "Factor  : 0.125", "Offset  : 2.0", "Threshold[1] : 5.0",
                                      "Threshold[4] : 7.0"}));
  // Numbers are rounded to four decimals, and trailing zeros go except for one digit after the
  // point.
  EXPECT_EQ(VarPanel_Number(1.23456), "1.2346");
  EXPECT_EQ(VarPanel_Number(0.0), "0.0");
}

TEST(VarPanelConnectionTest, KindsByChannel) {
  // The expected lines are English, and the language is a global that another test may have
  // changed.
  Language = LANGUAGE_ENGLISH;
  ABK_ClearRemoteVarTable();
  // Only "Remote" gets metadata. "Unknown" also has an ABK channel but finds no entry, so its memo
  // is empty.
  ABK_SessionVars[0] = Meta("Remote");
  std::strcpy(ABK_SessionVars[0].Unit, "bar");
  StringGrid grid(8, VDC_VALUE + 1);
  auto row = [&](int r, const char* name, const char* channel, const char* params, const char* od) {
    grid.SetCell(VDC_NAME, r, name);
    grid.SetCell(VDC_CHANNEL, r, channel);
    grid.SetCell(VDC_PARAMS, r, params);
    grid.SetCell(VDC_OD, r, od);
  };
  row(1, "Sdo", "2 (SDO)", "ob=$2001.07", "");
  row(2, "Remote", "32 (ABK)", "", "");
  row(3, "Unknown", "33 (ABK)", "", "");
  row(4, "Local", "255 (---)", "", "4005.03");
  row(5, "Free", "255 (---)", "", "");
  row(6, "Pdo", "10 (PDO)", "", "");
  struct Case {
    // Slots count from 0 and grid rows from 1, so slot 0 is row 1. Slots -1 and 255 lie outside
    // the grid and must give VCK_NONE.
    int32_t slot;
    VarConnKind kind;
    const char *line1, *line2;
    size_t memoLines;
  } cases[] = {
      {0, VCK_SDO, "", "", 0},
      {1, VCK_ABK, "\"Remote\" : openABK .", "Most parameters will be known at run-time only !", 1},
      {2, VCK_ABK, "\"Unknown\" : openABK .", "Most parameters will be known at run-time only !", 0},
      {3, VCK_OTHER, "\"Local\" is not connected to a channel, but", "to object 4005.03 in the local CANopen OD .", 0},
      {4, VCK_OTHER, "\"Free\" is not connected to a channel .", "It may be any CANopen data type .", 0},
      {5, VCK_PDO, "", "", 0},
      {-1, VCK_NONE, " ", "", 0},
      {255, VCK_NONE, " ", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // 0x1111 and 0x22 stand for the panel's present index and subindex; they are used only when
    // the row names no object.
    const VarConnection v = VarPanel_Connection(grid, c.slot, 0x1111, 0x22);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.line1, c.line1);
    EXPECT_EQ(v.line2, c.line2);
    EXPECT_EQ(v.memo.size(), c.memoLines);
  }
  const VarConnection sdo = VarPanel_Connection(grid, 0, 0x1111, 0x22);
  // The "$" marks hex, so "ob=$2001.07" replaces the passed 0x1111 and 0x22.
  EXPECT_EQ(sdo.sdoIndex, 0x2001);
  EXPECT_EQ(sdo.sdoSubindex, 7);
  EXPECT_EQ(VarPanel_Connection(grid, 1, 0, 0).memo, std::vector<std::string>{"Unit    : bar"});
  // no "ob" item: the panel's values stay
  grid.SetCell(VDC_PARAMS, 1, "xy=5");
  EXPECT_EQ(VarPanel_Connection(grid, 0, 0x1111, 0x22).sdoIndex, 0x1111);
  Language = LANGUAGE_GERMAN;
  EXPECT_EQ(VarPanel_Connection(grid, 4, 0, 0).line2, "Der Datentyp ist daher beliebig w\xE4hlbar.");
  Language = LANGUAGE_ENGLISH;
  // The language and the session variables are shared by the whole test program, so both are put
  // back.
  ABK_ClearRemoteVarTable();
}

TEST(VarPanelRowTest, TypeItemsOfTheRowAndTypesThatCannotBeStored) {
  StringGrid grid(3, VDC_VALUE + 1);
  struct Case {
    const char* cell;
    int32_t item;
  } cases[] = {{"I16", 3}, {"F32", 8}, {"F64", 0}, {"7", 7}, {"99", 0}, {"", 0}};
  // A cell may hold a type name or a plain number. "7" is taken as it is, while "99", an empty
  // cell and F64 all fall back to item 0.
  for (const Case& c : cases) {
    grid.SetCell(VDC_TYPE, 1, c.cell);
    EXPECT_EQ(VarPanel_ReadRow(grid, 0).typeItem, c.item) << c.cell;
  }
  // F64 shows item 0, which the check reports
  EXPECT_EQ(CheckVariableEditor({VarPanel_ReadRow(grid, 0).typeItem, 1, "0", "0", "9", "1", "1", "0"}).status,
            "Warning: data type #0 is not supported.");
  grid.SetCell(VDC_DAQ, 1, "");
  // An empty cell reads as -1, so that it differs from DAQ channel 0.
  EXPECT_EQ(VarPanel_DaqCell(grid, 0), -1);
  grid.SetCell(VDC_DAQ, 1, "3");
  EXPECT_EQ(VarPanel_DaqCell(grid, 0), 3);
  // DATE (11) .. the blank item 15 are no storable types
  for (int item = 11; item <= 15; ++item) EXPECT_EQ(VarPanel_SetDataType(0, item), 0) << item;
}

TEST(VarPanelRowTest, SdoObjectIntoTheChannelParamsCellOfTheShownVariable) {
  StringGrid grid(3, VDC_VALUE + 1);
  grid.SetCell(VDC_NAME, 1, "Speed");
  // The name guards the write: if the row no longer holds the variable shown in the panel, nothing
  // is stored and 0 comes back.
  EXPECT_EQ(VarPanel_WriteSdoParams(grid, 1, "Other", 0x2000, 1), 0);
  EXPECT_EQ(grid.Cell(VDC_PARAMS, 1), "");
  // Only the low eight bits of the subindex are kept, so 0x1FF is written as FF.
  EXPECT_EQ(VarPanel_WriteSdoParams(grid, 1, "Speed", 0x2000, 0x1FF), 1);
  EXPECT_EQ(grid.Cell(VDC_PARAMS, 1), "ob=$2000.FF");
  int32_t index = 0, sub = 0;
  // Parsing the written cell proves that writer and reader agree on the format.
  ParseChannelParams(grid.Cell(VDC_PARAMS, 1).c_str(), &index, &sub);
  EXPECT_EQ(index, 0x2000);
  EXPECT_EQ(sub, 0xFF);
  EXPECT_EQ(VarPanel_IntegerExpression("0x10+2"), 18);
}

TEST(VarValueTablesTest, KeptPerSlotAcrossRebuildsAndFollowTheirVariables) {
  VarDefs_ClearValueTables();
  EEP_VarDef* d = APPL_VarDefs();
  std::memset(d, 0, sizeof(EEP_VarDef) * MAX_NR_OF_VARIABLES);
  std::strcpy(d[0].Name, "Alpha");
  std::strcpy(d[1].Name, "Beta");
  // Slot 1 is Beta, which the grid shows in row 2.
  VarDefs_SetValueTable(1, "0=Off,1=On");
  StringGrid grid;
  char message[160];
  VarDefs_FillGrid(grid, message, sizeof message);
  EXPECT_EQ(grid.Cell(VDC_VALUETABLE, 2), "0=Off,1=On");
  EXPECT_EQ(grid.Cell(VDC_VALUETABLE, 1), "");
  // the variables swap places (a sort): the table goes with Beta
  EEP_VarDef before[MAX_NR_OF_VARIABLES];
  // The copy must be taken before the swap, since the old order is what tells where each variable
  // has gone.
  std::memcpy(before, d, sizeof before);
  std::swap(d[0], d[1]);
  VarDefs_FollowValueTables(before);
  EXPECT_EQ(VarDefs_ValueTable(0), "0=Off,1=On");
  EXPECT_EQ(VarDefs_ValueTable(1), "");
  // a table longer than its room is cut
  VarDefs_SetValueTable(2, std::string(600, 'x'));
  // One character of the room is kept for the terminator.
  EXPECT_EQ(VarDefs_ValueTable(2).size(), size_t(VAR_VALUE_TABLE_SIZE - 1));
  VarDefs_ClearValueTables();
  std::memset(d, 0, sizeof(EEP_VarDef) * MAX_NR_OF_VARIABLES);
}
}  // namespace

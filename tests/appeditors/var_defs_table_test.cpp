// The variables table without widgets: cells of a definition, the write-back of
// changed cells, the status line, deleting and creating definitions.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "page_fixture.h"
#include "runtime/appl_load.h"
#include "temp_dir.h"
#include "appeditors/var_defs_table.h"
#include "base/tool_settings.h"

namespace {
// Tests the cycle behind the variables table. VarDefs_FillGrid writes the definitions into
// VarDefsGridModel, a test changes cells there, and VarDefs_ApplyAll takes the changed cells back
// into the array from APPL_VarDefs. Slot n is shown in grid row n + 1, so row and slot numbers
// differ by one throughout. The model has to be filled before it is edited, because only cells
// that differ from what was shown are written back.
class VarDefsTableTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    // Gives the grid its value column; with the flag at 0 it has 18 columns instead of 19.
    ToolSet.ShowVarValuesInDefinitionTable = 1;
    VarTableEditsPending = 0;
  }
  // Refers to the live table, so a reference taken before an apply shows the result afterwards.
  static EEP_VarDef& Var(int slot) { return APPL_VarDefs()[slot]; }
  // Clears the whole definition first, so nothing from an earlier one in this slot remains. The
  // scale of 1/1 and the DAQ channel of -1 are also what a new variable starts with.
  static void Define(int slot, const char* name, int channel, int type) {
    EEP_VarDef& v = Var(slot);
    std::memset(&v, 0, sizeof v);
    StrCopyBounded(v.Name, name, sizeof v.Name);
    v.CommChannel = uint8_t(channel);
    v.SDO_Data_Type = uint8_t(type);
    v.ScaleFactor = v.ScaleDivisor = 1;
    v.DAQ_Channel = -1;
  }
  static void Fill() {
    char message[160];
    VarDefs_FillGrid(VarDefsGridModel, message, sizeof message);
  }
  // Types text into a cell of slot's row and applies the table.
  static void Edit(int slot, int col, const char* text) {
    // Refilling first makes the typed cell the only one that differs from the definitions.
    Fill();
    VarDefsGridModel.SetCell(col, slot + 1, text);
    VarDefs_ApplyAll();
  }
  // Keeps just the lines that begin with "v ", so differences elsewhere in the program file do not
  // matter. rfind with position 0 tests the prefix without searching the rest of the line.
  static std::string VarLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line, out;
    while (std::getline(in, line))
      if (line.rfind("v ", 0) == 0) out += line + "\n";
    return out;
  }
  TempDir dir_;
};

TEST_F(VarDefsTableTest, ApplyOnTheUnchangedDemoKeepsTheVariableLinesByteIdentical) {
  LoadDemo();
  const std::string before = dir_ / "before.xut", after = dir_ / "after.xut";
  ASSERT_EQ(SaveProgramFile(before.c_str(), SAVE_MASK_ALL), 1);
  Fill();
  EXPECT_EQ(VarDefsGridModel.Cell(VDC_CHANNEL, 2), "10 (PDO)");
  EXPECT_EQ(VarDefsGridModel.Cell(VDC_DEFAULT, 1), "21");  // an INTEGER16 default shows truncated
  VarDefs_ApplyAll();
  ASSERT_EQ(SaveProgramFile(after.c_str(), SAVE_MASK_ALL), 1);
  const std::string lines = VarLines(before);
  EXPECT_NE(lines.find("vn=\"Pressure\",un=\"bar\",ch=10"), std::string::npos);
  EXPECT_NE(lines.find("dv=21.5"), std::string::npos);
  // The default 21.5 is shown as "21". Had the apply step read that cell back, the saved line
  // would now say 21.
  EXPECT_EQ(VarLines(after), lines);
  EXPECT_EQ(nr_of_variables, 4);
}

TEST_F(VarDefsTableTest, CellsAreTakenBackByTheColumnRules) {
  struct Case {
    int col;
    const char* text;
    std::function<int64_t(const EEP_VarDef&)> field;
    int64_t expected;
  };
  auto interval = [](const EEP_VarDef& v) { return int64_t(v.UpdateTime_ms); };
  // Packs index and subindex into one number so that a case needs a single expected value: index
  // 0x4001 with subindex 5 becomes 0x400105.
  auto od = [](const EEP_VarDef& v) { return int64_t(v.CopIndex) << 8 | v.CopSubindex; };
  auto access = [](const EEP_VarDef& v) { return int64_t(v.AccessRights); };
  auto type = [](const EEP_VarDef& v) { return int64_t(v.SDO_Data_Type); };
  auto channel = [](const EEP_VarDef& v) { return int64_t(v.CommChannel); };
  auto daq = [](const EEP_VarDef& v) { return int64_t(v.DAQ_Channel); };
  auto sdo = [](const EEP_VarDef& v) { return int64_t(v.SdoIndex) << 8 | v.SdoSubindex; };
  const Case cases[] = {
      {VDC_UPDTIME, "250 ms", interval, 250}, {VDC_UPDTIME, "900 ms", interval, 900},
      {VDC_UPDTIME, "0 ms", interval, 0},     {VDC_UPDTIME, "", interval, 0},
      {VDC_UPDTIME, "x", interval, 0},        {VDC_OD, "4001", od, 0x4001 << 8 | 12},
      {VDC_OD, "4001.05", od, 0x4001 << 8 | 5}, {VDC_OD, "", od, 0},
      {VDC_ACCESS, "rw", access, 1},          {VDC_ACCESS, "2", access, 2},
      {VDC_TYPE, "F64", type, 17},            {VDC_TYPE, "???", type, 0},
      {VDC_TYPE, "", type, 3},                {VDC_TYPE, "7", type, 7},
      {VDC_CHANNEL, "12 (PDO)", channel, 12}, {VDC_CHANNEL, "", channel, 255},
      {VDC_DAQ, "3", daq, 3},                 {VDC_DAQ, "", daq, -1},
      {VDC_DAQ, "x", daq, -1},                {VDC_PARAMS, "ob=$2001.03", sdo, 0x2001 << 8 | 3},
      {VDC_PARAMS, "xx=4,ob=0x6401.2", sdo, 0x6401 << 8 | 2}, {VDC_PARAMS, "", sdo, 0},
  };
  for (const Case& c : cases) {
    // Defined anew for each case, with nonzero values in the interval and object fields. An
    // expected 0 there proves that the field was really written. For the plain "4001" the subindex
    // becomes 12, which is the slot edited here, and not the 7 set below.
    Define(12, "Level", 2, 3);
    Var(12).CopIndex = 0x1234;
    Var(12).CopSubindex = 7;
    Var(12).SdoIndex = 0x1111;
    Var(12).SdoSubindex = 1;
    Var(12).UpdateTime_ms = 77;
    Edit(12, c.col, c.text);
    EXPECT_EQ(c.field(Var(12)), c.expected) << "column " << c.col << " text \"" << c.text << "\"";
  }
}

TEST_F(VarDefsTableTest, OnlyChangedCellsAreTakenBack) {
  // openABK channel: the value cells stay empty, and editing the unit keeps them
  Define(0, "Remote", 32, 8);
  EEP_VarDef& v = Var(0);
  v.UpdateTime_ms = 100;
  v.AccessRights = 2;
  v.OptionFlags = 5;
  v.DefaultValue = 1.5f;
  v.MinValue = -3;
  v.MaxValue = 9;
  v.ScaleFactor = 4;
  v.ScaleDivisor = 3;
  v.ScaleOffset = 2;
  Fill();
  // The interval is 100, yet the cell is empty for this channel. Writing the empty cell back would
  // set it to 0, so it must be seen as unchanged.
  EXPECT_EQ(VarDefsGridModel.Cell(VDC_UPDTIME, 1), "");
  EXPECT_EQ(VarDefsGridModel.Cell(VDC_CHANNEL, 1), "32 (ABK)");
  const EEP_VarDef kept = v;
  VarDefsGridModel.SetCell(VDC_UNIT, 1, "km");
  VarDefs_ApplyAll();
  EXPECT_STREQ(v.Unit, "km");
  // Puts the old unit back so that the comparison of the whole definition shows no other field has
  // moved.
  std::memcpy(v.Unit, kept.Unit, sizeof v.Unit);
  EXPECT_EQ(std::memcmp(&v, &kept, sizeof v), 0);

  // an integer default shown truncated stays as it is, a typed one is taken
  Define(1, "Temp", 255, 3);
  Var(1).DefaultValue = 21.5f;
  Edit(1, VDC_UNIT, "C");
  EXPECT_FLOAT_EQ(Var(1).DefaultValue, 21.5f);
  // The dollar sign marks hexadecimal, so $10 is 16.
  Edit(1, VDC_DEFAULT, "$10");
  EXPECT_FLOAT_EQ(Var(1).DefaultValue, 16.0f);
  // an emptied minimum takes the new type's range
  Edit(1, VDC_MIN, "");
  // Type 3 is a signed 16-bit integer, whose lowest value is -32768.
  EXPECT_FLOAT_EQ(Var(1).MinValue, -32768.0f);
}

TEST_F(VarDefsTableTest, NamesClearedOrTooLongAndTheVariableCount) {
  Define(0, "A", 255, 3);
  Define(1, "B", 255, 3);
  Define(2, "C", 255, 3);
  Var(1).UpdateTime_ms = 50;
  Edit(1, VDC_NAME, "");
  EXPECT_EQ(Var(1).Name[0], 0);
  // Clearing the name takes the variable out of the count, 3 down to 2, but keeps its other fields
  // and does not move the slots behind it.
  EXPECT_EQ(Var(1).UpdateTime_ms, 50);
  EXPECT_STREQ(Var(2).Name, "C");
  EXPECT_EQ(nr_of_variables, 2);
  const std::string longName(45, 'N');
  Edit(0, VDC_NAME, longName.c_str());
  // A name of 45 characters is cut to its first 40 rather than refused.
  EXPECT_EQ(std::string(Var(0).Name), longName.substr(0, 40));
}

TEST_F(VarDefsTableTest, StatusLineAndRedFrames) {
  char text[200];
  Define(0, "Good", 255, 3);
  Fill();
  VarDefs_StatusText(1, "", text, sizeof text);
  EXPECT_STREQ(text, "");
  Define(1, "bad", 255, 3);
  Define(2, "Good", 255, 3);
  char message[160];
  VarDefs_FillGrid(VarDefsGridModel, message, sizeof message);
  // Row 2 holds slot 1, the name in lower case. Filling the grid reports it as text, while the
  // duplicate "Good" is left to the status line.
  EXPECT_STREQ(message, "illegal var name: \"bad\" (1st char not UPPER CASE)");
  // The grid and message are the same in both calls; the first argument decides whether the
  // duplicates or the message are shown.
  VarDefs_StatusText(0, message, text, sizeof text);
  EXPECT_STREQ(text, " Error: 1 duplicate variable names");
  VarDefs_StatusText(1, message, text, sizeof text);
  EXPECT_STREQ(text, message);
  EXPECT_TRUE(VarDefs_RowHasBadName(VarDefsGridModel, 2));
  // Slot 0 shares its name with slot 2, but a duplicate does not make the name itself a bad one.
  EXPECT_FALSE(VarDefs_RowHasBadName(VarDefsGridModel, 1));
  // openABK names may begin in lower case
  VarDefsGridModel.SetCell(VDC_CHANNEL, 2, "32 (ABK)");
  // Nothing was applied, so the channel is taken from the grid's cell and not from the definition,
  // which still says 255.
  EXPECT_FALSE(VarDefs_RowHasBadName(VarDefsGridModel, 2));
}

TEST_F(VarDefsTableTest, ColumnsFollowTheShowValuesFlag) {
  Define(0, "Count", 255, 4);
  APPL_VarValues()[0].scaled_int = -7;
  Fill();
  EXPECT_EQ(VarDefsGridModel.ColCount(), 19);
  EXPECT_EQ(VarDefsGridModel.Cell(VDC_VALUE, 1), "-7");
  EXPECT_EQ(VarDefsGridModel.Cell(VDC_NR, 255), "254");
  ToolSet.ShowVarValuesInDefinitionTable = 0;
  Fill();
  EXPECT_EQ(VarDefsGridModel.ColCount(), 18);
  // Leading blanks are skipped and reading stops at the first character that is not a digit. Text
  // without a number gives 0.
  EXPECT_EQ(StringToLong(" \t12 (SDO)"), 12);
  EXPECT_EQ(StringToLong("-5x"), -5);
  EXPECT_EQ(StringToLong("(x)"), 0);
  std::vector<std::string> items;
  int selected = 0;
  VarDefs_DataTypeItems("???", &items, &selected);
  ASSERT_EQ(items.size(), 18u);
  EXPECT_EQ(items[17], "F64");
  EXPECT_EQ(selected, 16);  // the last equal item
}

TEST_F(VarDefsTableTest, DeletingMovesDefinitionsWithTheirValues) {
  terminal_constants.max_nr_of_variables = 12;
  for (int s = 0; s < 10; ++s) {
    char name[8];
    std::snprintf(name, sizeof name, "V%d", s);
    Define(s, name, 255, 4);
    // Each value encodes its slot, so a value left behind or moved to the wrong place is noticed.
    APPL_VarValues()[s].scaled_int = 100 + s;
  }
  Fill();
  ASSERT_EQ(VarDefs_DeleteSlot(3), 1);
  EXPECT_STREQ(Var(3).Name, "V4");
  // Removing slot 3 moves V4 from slot 4 to slot 3 and its value 104 with it; V9 ends in slot 8
  // with 109.
  EXPECT_EQ(APPL_VarValues()[3].scaled_int, 104);
  EXPECT_STREQ(Var(8).Name, "V9");
  EXPECT_EQ(APPL_VarValues()[8].scaled_int, 109);
  EXPECT_EQ(Var(11).Name[0], 0);
  // The definitions have moved, so the grid is filled again before the next delete.
  Fill();
  EXPECT_EQ(VarDefs_DeleteSlot(11), 0);  // an empty row
}

// What a new internal variable starts with.
void ExpectNewVariableDefaults(const EEP_VarDef& v) {
  EXPECT_EQ(v.CommChannel, 255);
  EXPECT_EQ(v.SDO_Data_Type, 4);
  EXPECT_EQ(v.AccessRights, 1);
  EXPECT_EQ(v.ScaleFactor, 1);
  EXPECT_EQ(v.ScaleDivisor, 1);
  EXPECT_EQ(v.DAQ_Channel, -1);
}

TEST_F(VarDefsTableTest, CreatingAnInternalVariable) {
  terminal_constants.max_nr_of_variables = 3;
  Define(0, "Used", 255, 3);
  // A name has to begin with a capital letter; a small letter and a digit are both refused.
  EXPECT_EQ(VarDefs_CreateInternal("lower"), VD_CREATE_BAD_NAME);
  EXPECT_EQ(VarDefs_CreateInternal("9x"), VD_CREATE_BAD_NAME);
  EXPECT_EQ(VarDefs_CreateInternal("Used"), VD_CREATE_IN_USE);
  // Success returns the slot used, here 1 as the first free one; the refusals return a VD_CREATE
  // code.
  ASSERT_EQ(VarDefs_CreateInternal("Fresh"), 1);
  ExpectNewVariableDefaults(Var(1));
  ASSERT_EQ(VarDefs_CreateInternal("Third"), 2);
  // no slot below the terminal's limit: slot 3 and up are not taken
  EXPECT_EQ(VarDefs_CreateInternal("Fourth"), VD_CREATE_NO_SLOT);
  EXPECT_EQ(Var(3).Name[0], 0);
}

// A name typed into a free row (here one a deleted variable left behind) gives
// a new variable's defaults; it saves and loads back without a warning.
TEST_F(VarDefsTableTest, ANameTypedIntoAFreeRowMakesANewVariable) {
  LoadDemo();
  // The demo has four variables in slots 0 to 3, so slot 4 is the first free one.
  EEP_VarDef& v = Var(4);
  std::memset(&v, 0, sizeof v);
  // Leftovers in a row without a name. They must be gone once a name is typed.
  v.UpdateTime_ms = 777;
  v.OptionFlags = 9;
  Fill();
  VarDefsGridModel.SetCell(VDC_NAME, 5, "Typed");
  VarDefsGridModel.SetCell(VDC_UNIT, 5, "km");
  VarDefs_ApplyAll();
  EXPECT_STREQ(v.Name, "Typed");
  // The unit was typed in the same pass as the name, so the defaults must not wipe it out.
  EXPECT_STREQ(v.Unit, "km");
  ExpectNewVariableDefaults(v);
  EXPECT_EQ(v.UpdateTime_ms, 0);
  EXPECT_EQ(v.OptionFlags, 0);
  // A copy is needed because v refers to the live table, which the load below fills again.
  const EEP_VarDef typed = v;

  const std::string path = dir_ / "typed.xut";
  ASSERT_EQ(SaveProgramFile(path.c_str(), SAVE_MASK_ALL), 1);
  Log();
  ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0), 1);
  const std::string log = Log();
  EXPECT_EQ(log.find("ImportParser"), std::string::npos) << log;
  EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
  // Searched by name, so the check does not depend on the slot the loader chose.
  int slot = -1;
  for (int s = 0; s < nr_of_variables; ++s)
    if (std::strcmp(Var(s).Name, "Typed") == 0) slot = s;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(std::memcmp(&Var(slot), &typed, sizeof typed), 0);
}

TEST_F(VarDefsTableTest, UndoCopyAndChannelParameters) {
  Define(0, "Keep", 1, 6);
  Var(0).SdoIndex = 0x2001;
  Var(0).SdoSubindex = 3;
  BackupVariableTable();
  Fill();
  // The index is shown as four hexadecimal digits after a dollar sign, the subindex as two after
  // the dot.
  EXPECT_EQ(VarDefsGridModel.Cell(VDC_PARAMS, 1), "ob=$2001.03");
  Edit(0, VDC_NAME, "Changed");
  // Set by hand so that the restore has a pending mark to take away.
  VarTableEditsPending = 1;
  RestoreVariableTable();
  EXPECT_STREQ(Var(0).Name, "Keep");
  EXPECT_EQ(VarTableEditsPending, 0);
  // 9 is a marker that shows whether the parser wrote to either number.
  int32_t index = 9, sub = 9;
  ParseChannelParams("tt=5", &index, &sub);  // no "ob" item: both kept
  EXPECT_EQ(index, 9);
  EXPECT_EQ(sub, 9);
}
}  // namespace

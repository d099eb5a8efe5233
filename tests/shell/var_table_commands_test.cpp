// The variables tab's commands without the window: what they change in the
// definitions, what they ask and report, and what they ask the grids to show.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "appeditors/var_defs_table.h"
#include "base/msg_log.h"
#include "page_fixture.h"
#include "shell/var_table_commands.h"

namespace {

struct RecordingTablePort : VarTablePort {
  int refreshes = 0;
  std::vector<int32_t> shownRows;
  std::deque<const char*> names;  // answers of the name prompt; nullptr cancels
  void RefreshVariableTables() override { ++refreshes; }
  void ShowVariableRow(int32_t row) override { shownRows.push_back(row); }
  bool AskNewVariableName(std::string* name) override {
    const char* answer = names.empty() ? nullptr : names.front();
    if (!names.empty()) names.pop_front();
    if (!answer) return false;
    *name = answer;
    return true;
  }
};

class VarTableCommandsTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    terminal_constants.max_nr_of_variables = 8;
    VarUndoEnabled = 0;
    VarTableEditsPending = 0;
    VarDefs_ClearValueTables();
  }
  void TearDown() override {
    VarDefs_ClearValueTables();
    PageEditorTest::TearDown();
  }
  static EEP_VarDef& Var(int slot) { return APPL_VarDefs()[slot]; }
  static void Define(int slot, const char* name) {
    EEP_VarDef& v = Var(slot);
    std::memset(&v, 0, sizeof v);
    StrCopyBounded(v.Name, name, sizeof v.Name);
    v.CommChannel = 255;
    v.SDO_Data_Type = 4;
    v.ScaleFactor = v.ScaleDivisor = 1;
    v.DAQ_Channel = -1;
  }
  static void Fill() {
    char message[160];
    VarDefs_FillGrid(VarDefsGridModel, message, sizeof message);
  }
};

// A cancelled prompt creates nothing; refused names are shown in a box, a full
// table is logged; a new variable is shown in its row.
TEST_F(VarTableCommandsTest, CreatingAskesTheNameAndReportsRefusals) {
  Define(0, "Used");
  Fill();
  RecordingTablePort port;
  port.names = {nullptr, "lower", "Used", "Fresh"};
  EXPECT_EQ(VarCmd_CreateInternal(port), VD_CREATE_CANCELLED);
  EXPECT_EQ(VarUndoEnabled, 1);  // the undo copy was taken before the prompt
  EXPECT_STREQ(VariableTableBackup()[0].Name, "Used");
  EXPECT_EQ(VarCmd_CreateInternal(port), VD_CREATE_BAD_NAME);
  EXPECT_EQ(VarCmd_CreateInternal(port), VD_CREATE_IN_USE);
  ASSERT_EQ(BoxRecorder::texts.size(), 2u);
  EXPECT_EQ(port.refreshes, 0);
  EXPECT_TRUE(port.shownRows.empty());
  ASSERT_EQ(VarCmd_CreateInternal(port), 1);
  EXPECT_STREQ(Var(1).Name, "Fresh");
  EXPECT_EQ(port.refreshes, 1);
  EXPECT_EQ(port.shownRows, std::vector<int32_t>{2});

  terminal_constants.max_nr_of_variables = 2;
  MsgLog_ResetModule();
  MsgQueue_Enable(true);
  port.names = {"Third"};
  EXPECT_EQ(VarCmd_CreateInternal(port), VD_CREATE_NO_SLOT);
  EXPECT_EQ(BoxRecorder::texts.size(), 2u);
  char text[MSG_TEXT_SIZE] = "";
  ASSERT_EQ(MsgQueue_Get(nullptr, nullptr, text, sizeof text), 1);
  EXPECT_STREQ(text, "Error: No free variable slot for \"Third\" (max. 2 variables).");
  EXPECT_EQ(port.refreshes, 1);
}

// An edit still in the grid is applied before the table changes; value tables
// move with their variables.
TEST_F(VarTableCommandsTest, SortAndDeleteApplyPendingEditsAndKeepValueTables) {
  Define(0, "Zeta");
  Define(1, "Alpha");
  VarDefs_SetValueTable(0, "0=Off,1=On");
  Fill();
  VarDefsGridModel.SetCell(VDC_NAME, 2, "Beta");  // typed, not applied
  RecordingTablePort port;
  VarCmd_Sort(port, 'n');
  EXPECT_STREQ(Var(0).Name, "Beta");
  EXPECT_STREQ(Var(1).Name, "Zeta");
  EXPECT_EQ(VarDefs_ValueTable(1), "0=Off,1=On");
  EXPECT_EQ(VarDefs_ValueTable(0), "");
  EXPECT_EQ(port.refreshes, 1);
  EXPECT_EQ(VarUndoEnabled, 1);

  Fill();
  VarDefsGridModel.currentRow = 1;  // Beta
  VarCmd_DeleteSelected(port);
  EXPECT_STREQ(Var(0).Name, "Zeta");
  EXPECT_EQ(Var(1).Name[0], 0);
  EXPECT_EQ(VarDefs_ValueTable(0), "0=Off,1=On");
  EXPECT_STREQ(VariableTableBackup()[0].Name, "Beta");  // Undo brings it back
  EXPECT_EQ(port.refreshes, 2);

  Fill();
  EXPECT_EQ(VarCmd_FindByName(port, "Zeta"), 1);
  EXPECT_EQ(VarCmd_FindByName(port, "Beta"), -1);
  EXPECT_EQ(port.shownRows, std::vector<int32_t>{1});
}

}  // namespace

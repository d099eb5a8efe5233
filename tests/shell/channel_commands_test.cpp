// The CANopen tabs' commands without the window: what the channel grids apply
// or refuse, which PDO dialog a cell opens, the SYNC and NMT options, the node
// IDs and the EDS/DCF export's questions.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model/appl_file_state.h"
#include "page_fixture.h"
#include "shell/channel_commands.h"
#include "shell/tool_commands.h"
#include "temp_dir.h"

namespace {

struct RecordingChannelPort : ChannelTabPort {
  bool hex = true;
  int grids = 0, pdoOnly = 0, configs = 0, answer = 1;
  // Starts as a text other than "", so an expected empty status proves that ShowChannelStatus was
  // really called.
  std::string status = "-";
  std::vector<std::string> dialogs, created;
  std::string chosen;  // the save dialog's answer; empty cancels
  FileDialogRequest request{};
  bool HexIds() override { return hex; }
  // A refill of the PDO grid alone goes to pdoOnly and leaves grids untouched, so the two kinds
  // can be told apart.
  void ShowChannelGrids(bool pdo) override { ++(pdo ? pdoOnly : grids); }
  void ShowChannelStatus(const char* problem) override { status = problem; }
  void ShowCanopenConfig() override { ++configs; }
  int AskPdoCommParameters(int32_t object) override {
    char text[16];
    std::snprintf(text, sizeof text, "comm 0x%X", unsigned(object));
    dialogs.push_back(text);
    return answer;
  }
  int AskPdoMapping(const char* title, uint32_t*, int32_t count) override {
    dialogs.push_back(std::string(title) + " / " + std::to_string(count));
    return answer;
  }
  int ChooseSaveFile(const FileDialogRequest& r, std::string* path) override {
    // Kept even when the dialog is cancelled, so title and extension can be checked without an
    // export.
    request = r;
    *path = chosen;
    return chosen.empty() ? 0 : 1;
  }
  void RunEdsCreator(const char* path) override { created.push_back(path); }
};

struct CountingToolPort : ToolCommandPort {
  int writes = 0;
  int WriteToolSettings() override { return ++writes; }
};

// The commands work on global tables and settings, so the fixture gives every test the same
// starting values and puts the node IDs back afterwards.
class ChannelCommandsTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    for (EEP_SdoChnl& c : sdo_chnl) c = EEP_SdoChnl{};
    for (EEP_PdoChnl& p : pdo_chnl) p = EEP_PdoChnl{};
    canopen_cfg = CanopenCfg{};
    terminal_constants.max_sdo_client_channels = 16;
    PdoParamsPending = 0;
    savedIds_[0] = ToolSet.TerminalNodeID;
    savedIds_[1] = ToolSet.SimulatedNodeID;
    // Node 1 puts the terminal's own SDO pair at 0x601/0x581, which the collision test relies on;
    // the simulated node gets an ID of its own.
    ToolSet.TerminalNodeID = 1;
    ToolSet.SimulatedNodeID = 127;
  }
  void TearDown() override {
    PdoParamsPending = 0;
    ToolSet.TerminalNodeID = savedIds_[0];
    ToolSet.SimulatedNodeID = savedIds_[1];
    PageEditorTest::TearDown();
  }
  RecordingChannelPort port_;
  int32_t savedIds_[2] = {};
};

// A cell without a number refuses the whole apply (the good edit beside it is
// not stored either, the grid keeps both texts); once corrected both are read
// and the grids show them in the format of the moment.
TEST_F(ChannelCommandsTest, ApplyReadsBothGridsOrNothing) {
  // Fill first, edit afterwards: a refill replaces the texts typed into the cells.
  ChanCmd_Refresh(port_, 119);
  EXPECT_EQ(port_.grids, 1);
  EXPECT_EQ(port_.status, "");
  // Grid row n edits pdo_chnl[n - 1] here: row 1 is entry 0, row 4 is entry 3.
  ChanPdoGrid.SetCell(2, 1, "0x123");
  ChanPdoGrid.SetCell(2, 4, "hello");
  EXPECT_FALSE(ChanCmd_Apply(port_));
  ASSERT_EQ(BoxRecorder::texts.size(), 1u);
  EXPECT_EQ(pdo_chnl[0].pr, 0u);
  EXPECT_EQ(ChanPdoGrid.Cell(2, 4), "hello");
  EXPECT_EQ(ApplicationModified, 0);
  // Still the first fill; a refill after the refusal would have wiped the text the user has to
  // correct.
  EXPECT_EQ(port_.grids, 1);

  ChanPdoGrid.SetCell(2, 4, "0x2AB");
  // The port's format changes before the switch is handled. The cells still hold hex texts and are
  // read as such, then the refill writes decimal: 0x2AB = 512 + 160 + 11 = 683.
  port_.hex = false;
  EXPECT_TRUE(ChanCmd_SwitchIdFormat(port_));
  EXPECT_EQ(pdo_chnl[0].pr, 0x123u);
  EXPECT_EQ(pdo_chnl[3].pr, 0x2ABu);
  EXPECT_EQ(ApplicationModified, 1);
  EXPECT_EQ(port_.grids, 2);
  EXPECT_EQ(ChanPdoGrid.Cell(2, 4), "683");

  // While the grids are filled a format switch reads nothing.
  ChanPdoGrid.SetCell(2, 4, "hello");
  UiUpdateCounter = 1;
  EXPECT_TRUE(ChanCmd_SwitchIdFormat(port_));
  // The counter is global, so it has to return to 0 or later commands would take a fill to be in
  // progress.
  UiUpdateCounter = 0;
  EXPECT_EQ(BoxRecorder::texts.size(), 1u);
  EXPECT_EQ(pdo_chnl[3].pr, 0x2ABu);
}

TEST_F(ChannelCommandsTest, CollidingIdentifiersShowInTheStatusLine) {
  sdo_chnl[0] = EEP_SdoChnl{0x601, 0x581, 1};  // the terminal's own SDO server (node 1)
  EXPECT_FALSE(ChanCmd_Check(port_));
  EXPECT_EQ(port_.status, "ID collision between SDO CLIENT #1 and the default SDO SERVER (TERMINAL NODE ID = 1 )");
  ChanCmd_Refresh(port_, 0);  // the check alone, no refill
  EXPECT_EQ(port_.grids, 0);
  // Node 2's pair, 0x600 + 2 and 0x580 + 2, no longer meets node 1's, and the passing check also
  // clears the old message.
  sdo_chnl[0] = EEP_SdoChnl{0x602, 0x582, 2};
  EXPECT_TRUE(ChanCmd_Check(port_));
  EXPECT_EQ(port_.status, "");
}

// The mapping columns open the mapping, the communication columns the
// parameters; other cells and rows open nothing. A confirmed dialog marks the
// application and refills the grids.
TEST_F(ChannelCommandsTest, PdoCellOpensTheDialogOfItsColumn) {
  // Rows 1 to 3 are receive PDOs, transmit PDOs start at row 4. Row 5 is therefore Tx-PDO #2 with
  // object 0x1800 + 1, row 3 is Rx-PDO #3 with object 0x1400 + 2.
  const struct {
    int32_t col, row;
    const char* dialog;
  } cases[] = {{8, 5, "Mapping for Tx-PDO #2 / 8"}, {14, 1, "Mapping for Rx-PDO #1 / 8"},
               {3, 5, "comm 0x1801"},                {2, 3, "comm 0x1402"},
               {0, 5, nullptr},                      {6, 5, nullptr},
               {3, 0, nullptr}};
  for (const auto& c : cases) {
    ChanCmd_Refresh(port_, 119);
    port_.dialogs.clear();
    // Reset after the refresh, which counts as a fill itself.
    port_.grids = 0;
    ApplicationModified = 0;
    ChanCmd_PdoCellDoubleClick(port_, c.col, c.row);
    // The clicked row becomes the current one even where no dialog opens.
    EXPECT_EQ(ChanPdoGrid.currentRow, c.row);
    if (!c.dialog) {
      EXPECT_TRUE(port_.dialogs.empty()) << c.col << "," << c.row;
      continue;
    }
    ASSERT_EQ(port_.dialogs.size(), 1u) << c.dialog;
    EXPECT_EQ(port_.dialogs[0], c.dialog);
    EXPECT_EQ(ApplicationModified, 1) << c.dialog;
    EXPECT_EQ(port_.grids, 2) << c.dialog;  // after the apply, after the dialog
  }
  // A cancelled dialog changes nothing more; a refused grid opens none.
  port_.answer = 0;
  port_.grids = 0;
  ChanCmd_EditPdoMapping(port_, 4);
  // The one refill comes from the apply that precedes the dialog; the second follows only a
  // confirmed dialog.
  EXPECT_EQ(port_.grids, 1);
  ChanPdoGrid.SetCell(2, 4, "hello");
  port_.dialogs.clear();
  ChanCmd_EditPdoComm(port_, 4);
  EXPECT_TRUE(port_.dialogs.empty());
}

TEST_F(ChannelCommandsTest, DefaultPdoIdsFollowTheTerminalNode) {
  ToolSet.TerminalNodeID = 5;
  ChanCmd_DefaultPdoIds(port_);
  // The CANopen default identifiers are a base plus the node ID: 0x200 + 5 for RPDO1, 0x180 + 5
  // for TPDO1.
  EXPECT_EQ(pdo_chnl[0].pr, 0x205u);  // RPDO1
  EXPECT_EQ(pdo_chnl[3].pr, 0x185u);  // TPDO1
  EXPECT_EQ(ChanPdoGrid.Cell(2, 4), "0x185");
  EXPECT_EQ(port_.pdoOnly, 1);
  EXPECT_EQ(ApplicationModified, 1);
}

TEST_F(ChannelCommandsTest, SyncAndNmtOptionsAndFields) {
  ChanCmd_SetOption(port_, ChanOption::SendSync, true);
  ChanCmd_SetOption(port_, ChanOption::NmtMaster, true);
  ChanCmd_SetOption(port_, ChanOption::NmtSlave, true);
  // Clearing the master option must leave the slave option set, hence nf is 1 below.
  ChanCmd_SetOption(port_, ChanOption::NmtMaster, false);
  EXPECT_EQ(canopen_cfg.sf, 2);
  EXPECT_EQ(canopen_cfg.nf, 1);
  EXPECT_EQ(port_.configs, 4);
  EXPECT_EQ(ApplicationModified, 1);

  // SetField gets no port, so typing into a field does not redraw the configuration; the count is
  // still 4 at the end.
  ChanCmd_SetField(ChanField::SyncInterval, "250");
  ChanCmd_SetField(ChanField::BootupTime, "1500");
  EXPECT_EQ(canopen_cfg.st, 250);
  EXPECT_EQ(canopen_cfg.nb, 1500);

  // Filling the fields changes nothing.
  UiUpdateCounter = 1;
  ApplicationModified = 0;
  ChanCmd_SetOption(port_, ChanOption::ReceiveSync, true);
  ChanCmd_SetField(ChanField::SyncInterval, "500");
  UiUpdateCounter = 0;
  EXPECT_EQ(canopen_cfg.sf, 2);
  EXPECT_EQ(canopen_cfg.st, 250);
  EXPECT_EQ(ApplicationModified, 0);
  EXPECT_EQ(port_.configs, 4);
}

TEST_F(ChannelCommandsTest, NodeIdsAreStoredOnlyWhenValidAndFree) {
  CountingToolPort tool;
  // Both are globals that are restored at the end. The checks here are all EXPECT, which continue
  // after a failure, so the restoring lines are still reached.
  const int32_t dontCare = DontCareAboutAdminPrivileges, doNotSave = DoNotSaveConfiguration;
  DontCareAboutAdminPrivileges = 1;
  DoNotSaveConfiguration = 0;
  // The second argument picks the node: 1 the terminal, 0 the simulated one.
  EXPECT_TRUE(ChanCmd_SetNodeId(tool, 1, "5"));
  EXPECT_EQ(ToolSet.TerminalNodeID, 5);
  EXPECT_EQ(tool.writes, 1);
  EXPECT_FALSE(ChanCmd_SetNodeId(tool, 0, "5"));  // the terminal's
  // CANopen node IDs end at 127.
  EXPECT_FALSE(ChanCmd_SetNodeId(tool, 0, "200"));
  EXPECT_EQ(ToolSet.SimulatedNodeID, 127);
  // The same ID, 16, is refused now and accepted below as "0x10", so only the pending start-up can
  // be the reason.
  EditorStartupPending = 1;
  EXPECT_FALSE(ChanCmd_SetNodeId(tool, 0, "16"));
  EditorStartupPending = 0;
  EXPECT_TRUE(ChanCmd_SetNodeId(tool, 0, "0x10"));
  EXPECT_EQ(ToolSet.SimulatedNodeID, 16);
  // One write for each accepted ID; the three refusals wrote nothing.
  EXPECT_EQ(tool.writes, 2);
  DontCareAboutAdminPrivileges = dontCare;
  DoNotSaveConfiguration = doNotSave;
}

TEST_F(ChannelCommandsTest, ExportAsksBeforeOverwritingAndRefusesLongNames) {
  TempDir dir;
  const std::string path = dir.path() + "/node.dcf";
  // 1 asks for a DCF, 0 for an EDS. The port's empty `chosen` acts as the cancel.
  ChanCmd_ExportEdsDcf(port_, 1);  // cancelled
  EXPECT_STREQ(port_.request.title, "Generate CANopen Device Configation File");
  EXPECT_STREQ(port_.request.defaultExt, "DCF");
  EXPECT_TRUE(port_.created.empty());

  port_.chosen = path;
  ChanCmd_ExportEdsDcf(port_, 0);
  EXPECT_STREQ(port_.request.defaultExt, "EDS");
  EXPECT_TRUE(BoxRecorder::texts.empty());  // a new file: no question
  ASSERT_EQ(port_.created.size(), 1u);

  // RunEdsCreator only records the path, so the file must be made here for the overwrite question
  // to appear.
  std::ofstream(path) << "x";
  BoxRecorder::answer = mrNo;
  ChanCmd_ExportEdsDcf(port_, 1);
  ASSERT_EQ(BoxRecorder::texts.size(), 1u);
  EXPECT_EQ(BoxRecorder::texts[0], "File exists:\r\n\n   \"" + path + "\"\r\n\nDo you want to overwrite it ?");
  EXPECT_EQ(port_.created.size(), 1u);
  BoxRecorder::answer = mrYes;
  ChanCmd_ExportEdsDcf(port_, 1);
  ASSERT_EQ(port_.created.size(), 2u);
  EXPECT_EQ(port_.created[1], path);

  // The name alone has 264 characters. The answer is still mrYes, so the unchanged count comes
  // from the length and not from a declined question.
  port_.chosen = dir.path() + "/" + std::string(260, 'n') + ".dcf";
  ChanCmd_ExportEdsDcf(port_, 1);
  EXPECT_EQ(port_.created.size(), 2u);
  EXPECT_NE(Log().find("Error: the file name is too long."), std::string::npos);
}

}  // namespace

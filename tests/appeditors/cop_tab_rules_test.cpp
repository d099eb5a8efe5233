// The rules behind the CANopen tabs: node IDs, the SYNC and NMT fields and what
// a row of the PDO grid stands for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appeditors/cop_tab_rules.h"
#include "appl_test_hooks.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "log_lines.h"
#include "model/appl_data.h"

namespace {
// Passes texts as a user would type them to the functions behind the CANopen tabs and compares the
// return value with the global settings they change. The return value tells the caller whether
// something was stored, and for node IDs also whether the entry was refused. The fixture restores
// the settings and empties the log before each test; loops reset what an earlier case may have
// changed.
const char* const kEqualIds = "Error: Terminal Node-ID must be different from simulated node ID !";

class CopTabRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestAppl_Clear();
    ToolSettings_Reset();
    MsgQueue_Enable(true);
    DrainLog();
    ToolSet.TerminalNodeID = 1;
    ToolSet.SimulatedNodeID = 127;
    canopen_cfg = CanopenCfg{0x80, 0, 500, 0, 0};
  }
};
}  // namespace

TEST_F(CopTabRulesTest, NodeIdsAreStoredIgnoredOrRefused) {
  // Terminal 1 and simulator 127 before each case.
  struct Case {
    int terminal;  // the field: terminal or simulated node ID
    const char* text;
    // 1 is stored, 0 ignored, -1 refused because the other node has that ID. Values outside 1 to
    // 127 and unreadable texts are ignored.
    int result;
    int32_t term, sim;  // node IDs afterwards
  } cases[] = {
      {1, "5", 1, 5, 127},   {0, "2", 1, 1, 2},     {1, "126", 1, 126, 127}, {0, "0x10", 1, 1, 16},
      {1, "0", 0, 1, 127},   {1, "128", 0, 1, 127}, {0, "-3", 0, 1, 127},    {1, "abc", 0, 1, 127},
      {1, "", 0, 1, 127},    {1, "127", -1, 1, 127}, {0, "1", -1, 1, 127},
  };
  for (const Case& c : cases) {
    ToolSet.TerminalNodeID = 1;
    ToolSet.SimulatedNodeID = 127;
    EXPECT_EQ(CopTab_SetNodeId(c.terminal, c.text), c.result) << c.text;
    EXPECT_EQ(ToolSet.TerminalNodeID, c.term) << c.text;
    EXPECT_EQ(ToolSet.SimulatedNodeID, c.sim) << c.text;
    std::vector<std::string> log = DrainLog();
    // The message must appear for refused IDs and stay away for ignored ones.
    EXPECT_EQ(!log.empty() && log.back().find(kEqualIds) != std::string::npos, c.result < 0) << c.text;
  }
}

TEST_F(CopTabRulesTest, ImmediateSaveNeedsRightsWithoutFailureOrTheUsersWaiver) {
  // The waiver in dontCare outweighs both missing rights and an earlier failure; without it,
  // rights and no failure are both needed.
  struct Case {
    int32_t admin, failed, dontCare, may;
  } cases[] = {{1, 0, 0, 1}, {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 1, 1}};
  for (const Case& c : cases) {
    HasAdminRights = c.admin;
    DoNotSaveConfiguration = c.failed;
    DontCareAboutAdminPrivileges = c.dontCare;
    EXPECT_EQ(CopTab_MaySaveSettingsNow(), c.may) << c.admin << c.failed << c.dontCare;
  }
  // These globals are not reset by the fixture, so the test does it.
  HasAdminRights = DoNotSaveConfiguration = DontCareAboutAdminPrivileges = 0;
}

TEST_F(CopTabRulesTest, SyncFieldsAreExpressionsAndTheIntervalIsLimited) {
  // Results are limited to 10 to 65535 before they are stored; 70000 cut to 16 bits would
  // otherwise become 4464.
  struct Case {
    const char* text;
    uint16_t stored;
  } intervals[] = {{"5", 10}, {"9", 10}, {"10", 10}, {"1000", 1000}, {"65535", 65535}, {"70000", 65535},
                   {"2*250", 500}, {"-1", 10}};
  for (const Case& c : intervals) {
    // No case stores 777, so each one counts as a change and returns 1.
    canopen_cfg.st = 777;
    EXPECT_EQ(CopTab_SetSyncInterval(c.text), 1) << c.text;
    EXPECT_EQ(canopen_cfg.st, c.stored) << c.text;
  }
  // 99999 is limited to 65535, which is already stored.
  canopen_cfg.st = 65535;
  EXPECT_EQ(CopTab_SetSyncInterval("99999"), 0);  // unchanged: nothing to mark

  EXPECT_EQ(CopTab_SetSyncId("0x81"), 1);
  EXPECT_EQ(canopen_cfg.si, 0x81);
  EXPECT_EQ(CopTab_SetSyncId("129"), 0);  // decimal without prefix, the same identifier
  EXPECT_EQ(CopTab_SetSyncId("128+2"), 1);
  EXPECT_EQ(canopen_cfg.si, 130);

  canopen_cfg.nb = 300;
  CopTab_SetBootupTime("x");
  EXPECT_EQ(canopen_cfg.nb, 300);  // unreadable: unchanged
  CopTab_SetBootupTime("2000");
  EXPECT_EQ(canopen_cfg.nb, 2000);
}

TEST_F(CopTabRulesTest, PdoGridRowsNameTheirObjectsAndMappingTitles) {
  // Rows 1 to 3 are receive PDOs with objects from 0x1400, rows 4 to 6 transmit PDOs from 0x1800.
  // Row 5 is channel 4 and the second transmit PDO, so 0x1801. Rows 0 and 7 lie outside and give
  // -1, 0 and no title.
  struct Case {
    int32_t row, channel, object;
    const char* title;
  } cases[] = {{0, -1, 0, nullptr},
               {1, 0, 0x1400, "Mapping for Rx-PDO #1"},
               {3, 2, 0x1402, "Mapping for Rx-PDO #3"},
               {4, 3, 0x1800, "Mapping for Tx-PDO #1"},
               {5, 4, 0x1801, "Mapping for Tx-PDO #2"},
               {6, 5, 0x1802, "Mapping for Tx-PDO #3"},
               {7, -1, 0, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(CopTab_PdoChannelOfRow(c.row), c.channel) << c.row;
    EXPECT_EQ(CopTab_PdoCommObject(c.row), c.object) << c.row;
    char title[64] = "";
    EXPECT_EQ(CopTab_PdoMappingTitle(c.row, title, sizeof title), c.title ? 1 : 0) << c.row;
    if (c.title) {
      EXPECT_STREQ(title, c.title);
    }
  }
}

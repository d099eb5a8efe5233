// The CANopen tab's channel grids and the PDO mapping editor's model over the
// simulated node's dictionary.
#include <gtest/gtest.h>

#include <string>

#include "log_lines.h"
#include "appeditors/cop_cfg_grids.h"
#include "appeditors/pdo_map_model.h"
#include "appl_test_hooks.h"
#include "canopen/PdoMapEnumerator.h"
#include "canopen/cop_slave.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/project_editing.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"

namespace {
// Sets up channel tables, node IDs and mapping entries with known values, runs the grid and
// mapping functions on them and compares cells, stored channels and log lines. The grid tests go
// both ways: a table is written into a grid, then cells are overwritten and read back. The tables
// and settings are globals, so the fixture resets them before each test. PdoMapTest builds on that
// fixture and adds the object dictionary, in which the enumerator and the mapping model look up
// their objects.
class CopCfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestAppl_Clear();
    ToolSettings_Reset();
    MsgQueue_Enable(true);
    // The queue is emptied last, so that a test counting log lines sees its own lines only.
    DrainLog();
    for (EEP_SdoChnl& c : sdo_chnl) c = EEP_SdoChnl{};
    for (EEP_PdoChnl& p : pdo_chnl) p = EEP_PdoChnl{};
    terminal_constants.max_sdo_client_channels = 16;
    ToolSet.TerminalNodeID = 1;
    ToolSet.SimulatedNodeID = 127;
    PdoParamsPending = 0;
  }
  // Parsing the PDO grid leaves this flag set; it must not reach the next test.
  void TearDown() override { PdoParamsPending = 0; }
  StringGrid grid_;
};
}  // namespace

TEST_F(CopCfgTest, SdoClientGridShowsNodeIdsAndChannelNumbers) {
  // The identifiers belong to node 1 (0x600 + 1 and 0x580 + 1), so the same pair with server node
  // 2 is marked suspicious.
  struct Case {
    int32_t cs, sc;
    uint8_t sn;
    const char *c1, *c2, *c3;
  } cases[] = {{0x601, 0x581, 1, "0x601", "0x581", "1"},
               {0x601, 0x581, 2, "0x601", "0x581", "2(suspicious !)"},
               {0x601, 0x581, 0, "", "", "0(off)"}};
  for (const Case& c : cases) {
    sdo_chnl[0] = EEP_SdoChnl{c.cs, c.sc, c.sn};
    // The second argument picks the number format: 1 shows hexadecimal, 0 decimal.
    CopCfg_FillSdoClientGrid(grid_, 1);
    EXPECT_EQ(grid_.RowCount(), 17);
    EXPECT_EQ(grid_.Cell(3, 0), "Server Node ID (0=off)");
    EXPECT_EQ(grid_.Cell(1, 1), c.c1);
    EXPECT_EQ(grid_.Cell(2, 1), c.c2);
    EXPECT_EQ(grid_.Cell(3, 1), c.c3);
  }
  CopCfg_FillSdoClientGrid(grid_, 0);
  EXPECT_EQ(grid_.Cell(1, 1), "");  // node 0: no identifiers, decimal or not
  // The blank cell did not clear the channel: cs still holds 0x601, which shows as 1537 once the
  // node ID is back.
  sdo_chnl[0].sn = 1;
  CopCfg_FillSdoClientGrid(grid_, 0);
  EXPECT_EQ(grid_.Cell(1, 1), "1537");

  // With fewer than 16 channels the numbers start at 0, and rows beyond the limit show 100 + row -
  // 1 in brackets: row 6 gives (105). With all 16 the numbers run from 100 to 115 without
  // brackets.
  terminal_constants.max_sdo_client_channels = 5;
  CopCfg_FillSdoClientGrid(grid_, 1);
  EXPECT_EQ(grid_.Cell(0, 1), "0");
  EXPECT_EQ(grid_.Cell(0, 5), "4");
  EXPECT_EQ(grid_.Cell(0, 6), "(105)");
  EXPECT_EQ(grid_.Cell(0, 16), "(115)");
  terminal_constants.max_sdo_client_channels = 16;
  CopCfg_FillSdoClientGrid(grid_, 1);
  EXPECT_EQ(grid_.Cell(0, 1), "100");
  EXPECT_EQ(grid_.Cell(0, 16), "115");
}

TEST_F(CopCfgTest, SdoGridReadsBackAndABadNodeIdClearsTheChannel) {
  // Gives the grid its size and the rows of the cleared channels; the cases overwrite row 1 only.
  CopCfg_FillSdoClientGrid(grid_, 1);
  // Blank identifiers are derived from the node ID: 5 gives 0x605 and 0x585. Typed ones may be
  // expressions, as 0x680+2 = 0x682. A node ID that is blank or above 127 clears the whole
  // channel, even beside readable identifiers.
  struct Case {
    const char *c1, *c2, *c3;
    EEP_SdoChnl expected;
  } cases[] = {{"", "", "5", {0x605, 0x585, 5}},
               {"0x700", "0x680+2", "2*3", {0x700, 0x682, 6}},
               {"0x601", "0x581", "", {0, 0, 0}},
               {"0x601", "0x581", "200", {0, 0, 0}}};
  for (const Case& c : cases) {
    // Start values that no case expects, so a read that stores nothing is noticed.
    sdo_chnl[0] = EEP_SdoChnl{0x611, 0x591, 17};
    grid_.SetCell(1, 1, c.c1);
    grid_.SetCell(2, 1, c.c2);
    grid_.SetCell(3, 1, c.c3);
    CopCfg_ReadSdoGrid(grid_);
    EXPECT_EQ(sdo_chnl[0].cs, c.expected.cs) << c.c3;
    EXPECT_EQ(sdo_chnl[0].sc, c.expected.sc) << c.c3;
    EXPECT_EQ(sdo_chnl[0].sn, c.expected.sn) << c.c3;
  }
}

TEST_F(CopCfgTest, IdentifierCheckWordsTheLastCollision) {
  // The first text counts channels from 0, the others from 1: indices 0 and 3 are reported as #1
  // and #4. One shared identifier is enough, here 0x605. Terminal node 1 occupies 0x601 and 0x581,
  // the tool's node 127 occupies 0x67F and 0x5FF.
  struct Case {
    int ch;
    EEP_SdoChnl a;
    int ch2;
    EEP_SdoChnl b;
    const char* text;
  } cases[] = {
      {0, {0x605, 0x605, 5}, 1, {}, "ID conflict in SDO-client, channel 0"},
      {0, {0x605, 0x585, 5}, 3, {0x605, 0x586, 6}, "ID collision between SDO CLIENTS #1 and #4"},
      {2, {0x601, 0x581, 1}, 9, {}, "ID collision between SDO CLIENT #3 and the default SDO SERVER (TERMINAL NODE ID = 1 )"},
      {4, {0x67F, 0x5FF, 127}, 9, {},
       "ID collision between SDO CLIENT #5 and the SDO-client in the programming tool (node-ID 127)"},
      {0, {0x602, 0x582, 2}, 1, {0x603, 0x583, 3}, ""},
  };
  for (const Case& c : cases) {
    for (EEP_SdoChnl& s : sdo_chnl) s = EEP_SdoChnl{};
    sdo_chnl[c.ch] = c.a;
    // Node ID 0 in b means the case has no second channel; ch2 is then not used.
    if (c.b.sn) sdo_chnl[c.ch2] = c.b;
    EXPECT_STREQ(CopCfg_CheckCanIds(), c.text);
  }
}

TEST_F(CopCfgTest, SdoServerGridAndDefaultPdoIdentifiers) {
  ToolSet.SimulatedNodeID = 3;
  CopCfg_FillSdoServerGrid(grid_, 1);
  EXPECT_EQ(grid_.RowCount(), 3);
  EXPECT_EQ(grid_.Cell(1, 1), "   ( 0x603 )");
  EXPECT_EQ(grid_.Cell(2, 1), "   ( 0x583 )");
  EXPECT_EQ(grid_.Cell(3, 1), "<not applicable>");
  EXPECT_EQ(grid_.Cell(1, 2), "");

  // The defaults follow the terminal's node ID 5, not the simulated 3: receive PDOs get 0x200 + 5,
  // transmit PDOs 0x180 + 5, and each further PDO adds 0x100.
  ToolSet.TerminalNodeID = 5;
  pdo_chnl[0].tt = 7;
  CopCfg_SetDefaults();
  const uint32_t ids[6] = {0x205, 0x305, 0x405, 0x185, 0x285, 0x385};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(pdo_chnl[k].pr, ids[k]) << k;
  EXPECT_EQ(pdo_chnl[0].tt, 7);
}

TEST_F(CopCfgTest, PdoGridShowsAndReadsChannelsAndAsksForTheDictionaryUpdate) {
  // Channel index 3 is the first transmit PDO and sits in row 4. The columns do not follow the
  // order of the fields: 1000, 20 and 3 appear in columns 4, 5 and 6.
  pdo_chnl[3] = EEP_PdoChnl{0x181, 3, 255, 20, 1000, {0x40040120, 0x40010108, 0, 0, 0, 0, 0, 0}};
  pdo_chnl[0].tt = 1;
  pdo_chnl[1].tt = 200;
  pdo_chnl[2].tt = 245;
  // Seven columns of channel data, then eight mapping entries from column 7 on.
  int32_t widths[15];
  CopCfg_FillPdoGrid(grid_, 1, 1, widths);
  EXPECT_EQ(widths[1], 40);
  EXPECT_EQ(widths[3], 0);
  EXPECT_EQ(grid_.Cell(7, 0), "Map[1]");
  EXPECT_EQ(grid_.Cell(0, 4), "13");
  EXPECT_EQ(grid_.Cell(1, 4), "TPDO1");
  EXPECT_EQ(grid_.Cell(2, 4), "0x181");
  EXPECT_EQ(grid_.Cell(3, 4), "255 (EVENT)");
  EXPECT_EQ(grid_.Cell(3, 1), "1 (SYNC)");
  EXPECT_EQ(grid_.Cell(3, 2), "200 (SYNCn)");
  EXPECT_EQ(grid_.Cell(3, 3), "245 (reserved)");
  EXPECT_EQ(grid_.Cell(4, 4), "1000");
  EXPECT_EQ(grid_.Cell(5, 4), "20");
  EXPECT_EQ(grid_.Cell(6, 4), "3");
  // The packed entry 0x40040120 splits into index 4004, subindex 01 and length 20, all
  // hexadecimal, so the length is 32 bits.
  EXPECT_EQ(grid_.Cell(7, 4), "4004.01.20");
  EXPECT_EQ(grid_.Cell(9, 4), "");
  const char* classes[][2] = {{"0", " (ACYCLIC)"}, {"252", " (SYN,RTR)"}, {"253", " (RTR ONLY)"}, {"254", " (MANUF SPEC)"}};
  for (auto& c : classes) EXPECT_STREQ(CopCfg_TransmissionTypeClass(std::atoi(c[0])), c[1]);

  grid_.SetCell(2, 4, "0x180+5");
  // Only the number counts; the class text behind it is skipped on reading.
  grid_.SetCell(3, 4, "254 (MANUF SPEC)");
  grid_.SetCell(7, 4, "4001.01.08");
  // Without a length the entry is still stored, with length 0, and one error is logged.
  grid_.SetCell(8, 4, "4001.01");
  grid_.SetCell(9, 4, " 4001.01.08");  // starts with a blank: unused
  CopCfg_ParsePdoGrid(grid_);
  EXPECT_EQ(pdo_chnl[3].pr, 0x185u);
  EXPECT_EQ(pdo_chnl[3].tt, 254);
  EXPECT_EQ(pdo_chnl[3].cy, 1000);
  EXPECT_EQ(pdo_chnl[3].ma[0], 0x40010108u);
  EXPECT_EQ(pdo_chnl[3].ma[1], 0x40010100u);
  EXPECT_EQ(pdo_chnl[3].ma[2], 0u);
  EXPECT_EQ(pdo_chnl[0].tt, 1);
  auto log = DrainLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Error in PDO mapping table: missing '.' between subindex and length."), std::string::npos);
  // Raised from 0 by the parse, in spite of the faulty mapping entry.
  EXPECT_EQ(PdoParamsPending, 3);
}

namespace {
class PdoMapTest : public CopCfgTest {
 protected:
  void SetUp() override {
    CopCfgTest::SetUp();
    ObdSetPartTables(ObdKest_TerminalGenericPart(), COP_ManufacturerPart(), ObdKest_EmptyPart());
  }
  void TearDown() override {
    // Torn down in the reverse order of SetUp, before the base fixture.
    ObdResetModule();
    CopCfgTest::TearDown();
  }
  PdoMapModel m_;
};

struct Seen {
  int n4004[40] = {};
};
// Callback of the enumerator; context is the caller's Seen. The range check keeps subindex - 1
// inside the 40 counters.
void Record(const PdoMapObjectInfo* info, void* context) {
  auto* s = static_cast<Seen*>(context);
  if (info->index == 0x4004 && info->subindex >= 1 && info->subindex <= 40) ++s->n4004[info->subindex - 1];
}
}  // namespace

TEST_F(PdoMapTest, EnumeratorTellsMappableFromConnectableObjects) {
  Seen mappable, connectable;
  int32_t n3 = PdoMapEnumerator_Enumerate(PDOMAP_MAPPABLE, Record, &mappable);
  int32_t n4 = PdoMapEnumerator_Enumerate(PDOMAP_CONNECTABLE, Record, &connectable);
  EXPECT_GT(n4, n3);
  // These subindices may be connected but not mapped, so only the second run reports them, once
  // each.
  for (int s : {9, 19, 29, 39}) {
    EXPECT_EQ(mappable.n4004[s - 1], 0) << s;
    EXPECT_EQ(connectable.n4004[s - 1], 1) << s;
  }
  EXPECT_EQ(mappable.n4004[0], 1);
  char name[41];
  PdoMapEnumerator_Name(0x4004, 1, name, sizeof name);
  EXPECT_STREQ(name, "AppVarInt32_1");
  // The buffer still holds the previous name, so an unknown object must actively empty it.
  PdoMapEnumerator_Name(0x1018, 1, name, sizeof name);
  EXPECT_STREQ(name, "");
}

TEST_F(PdoMapTest, CheckFlagsInfoLinesAndFrames) {
  // Rows count from 1, and colour -1 means no frame. Length 0x10 is 16 bits for a 32-bit object,
  // hence suspicious. Three 32-bit entries make 96 bits, over the 64 of a CAN frame; the unused
  // row 4 after them carries the flag too.
  struct Case {
    uint32_t entries[8];
    int row;
    uint16_t flags;
    const char* info;
    int col;
    int32_t colour;
  } cases[] = {
      {{0x40040120, 0}, 1, 0, "", 1, -1},
      {{0x40040110, 0}, 1, PDOMAP_SUSPICIOUS_SIZE, "Suspicious mapping size", 3, 0xFFFF00},
      {{0x40040120, 0x40040220, 0x40040320, 0}, 3, PDOMAP_TOO_LONG, "Max PDO data size exceeded", 2, 0xFF0000},
      {{0x40040120, 0x40040220, 0x40040320, 0}, 4, PDOMAP_TOO_LONG, "Max PDO data size exceeded", 0, 0xFF0000},
      {{0x10180120, 0}, 1, PDOMAP_NOT_IN_OD, "Object index 0x1018 not found in OD", 1, 0xFFBFBF},
      {{0x10180120, 0}, 1, PDOMAP_NOT_IN_OD, "Object index 0x1018 not found in OD", 4, 0xCFCFCF},
      {{0x40046320, 0}, 1, PDOMAP_NO_SUBINDEX, "Missing subindex 0x63 in obj 0x4004", 2, 0xFF00BF},
  };
  for (const Case& c : cases) {
    m_.Open(c.entries, 8);
    EXPECT_EQ(m_.items[c.row - 1].flags, c.flags) << c.info;
    EXPECT_EQ(m_.InfoText(c.row), c.info);
    EXPECT_EQ(m_.FrameColour(c.col, c.row), c.colour) << c.info;
  }
  const uint32_t first[8] = {0x40040120, 0};
  m_.Open(first, 8);
  EXPECT_EQ(m_.map.RowCount(), 9);
  EXPECT_EQ(m_.map.Cell(1, 1), "0x4004");
  EXPECT_EQ(m_.map.Cell(2, 1), "0x01");
  EXPECT_EQ(m_.map.Cell(3, 1), "32");
  EXPECT_EQ(m_.map.Cell(4, 1), "AppVarInt32_1");
  EXPECT_EQ(m_.map.Cell(0, 2), "2");
  EXPECT_EQ(m_.map.Cell(1, 2), "");
}

TEST_F(PdoMapTest, AddRemoveMoveAndAliases) {
  const uint32_t full[2] = {0x40040120, 0x40040220};
  // The second argument limits the edited entries to two, so the map is full from the start.
  m_.Open(full, 2);
  // The row depends on the dictionary's contents, so it is searched for.
  int32_t row7 = 0;
  for (int32_t r = 1; r < m_.objects.RowCount(); ++r)
    if (m_.objects.Cell(1, r) == "0x4007" && m_.objects.Cell(2, r) == "0x02") row7 = r;
  ASSERT_GT(row7, 0);
  EXPECT_EQ(m_.AddItem(row7), 0);  // all edited entries used
  uint32_t packed[2];
  m_.Pack(packed);
  EXPECT_EQ(packed[1], 0x40040220u);

  // Removing closes the gap: the second entry moves up and a 0 follows it.
  m_.RemoveItem(1);
  m_.Pack(packed);
  EXPECT_EQ(packed[0], 0x40040220u);
  EXPECT_EQ(packed[1], 0u);
  EXPECT_EQ(m_.AddItem(row7), 2);
  m_.Pack(packed);
  EXPECT_EQ(packed[1], 0x40070220u);
  // Moves return the entry's new row, or 0 when it cannot move, as for the last row below.
  EXPECT_EQ(m_.MoveUp(2), 1);
  m_.Pack(packed);
  EXPECT_EQ(packed[0], 0x40070220u);
  EXPECT_EQ(m_.MoveDown(2), 0);
  EXPECT_EQ(m_.MoveDown(1), 2);

  m_.createAliases = true;
  EXPECT_TRUE(m_.WantsAlias(0x4007, 2));
  int32_t slot = PdoMap_CreateAlias("CanObj4007sub02", 0x4007, 2);
  ASSERT_GE(slot, 0);
  const EEP_VarDef& v = APPL_VarDefs()[slot];
  EXPECT_EQ(v.SDO_Data_Type, 7);
  EXPECT_EQ(v.AccessRights, 1);
  EXPECT_EQ(v.CommChannel, 255);
  EXPECT_EQ(v.DAQ_Channel, -1);
  // The object now has an alias, so no second one is wanted.
  EXPECT_FALSE(m_.WantsAlias(0x4007, 2));
  m_.showAliases = true;
  m_.FillObjectsGrid();
  EXPECT_EQ(m_.objects.Cell(4, row7), "CanObj4007sub02 (*)");
  // Reuse also redirects the definition to the new object: its data type changes from 7 to 0.
  EXPECT_EQ(PdoMap_CreateAlias("CanObj4007sub02", 0x1017, 0), slot);  // the same name is reused
  EXPECT_EQ(APPL_VarDefs()[slot].SDO_Data_Type, 0);

  // No free definition: nothing is created.
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i)
    if (!APPL_VarDefs()[i].Name[0]) StrCopyBounded(APPL_VarDefs()[i].Name, ("v" + std::to_string(i)).c_str(), 8);
  EXPECT_EQ(PdoMap_CreateAlias("Another", 0x4004, 3), PDOMAP_ALIAS_NO_SLOT);
  EXPECT_EQ(FindVariableSlot("Another"), -1);
}

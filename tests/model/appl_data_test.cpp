/*
 * Checks how the application's global tables are cleared, searched and converted, along with a few
 * small formatting and parsing helpers. The tables outlive a single test, so the fixture runs a
 * full clear before each one. Tests then write names straight into the slots. Counts and the
 * sorted name index do not follow such writes, so a test sets or rebuilds them itself before it
 * relies on them.
 */
#include "model/appl_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/common_text.h"
#include "model/device_types.h"
#include "model/terminal_memory.h"
#include "project/tool_module.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_arrays.h"
#include "runtime/appl_clear.h"

namespace {
// Filled by the clear hooks, which are lambdas without captures and so need a variable they can
// reach from outside the test body.
std::vector<std::string> g_hookCalls;

class ApplData : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hookCalls.clear();
    // The hooks go first, so that the clear below does not call any left from elsewhere.
    APPL_SetClearHooks(nullptr);
    APPL_Clear(1);
  }
  void TearDown() override { APPL_SetClearHooks(nullptr); }

  // Changes neither nr_of_variables nor the name index. A lookup sees the name only after the
  // count covers the slot and APPL_BuildVarNameIndex has run.
  static void NameVar(int v, const char* name) {
    StrCopyBounded(APPL_VarDefs()[v].Name, name, MAX_VAR_NAME_LENGTH + 1);
  }
  static void NamePage(int slot, const char* name, int gr = 0, int gs = 0) {
    StrCopyBounded(eep_pages[slot].hdr.pn, name, MAX_PAGE_NAME_LENGTH + 1);
    eep_pages[slot].hdr.gr = uint8_t(gr);
    eep_pages[slot].hdr.gs = uint8_t(gs);
  }
};

TEST_F(ApplData, FullClearGivesTheDefaults) {
  // Dirty every table first.
  std::memset(&general_settings, 0x5A, sizeof general_settings);
  // The pattern is nonzero so that fields whose default is 0 also prove that the clear wrote them.
  std::memset(&user_settings, 0x5A, sizeof user_settings);
  std::memset(&lcd_settings, 0x5A, sizeof lcd_settings);
  std::memset(file_ref_table, 0x5A, sizeof file_ref_table);
  std::memset(&canopen_cfg, 0x5A, sizeof canopen_cfg);
  std::memset(pdo_chnl, 0x5A, sizeof pdo_chnl);
  sdo_chnl[3].sn = 7;
  NameVar(4, "Speed");
  nr_of_variables = 5;
  NamePage(2, "Main");
  GlbEvts[1].kind = CMD_EVENT_DEF;
  display_page.hdr.page_nr = 2;
  text_array[10].line.ur = 3;
  text_array[10].loaded = 1;
  ApplicationModified = 1;
  APPL_SetRunMode(1);

  APPL_Clear(1);

  EXPECT_EQ(general_settings.nr_display_pages, 256);
  EXPECT_EQ(general_settings.options1, 1);
  EXPECT_EQ(general_settings.sk_code, 6);
  EXPECT_EQ(general_settings.block_marker, 51005);
  EXPECT_EQ(general_settings.password[0], 0);
  for (int32_t nv : user_settings.nv_value) EXPECT_EQ(nv, NO_VALUE_MARKER);
  EXPECT_EQ(user_settings.cvudp_mode, 0);
  const uint8_t ip[4] = {192, 168, 0, 242};
  EXPECT_EQ(std::memcmp(user_settings.ip_addr1, ip, 4), 0);
  const uint8_t zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(user_settings.ip_addr2, zero, 4), 0);
  EXPECT_EQ(user_settings.udp_port1, 55556);
  EXPECT_EQ(user_settings.udp_port2, 55557);
  // The expected bit rate is taken from the terminal's constant, not from a fixed number, because
  // it depends on the terminal type.
  EXPECT_EQ(user_settings.can_bd0, TerminalCanBitrateKbit);
  EXPECT_EQ(user_settings.can_bd1, TerminalCanBitrateKbit);
  EXPECT_EQ(user_settings.option_word, 0x10);
  EXPECT_EQ(lcd_settings.lcd_bl_day, 200);
  EXPECT_EQ(lcd_settings.lcd_bl_night, 40);
  EXPECT_EQ(lcd_settings.lcd_bl_low_power, 30);
  EXPECT_EQ(lcd_settings.light_sensor_low, 10);
  EXPECT_EQ(lcd_settings.light_sensor_high, 100);
  EXPECT_EQ(lcd_settings.lcd_light_off_time, 0);
  EXPECT_EQ(canopen_cfg.si, 0x80);
  EXPECT_EQ(canopen_cfg.st, 500);
  EXPECT_EQ(canopen_cfg.sf, 0);
  EXPECT_EQ(canopen_cfg.nf, 0);
  EXPECT_EQ(canopen_cfg.nb, 0);
  EXPECT_EQ(pdo_chnl[5].ma[7], 0u);
  EXPECT_EQ(sdo_chnl[3].sn, 7) << "SDO channels survive a clear";
  EXPECT_EQ(file_ref_table[63].date, 0);

  EXPECT_EQ(nr_of_variables, 0);
  // Walks all slots and not just the five counted ones, since the clear must not stop at the old
  // count.
  for (int v = 0; v < MAX_NR_OF_VARIABLES; ++v) {
    EXPECT_EQ(APPL_VarDefs()[v].Name[0], 0);
    EXPECT_EQ(APPL_VarDefs()[v].DAQ_Channel, -1);
  }
  for (const VarTextSlot& s : var_text_slots) EXPECT_EQ(s.var_nr, -1);
  EXPECT_EQ(Array_InterpArray()->Size[0], 100);
  EXPECT_EQ(Array_InterpArray()->Size[1], 10);
  EXPECT_EQ(Array_InterpArray()->Size[2], 4);

  EXPECT_EQ(eep_pages[2].hdr.pn[0], 0);
  EXPECT_EQ(GlbEvts[1].kind, CMD_FREE);
  EXPECT_EQ(display_page.hdr.page_nr, -1);
  EXPECT_EQ(display_page.requested_page, -1);
  EXPECT_EQ(nr_used_pages, 0);
  EXPECT_EQ(text_array[10].line.ur, -1);
  // The cast matters where char is signed: the stored byte 255 would otherwise compare as -1.
  EXPECT_EQ(uint8_t(text_array[10].line.text[79]), 255);
  EXPECT_EQ(text_array[10].loaded, 0);

  EXPECT_EQ(ApplicationModified, 0);
  EXPECT_EQ(APPL_RunMode, 0);
  EXPECT_EQ(terminal_constants.max_nr_of_variables, 255);
}

TEST_F(ApplData, PlainClearKeepsNonVolatileValuesAndFileReferences) {
  user_settings.nv_value[5] = 1234;
  user_settings.ip_addr2[0] = 10;
  StrCopyBounded(file_ref_table[0].name, "beep.wav", sizeof file_ref_table[0].name);
  user_settings.udp_port1 = 1;

  // With 0 the clear keeps the stored values, the second address and the file references, which a
  // full clear resets. Other settings still go back to their defaults, so udp_port1 changes from 1
  // to 55556.
  APPL_Clear(0);

  EXPECT_EQ(user_settings.nv_value[5], 1234);
  EXPECT_EQ(user_settings.nv_value[6], NO_VALUE_MARKER);
  EXPECT_EQ(user_settings.ip_addr2[0], 10);
  EXPECT_STREQ(file_ref_table[0].name, "beep.wav");
  EXPECT_EQ(user_settings.udp_port1, 55556);
}

TEST_F(ApplData, ClearRunsTheInstalledHooksInOrder) {
  ApplClearHooks hooks = {
      [] { g_hookCalls.push_back("reason"); },  [] { g_hookCalls.push_back("records"); },
      [] { g_hookCalls.push_back("terminal"); }, [] { g_hookCalls.push_back("overview"); },
  };
  APPL_SetClearHooks(&hooks);
  APPL_Clear(0);
  // Comparing the whole list shows the order and also that each hook ran exactly once.
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"reason", "records", "terminal", "overview"}));
}

TEST_F(ApplData, VariableTablesLiveInTerminalMemory) {
  EXPECT_NE(TA_FromPtr(APPL_VarDefs()), 0u);
  EXPECT_NE(TA_FromPtr(&APPL_VarValues()[MAX_NR_OF_VARIABLES - 1]), 0u);
}

TEST_F(ApplData, VariableLookupThroughTheSortedIndex) {
  NameVar(0, "Speed");
  NameVar(1, "Alpha");
  NameVar(2, "");  // unused slot inside the used range
  NameVar(3, "Zeta");
  NameVar(4, "Beta");
  NameVar(5, "Alpha");  // same name as slot 1
  // A first byte of 255 marks a slot as unused, just as an empty name does.
  APPL_VarDefs()[6].Name[0] = char(255);
  NameVar(7, "Omega");
  nr_of_variables = 8;
  NameVar(9, "Hidden");  // beyond the count

  APPL_BuildVarNameIndex();

  // The count covers slots 0 to 7. Slot 2 is empty and slot 6 is marked unused, which leaves six;
  // slot 9 lies beyond the count.
  EXPECT_EQ(var_name_index_count, 6);
  for (int i = 1; i < var_name_index_count; ++i)
    EXPECT_LE(std::strcmp(var_name_index[i - 1].name, var_name_index[i].name), 0);
  EXPECT_EQ(var_name_index[0].var_nr, 1) << "equal names keep slot order";
  EXPECT_EQ(var_name_index[1].var_nr, 5);

  // Names must match completely and in case. A leading '-' gives VAR_NONE whatever follows it,
  // which is distinct from the -1 for an unknown name.
  struct Case {
    const char* name;
    int expected;
  } cases[] = {
      {"Speed", 0}, {"Zeta", 3}, {"Beta", 4}, {"Omega", 7}, {"Hidden", -1}, {"speed", -1},
      {"Spee", -1}, {"", -1},    {"-", VAR_NONE}, {"-Speed", VAR_NONE}, {nullptr, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(APPL_FindVariable(c.name), c.expected) << (c.name ? c.name : "null");
  // The search may land on either of two equal names; only their order in the index is fixed.
  int alpha = APPL_FindVariable("Alpha");
  EXPECT_TRUE(alpha == 1 || alpha == 5);
}

TEST_F(ApplData, PageLookupsByNameGroupAndFreeSlot) {
  NamePage(0, "Start", 1, 0);
  NamePage(1, "Setup", 2, 3);
  NamePage(2, "Setup2", 2, 1);
  NamePage(3, "ExactlySixteen16", 4, 255);
  // Slots 4 to 9 are empty but within this limit, so they take part in the group searches and can
  // be found as free.
  general_settings.nr_display_pages = 10;

  EXPECT_EQ(APPL_FindPageByName("Setup"), 1);
  EXPECT_EQ(APPL_FindPageByName("Setup2"), 2);
  EXPECT_EQ(APPL_FindPageByName("ExactlySixteen16"), 3);
  EXPECT_EQ(APPL_FindPageByName("ExactlySixteen16andMore"), 3) << "16 equal characters match";
  // A leading '-' asks for no page and gives 255, unlike the -1 for a name that is not found.
  EXPECT_EQ(APPL_FindPageByName("-anything"), 255);
  EXPECT_EQ(APPL_FindPageByName("Nope"), -1);
  EXPECT_EQ(APPL_FindPageByName(""), -1) << "an empty name names no page";
  EXPECT_EQ(FindPageSlotByName(""), -1);
  EXPECT_EQ(FindPageSlotByName("Start"), 0);

  EXPECT_EQ(APPL_FindPageByGroup(2, 1), 2);
  // Subgroup 255 in the query matches any subgroup, so the first slot of group 2 is the answer.
  EXPECT_EQ(APPL_FindPageByGroup(2, 255), 1);
  EXPECT_EQ(APPL_FindPageByGroup(9, 255), -1);
  EXPECT_EQ(APPL_GetPageGroup(1), 2);
  EXPECT_EQ(APPL_GetPageSubGroup(1), 3);
  EXPECT_EQ(APPL_GetPageGroup(10), 0) << "outside nr_display_pages";
  EXPECT_EQ(APPL_GetLowestPageGroup(), 0) << "unused slots have group 0";
  EXPECT_EQ(APPL_GetHighestPageGroup(), 4);
  EXPECT_EQ(APPL_GetLowestSubGroup(2), 1);
  EXPECT_EQ(APPL_GetHighestSubGroup(2), 3);
  EXPECT_EQ(APPL_GetLowestSubGroup(4), 0) << "255 means none";

  // A negative start counts as 0. Slots 0 to 3 are named, so the search ends at 4.
  EXPECT_EQ(FindFreePageSlot(-5), 4);
  EXPECT_EQ(FindFreePageSlot(1), 4);
  eep_pages[4].hdr.pn[0] = char(255);
  EXPECT_EQ(FindFreePageSlot(0), 4) << "a name starting with 255 is unused";
  EXPECT_EQ(FindFreePageSlot(10), -1);

  // The number of used pages is brought up to date by this call. Slot 4 is not counted, because
  // its name starts with 255.
  CountDefinedPages();
  EXPECT_EQ(nr_used_pages, 4);
}

TEST_F(ApplData, MakeUniquePageNameAppendsTwoDigits) {
  char out[MAX_PAGE_NAME_LENGTH + 1];
  // An empty or null base becomes "NewPg", and a base that is still free is returned without
  // digits.
  EXPECT_EQ(MakeUniquePageName("", out), 1);
  EXPECT_STREQ(out, "NewPg");

  NamePage(0, "NewPg");
  NamePage(1, "NewPg02");
  EXPECT_EQ(MakeUniquePageName(nullptr, out), 1);
  // Numbering starts at 02, which is taken here, so 03 follows.
  EXPECT_STREQ(out, "NewPg03");

  NamePage(2, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(MakeUniquePageName("ABCDEFGHIJKLMNOP", out), 1);
  // The base already fills all 16 characters, so its last two make room for the digits.
  EXPECT_STREQ(out, "ABCDEFGHIJKLMN02");

  // Every candidate up to 97 taken: the result is 0 with the 98 candidate.
  APPL_ClearPages();
  NamePage(0, "P");
  for (int n = 2; n <= 97; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "P%02d", n);
    // P02 to P97 go into slots 1 to 96, behind the plain "P" in slot 0.
    NamePage(n - 1, name);
  }
  EXPECT_EQ(MakeUniquePageName("P", out), 0);
  EXPECT_STREQ(out, "P98");
}

TEST_F(ApplData, PageConversionsRoundTripByteForByte) {
  EEP_PageDef& page = eep_pages[7];
  // 31 is odd, so any 256 neighbouring bytes all differ and a field copied to the wrong offset
  // shows up.
  for (size_t i = 0; i < sizeof page; ++i) reinterpret_cast<uint8_t*>(&page)[i] = uint8_t(i * 31 + 7);
  // Filled with a nonzero byte so that the zeros checked below must come from the conversion.
  std::memset(&display_page, 0xEE, sizeof display_page);

  PageRecordToWorkingPage(&page, &display_page);
  EXPECT_EQ(display_page.requested_page, 0) << "run-time state is zeroed";
  EXPECT_EQ(display_page.line[42].run_state[27], 0);
  EXPECT_EQ(display_page.drawing_state[10511], 0);

  EEP_PageDef back;
  // The different fill shows any byte of the record that the way back fails to write.
  std::memset(&back, 0x11, sizeof back);
  WorkingPageToPageRecord(&display_page, &back);
  EXPECT_EQ(std::memcmp(&back, &page, sizeof page), 0);
}

TEST_F(ApplData, ElementKindsWithSize) {
  // Indexed by kind: 2, 3 and 5 to 9 have a size. A kind outside the table counts as having none.
  const int expected[] = {0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0};
  for (int kind = 0; kind < 12; ++kind) EXPECT_EQ(ElementKindHasSize(kind), expected[kind]) << kind;
  EXPECT_EQ(ElementKindHasSize(-1), 0);
}

TEST_F(ApplData, FormatUnsignedInRadix) {
  struct Case {
    uint32_t value;
    int radix;
    char fill;
    int width;
    const char* text;
    int result;
  } cases[] = {
      {255, 16, '0', 4, "00ff", 1},  {291, 16, '0', 2, "23", 0},    {0, 10, ' ', 3, "  0", 1},
      {5, 2, '0', 8, "00000101", 1}, {35, 36, '_', 2, "_z", 1},     {0xFFFFFFFFu, 10, '0', 10, "4294967295", 1},
      {7, 0, '0', 4, "radi", 0},     {7, 37, '0', 8, "radix?", 0},  {7, 1, '0', 8, "radix?", 0},
      {7, 10, '0', 0, "radix?", 0},
  };
  for (const Case& c : cases) {
    char buffer[16];
    // Without zeros in the buffer, the comparison passes only if the function ends the text
    // itself.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FormatUnsignedInRadix(c.value, buffer, c.radix, c.fill, c.width), c.result) << c.text;
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST_F(ApplData, ParseCompileDate) {
  int y = 0, m = 0, d = 0;
  EXPECT_EQ(ParseCompileDate("Jan 22 2020", &y, &m, &d), 1);
  EXPECT_EQ(y, 2020);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 22);
  // The month is matched without regard to case, and a one-digit day may be padded with a space,
  // as the __DATE__ macro does.
  EXPECT_EQ(ParseCompileDate("dec  1 1999", &y, &m, &d), 1);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(y, 1999);
  EXPECT_EQ(ParseCompileDate("Jan 22 2020", nullptr, nullptr, nullptr), 1);

  // The -1 values show that a failed parse leaves all outputs alone, even for "Jan 22", where
  // month and day are readable.
  y = m = d = -1;
  for (const char* bad : {"Foo 22 2020", "Jan", "Jan 22", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(ParseCompileDate(bad, &y, &m, &d), 0) << (bad ? bad : "null");
    EXPECT_EQ(y, -1);
    EXPECT_EQ(m, -1);
    EXPECT_EQ(d, -1);
  }
}

TEST_F(ApplData, NvSaveCountdownRestartsWhileValuesChange) {
  // Drain whatever countdown an earlier test left.
  while (APPL_NvSaveCountdown() > 0) {
  }
  user_settings.nv_changed = 1;
  // The call that sees the change flag clears it, restarts the countdown and still returns 0. The
  // next calls return 100, then 99 down to 2 in the loop, then 1 and finally 0.
  EXPECT_EQ(APPL_NvSaveCountdown(), 0);
  EXPECT_EQ(user_settings.nv_changed, 0);
  EXPECT_EQ(APPL_NvSaveCountdown(), 100);
  for (int i = 0; i < 98; ++i) APPL_NvSaveCountdown();
  EXPECT_EQ(APPL_NvSaveCountdown(), 1);
  EXPECT_EQ(APPL_NvSaveCountdown(), 0);
}
}  // namespace

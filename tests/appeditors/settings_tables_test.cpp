// The "Settings" tab's tables without widgets: rows, labels in both languages,
// the value texts, and each row editor's refuse or limit rule.
#include <gtest/gtest.h>

#include <string>

#include "appeditors/settings_tables.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "terminal_fixture.h"

namespace {
// Checks the tables of the "Settings" tab as plain data, together with the rules that apply when a
// row is edited. The row builders read the global constants and settings, so each test assigns
// those first and then compares labels, value texts or stored numbers. Further cases cover the
// parsing of typed values and the conversion between check lists and bit words.
class SettingsTablesTest : public TerminalTest {};

TEST_F(SettingsTablesTest, RowsInBothLanguagesWithTheirValueTexts) {
  terminal_constants.fonts_s = 0x4FF;
  // The word combines a number of function keys with flag bits: 15 is shown as "F1..F15", and each
  // flag adds its own word.
  terminal_constants.supported_keys = 15 | KEYS_ENTER | KEYS_NUMERIC;
  terminal_constants.graph_funcs_s = 0x1 | 0x20 | 0x1000;
  terminal_constants.CAN_FD_support = 0;
  terminal_constants.sizeof_eep_text_line = 93;
  terminal_constants.ufonts_kbyte = 3;
  user_settings.nv_value[31] = NO_VALUE_MARKER;
  user_settings.nv_value[0] = -7;
  general_settings.options1 = 0x2A;
  // The argument selects the language of the labels: 1 gives English, 49 gives German.
  const auto en = ConstantsTableRows(1);
  const auto de = ConstantsTableRows(49);
  ASSERT_EQ(en.size(), 43u);
  EXPECT_EQ(en[35].value, "$04FF");
  EXPECT_EQ(en[42].value, "F1..F15,Enter,Numeric");
  EXPECT_EQ(de[42].value, "F1..F15,Enter,Numeric");  // the lists stay English
  EXPECT_EQ(en[36].value, "INV,BAR,TSC");
  EXPECT_EQ(en[41].value, "none");
  EXPECT_EQ(de[41].value, "keine");
  // The value shown is 5 less than the 93 set above as the size of a text line.
  EXPECT_EQ(en[22].value, "88");
  // The size is set in kbytes but shown in bytes: 3 * 1024 = 3072.
  EXPECT_EQ(en[26].value, "3072");
  EXPECT_EQ(en[5].label, "max nr of Variables");
  EXPECT_EQ(de[5].label, "max. Anzahl Variablen");
  EXPECT_EQ(de[0].label, "Hardware profile");  // one text for both
  EXPECT_EQ(de[14].label, "max. Länge des Namens einer Variablen (8..40)");

  const auto settings = GeneralSettingsTableRows(1);
  ASSERT_EQ(settings.size(), 44u);  // 45 with the header
  EXPECT_EQ(settings[10].value, "$002A");
  EXPECT_EQ(settings[12].label, "nv[0]");
  EXPECT_EQ(settings[12].value, "-7");
  // The 32 nv values follow 12 other rows, so nv[31] is at 12 + 31 = 43. Its marker for "no value"
  // is shown as an empty text.
  EXPECT_EQ(settings[43].label, "nv[31]");
  EXPECT_EQ(settings[43].value, "");
  EXPECT_EQ(GeneralSettingsTableRows(49)[7].label, "Anzahl Display-Seiten");
  std::string left, right;
  GeneralSettingsTableHeader(49, &left, &right);
  EXPECT_EQ(left + "|" + right, "Terminal-Einstellungen|Wert");

  EXPECT_EQ(SupportedKeysText(0), "none");
  EXPECT_EQ(GraphicFeatureText(0), "none");
  // Each set bit names one port, counted from 1: 5 is bits 0 and 2, hence CAN1 and CAN3. Every
  // name is followed by a blank, also the last.
  EXPECT_EQ(CanFdPortText(5, 1), "CAN1 CAN3 ");
}

TEST_F(SettingsTablesTest, NumberRowsRefuseOrLimitAsTheirRuleSays) {
  // Rows either refuse or limit a value out of range. Row 13 refuses: 257 leaves the 100, while
  // 256 is stored. Row 6 limits: 2 becomes 10 and 1000 becomes 255. The result does not tell
  // whether something was stored: row 13 returns 1 after a refusal, row 40 returns 0.
  struct Case {
    int32_t row, before, entered;
    bool ok;
    int32_t stored;
    int result, allTables;
  } cases[] = {
      {13, 100, 4, true, 100, 1, 0},    {13, 100, 257, true, 100, 1, 0},  {13, 100, 256, true, 256, 1, 0},
      {13, 100, 200, false, 100, 1, 0},  // cancelled: shown, counts as changed, kept
      {6, 100, 2, true, 10, 1, 119},     {6, 100, 1000, true, 255, 1, 119},
      {15, 20, 100, true, 40, 1, 119},   {15, 20, 5, true, 8, 1, 119},
      {12, 50, 9, true, 50, 1, 0},       {16, 10, 5000, true, 4096, 1, 0},
      {20, 512, 10, true, 64, 1, 0},     {8, 100, 600, true, 511, 1, 119},
      {4, 8, 17, true, 8, 1, 0},         {3, 1, 20260101, true, 20260101, 1, 127},
      {40, 2, 8, true, 8, 1, 0},         {40, 2, 9, true, 2, 0, 0},  // label says 1..2, 8 accepted
      {40, 8, 8, true, 8, 0, 0},         // unchanged: nothing to refill
      {38, 4, 6, false, 4, 0, 0},        {42, 0, 0x13, true, 0x13, 1, 0},
  };
  // Returns a reference, so the same lookup sets the value before the edit and reads it
  // afterwards. A row without its own case ends at CAN_FD_support, which is meant for row 42, so a
  // new row in the table above needs a case here.
  auto slot = [](int32_t row) -> int32_t& {
    TerminalConstants& t = terminal_constants;
    switch (row) {
      case 13: return t.max_display_pages_without_specials;
      case 6: return t.max_nr_of_variables;
      case 15: return t.max_var_name_length;
      case 12: return t.max_commands_per_page;
      case 16: return t.max_nr_of_text_lines;
      case 20: return t.max_free_mem_kbyte;
      case 8: return t.max_format_string_length;
      case 4: return t.max_sdo_client_channels;
      case 3: return t.firmware_comp_date;
      case 40: return t.n_analog_in;
      case 38: return t.n_digital_in;
      default: return t.CAN_FD_support;
    }
  };
  for (const Case& c : cases) {
    slot(c.row) = c.before;
    ConstantsNumberEdit edit;
    ASSERT_TRUE(ConstantsRow_NumberEdit(c.row, &edit));
    EXPECT_EQ(edit.value, c.before);
    // Starts with a value that no case expects, so that a call which leaves it unset is noticed.
    int32_t allTables = -1;
    EXPECT_EQ(ConstantsRow_Apply(c.row, c.entered, c.ok, &allTables), c.result) << c.row << " " << c.entered;
    EXPECT_EQ(slot(c.row), c.stored) << c.row << " " << c.entered;
    EXPECT_EQ(allTables, c.ok ? c.allTables : 0) << c.row;
  }
  ConstantsNumberEdit edit;
  ConstantsRow_NumberEdit(40, &edit);
  EXPECT_EQ(edit.prompt1, "Override the Number of ANALOG INPUTS (1..2) .");
  EXPECT_EQ(edit.help, 44);
  EXPECT_FALSE(ConstantsRow_NumberEdit(5, &edit));  // no editor
  EXPECT_EQ(ConstantsRowEditor(34), ConstantsEditor::LcdSettings);
}

TEST_F(SettingsTablesTest, NonVolatileValuesAsTyped) {
  // Blanks around a number are accepted, but the rest must be a number as a whole: "12abc" gives
  // the marker, not 12. So does 99999999999, which does not fit into 32 bits.
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"12", 12}, {" -5 ", -5}, {"", NO_VALUE_MARKER}, {"abc", NO_VALUE_MARKER},
               {"12abc", NO_VALUE_MARKER}, {"99999999999", NO_VALUE_MARKER}};
  for (const auto& c : cases) EXPECT_EQ(ParseNvValueText(c.text), c.value) << c.text;
  user_settings.nv_value[3] = 7;
  // Returns 1 when the stored value changes. Storing the marker a second time, as below, returns
  // 0.
  EXPECT_EQ(SetNvValue(3, ParseNvValueText("abc")), 1);
  EXPECT_EQ(NvValueText(user_settings.nv_value[3]), "");
  EXPECT_EQ(SetNvValue(3, NO_VALUE_MARKER), 0);
  EXPECT_EQ(SettingsRowEditor(9), SettingsEditor::Fixed);
  // Row numbers count the header here, so the last nv value is row 44, although it has index 43 in
  // the list of rows.
  EXPECT_EQ(SettingsRowEditor(44), SettingsEditor::NvValue);
  EXPECT_EQ(SettingsRowEditor(45), SettingsEditor::Fixed);
}
TEST_F(SettingsTablesTest, FontAndKeyCheckListsRebuildTheirWords) {
  // only "8 * 16 pixel" and "12 * 24 pixel" ticked; 0x200 has no item and stays
  bool fonts[kBuiltInFontItems] = {};
  fonts[4] = fonts[5] = true;
  EXPECT_EQ(FontsFromTicks(fonts, 0), 0x110);
  // Starts from a word with 0x1, 0x200 and 0x400 set. The first and last belong to items that are
  // not ticked and are cleared; 0x200 is kept and joins the ticked 0x110, which makes 0x310.
  EXPECT_EQ(FontsFromTicks(fonts, 0x200 | 0x1 | 0x400), 0x310);
  EXPECT_TRUE(FontItemTicked(9, 0x400));  // the Hershey item stands for 0x400
  EXPECT_FALSE(FontItemTicked(9, 0x200));

  // a function key count of 5 ticks "up to SIX"; confirmed unchanged it stores 6
  const int32_t keys = 5 | KEYS_ESCAPE;
  bool ticked[kSupportedKeyItems];
  std::string shown;
  for (int i = 0; i < kSupportedKeyItems; ++i) {
    ticked[i] = KeyItemTicked(i, keys);
    shown += ticked[i] ? '1' : '0';
  }
  // One digit per item: item 2 stands for the function keys, item 5 for Escape.
  EXPECT_EQ(shown, "001001000");
  EXPECT_EQ(KeysFromTicks(ticked), 6 | KEYS_ESCAPE);
  // The initializer ticks item 0 and leaves the others off. That item adds no key, so the word
  // becomes 0.
  bool none[kSupportedKeyItems] = {true};
  EXPECT_EQ(KeysFromTicks(none), 0);

  EXPECT_EQ(ParseSystemMenuKeyCode("abc"), 6);
  EXPECT_EQ(ParseSystemMenuKeyCode("7"), 7);
}
}  // namespace

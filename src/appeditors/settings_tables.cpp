// Rows and row editors of the "Settings" tab's tables.
#include "appeditors/settings_tables.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "devices/storage.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "base/tool_state.h"

namespace {
std::string Dec(int32_t v) { return std::to_string(v); }
// Shows the low 16 bits only: 0x12345 becomes "$2345".
std::string Hex4(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "$%04X", v & 0xFFFFu);
  return text;
}

// One row of a table: English and German label (null: the English one).
struct Label {
  const char* english;
  const char* german;
};

// Ordered by row id, with id 1 at position 0. Inserting a label shifts the ids that ConstantValue,
// ConstantsRowEditor, ConstantsRow_NumberEdit and ConstantsRow_Apply switch on.
const Label kConstantLabels[43] = {
    {"Hardware profile", nullptr},
    {"Software profile", nullptr},
    {"Firmware date", "Firmware-Datum"},
    {"max SDO client channels", "max. Anzahl SDO-Client-Kanäle"},
    {"max PDO channels", "max. Anzahl PDO-Kanäle"},
    {"max nr of Variables", "max. Anzahl Variablen"},
    {"max size of script sourcecode (kB)", "max. Script-Quelltext-Größe (kB)"},
    {"max format string length", "max. Format-String-Länge"},
    {"max event string length", "max. Event-String-Länge"},
    {"max reaction string length", "max. Reaktions-String-Länge"},
    {"max number of global events", "max. Anzahl globaler Events"},
    {"max elements per display page", "max. Elemente pro Display-Seite"},
    {"max. nr of pages without specials", "max. Anzahl Display-Seiten"},
    {"max page name length", "max. Länge des Namens einer Seite"},
    {"max variable name length (8..40)", "max. Länge des Namens einer Variablen (8..40)"},
    {"max nr of text messages (lines)", "max. Anzahl Text-Meldungen (Zeilen)"},
    {"max icon name length", "max. Länge des Namens eines Icons"},
    {"max number of icons", "max. Anzahl von Icons"},
    {"Icon memory shared with pages ?", "shared memory für Icons ?"},
    {"max data FLASH size (kByte)", nullptr},
    {"size of one display command", nullptr},
    {"size of one display page", nullptr},
    {"size of one text-array line", nullptr},
    {"size of one icon header", nullptr},
    {"size of one memory alloc block", nullptr},
    {"max. icon memory size", nullptr},
    {"max. font memory size (total)", nullptr},
    {"page-array in flash ?", nullptr},
    {"font-array in flash ?", nullptr},
    {"icon-array in flash ?", nullptr},
    {"logging-array in flash ?", nullptr},
    {"text-array in flash ?", nullptr},
    {"display type", "Display-Typ"},
    {"display width (pixel)", "Display-Breite (Pixel)"},
    {"display height (pixel)", "Display-Höhe (Pixel)"},
    {"supported fonts", "Unterstützte Zeichensätze"},
    {"supported graphic functions", "Unterstützte Grafik-Funktionen"},
    {"nr of digital inputs (onboard)", "Anzahl digitaler Eingänge (on-board)"},
    {"nr of digital outputs (onboard)", "Anzahl digitaler Ausgänge (on-board)"},
    {"nr of analog inputs (onboard)", "Anzahl analoger Eingänge (on-board)"},
    {"nr of analog outputs (onboard)", "Anzahl analoger Ausgänge (on-board)"},
    {"CAN FD capable ports", "CAN-FD-fähige Ports"},
    {"supported KEYS (on keyboard)", "Vorhandene TASTEN (Tastatur)"},
};

// Ids 1 to 12 in order; the value array in GeneralSettingsTableRows and the ranges in
// SettingsRowEditor rely on the same order.
const Label kSettingLabels[12] = {
    {"CAN-Baudrate Bus1", nullptr},       {"CAN-Baudrate Bus2", nullptr},
    {"CAN1 Sync Jump Width", nullptr},    {"CAN1 Sample Point (%)", nullptr},
    {"CAN2 Sync Jump Width", nullptr},    {"CAN2 Sample Point (%)", nullptr},
    {"Display Setup", nullptr},           {"Number of Pages", "Anzahl Display-Seiten"},
    {"Number of Icons", "Anzahl der Icons"}, {"Text Array Lines", "Text-Array-Zeilen"},
    {"General Options", "Allgemeine Optionen"}, {"Key code for System Menu", "Tastencode für System-Menü"},
};

// A missing German label falls back to English, so null is allowed for german but not for english.
const char* Pick(const Label& l, int32_t language) { return language == LANGUAGE_GERMAN && l.german ? l.german : l.english; }

// Formats the constants with ids 1 to 41. Rows 42 and 43 are formatted by ConstantsTableRows,
// since the text for 42 depends on the language; here they yield an empty string like any unknown
// id.
std::string ConstantValue(int32_t id) {
  const TerminalConstants& t = terminal_constants;
  switch (id) {
    case 1: return t.hardware_profile;
    case 2: return t.software_profile;
    case 3: return Dec(t.firmware_comp_date);
    case 4: return Dec(t.max_sdo_client_channels);
    case 5: return Dec(t.max_pdo_channels);
    case 6: return Dec(t.max_nr_of_variables);
    case 7: return Dec(t.steerprg_kbyte);
    case 8: return Dec(t.max_format_string_length);
    case 9: return Dec(t.max_event_string_length);
    case 10: return Dec(t.max_reaction_string_length);
    case 11: return Dec(t.max_global_events);
    case 12: return Dec(t.max_commands_per_page);
    case 13: return Dec(t.max_display_pages_without_specials);
    case 14: return Dec(t.max_page_name_length);
    case 15: return Dec(t.max_var_name_length);
    case 16: return Dec(t.max_nr_of_text_lines);
    case 17: return Dec(t.max_icon_name_length);
    case 18: return Dec(t.max_icon_count);
    case 19: return Dec(t.icons_shared);
    case 20: return Dec(t.max_free_mem_kbyte);
    case 21: return Dec(t.sizeof_eep_command);
    case 22: return Dec(t.sizeof_eep_page);
    case 23: return Dec(t.sizeof_eep_text_line - 5);
    case 24: return Dec(t.sizeof_eep_icon_header);
    case 25: return Dec(t.sizeof_alloc_block);
    case 26: return Dec(t.max_icon_memory_size);
    // Stored in kByte but shown in bytes: 64 becomes 65536.
    case 27: return Dec(t.ufonts_kbyte * 1024);
    case 28: return Dec(t.page_array_in_flash);
    case 29: return Dec(t.font_array_in_flash);
    case 30: return Dec(t.icon_array_in_flash);
    case 31: return Dec(t.logging_array_in_flash);
    case 32: return Dec(t.text_array_in_flash);
    case 33: return Dec(t.display_type);
    case 34: return Dec(t.display_width);
    case 35: return Dec(t.display_height);
    case 36: return Hex4(uint32_t(t.fonts_s));
    case 37: return GraphicFeatureText(t.graph_funcs_s);
    case 38: return Dec(t.n_digital_in);
    case 39: return Dec(t.n_digital_out);
    case 40: return Dec(t.n_analog_in);
    case 41: return Dec(t.n_analog_out);
    default: return {};
  }
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }
}  // namespace

// Joins the names of the set bits with commas: 0x11 gives "INV,BTN". Bits without a name are
// ignored, so a value made only of those reads "none".
std::string GraphicFeatureText(int32_t graphFuncs) {
  static const struct {
    int32_t bit;
    const char* text;
  } features[] = {{0x1, "INV,"}, {0x10, "BTN,"}, {0x20, "BAR,"}, {0x40, "DIA,"}, {0x100, "FNT,"}, {0x1000, "TSC,"}};
  std::string text;
  for (const auto& f : features)
    if (graphFuncs & f.bit) text += f.text;
  if (text.empty()) return "none";
  // Each name brings its own comma, so the last one is cut off. The empty case has returned
  // before, because pop_back needs at least one character.
  text.pop_back();
  return text;
}

// Tests bits 0 to 3 and numbers the ports from 1: mask 5 gives CAN1 and CAN3. Higher bits do not
// show, and each port is followed by a blank.
std::string CanFdPortText(int32_t mask, int32_t language) {
  std::string text;
  for (int i = 0; i < 4; ++i)
    if (mask & (1 << i)) text += "CAN" + std::to_string(i + 1) + " ";
  if (text.empty()) return language == LANGUAGE_GERMAN ? "keine" : "none";
  return text;
}

// The low part of the word is a number of function keys, the rest single bits. A count of 6
// together with the Enter bit gives "F1..F6,Enter".
std::string SupportedKeysText(int32_t keys) {
  std::string text;
  // A count of 0 adds no function key text at all.
  if (keys & KEYS_FKEY_COUNT_MASK) text = "F1..F" + std::to_string(keys & KEYS_FKEY_COUNT_MASK) + ",";
  static const struct {
    int32_t bit;
    const char* text;
  } named[] = {{KEYS_ENTER, "Enter,"},
               {KEYS_ESCAPE, "Escape,"},
               {KEYS_UP_DOWN, "Cursor Up/Down,"},
               {KEYS_LEFT_RIGHT, "Cursor Left/Right,"},
               {KEYS_NUMERIC, "Numeric,"}};
  for (const auto& n : named)
    if (keys & n.bit) text += n.text;
  if (text.empty()) return "none";
  text.pop_back();
  return text;
}

void ConstantsTableHeader(int32_t language, std::string* left, std::string* right) {
  *left = language == LANGUAGE_GERMAN ? "Konstante" : "Constant";
  *right = language == LANGUAGE_GERMAN ? "Wert" : "Value";
}

void GeneralSettingsTableHeader(int32_t language, std::string* left, std::string* right) {
  *left = language == LANGUAGE_GERMAN ? "Terminal-Einstellungen" : "Terminal Settings";
  *right = language == LANGUAGE_GERMAN ? "Wert" : "Value";
}

// Builds the rows afresh from terminal_constants, so a refill after an edit shows the current
// values. The id stored in each row is the one the row editor functions expect.
std::vector<SettingsRow> ConstantsTableRows(int32_t language) {
  std::vector<SettingsRow> rows;
  for (int32_t id = 1; id <= 43; ++id) {
    // These two rows take their text from bit masks through their own formatters.
    std::string value = id == 42 ? CanFdPortText(terminal_constants.CAN_FD_support, language)
                        : id == 43 ? SupportedKeysText(terminal_constants.supported_keys)
                                   : ConstantValue(id);
    rows.push_back({id, Pick(kConstantLabels[id - 1], language), value});
  }
  return rows;
}

// Returns twelve fixed rows followed by one row for each nv value. The ids run on without a gap,
// which SettingsRowEditor depends on.
std::vector<SettingsRow> GeneralSettingsTableRows(int32_t language) {
  const UserSettings& u = user_settings;
  // The position decides the row: value 0 belongs to id 1. A new setting needs its label at the
  // same place in kSettingLabels.
  const std::string values[12] = {
      Dec(u.can_bd0),
      Dec(u.can_bd1),
      Dec(u.can0_sjw),
      Dec(u.can0_sam),
      Dec(u.can1_sjw),
      Dec(u.can1_sam),
      language == LANGUAGE_GERMAN ? "zum Einstellen HIER klicken" : "  click here to configure..",
      Dec(general_settings.nr_display_pages),
      Dec(ICON_GetCount()),
      Dec(general_settings.nr_text_lines),
      Hex4(general_settings.options1),
      Hex4(general_settings.sk_code),
  };
  std::vector<SettingsRow> rows;
  for (int32_t id = 1; id <= 12; ++id) rows.push_back({id, Pick(kSettingLabels[id - 1], language), values[id - 1]});
  // nv[0] gets id 13, nv[1] id 14 and so on. A value equal to the no-value marker shows as an
  // empty cell.
  for (int32_t n = 0; n < NR_NV_VALUES; ++n)
    rows.push_back({13 + n, "nv[" + std::to_string(n) + "]", NvValueText(u.nv_value[n])});
  return rows;
}

// Decides which kind of editor a row opens. Ids without a case, such as 5 or 21, cannot be edited.
ConstantsEditor ConstantsRowEditor(int32_t id) {
  switch (id) {
    case 1: case 2: return ConstantsEditor::Profile;
    // The ids listed for Number must match the cases in ConstantsRow_NumberEdit and
    // ConstantsRow_Apply: without the former there is no prompt, without the latter the entered
    // value is not stored.
    case 3: case 4: case 6: case 7: case 8: case 12: case 13: case 15: case 16: case 20:
    case 38: case 39: case 40: case 41: case 42: return ConstantsEditor::Number;
    case 33: case 34: case 35: return ConstantsEditor::LcdSettings;
    case 36: return ConstantsEditor::Fonts;
    case 37: return ConstantsEditor::GraphicFunctions;
    case 43: return ConstantsEditor::Keys;
    default: return ConstantsEditor::None;
  }
}

// Fills in the prompts, the help topic and the current value for a numeric row. Returns false and
// leaves *edit untouched for an id without a numeric editor.
bool ConstantsRow_NumberEdit(int32_t id, ConstantsNumberEdit* edit) {
  const char* warning = "Be careful not to exceed firmware capability !";
  TerminalConstants& t = terminal_constants;
  // Returns true so that a case can fill the structure and report success in a single statement.
  auto set = [&](std::string p1, const char* p2, int32_t help, int32_t value) {
    edit->prompt1 = std::move(p1);
    edit->prompt2 = p2;
    edit->help = help;
    edit->value = value;
    return true;
  };
  // Builds the first prompt from a name and an upper limit. The limit is only text here; the
  // entered value is tested in ConstantsRow_Apply.
  auto override_ = [](const char* what, int max) {
    char text[120];
    std::snprintf(text, sizeof text, "Override the %s (1..%d) .", what, max);
    return std::string(text);
  };
  switch (id) {
    case 3: return set("Enter FIRMWARE compilation date, YYYYMMDD.", "Must not exceed the target's real value !", 0,
                       t.firmware_comp_date);
    case 13: return set("Set the maximum number of display pages.", warning, 520, t.max_display_pages_without_specials);
    case 12: return set("Set max number of definition lines per page.", warning, 0, t.max_commands_per_page);
    case 16: return set("Max number of text array lines (usually 1024).", warning, 0, t.max_nr_of_text_lines);
    case 20: return set("Max size of the DATA FLASH in kByte (norm=512).", warning, 520, t.max_free_mem_kbyte);
    case 6: return set("Max number of application variables .", warning, 0, t.max_nr_of_variables);
    case 15: return set("Max length of a DISPLAY VARIABLE name .", warning, 0, t.max_var_name_length);
    case 8: return set("Max length of the 'format' string (\"display line\"), Chars.", warning, 0,
                       t.max_format_string_length);
    case 7: return set("Max size of the script sourcecode, kByte.", warning, 0, t.steerprg_kbyte);
    case 4: return set(override_("\"Number SDO CLIENTS\"", 16), warning, 44, t.max_sdo_client_channels);
    case 38: return set(override_("Number of DIGITAL INPUTS", 16), warning, 44, t.n_digital_in);
    case 39: return set(override_("Number of DIGITAL OUTPUTS", 16), warning, 44, t.n_digital_out);
    case 40: return set(override_("Number of ANALOG INPUTS", 2), warning, 44, t.n_analog_in);
    case 41: return set(override_("Number of ANALOG OUTPUTS", 2), warning, 44, t.n_analog_out);
    case 42: return set("Override the bitmask for CAN FD capable ports:", "Bit 0 (mask 1) represents 'CAN 1', etc.",
                        337, t.CAN_FD_support);
    default: return false;
  }
}

// Stores the result of a numeric edit. Most rows return 1 even after Cancel or a rejected value,
// while rows 38 to 42 return 1 only if the constant really changed. Unknown ids change nothing and
// return 0.
int ConstantsRow_Apply(int32_t id, int32_t value, bool ok, int32_t* allTables) {
  TerminalConstants& t = terminal_constants;
  int32_t refresh = 0;
  // Stays 0 unless a case that affects further tables sets it after OK.
  auto changedIfDifferent = [&](int32_t& slot, int32_t low, int32_t high, bool anyValue) {
    // Cancel, a value out of range and an unchanged value all leave the slot alone. With anyValue
    // set, low and high are not looked at.
    if (!ok || (!anyValue && (value < low || value > high)) || slot == value) return 0;
    slot = value;
    return 1;
  };
  int result = 1;  // shown: refill and mark
  switch (id) {
    case 3:
      // The comma operator keeps both assignments under the if, so Cancel neither changes the date
      // nor requests a refresh.
      if (ok) t.firmware_comp_date = value, refresh = 127;
      break;
    case 13:
      // Out-of-range input is rejected rather than limited: 300 leaves the old number of pages in
      // place.
      if (ok && value >= 5 && value <= 256) t.max_display_pages_without_specials = value;
      break;
    case 12:
      if (ok && value >= 10 && value <= 100) t.max_commands_per_page = value;
      break;
    case 16:
      // Out-of-range input is limited here: 5000 is stored as 4096 and -1 as 0.
      if (ok) t.max_nr_of_text_lines = Clamp(value, 0, 4096);
      break;
    case 20:
      if (ok) t.max_free_mem_kbyte = Clamp(value, 64, 4096);
      break;
    case 6:
      // The refresh is requested after every OK, even if the limited value equals the old one.
      if (ok) t.max_nr_of_variables = Clamp(value, 10, 255), refresh = 119;
      break;
    case 15:
      if (ok) t.max_var_name_length = Clamp(value, 8, 40), refresh = 119;
      break;
    case 8:
      if (ok) t.max_format_string_length = Clamp(value, 32, 511), refresh = 119;
      break;
    case 7:
      if (ok) t.steerprg_kbyte = Clamp(value, 0, 256), refresh = 119;
      break;
    case 4:
      if (ok && value >= 1 && value <= 16) t.max_sdo_client_channels = value;
      break;
    // Entering 16 is accepted; 17 leaves the field unchanged and returns 0.
    case 38: result = changedIfDifferent(t.n_digital_in, 0, 16, false); break;
    case 39: result = changedIfDifferent(t.n_digital_out, 0, 16, false); break;
    case 40: result = changedIfDifferent(t.n_analog_in, 0, 8, false); break;
    case 41: result = changedIfDifferent(t.n_analog_out, 0, 8, false); break;
    // The value is a bit mask, so no range applies and the two zeros are unused.
    case 42: result = changedIfDifferent(t.CAN_FD_support, 0, 0, true); break;
    default: result = 0;
  }
  // A null pointer is allowed for callers that do not need the refresh value. Otherwise it is
  // written in every case, with 0 as the default.
  if (allTables) *allTables = refresh;
  return result;
}

// Maps a table row to its editor. Row 0 is the heading, and rows without an editor, such as 9 with
// the icon count, are Fixed.
SettingsEditor SettingsRowEditor(int32_t row) {
  if (row == 0) return SettingsEditor::Headline;
  if (row >= 1 && row <= 6) return SettingsEditor::CanSettings;
  if (row == 7) return SettingsEditor::DisplaySetup;
  if (row == 8 || row == 10) return SettingsEditor::MemoryDistribution;
  if (row == 11 || row == 12) return SettingsEditor::GeneralOptions;
  // The same offset of 13 is used when GeneralSettingsTableRows numbers the nv rows.
  if (row >= 13 && row < 13 + NR_NV_VALUES) return SettingsEditor::NvValue;
  return SettingsEditor::Fixed;
}

// Reads a decimal number with optional blanks around it: " 42 " gives 42. Null, blank text,
// trailing characters as in "12x" and numbers outside 32 bits give NO_VALUE_MARKER.
int32_t ParseNvValueText(const char* text) {
  if (!text) return NO_VALUE_MARKER;
  while (*text == ' ') ++text;
  if (!*text) return NO_VALUE_MARKER;
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an older error would otherwise reject a
  // good number.
  errno = 0;
  // Parsing in 64 bits lets a number just outside the 32-bit range be recognised instead of being
  // cut to a wrong value.
  const long long v = std::strtoll(text, &end, 10);
  while (end && *end == ' ') ++end;
  // If end equals text, no digits were read. The test still holds after the blank-skipping loop,
  // because text no longer starts with a blank.
  if (end == text || (end && *end) || errno || v < INT32_MIN || v > INT32_MAX) return NO_VALUE_MARKER;
  return int32_t(v);
}

// Counterpart of ParseNvValueText: the marker becomes an empty string, which parses back to the
// marker.
std::string NvValueText(int32_t value) { return value == NO_VALUE_MARKER ? std::string() : Dec(value); }

// Returns 1 only if the stored value changed; an index outside the array is ignored and returns 0.
int SetNvValue(int32_t n, int32_t value) {
  if (n < 0 || n >= NR_NV_VALUES) return 0;
  const bool changed = user_settings.nv_value[n] != value;
  user_settings.nv_value[n] = value;
  return changed ? 1 : 0;
}

const CheckListItem kBuiltInFontList[kBuiltInFontItems] = {
    {"4 * 6 pixel", 0x1},    {"6 * 8 pixel", 0x2},    {"7 * 12 pixel", 0x4},   {"8 * 8 pixel", 0x8},
    {"8 * 16 pixel", 0x10},  {"12 * 24 pixel", 0x100}, {"16 * 16 pixel", 0x20}, {"16 * 32 pixel", 0x40},
    {"32 * 32 pixel", 0x80}, {"Hershey fonts (0x200)", 0x400},
};

// The first four items hold a function key count, the others a single bit. KeyItemTicked and
// KeysFromTicks depend on this split at item 4, so the order must stay.
const CheckListItem kSupportedKeyList[kSupportedKeyItems] = {
    {"NO dedicated function keys", 0},
    {"up to THREE function keys (F1..F3)", 3},
    {"up to SIX function keys (F1..F6)", 6},
    {"more than SIX function keys", 15},
    {"ENTER key", KEYS_ENTER},
    {"ESCAPE key", KEYS_ESCAPE},
    {"Cursor Up/Down", KEYS_UP_DOWN},
    {"Cursor Left/Right", KEYS_LEFT_RIGHT},
    {"Numeric keyboard", KEYS_NUMERIC},
};

bool FontItemTicked(int item, int32_t fonts) {
  return item >= 0 && item < kBuiltInFontItems && (fonts & kBuiltInFontList[item].bit);
}

// Combines the ticked fonts with those bits of the old value that have no item in the list. With
// old 0x1001 and only the 0x2 item ticked, 0x1 is cleared, 0x1000 is kept and the result is
// 0x1002.
int32_t FontsFromTicks(const bool ticked[kBuiltInFontItems], int32_t old) {
  int32_t listed = 0, fonts = 0;
  for (int i = 0; i < kBuiltInFontItems; ++i) {
    // Collects the bits the list can control, ticked or not; only these may be cleared from the
    // old value.
    listed |= kBuiltInFontList[i].bit;
    if (ticked[i]) fonts |= kBuiltInFontList[i].bit;
  }
  return (old & ~listed) | fonts;
}

// The first four items act as one choice of function key range: a count of 5 ticks item 2 alone.
// The remaining items each test their own bit.
bool KeyItemTicked(int item, int32_t keys) {
  const int32_t count = keys & KEYS_FKEY_COUNT_MASK;
  switch (item) {
    case 0: return count == 0;
    case 1: return count >= 1 && count <= 3;
    case 2: return count >= 4 && count <= 6;
    case 3: return count > 6;
    default: return item < kSupportedKeyItems && (keys & kSupportedKeyList[item].bit);
  }
}

// Builds the word from the ticks alone, without the old value. A count is therefore rounded up to
// the top of its range on the way through the list: 2 returns as 3, 4 as 6 and 7 as 15.
int32_t KeysFromTicks(const bool ticked[kSupportedKeyItems]) {
  // If several ranges are ticked the largest wins; with none ticked the count is 0, the same as
  // for item 0.
  int32_t keys = ticked[3] ? 15 : ticked[2] ? 6 : ticked[1] ? 3 : 0;
  for (int i = 4; i < kSupportedKeyItems; ++i)
    if (ticked[i]) keys |= kSupportedKeyList[i].bit;
  return keys;
}

// Uses the decimal parser of the nv values; empty or unreadable text falls back to key code 6. A
// readable number is returned as it is, including 0.
int32_t ParseSystemMenuKeyCode(const char* text) {
  const int32_t v = ParseNvValueText(text);
  return v == NO_VALUE_MARKER ? 6 : v;
}

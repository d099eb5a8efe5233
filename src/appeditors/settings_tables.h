// The "Settings" tab's two read-only tables: the terminal constants (43 rows)
// and the terminal settings with the non-volatile values (44 rows), their
// labels in English or German, and the rules of each row's editor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SettingsRow {
  int32_t id;  // the row's number in its table (1..)
  std::string label;
  std::string value;
};

// Rows of the constants table (ids 1..43) and of the settings table (1..44)
// for a language (49 German, else English).
std::vector<SettingsRow> ConstantsTableRows(int32_t language);
std::vector<SettingsRow> GeneralSettingsTableRows(int32_t language);
// Header cells of the two tables.
void ConstantsTableHeader(int32_t language, std::string* left, std::string* right);
void GeneralSettingsTableHeader(int32_t language, std::string* left, std::string* right);

// "INV,BTN,..." of graph_funcs_s; "none" when empty.
std::string GraphicFeatureText(int32_t graphFuncs);
// "CAN1 CAN2 " of the CAN FD mask; "keine" (49) or "none" when empty.
std::string CanFdPortText(int32_t mask, int32_t language);
// "F1..F15,Enter,..." of supported_keys; "none" when empty.
std::string SupportedKeysText(int32_t keys);

// What a click on a constants row opens.
enum class ConstantsEditor { None, Profile, Number, Fonts, GraphicFunctions, Keys, LcdSettings };
ConstantsEditor ConstantsRowEditor(int32_t id);

// The number dialog of a constants row: its two labels, help topic and preset.
struct ConstantsNumberEdit {
  std::string prompt1, prompt2;
  int32_t help = 0;
  int32_t value = 0;
};
bool ConstantsRow_NumberEdit(int32_t id, ConstantsNumberEdit* edit);
// Takes the dialog's answer (stored only after OK, within the row's rule).
// Returns 1 when the tables are refilled and the application marked (rows that
// count as changed whenever shown, or a changed value); *allTables gets the
// flags of the refresh of all tables the row asks for (0 none).
int ConstantsRow_Apply(int32_t id, int32_t value, bool ok, int32_t* allTables);

// What a click on a settings row opens.
enum class SettingsEditor { Headline, CanSettings, DisplaySetup, MemoryDistribution, GeneralOptions, NvValue, Fixed };
SettingsEditor SettingsRowEditor(int32_t row);
// A non-volatile value as typed: an integer, else unset (NO_VALUE_MARKER).
int32_t ParseNvValueText(const char* text);
// The nv value's text for its dialog and cell: decimal, empty when unset.
std::string NvValueText(int32_t value);
// Stores nv[n]; 1 when it changed.
int SetNvValue(int32_t n, int32_t value);

// ---- the check lists of the built-in fonts and the supported keys ----

struct CheckListItem {
  const char* text;
  int32_t bit;  // fonts: the bit of fonts_s; keys: the bit, or the key count (items 0..3)
};
constexpr int kBuiltInFontItems = 10, kSupportedKeyItems = 9;
extern const CheckListItem kBuiltInFontList[kBuiltInFontItems];
extern const CheckListItem kSupportedKeyList[kSupportedKeyItems];
bool FontItemTicked(int item, int32_t fonts);
// The fonts word from the ticked items; bits without an item (0x200 ...) are kept.
int32_t FontsFromTicks(const bool ticked[kBuiltInFontItems], int32_t old);
bool KeyItemTicked(int item, int32_t keys);
int32_t KeysFromTicks(const bool ticked[kSupportedKeyItems]);
// The system menu's key code as typed; 6 when it cannot be read.
int32_t ParseSystemMenuKeyCode(const char* text);

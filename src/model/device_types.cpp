/*
 * Looks device names up in a built-in table and writes the target's limits into the shared
 * terminal_constants, which the key-list, firmware and expression-length queries read back. A
 * profile is built in layers, each overwriting the one before: the table row, the ARM7 limits if
 * the row's processor takes them, then the model's own values. SetDefaultTerminalConstants clears
 * the whole record, so it belongs before ApplyDeviceProfile; called afterwards it discards the
 * profile. The key-name conversions use their own tables and leave the constants alone.
 */
#include "model/device_types.h"

#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"

TerminalConstants terminal_constants;
int32_t TerminalCanBitrateKbit = 125;

namespace {
// Null-terminated key lists for the table rows; GetFunctionKeyNames returns them as they are when
// supported_keys is 0.
const char* const kKeysF3[] = {"F1", "F2", "F3", nullptr};
const char* const kKeysF4[] = {"F1", "F2", "F3", "F4", nullptr};
const char* const kKeysF10[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", nullptr};

// Row order matters: an abbreviated name takes the first row that begins with it, so "STELVO_2"
// means the landscape model. The empty row closes the table and must stay last.
const DeviceType kDeviceTypes[] = {
    {"Tovik", 128, 64, 1, 167, 20060529, 48, 31, 3, kKeysF3, 0},
    {"QVR-Quillon", 320, 240, 16, 2478, 20151001, 368, 1279, 4, kKeysF3, 0},
    {"Oskaro-Quillon", 320, 240, 16, 1788, 20151001, 368, 1279, 4, kKeysF3, 0},
    {"VeltrinAv1", 128, 160, 16, 1788, 20150603, 48, 127, 4, kKeysF3, 0},
    {"VeltrinBv1", 240, 320, 8, 2468, 20150603, 4464, 1279, 4, kKeysF3, 0},
    {"VeltrinBv2", 240, 320, 16, 1788, 20150420, 4464, 1279, 4, kKeysF3, 0},
    {"VeltrinCv1", 240, 320, 16, 2478, 20150603, 4464, 1279, 6, kKeysF3, 0},
    {"VeltrinC_CM3", 240, 320, 16, 1788, 20190115, 368, 2047, 6, kKeysF3, 0},
    {"ZMR320", 320, 240, 1, 167, 20090209, 369, 1087, 5, kKeysF3, 0},
    {"STELVO_1_Landscape", 320, 240, 1, 167, 20081202, 369, 1087, 4, kKeysF3, 0},
    {"STELVO_1_Portrait", 240, 320, 1, 167, 20081202, 369, 1087, 4, kKeysF3, 0},
    {"XUTCedar", 320, 240, 16, 2478, 20170810, 4464, 1279, 4, kKeysF3, 0},
    {"XUTCedario", 320, 240, 16, 2478, 20110406, 4464, 1279, 4, kKeysF3, 0},
    {"XUTDune", 800, 480, 16, 2478, 20111121, 4464, 1279, 4, kKeysF3, 0},
    {"STELVO_2_Landscape", 480, 272, 8, 2468, 20180115, 4464, 1279, 4, kKeysF3, 0},
    {"STELVO_2_Portrait", 272, 480, 8, 2468, 20180115, 4464, 1279, 4, kKeysF3, 0},
    {"STELVO_3_Landscape", 480, 272, 16, 1788, 20180115, 4464, 2047, 4, kKeysF3, 0},
    {"STELVO_3_Portrait", 272, 480, 16, 1788, 20180115, 4464, 2047, 4, kKeysF3, 0},
    {"STELVO_4_Landscape", 800, 480, 16, 4357, 20180115, 4464, 2047, 4, kKeysF3, 0},
    {"STELVO_4_Portrait", 480, 800, 16, 4357, 20180115, 4464, 2047, 4, kKeysF3, 0},
    {"STELVO_5_Landscape", 480, 272, 16, 1064, 20190909, 4464, 2047, 4, kKeysF3, 1},
    {"STELVO_5_Portrait", 272, 480, 16, 1064, 20190909, 4464, 2047, 4, kKeysF3, 1},
    {"Korvo_Box_1", 800, 480, 16, 4357, 20180115, 4464, 2047, 4, kKeysF3, 0},
    {"Mosk", 320, 240, 1, 167, 20081202, 369, 63, 4, kKeysF3, 0},
    {"MoskP", 240, 320, 1, 167, 20081202, 369, 63, 4, kKeysF3, 0},
    {"XUTAlder", 128, 64, 1, 8051, 20030317, 48, 7, 1, kKeysF4, 0},
    {"XUTElm", 128, 64, 1, 2468, 20110127, 304, 255, 1, kKeysF4, 0},
    {"Tirz", 320, 240, 1, 167, 20030101, 48, 31, 2, kKeysF4, 0},
    {"TirzCO", 320, 240, 4, 167, 20030101, 48, 31, 2, kKeysF4, 0},
    {"Ovra_TFT_L", 320, 240, 8, 2468, 20101103, 4464, 255, 0, kKeysF10, 0},
    {"Ovra_TFT_P", 240, 320, 8, 2468, 20101103, 4464, 255, 0, kKeysF10, 0},
    {"", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0},
};
// Leaves out the closing empty row. Counted in, it would make DeviceTypeNameOrNull return "" for
// one index too many instead of null.
constexpr int kDeviceTypeRows = int(sizeof kDeviceTypes / sizeof kDeviceTypes[0]) - 1;

// Processors whose table row brings the ARM7 limits. 1788, 4357 and 1064 are not among them;
// models with these processors get the limits only where their ModelValues entry sets limits.
bool IsArm7Processor(int32_t code) {
  switch (code) {
    case 2148: case 2292: case 2294: case 2378: case 2468: case 2478: return true;
    default: return false;
  }
}

// Values a device profile sets for one family of models (the final values, after
// the ARM7 limits where the family takes them).
struct ModelValues {
  // Names not filled in are null and are skipped by the search.
  const char* names[3];
  const char* software_profile;  // null: unchanged
  bool limits;                   // ends with ApplyArm7Limits
  int32_t sdo, pdo, vars, fmt, ev, re, cmds, pages;
  int32_t page_name, var_name, icon_name;
  int32_t glob, lines;
  int32_t size_cmd, size_page, size_text_line;
  int32_t shared, free_kbyte;  // free_kbyte -1: unchanged
  int32_t icon_mem;
  int32_t display_type, width, height;
  int32_t fonts, zoom, gfx, touch, script;
  int32_t dio_in, dio_out;
  int32_t keys, font_array;
  int32_t script_mem_blocks;  // 0: unchanged
};

// The values are positional, in the field order of ModelValues: a field inserted in the struct
// without a value in each row shifts all the numbers after it.
const ModelValues kModelValues[] = {
    {{"Tovik"}, "XUTV2", false, 2, 6, 100, 80, 40, 70, 20, 60, 8, 16, 8, 20, 1024, 116, 2340, 25,
     1, -1, 8192, 1, 128, 64, 7, 0, 369, 0, 0, 0, 0, 211, 0, 0},
    {{"ZMR320"}, "XUTV2", false, 2, 6, 150, 80, 40, 70, 30, 200, 8, 16, 8, 20, 1024, 118, 3558, 25,
     1, -1, 8192, 1, 128, 64, 7, 0, 369, 0, 0, 2, 2, 214, 0, 0},
    {{"XUTAlder", "VESPER"}, "XUTV1", false, 2, 4, 32, 66, 25, 48, 15, 120, 8, 8, 8, 20, 1024, 116, 1800, 25,
     1, -1, 8192, 1, 128, 64, 7, 0, 49, 0, 0, 0, 0, 244, 0, 0},
    {{"Ovra_TFT_L", "Ovra_TFT_P"}, "XUTV2", false, 16, 6, 100, 80, 40, 70, 20, 60, 8, 16, 8, 20, 1024, 116, 2340, 25,
     1, 832, 8192, 1, 128, 64, 7, 0, 368, 0, 0, 2, 2, 211, 0, 0},
    {{"QVR-Quillon", "Oskaro-Quillon"}, nullptr, true, 0, 0, 255, 511, 128, 128, 50, 255, 8, 16, 8, 100, 4096, 152, 7688, 85,
     2, 832, 0, 8, 320, 240, 255, 1, 368, 0, 256, 0, 0, 240, 1, 0},
    {{"VeltrinAv1"}, nullptr, true, 2, 2, 255, 511, 128, 128, 40, 255, 16, 40, 16, 100, 4096, 152, 7688, 85,
     2, 832, 0, 8, 128, 160, 127, 1, 48, 0, 128, 0, 0, 240, 1, 0},
    {{"VeltrinBv1"}, nullptr, true, 16, 6, 255, 511, 128, 128, 100, 255, 16, 40, 8, 100, 4096, 152, 7688, 85,
     2, 832, 0, 8, 320, 240, 255, 1, 368, 1, 256, 16, 16, 212, 1, 0},
    {{"VeltrinCv1"}, nullptr, true, 16, 6, 255, 511, 128, 128, 100, 255, 16, 40, 8, 100, 4096, 152, 7688, 85,
     2, 832, 0, 16, 320, 240, 255, 1, 4464, 1, 256, 16, 16, 468, 1, 0},
    {{"VeltrinC_CM3"}, nullptr, true, 16, 6, 255, 511, 128, 128, 100, 255, 16, 40, 8, 100, 4096, 152, 7688, 85,
     2, 832, 0, 16, 320, 240, 2047, 1, 368, 0, 256, 16, 16, 468, 1, 0},
    {{"XUTCedar"}, nullptr, true, 16, 6, 255, 511, 128, 128, 50, 255, 8, 16, 8, 100, 4096, 152, 7688, 85,
     2, 832, 0, 8, 320, 240, 1279, 1, 4464, 1, 128, 16, 16, 214, 1, 0},
    {{"XUTElm"}, "XUTV2", true, 16, 6, 255, 511, 128, 128, 50, 255, 8, 40, 8, 100, 4096, 152, 7688, 85,
     2, 832, 0, 1, 128, 64, 255, 1, 304, 1, 64, 16, 16, 244, 1, 0},
    {{"STELVO_2_Landscape", "STELVO_2_Portrait"}, nullptr, true, 16, 6, 255, 511, 128, 128, 100, 255, 16, 40, 8, 100, 4096, 152, 7688, 85,
     2, 832, 0, 8, 480, 272, 255, 1, 4464, 1, 256, 2, 2, 211, 1, 0},
    {{"STELVO_3_Landscape", "STELVO_3_Portrait"}, nullptr, true, 16, 6, 255, 511, 128, 128, 100, 255, 16, 40, 8, 100, 4096, 152, 7688, 85,
     2, 832, 0, 16, 480, 272, 255, 1, 4464, 1, 256, 2, 2, 211, 1, 0},
    {{"STELVO_4", "STELVO_4_Landscape", "STELVO_4_Portrait"}, nullptr, true, 16, 6, 255, 511, 128, 128, 100, 255, 16, 40, 8, 100, 4096, 400, 16384, 85,
     2, 832, 0, 16, 800, 480, 255, 1, 4464, 1, 256, 2, 2, 211, 1, 16384},
};

// Compares whole names through CompareNoCase, whereas FindDeviceType is case-sensitive and takes
// abbreviations. The two can therefore disagree: "STELVO_3" finds a row but no values here, and
// "VESPER" finds values here but no row.
const ModelValues* FindModelValues(const char* name) {
  for (const ModelValues& m : kModelValues)
    for (const char* n : m.names)
      if (n && CompareNoCase(n, name) == 0) return &m;
  return nullptr;
}

// Overwrites what the table row and the keyboard type set before. For "Tovik" keyboard type 3
// gives keys 243, and the 211 stored here then removes the ESC bit (0x20).
void ApplyModelValues(const ModelValues& m) {
  TerminalConstants& tc = terminal_constants;
  if (m.software_profile) StrCopyBounded(tc.software_profile, m.software_profile, 41);
  tc.max_sdo_client_channels = m.sdo;
  tc.max_pdo_channels = m.pdo;
  tc.max_nr_of_variables = m.vars;
  tc.max_format_string_length = m.fmt;
  tc.max_event_string_length = m.ev;
  tc.max_reaction_string_length = m.re;
  tc.max_commands_per_page = m.cmds;
  tc.max_display_pages_without_specials = m.pages;
  tc.max_page_name_length = m.page_name;
  tc.max_var_name_length = m.var_name;
  tc.max_icon_name_length = m.icon_name;
  tc.max_global_events = m.glob;
  tc.max_nr_of_text_lines = m.lines;
  tc.sizeof_eep_command = m.size_cmd;
  tc.sizeof_eep_page = m.size_page;
  tc.sizeof_eep_text_line = m.size_text_line;
  tc.icons_shared = m.shared;
  // With -1 the amount set earlier stays, by the defaults or by the ARM7 limits of the row.
  if (m.free_kbyte >= 0) tc.max_free_mem_kbyte = m.free_kbyte;
  tc.max_icon_memory_size = m.icon_mem;
  tc.display_type = m.display_type;
  tc.display_width = m.width;
  tc.display_height = m.height;
  tc.fonts_s = m.fonts;
  tc.text_zoom_s = m.zoom;
  tc.bitmap_zoom_s = m.zoom;
  tc.graph_funcs_s = m.gfx;
  tc.touch_panel_s = m.touch;
  tc.steerprg_kbyte = m.script;
  tc.n_digital_in = m.dio_in;
  tc.n_digital_out = m.dio_out;
  tc.supported_keys = m.keys;
  tc.font_array_in_flash = m.font_array;
  // 0 keeps the present block count, which is 4096 after SetDefaultTerminalConstants; the STELVO_4
  // models raise it to 16384.
  if (m.script_mem_blocks) tc.script_mem_blocks = m.script_mem_blocks;
  // Shared by every model with own values.
  tc.max_icon_count = 20;
  // This and the following assignments also take back defaults: the icon header shrinks from 28 to
  // 22 bytes, and the clip window, user fonts and analog channels go to 0.
  tc.sizeof_alloc_block = 16;
  tc.sizeof_eep_icon_header = 22;
  tc.page_array_in_flash = 1;
  tc.icon_array_in_flash = 1;
  tc.logging_array_in_flash = 1;
  tc.text_array_in_flash = 1;
  tc.clip_window_s = 0;
  tc.trend_diagram_s = 0;
  tc.alarm_journal_s = 0;
  tc.user_funcs_s = 0;
  tc.ufonts_kbyte = 0;
  tc.n_analog_in = 0;
  tc.n_analog_out = 0;
  // Last, so that the limits have the final word over the values above. The present rows already
  // hold the same numbers and 40 to 100 commands per page, so the call matters when a row is
  // edited.
  if (m.limits) ApplyArm7Limits();
}

// Copies display geometry and drawing capabilities only. Keys, firmware date and CAN FD ports are
// left to the caller, because the defaults and a device profile treat them differently.
void TakeRowValues(const DeviceType& row) {
  TerminalConstants& tc = terminal_constants;
  tc.display_width = int32_t(row.display_width);
  tc.display_height = int32_t(row.display_height);
  tc.display_type = int32_t(row.bits_per_pixel);
  tc.graph_funcs_s = int32_t(row.graph_funcs);
  tc.fonts_s = int32_t(row.fonts);
}

struct KeyName {
  const char* name;
  int code;
};
// Several names may share a code, and KeyCodeToName returns the first: 17 gives "ALPHA", 8 gives
// "BACK" and 13 gives "ENTER". Reordering the aliases changes the names it returns.
const KeyName kKeyNames[] = {
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F}, {"F6", 0x40},
    {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44}, {"F11", 0x45}, {"F12", 0x46},
    {"ESC", 27}, {"TAB", 9}, {"HELP", 15}, {"ALPHA", 17}, {"A_TO_Z", 17}, {"BACK", 8}, {"BS", 8},
    {"ENTER", 13}, {"RET", 13},
    {"NR_0", '0'}, {"NR_1", '1'}, {"NR_2", '2'}, {"NR_3", '3'}, {"NR_4", '4'},
    {"NR_5", '5'}, {"NR_6", '6'}, {"NR_7", '7'}, {"NR_8", '8'}, {"NR_9", '9'},
    {"DOT", '.'}, {"PLUS", '+'}, {"MODE", 16}, {"SAVE", 14},
    {"LEFT", 0x4B}, {"RIGHT", 0x4D}, {"UP", 0x48}, {"DOWN", 0x50},
};
// Letter keys: names only, KeyCodeToName gives them as numbers.
const KeyName kLetterKeys[] = {{"A", 'a'}, {"B", 'b'}, {"C", 'c'}, {"D", 'd'}, {"E", 'e'},
                               {"F", 'f'}, {"X", 'x'}, {"Y", 'y'}, {"Z", 'z'}};

}  // namespace

// Exact match first, then abbreviation, both case-sensitive. The result points into the constant
// table and stays valid; null means unknown.
const DeviceType* FindDeviceType(const char* name) {
  // An empty name names no device: it must not turn into the first row.
  if (!name || name[0] == 0) return nullptr;
  // A full name that also begins a longer one, such as "Mosk" and "MoskP", finds its own row here
  // whatever the row order.
  for (int i = 0; i < kDeviceTypeRows; ++i)
    if (std::strcmp(kDeviceTypes[i].name, name) == 0) return &kDeviceTypes[i];
  // The given name must be the beginning of the row's name, not the reverse: "Veltrin" finds
  // VeltrinAv1, but "TirzCO2" finds nothing.
  size_t len = std::strlen(name);
  for (int i = 0; i < kDeviceTypeRows; ++i)
    if (std::strncmp(kDeviceTypes[i].name, name, len) == 0) return &kDeviceTypes[i];
  return nullptr;
}

// For callers that need a string in any case: an index out of range gives "".
const char* DeviceTypeNameAt(int n) {
  const char* name = DeviceTypeNameOrNull(n);
  return name ? name : "";
}

const char* DeviceTypeNameOrNull(int n) {
  // Null past the last row lets a caller list the names by counting up from 0 until null.
  if (n < 0 || n >= kDeviceTypeRows) return nullptr;
  return kDeviceTypes[n].name;
}

// Settles the hardware profile as well as returning it: a known current name stays, else the
// tool's default is taken if it is known, else "XUTsim". The pointer leads into
// terminal_constants, so its text changes with the next profile.
const char* GetSimulatedDeviceName() {
  TerminalConstants& tc = terminal_constants;
  if (FindDeviceType(tc.hardware_profile)) return tc.hardware_profile;
  // The default is stored as written, even if it is an abbreviation; only ApplyDeviceProfile
  // stores the row's full name. "XUTsim" has no row, so after that fallback each later call tries
  // the default again.
  if (FindDeviceType(ToolSet.DefaultHwProfile)) StrCopyBounded(tc.hardware_profile, ToolSet.DefaultHwProfile, sizeof tc.hardware_profile);
  else StrCopyBounded(tc.hardware_profile, "XUTsim", sizeof tc.hardware_profile);
  return tc.hardware_profile;
}

// Each output may be null. For an unknown name the result is 0 and the outputs keep their values,
// so the caller must check it before using them.
int GetDeviceDisplaySize(const char* name, int* width, int* height, int* bitsPerPixel, int* keyboardType) {
  const DeviceType* row = FindDeviceType(name);
  if (!row) return 0;
  if (width) *width = int(row->display_width);
  if (height) *height = int(row->display_height);
  if (bitsPerPixel) *bitsPerPixel = int(row->bits_per_pixel);
  if (keyboardType) *keyboardType = int(row->keyboard_type);
  return 1;
}

// An unknown name counts as not ARM7, which gives it the smaller limit of 13 in
// GetMaxCanMessageIds.
int IsArm7DeviceType(const char* name) {
  const DeviceType* row = FindDeviceType(name);
  return row && IsArm7Processor(row->processor) ? 1 : 0;
}

int GetMaxCanMessageIds(const char* name) { return IsArm7DeviceType(name) ? 127 : 13; }

// Turns the supported_keys bits into a null-terminated name list. 211 is 0xD3: the low four bits
// give F1 to F3, then follow ENTER, UP, DOWN, LEFT and RIGHT. The list is one static array, so a
// caller that needs it beyond the next call must copy it.
const char* const* GetFunctionKeyNames() {
  static const char* const kFNames[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
                                        "F9", "F10", "F11", "F12", "F13", "F14", "F15"};
  static const char* const kDigitNames[] = {"NR_0", "NR_1", "NR_2", "NR_3", "NR_4",
                                            "NR_5", "NR_6", "NR_7", "NR_8", "NR_9"};
  // Returned list, rebuilt by each call; it holds nothing a reset must clear.
  static const char* list[100];
  int32_t keys = terminal_constants.supported_keys;
  // No key bits set: the list comes from the device's table row, or is F1 to F10 for an unknown
  // device.
  if (keys == 0) {
    const DeviceType* row = FindDeviceType(terminal_constants.hardware_profile);
    return row ? row->key_names : kKeysF10;
  }
  int n = 0;
  // The mask allows at most 15, exactly the size of kFNames; widening it would read past that
  // array. With all the bits set the list takes 31 names and the null, well within its 100
  // entries.
  for (int i = 0; i < (keys & KEYS_FKEY_COUNT_MASK); ++i) list[n++] = kFNames[i];
  if (keys & KEYS_ENTER) list[n++] = "ENTER";
  if (keys & KEYS_ESCAPE) list[n++] = "ESC";
  if (keys & KEYS_UP_DOWN) { list[n++] = "UP"; list[n++] = "DOWN"; }
  if (keys & KEYS_LEFT_RIGHT) { list[n++] = "LEFT"; list[n++] = "RIGHT"; }
  if (keys & KEYS_NUMERIC)
    for (const char* d : kDigitNames) list[n++] = d;
  list[n] = nullptr;
  return list;
}

// Tries the key names, then the letters, then a number. "A" gives 97; KeyCodeToName writes 97 as
// "#97", and the '#' is removed below so that this form can be read back.
int KeyNameToCode(const char* text) {
  if (!text) return 0;
  for (const KeyName& k : kKeyNames)
    if (CompareNoCase(k.name, text) == 0) return k.code;
  for (const KeyName& k : kLetterKeys)
    if (CompareNoCase(k.name, text) == 0) return k.code;
  if (text[0] == '#') ++text;
  return ParseDecimalValue(text);
}

// Known codes return constant text, others "#" and the number. The longest, "#-2147483648", needs
// 13 bytes with its terminator and fits the buffer.
const char* KeyCodeToName(int code) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char buffer[16];
  for (const KeyName& k : kKeyNames)
    if (k.code == code) return k.name;
  std::snprintf(buffer, sizeof buffer, "#%d", code);
  return buffer;
}

// Checks the part before the first dot: a letter, then up to seven letters, digits or underscores.
// What follows the dot is not examined, so "ABCDEFGH.TXT" passes. On success errorText is left
// unchanged.
int ValidateShortName(const char* name, char* errorText) {
  constexpr size_t kErrorSize = 40;
  auto fail = [errorText](const char* format, int c) {
    if (errorText) std::snprintf(errorText, kErrorSize, format, c);
    return 0;
  };
  if (!name) return fail("illegal pointer", 0);
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // An empty name fails here too, since its terminator is no letter.
  if (!isLetter(name[0])) return fail("illegal 1st char (%c)", name[0]);
  for (int i = 1; name[i] != 0 && name[i] != '.'; ++i) {
    char c = name[i];
    // Tested before the character itself, so a ninth character is reported as a length error even
    // when it is also illegal.
    if (i >= 8) return fail("name too long (max 8 chars)", 0);
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_') return fail("illegal char (%c)", c);
  }
  return 1;
}

// Maps a keyboard type to key bits: type 5 gives 502, or 0x1F6, which is six function keys plus
// all the other groups. Type 6 gives 468, or 0x1D4: four function keys and no ESC.
void SetKeyboardType(int keyboardType) {
  int32_t keys;
  switch (keyboardType) {
    case 1: keys = 244; break;
    case 2: case 3: keys = 243; break;
    case 4: keys = 211; break;
    case 5: keys = 502; break;
    case 6: keys = 468; break;
    // Type 0 and unknown types keep the present keys.
    default: return;
  }
  terminal_constants.supported_keys = keys;
}

void SetDefaultTerminalConstants() {
  TerminalConstants& tc = terminal_constants;
  // Also empties hardware_profile, so the GetSimulatedDeviceName call below chooses again from the
  // tool's default instead of keeping the previous device.
  std::memset(&tc, 0, sizeof tc);
  tc.script_mem_blocks = 4096;
  // With this date FirmwareSupports gives 0 for feature 4, which needs 20150602, and 1 for the
  // others, which need 20091127.
  tc.firmware_comp_date = 20150227;
  GetSimulatedDeviceName();
  tc.max_sdo_client_channels = 16;
  tc.max_pdo_channels = 6;
  tc.max_nr_of_variables = 255;
  tc.max_format_string_length = 511;
  tc.max_event_string_length = 128;
  tc.max_reaction_string_length = 128;
  tc.max_commands_per_page = 100;
  tc.max_display_pages_without_specials = 256;
  tc.max_page_name_length = 16;
  tc.max_var_name_length = 40;
  tc.max_icon_name_length = 8;
  tc.max_icon_count = 256;
  tc.icons_shared = 2;
  tc.sizeof_alloc_block = 16;
  tc.max_free_mem_kbyte = 0;
  tc.sizeof_eep_command = 656;
  tc.sizeof_eep_page = 65704;
  tc.sizeof_eep_icon_header = 28;
  tc.max_global_events = 100;
  tc.max_icon_memory_size = 1048576;
  tc.display_type = 1;
  tc.display_width = 320;
  tc.display_height = 240;
  tc.sizeof_eep_text_line = 88;
  tc.text_array_in_flash = 1;
  tc.max_nr_of_text_lines = 4096;
  tc.fonts_s = 31;
  tc.text_zoom_s = 1;
  tc.bitmap_zoom_s = 0;
  tc.clip_window_s = 1;
  tc.graph_funcs_s = 0;
  tc.ufonts_kbyte = 128;
  tc.steerprg_kbyte = 256;
  tc.n_digital_in = 6;
  tc.n_digital_out = 4;
  tc.n_analog_in = 1;
  tc.n_analog_out = 1;
  tc.supported_keys = 502;
  // The row's display and keys replace the defaults above, so this must come after them. "XUTsim"
  // has no row and keeps 320 x 240 at 1 bit with keys 502. The row's firmware date and ARM7 limits
  // are not applied here.
  if (const DeviceType* row = FindDeviceType(tc.hardware_profile)) {
    TakeRowValues(*row);
    SetKeyboardType(int(row->keyboard_type));
  }
}

// Sets fixed limits and only clamps the commands per page: 20 becomes 40, 50 stays, 128 becomes
// 100. Call it after the values it limits are stored, or they overwrite it.
void ApplyArm7Limits() {
  TerminalConstants& tc = terminal_constants;
  tc.icons_shared = 2;
  tc.max_free_mem_kbyte = 832;
  tc.max_icon_memory_size = 0;
  tc.max_display_pages_without_specials = 255;
  tc.max_nr_of_variables = 255;
  tc.max_format_string_length = 511;
  tc.max_event_string_length = 128;
  tc.max_reaction_string_length = 128;
  if (tc.max_commands_per_page < 40) tc.max_commands_per_page = 40;
  if (tc.max_commands_per_page > 100) tc.max_commands_per_page = 100;
  tc.max_global_events = 100;
  tc.max_nr_of_text_lines = 4096;
  tc.sizeof_eep_text_line = 85;
}

// Returns 1 only when the model has values of its own. A result of 0 does not mean that nothing
// happened: "XUTDune" has no such values, yet its row, keys and ARM7 limits have been applied.
int ApplyDeviceProfile(const char* model, const char* softwareProfile) {
  TerminalConstants& tc = terminal_constants;
  // Set first, so that a model without a row does not keep the date of the profile applied before.
  tc.firmware_comp_date = 20150227;
  // Null keeps the present software profile. A model's own values can still replace the given one,
  // as "XUTV2" does for XUTElm.
  if (softwareProfile) StrCopyBounded(tc.software_profile, softwareProfile, 41);
  const DeviceType* row = FindDeviceType(model);
  if (row) {
    // Stores the full row name, so "STELVO_2" becomes "STELVO_2_Landscape" and later lookups match
    // exactly.
    StrCopyBounded(tc.hardware_profile, row->name, 41);
    TakeRowValues(*row);
    tc.firmware_comp_date = int32_t(row->firmware_date);
    tc.CAN_FD_support = int32_t(row->can_fd_ports);
    if (row->keyboard_type != 0) SetKeyboardType(int(row->keyboard_type));
    if (IsArm7Processor(row->processor)) ApplyArm7Limits();
  }
  // Searches with the name as given, not with the row's: the abbreviation "STELVO_2" gets its row
  // but no model values, and the result is 0.
  const ModelValues* m = model ? FindModelValues(model) : nullptr;
  if (!m) return 0;
  ApplyModelValues(*m);
  return 1;
}

int FirmwareSupports(int feature) {
  const TerminalConstants& tc = terminal_constants;
  // Dates are yyyymmdd numbers, so a plain comparison orders them by time.
  if (feature == 4) return tc.firmware_comp_date >= 20150602 ? 1 : 0;
  return (tc.display_type >= 8 || tc.firmware_comp_date >= 20091127) ? 1 : 0;
}

// The date is tested before the processor: Tirz (167, 20030101) gets 20, while ZMR320 (167,
// 20090209) gets 22. A newer device that is unknown or has another processor gets 64.
int GetMaxVarExprLength() {
  const TerminalConstants& tc = terminal_constants;
  if (tc.firmware_comp_date < 20050217) return 20;
  if (const DeviceType* row = FindDeviceType(tc.hardware_profile)) {
    if (row->processor == 167) return 22;
    if (row->processor == 8051) return 20;
  }
  return 64;
}

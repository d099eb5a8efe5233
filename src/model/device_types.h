// Device types, terminal constants and device profiles: the target terminal's
// capabilities and limits, the key names of its keyboard and its display geometry.
#pragma once
#include <cstdint>

// The target's capabilities and limits, in file order.
struct TerminalConstants {
  int32_t max_sdo_client_channels;
  int32_t max_pdo_channels;
  int32_t max_nr_of_variables;
  int32_t max_format_string_length;
  int32_t max_event_string_length;
  int32_t max_reaction_string_length;
  int32_t max_commands_per_page;
  int32_t max_display_pages_without_specials;
  int32_t max_page_name_length;
  int32_t max_var_name_length;
  int32_t max_icon_name_length;
  int32_t max_icon_count;
  int32_t icons_shared;
  int32_t sizeof_alloc_block;
  int32_t max_free_mem_kbyte;
  int32_t sizeof_eep_command;
  int32_t sizeof_eep_page;
  int32_t sizeof_eep_icon_header;
  int32_t max_global_events;
  int32_t max_icon_memory_size;
  int32_t page_array_in_flash;
  int32_t font_array_in_flash;
  int32_t icon_array_in_flash;
  int32_t logging_array_in_flash;
  int32_t display_type;
  int32_t display_width;
  int32_t display_height;
  int32_t sizeof_eep_text_line;
  int32_t text_array_in_flash;
  int32_t max_nr_of_text_lines;
  int32_t fonts_s;
  int32_t text_zoom_s;
  int32_t bitmap_zoom_s;
  int32_t clip_window_s;
  int32_t graph_funcs_s;
  int32_t trend_diagram_s;
  int32_t alarm_journal_s;
  int32_t user_funcs_s;
  int32_t touch_panel_s;
  int32_t ufonts_kbyte;
  int32_t steerprg_kbyte;
  int32_t script_mem_blocks;
  int32_t n_digital_in;
  int32_t n_digital_out;
  int32_t n_analog_in;
  int32_t n_analog_out;
  int32_t supported_keys;
  int32_t bootup_display;
  int32_t firmware_comp_date;
  int32_t CAN_FD_support;
  char hardware_profile[84];
  int32_t hardware_profile_read;
  char software_profile[84];
  int32_t software_profile_read;
};
extern TerminalConstants terminal_constants;

// Default CAN bit rate of the terminal's ports in kbit/s (tool setting).
extern int32_t TerminalCanBitrateKbit;

// supported_keys bits.
enum : int32_t {
  KEYS_FKEY_COUNT_MASK = 0x0F,
  KEYS_ENTER = 0x10,
  KEYS_ESCAPE = 0x20,
  KEYS_UP_DOWN = 0x40,
  KEYS_LEFT_RIGHT = 0x80,
  KEYS_NUMERIC = 0x100,
};

// One row of the built-in device-type table.
struct DeviceType {
  char name[84];
  uint32_t display_width;
  uint32_t display_height;
  uint32_t bits_per_pixel;
  int32_t processor;
  uint32_t firmware_date;  // yyyymmdd
  uint32_t graph_funcs;
  uint32_t fonts;
  uint32_t keyboard_type;  // 0 none
  const char* const* key_names;
  uint32_t can_fd_ports;
};

const DeviceType* FindDeviceType(const char* name);
const char* DeviceTypeNameAt(int n);
const char* DeviceTypeNameOrNull(int n);
const char* GetSimulatedDeviceName();
int GetDeviceDisplaySize(const char* name, int* width, int* height, int* bitsPerPixel,
                         int* keyboardType = nullptr);
int IsArm7DeviceType(const char* name);
int GetMaxCanMessageIds(const char* name);
const char* const* GetFunctionKeyNames();
int KeyNameToCode(const char* text);
const char* KeyCodeToName(int code);
int ValidateShortName(const char* name, char* errorText);  // errorText holds 40 bytes or is null
void SetDefaultTerminalConstants();
int ApplyDeviceProfile(const char* model, const char* softwareProfile);
void ApplyArm7Limits();
void SetKeyboardType(int keyboardType);
// 1 when the target's firmware has a feature: 4 by a compile date from
// 2015-06-02, the others by a display type from 8 or a date from 2009-11-27.
int FirmwareSupports(int feature);
// Longest variable expression the target's firmware takes.
int GetMaxVarExprLength();


/*
 * Checks device lookups, the constants a profile loads, key names and the CAN helpers against
 * literal expected values. Nearly everything works on the global terminal_constants, which the
 * fixture reloads from the XUTsim default before each test; a test then applies a profile or edits
 * a field and reads the result back. The CAN tests swap in a fake back-end and a scripted message
 * box, both steered through globals, and put the previous state back when they finish.
 */
#include "model/device_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "can/can_intf_settings.h"
#include "can/ucan.h"
#include "can/ucan_driver.h"
#include "devices/lcd_sim_hotspots.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_text.h"
#include "platform/message_box.h"
#include "base/msg_log.h"
#include "shell/shell_helpers.h"
#include "base/tool_settings.h"
#include "devices/device_setup.h"

namespace {
// The reference member is only a short name for the global, so whatever a test writes through tc
// is seen by the functions under test.
class DeviceTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the reset, which takes its values from the profile named here.
    StrCopyBounded(ToolSet.DefaultHwProfile, "XUTsim", sizeof ToolSet.DefaultHwProfile);
    SetDefaultTerminalConstants();
  }
  TerminalConstants& tc = terminal_constants;
};

// Mosk is both a row of its own and the beginning of MoskP, so the exact match has to win.
// STELVO_4 has no exact row and is found as the beginning of STELVO_4_Landscape.
TEST_F(DeviceTypes, FindDeviceTypeExactThenPrefix) {
  ASSERT_NE(FindDeviceType("Mosk"), nullptr);
  EXPECT_STREQ(FindDeviceType("Mosk")->name, "Mosk") << "exact before prefix";
  EXPECT_STREQ(FindDeviceType("MoskP")->name, "MoskP");
  EXPECT_STREQ(FindDeviceType("STELVO_4")->name, "STELVO_4_Landscape");
  EXPECT_EQ(FindDeviceType("stelvo_4"), nullptr) << "case matters";
  EXPECT_EQ(FindDeviceType("XUTsim"), nullptr);
  // An empty name must not become the first row (a 128x64 device).
  EXPECT_EQ(FindDeviceType(""), nullptr);
  EXPECT_EQ(FindDeviceType(nullptr), nullptr);
}

// Valid indexes are 0 to 30. Outside them one accessor gives an empty string and the other a null
// pointer, so callers must test for the right one.
TEST_F(DeviceTypes, TableHas31Rows) {
  EXPECT_STREQ(DeviceTypeNameAt(0), "Tovik");
  EXPECT_STREQ(DeviceTypeNameAt(30), "Ovra_TFT_P");
  EXPECT_STREQ(DeviceTypeNameAt(31), "");
  EXPECT_STREQ(DeviceTypeNameAt(-1), "");
  EXPECT_NE(DeviceTypeNameOrNull(30), nullptr);
  EXPECT_EQ(DeviceTypeNameOrNull(31), nullptr);
}

// XUTsim has no row in the device table, so these values come from the defaults alone.
TEST_F(DeviceTypes, DefaultsWithTheSimulatorDevice) {
  EXPECT_STREQ(tc.hardware_profile, "XUTsim");
  EXPECT_EQ(tc.display_width, 320);
  EXPECT_EQ(tc.display_height, 240);
  EXPECT_EQ(tc.display_type, 1);
  EXPECT_EQ(tc.supported_keys, 502);
  EXPECT_EQ(tc.script_mem_blocks, 4096);
  EXPECT_EQ(tc.firmware_comp_date, 20150227);
  EXPECT_EQ(tc.sizeof_eep_command, 656);
  EXPECT_EQ(tc.sizeof_eep_page, 65704);
  EXPECT_EQ(tc.text_array_in_flash, 1);
  EXPECT_EQ(tc.max_icon_memory_size, 1048576);
}

TEST_F(DeviceTypes, DefaultsTakeTheRowOfTheDefaultProfile) {
  StrCopyBounded(ToolSet.DefaultHwProfile, "Tovik", sizeof ToolSet.DefaultHwProfile);
  // Emptied so that the name checked below must have been written by the reset.
  tc.hardware_profile[0] = 0;
  SetDefaultTerminalConstants();
  EXPECT_STREQ(tc.hardware_profile, "Tovik");
  EXPECT_EQ(tc.display_width, 128);
  EXPECT_EQ(tc.display_height, 64);
  EXPECT_EQ(tc.fonts_s, 31);
  EXPECT_EQ(tc.graph_funcs_s, 48);
  EXPECT_EQ(tc.supported_keys, 243);
}

TEST_F(DeviceTypes, ProfileSetsConstantsAndDisplayGeometry) {
  // Puts the remembered geometry and the change flag into a known state, so the 1 expected below
  // comes from this test's own call and not from an earlier test.
  ResetAppliedDisplayGeometry();
  LcdSimLayoutChanged = 0;

  EXPECT_EQ(ApplyDeviceProfile("XUTCedar", "XUTV2"), 1);
  EXPECT_STREQ(tc.hardware_profile, "XUTCedar");
  EXPECT_STREQ(tc.software_profile, "XUTV2");
  EXPECT_EQ(tc.display_type, 8) << "model values win over the row's 16 bits";
  EXPECT_EQ(tc.display_width, 320);
  EXPECT_EQ(tc.display_height, 240);
  EXPECT_EQ(tc.firmware_comp_date, 20170810);
  EXPECT_EQ(tc.max_commands_per_page, 50);
  EXPECT_EQ(tc.max_display_pages_without_specials, 255);
  EXPECT_EQ(tc.sizeof_eep_text_line, 85);
  EXPECT_EQ(tc.max_free_mem_kbyte, 832);
  EXPECT_EQ(tc.max_icon_count, 20);
  EXPECT_EQ(tc.sizeof_eep_icon_header, 22);
  EXPECT_EQ(tc.clip_window_s, 0);
  EXPECT_EQ(tc.supported_keys, 214);
  EXPECT_EQ(tc.steerprg_kbyte, 128);
  EXPECT_EQ(tc.touch_panel_s, 1);

  ApplyTargetDisplayGeometry();
  EXPECT_EQ(LCD_Screen.bitsPerPixel, 8);
  EXPECT_EQ(LCD_Screen.width, 320);
  EXPECT_EQ(LCD_Screen.height, 240);
  EXPECT_EQ(LCD_Screen.bytesPerLine, 320) << "the driver was set up for the new geometry";
  EXPECT_EQ(LcdSimLayoutChanged, 1);

  LcdSimLayoutChanged = 0;
  // A marker no real setup would produce: it survives only if a second call with the same geometry
  // leaves the driver alone.
  LCD_Screen.bytesPerLine = 12345;
  ApplyTargetDisplayGeometry();
  EXPECT_EQ(LCD_Screen.bytesPerLine, 12345) << "nothing changed";
  EXPECT_EQ(LcdSimLayoutChanged, 0);

  // Type 2 at 128x64 is corrected to 1 in the constants themselves, not just in the driver. One
  // bit per pixel then gives 128 / 8 = 16 bytes per line.
  tc.display_type = 2;
  tc.display_width = 128;
  tc.display_height = 64;
  ApplyTargetDisplayGeometry();
  EXPECT_EQ(tc.display_type, 1);
  EXPECT_EQ(LCD_Screen.bitsPerPixel, 1);
  EXPECT_EQ(LCD_Screen.width, 128);
  EXPECT_EQ(LCD_Screen.height, 64);
  EXPECT_EQ(LCD_Screen.bytesPerLine, 16);
}

// The result is 1 only where model values exist; a table row alone does not give 1. The defaults
// are reloaded between cases so that no value carries over from the previous profile.
TEST_F(DeviceTypes, ProfilesOfFamiliesAndOutsiders) {
  EXPECT_EQ(ApplyDeviceProfile("STELVO_4", nullptr), 1);
  EXPECT_STREQ(tc.hardware_profile, "STELVO_4_Landscape");
  EXPECT_EQ(tc.script_mem_blocks, 16384);
  EXPECT_EQ(tc.sizeof_eep_command, 400);
  EXPECT_EQ(tc.sizeof_eep_page, 16384);
  EXPECT_EQ(tc.firmware_comp_date, 20180115);
  EXPECT_EQ(tc.display_width, 800);

  SetDefaultTerminalConstants();
  // The table lookup is case-sensitive, so the lower-case name finds no row and only the model
  // values apply. With a null software profile the model picks one, XUTV2 here and XUTV1 for
  // VESPER.
  EXPECT_EQ(ApplyDeviceProfile("tovik", nullptr), 1) << "model names ignore case";
  EXPECT_STREQ(tc.software_profile, "XUTV2");
  EXPECT_EQ(tc.max_free_mem_kbyte, 0) << "unchanged";
  EXPECT_EQ(tc.max_display_pages_without_specials, 60);
  EXPECT_EQ(tc.supported_keys, 211);

  SetDefaultTerminalConstants();
  EXPECT_EQ(ApplyDeviceProfile("VESPER", nullptr), 1);
  EXPECT_EQ(tc.firmware_comp_date, 20150227) << "VESPER is no table row";
  EXPECT_STREQ(tc.software_profile, "XUTV1");
  EXPECT_EQ(tc.max_nr_of_variables, 32);

  SetDefaultTerminalConstants();
  // Returns 0 although the row was applied, as the width of 800 shows, so 0 does not mean that
  // nothing changed.
  EXPECT_EQ(ApplyDeviceProfile("XUTDune", nullptr), 0) << "no model values";
  EXPECT_EQ(tc.display_width, 800);
  EXPECT_EQ(tc.max_free_mem_kbyte, 832) << "ARM7 limits";
  EXPECT_EQ(tc.sizeof_eep_text_line, 85);

  SetDefaultTerminalConstants();
  // 77 is a marker: an unknown device must leave it alone, while the software profile passed in is
  // stored even though the call returns 0.
  tc.max_nr_of_variables = 77;
  EXPECT_EQ(ApplyDeviceProfile("NoSuchThing", "XUTV9"), 0);
  EXPECT_STREQ(tc.software_profile, "XUTV9");
  EXPECT_EQ(tc.max_nr_of_variables, 77);

  SetDefaultTerminalConstants();
  EXPECT_EQ(ApplyDeviceProfile("", nullptr), 0);
  EXPECT_EQ(tc.display_width, 320) << "an empty name applies no row";
}

TEST_F(DeviceTypes, DeviceQueries) {
  int w = 0, h = 0, bpp = 0, keyboard = 0;
  EXPECT_EQ(GetDeviceDisplaySize("VeltrinAv1", &w, &h, &bpp, &keyboard), 1);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 160);
  EXPECT_EQ(bpp, 16);
  EXPECT_EQ(keyboard, 4);
  EXPECT_EQ(GetDeviceDisplaySize("XUTsim", &w, nullptr, nullptr), 0);
  EXPECT_EQ(IsArm7DeviceType("VeltrinBv1"), 1);
  EXPECT_EQ(IsArm7DeviceType("VeltrinBv2"), 0);
  EXPECT_EQ(GetMaxCanMessageIds("XUTCedar"), 127);
  EXPECT_EQ(GetMaxCanMessageIds("Tovik"), 13);
  EXPECT_EQ(GetMaxCanMessageIds(""), 13);
}

TEST_F(DeviceTypes, KeyboardTypesGiveKeySets) {
  const int expected[] = {502, 244, 243, 243, 211, 502, 468, 502};
  for (int type = 0; type < 8; ++type) {
    // Restored on each pass so that one type's result cannot leak into the next. Types 0, 5 and 7
    // are expected to end with this same value.
    tc.supported_keys = 502;
    SetKeyboardType(type);
    EXPECT_EQ(tc.supported_keys, expected[type]) << type;
  }
}

TEST_F(DeviceTypes, FunctionKeyNamesConvertBack) {
  tc.supported_keys = 502;
  std::vector<std::string> names;
  // The list has no count; a null pointer ends it.
  for (const char* const* p = GetFunctionKeyNames(); *p; ++p) names.push_back(*p);
  EXPECT_EQ(names, (std::vector<std::string>{"F1", "F2", "F3", "F4", "F5", "F6", "ENTER", "ESC", "UP", "DOWN",
                                             "LEFT", "RIGHT", "NR_0", "NR_1", "NR_2", "NR_3", "NR_4", "NR_5",
                                             "NR_6", "NR_7", "NR_8", "NR_9"}))
      << "F1..F6, Enter, Escape, both cursor pairs and the digits";
  for (const std::string& n : names) {
    int code = KeyNameToCode(n.c_str());
    EXPECT_NE(code, 0) << n;
    EXPECT_STREQ(KeyCodeToName(code), n.c_str());
  }

  // With no supported keys set, the list follows the hardware profile name instead: four keys for
  // XUTElm, at least ten for XUTsim. It is fetched again after the profile changes.
  tc.supported_keys = 0;
  StrCopyBounded(tc.hardware_profile, "XUTElm", sizeof tc.hardware_profile);
  const char* const* list = GetFunctionKeyNames();
  EXPECT_STREQ(list[3], "F4");
  EXPECT_EQ(list[4], nullptr);
  StrCopyBounded(tc.hardware_profile, "XUTsim", sizeof tc.hardware_profile);
  list = GetFunctionKeyNames();
  EXPECT_STREQ(list[9], "F10");
}

// Names are matched without regard to case, and a single letter gives its lower-case code, so Z
// becomes 'z'. Aliases do not convert back: "bs" gives 8, but 8 is named BACK. Codes without a
// name become # and the decimal number, a form KeyNameToCode also reads; 0 means unknown.
TEST_F(DeviceTypes, KeyNamesAndCodes) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"F1", 0x3B}, {"f12", 0x46}, {"esc", 27},     {"A_TO_Z", 17}, {"bs", 8},   {"RET", 13},
      {"NR_7", '7'}, {"dot", '.'}, {"PLUS", '+'},   {"Down", 0x50}, {"a", 'a'},  {"Z", 'z'},
      {"#65", 65},   {"66", 66},   {"nonsense", 0}, {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyNameToCode(c.name), c.code) << c.name;
  EXPECT_STREQ(KeyCodeToName(17), "ALPHA");
  EXPECT_STREQ(KeyCodeToName(8), "BACK");
  EXPECT_STREQ(KeyCodeToName('a'), "#97");
  EXPECT_STREQ(KeyCodeToName(1000), "#1000");
}

// The limit of 8 applies to the part before the dot: ICON1234.BMP passes, while ICON12345 has 9
// characters and fails.
TEST_F(DeviceTypes, ValidateShortName) {
  char err[80];
  struct Case {
    const char* name;
    int valid;
    const char* error;
  } cases[] = {
      {"ICON1234.BMP", 1, ""},
      {"a_b", 1, ""},
      {"ICON12345", 0, "name too long (max 8 chars)"},
      {"1ICON", 0, "illegal 1st char (1)"},
      {"IC-ON", 0, "illegal char (-)"},
      {nullptr, 0, "illegal pointer"},
  };
  for (const Case& c : cases) {
    // Cleared so that text from the previous case cannot be mistaken for this one's.
    err[0] = 0;
    EXPECT_EQ(ValidateShortName(c.name, err), c.valid) << c.error;
    EXPECT_STREQ(err, c.error);
  }
  // The error buffer is optional, even when the name is refused.
  EXPECT_EQ(ValidateShortName("1x", nullptr), 0);
}

// A stand-in adapter back-end whose status and reset the tests steer.
int g_fakeOpen = 0;
int g_fakeStatus = 0;
int g_fakeResets = 0;
// The entries are positional and must follow the order of UcanDriver's members. Only lambdas
// without captures convert to plain function pointers, which is why the steered state lives in
// globals.
const UcanDriver kFakeDriver = {
    "fake", [](char*, int) { return 1; }, [] {}, nullptr, nullptr, nullptr,
    [] { return g_fakeOpen; }, [] { return g_fakeStatus; },
    [] { ++g_fakeResets; return 1; }, nullptr, nullptr, nullptr, nullptr, nullptr};

// Holds the fake back-end in place for one scope. The driver must be registered and the settings
// applied before UCAN_Init, which is to open through them.
struct FakeAdapter {
  FakeAdapter() {
    UCAN_ResetModule();
    UCAN_RegisterDriver(UCAN_INTF_KVASER, &kFakeDriver);
    CanIntf_Settings.interfaceType = UCAN_INTF_KVASER;
    CanIntf_ApplySettings();
    UCAN_Init(&CanIntf_Settings);
  }
  ~FakeAdapter() {
    // Runs while the fake is still registered, so that closing can go through the same back-end
    // that was opened.
    UCAN_Exit();
    UCAN_RegisterDriver(UCAN_INTF_KVASER, nullptr);
    CanIntf_DefaultSettings(&CanIntf_Settings);
    CanIntf_ApplySettings();
    UCAN_ResetModule();
  }
};

int g_boxAnswer = 2;
// Stands in for the user: it shows nothing and returns whatever the test put into g_boxAnswer.
int AnswerBox(const char*, const char*, uint32_t, int32_t) { return g_boxAnswer; }

// The box answers 2 during the first two checks, which would give 0 if it were asked, so their
// result of 1 shows that no question came up. Once the bus is off, 2 gives 0, 7 gives 1 without a
// reset, and 6 gives 1 after exactly one reset.
TEST_F(DeviceTypes, BusOffQuestion) {
  FakeAdapter adapter;
  MessageBoxHook before = MsgBox_SetHook(AnswerBox);
  g_fakeOpen = 0;
  g_fakeStatus = 0x80;
  EXPECT_EQ(AskResetCanBusOff(), 1) << "interface closed";
  g_fakeOpen = 1;
  g_fakeStatus = 0;
  EXPECT_EQ(AskResetCanBusOff(), 1) << "not bus off";
  g_fakeStatus = 0x80;
  int resets = g_fakeResets;
  g_boxAnswer = 2;
  EXPECT_EQ(AskResetCanBusOff(), 0);
  g_boxAnswer = 7;
  EXPECT_EQ(AskResetCanBusOff(), 1);
  EXPECT_EQ(g_fakeResets, resets);
  g_boxAnswer = 6;
  EXPECT_EQ(AskResetCanBusOff(), 1);
  EXPECT_EQ(g_fakeResets, resets + 1);
  // Leaves the fake closed and the former hook installed, since both are global and would affect
  // later tests.
  g_fakeOpen = 0;
  g_fakeStatus = 0;
  MsgBox_SetHook(before);
}

TEST_F(DeviceTypes, ReopenCanInterfaceLogsAFailure) {
  int32_t source, level;
  char text[300];
  // Drains older messages, so that the first one read below comes from ReopenCanInterface.
  while (MsgQueue_Get(&source, &level, text, sizeof text)) {
  }
  UCAN_ResetModule();
  CanIntf_Settings.interfaceType = UCAN_INTF_NONE;
  ReopenCanInterface();
  ASSERT_EQ(MsgQueue_Get(&source, &level, text, sizeof text), 1);
  EXPECT_STREQ(text, "Error: No interface selected, cannot initialize \"UCAN\" !");
  EXPECT_EQ(level, MSG_LEVEL_WARNING);
  EXPECT_STREQ(UCAN_StatusText, "");
  {
    FakeAdapter adapter;  // opens through the back-end: nothing logged
    // Emptied again after the adapter is set up, so that only the reopening is judged.
    while (MsgQueue_Get(&source, &level, text, sizeof text)) {
    }
    ReopenCanInterface();
    EXPECT_EQ(MsgQueue_Get(&source, &level, text, sizeof text), 0) << text;
  }
}
}  // namespace

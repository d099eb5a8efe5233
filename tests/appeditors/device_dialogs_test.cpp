// Rules of the memory distribution and the device and LCD dialogs: numbers as
// typed, the icon memory (negative refused), the device list's preselection,
// what OK stores with the simulator's limits, the ARM7 adaptation offer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appeditors/device_dialogs.h"
#include "appeditors/setup_dialog_rules.h"
#include "base/common_text.h"
#include "log_lines.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "project/project_editing.h"
#include "project/tool_module.h"
#include "terminal_fixture.h"

namespace {
using DeviceDialogs = TerminalTest;

TEST_F(DeviceDialogs, NumbersAreReadOnlyWhenTheWholeFieldIsOne) {
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {{"12", true, 12}, {" 240 ", true, 240}, {"-5", true, -5}, {"", false, 0},
               {"abc", false, 0}, {"12abc", false, 0}, {"99999999999", false, 0}};
  for (const auto& c : cases) {
    int32_t v = 77;
    EXPECT_EQ(DeviceDlg_ReadInt(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 77) << c.text;
  }
}

TEST_F(DeviceDialogs, IconMemoryOfTheTypedCountsGoesNegativeWhenTheyDoNotFit) {
  TerminalConstants& tc = terminal_constants;
  tc.icons_shared = 1;
  tc.max_display_pages_without_specials = 10;
  tc.sizeof_eep_page = 1000;
  tc.sizeof_eep_text_line = 10;
  tc.max_icon_memory_size = 0;
  tc.sizeof_alloc_block = 16;
  general_settings.nr_display_pages = 8;
  general_settings.nr_text_lines = 50;
  const int32_t icons = 32 + EstimateIconMemory();
  const struct {
    const char* pages;
    const char* lines;
    int32_t free;
  } cases[] = {
      {"8", "100", 2000 - 1000 - icons},  // fits
      {"9", "100", 1000 - 1000 - icons},  // the icons' own blocks no longer fit
      {"abc", "100", 2000 - 1000 - icons},  // an unreadable field is the current setting
      {"8", "", 2000 - 500 - icons},
      {"10", "0", -icons},
  };
  for (const auto& c : cases) EXPECT_EQ(MemDist_IconMemory(c.pages, c.lines), c.free) << c.pages << "/" << c.lines;

  ApplicationModified = 0;
  MemDist_Apply("6", "x");
  EXPECT_EQ(general_settings.nr_display_pages, 6);
  EXPECT_EQ(general_settings.nr_text_lines, 50);  // unreadable: unchanged
  EXPECT_NE(ApplicationModified, 0);
}

TEST_F(DeviceDialogs, PreselectionTakesTheEqualNameElseTheFirstThatBeginsWithTheProfile) {
  const std::vector<std::string> names = {"Ab", "beta", "BetaX", "Gamma1", "a"};
  const struct {
    const char* profile;
    int index;
  } cases[] = {{"BETA", 1}, {"betax", 2}, {"gam", 3}, {"zzz", -1}, {"", 0},
               {"A", 4},   // equal name wins over the first one it begins
               {"ab", 0}};
  for (const auto& c : cases) EXPECT_EQ(LcdDlg_PreselectIndex(names, c.profile), c.index) << c.profile;
  // The real table: an empty profile selects its first device.
  EXPECT_EQ(LcdDlg_PreselectIndex(TargetProfile_HardwareNames(), ""), 0);
  EXPECT_EQ(LcdDlg_DisplayTypeItem(16), 3);
  EXPECT_EQ(LcdDlg_DisplayTypeItem(2), -1);
}

TEST_F(DeviceDialogs, OkStoresTheGeometryWithinTheSimulatorsLimitsAndTheDevicesBits) {
  TerminalConstants& tc = terminal_constants;
  const struct {
    const char* width;
    const char* height;
    int32_t w, h;
    bool warned;
  } cases[] = {{"320", "240", 320, 240, false},
               {"abc", "", 200, 100, false},  // unreadable: unchanged
               {"10", "900", 128, 800, true}};
  for (const auto& c : cases) {
    StrCopyBounded(tc.hardware_profile, "Custom", sizeof tc.hardware_profile);
    tc.display_width = 200, tc.display_height = 100, tc.display_type = 4;
    tc.graph_funcs_s = 0x11, tc.fonts_s = 0x200;
    DrainLog();
    LcdDlgChoice choice;
    choice.width = c.width, choice.height = c.height;
    EXPECT_EQ(LcdDlg_Apply(choice), c.warned ? 0 : 1) << c.width;
    EXPECT_EQ(tc.display_width, c.w) << c.width;
    EXPECT_EQ(tc.display_height, c.h) << c.height;
    EXPECT_EQ(tc.display_type, 4);  // no combo item: unchanged
    // without a selected device the profile and its bits stay
    EXPECT_STREQ(tc.hardware_profile, "Custom");
    EXPECT_EQ(tc.graph_funcs_s, 0x11);
    EXPECT_EQ(tc.fonts_s, 0x200);
    const std::vector<std::string> log = DrainLog();
    const bool warned = !log.empty() && log[0].find("\"display width\" limited from 10 to 128") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << (log.empty() ? "" : log[0]);
  }

  // A device without its defaults: name and bits only.
  tc.max_nr_of_variables = 33;
  LcdDlgChoice plain;
  plain.device = "VeltrinAv1";
  plain.width = "128", plain.height = "160", plain.typeItem = 3;
  LcdDlg_Apply(plain);
  EXPECT_STREQ(tc.hardware_profile, "VeltrinAv1");
  EXPECT_EQ(tc.graph_funcs_s, 48);
  EXPECT_EQ(tc.fonts_s, 127);
  EXPECT_EQ(tc.display_type, 16);
  EXPECT_EQ(tc.max_nr_of_variables, 33);

  // With the defaults box the device's constants and keyboard come too.
  LcdDlgChoice defaults = plain;
  defaults.device = "Tovik";
  defaults.defaults = true;
  LcdDlg_Apply(defaults);
  EXPECT_STREQ(tc.hardware_profile, "Tovik");
  EXPECT_EQ(tc.max_nr_of_variables, 100);
  EXPECT_EQ(tc.supported_keys, 243);  // keyboard type 3
  EXPECT_EQ(tc.display_width, 128);   // the fields still decide the geometry
  EXPECT_EQ(tc.display_height, 160);
}

TEST_F(DeviceDialogs, Arm7AdaptationIsOfferedWhileAnyLimitIsTheOlderFirmwares) {
  TerminalConstants& tc = terminal_constants;
  StrCopyBounded(tc.hardware_profile, "VeltrinBv1", sizeof tc.hardware_profile);
  ApplyArm7Limits();
  EXPECT_FALSE(Arm7AdaptationOffered());
  int32_t* const limits[] = {&tc.max_display_pages_without_specials, &tc.icons_shared, &tc.max_free_mem_kbyte,
                             &tc.sizeof_eep_text_line};
  const int32_t old[] = {254, 1, 511, 79};
  for (int i = 0; i < 4; ++i) {
    ApplyArm7Limits();
    *limits[i] = old[i];
    EXPECT_TRUE(Arm7AdaptationOffered()) << i;
  }
  StrCopyBounded(tc.hardware_profile, "Tovik", sizeof tc.hardware_profile);  // no ARM7
  EXPECT_FALSE(Arm7AdaptationOffered());

  StrCopyBounded(tc.hardware_profile, "VeltrinBv1", sizeof tc.hardware_profile);
  EXPECT_EQ(Arm7AdaptationQuestion(1).rfind("There is possibly a new firmware available for the ARM-hardware "
                                            "\"VeltrinBv1\",\r\n",
                                            0),
            0u);
  EXPECT_NE(Arm7AdaptationQuestion(49).find("Terminal-Hardware \"VeltrinBv1\" mit ARM-CPU"), std::string::npos);
}
}  // namespace

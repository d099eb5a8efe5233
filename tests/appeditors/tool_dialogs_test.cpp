// The small settings dialogs of the tool (target profile, new icon, CAN bus,
// optional setup, page colours) on real widgets (offscreen), answered through
// the modal hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>
#include <string>

#include "temp_dir.h"
#include "python_lines.h"
#include "modal_answer.h"
#include "shell_env.h"
#include "appeditors/setup_dialog_rules.h"
#include "appl_test_hooks.h"
#include "model/appl_data.h"
#include "project/colour_names.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "toolbase/colour_picker.h"
#include "appeditors/setup_dialogs.h"
#include "shell/tool_settings_file.h"

namespace {
// Tests the tool's small settings dialogs: global settings are prepared, the dialog is opened, the
// modal hook checks and changes its widgets, and the stored values are compared. The new icon
// dialog is examined without being executed. The teardown destroys the dialogs while the
// application object still exists and removes the colour picker replacement, so that neither
// reaches the next test.
class ToolDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { app_ = MakeQtApplication(); }
  void TearDown() override {
    DestroySetupDialogs();
    ColourPicker_SetWindow(nullptr);  // the page colours case installs a picker
  }
  std::unique_ptr<QApplication> app_;
};

}  // namespace

TEST_F(ToolDialogsTest, TargetProfileOffersEveryDeviceTypeAndKeepsNamesWithoutSelection) {
  std::vector<std::string> names = TargetProfile_HardwareNames();
  ASSERT_GT(names.size(), 20u);
  EXPECT_EQ(names[20], "STELVO_5_Landscape");  // the first rows with CAN FD lie beyond row 20
  // An answer of 1 accepts and 2 cancels. A known name is found regardless of case and returned in
  // the list's spelling. An unknown one gives row -1, and accepting without a selection keeps the
  // text that was passed in.
  struct Case {
    const char *hw, *sw;
    int answer;
    const char *hwOut, *swOut;
    int result, hwRow;
  } cases[] = {{"stelvo_5_portrait", "xutv2", 1, "STELVO_5_Portrait", "XUTv2", 1, 21},
               {"NoSuchTerminal", "Brisa", 1, "NoSuchTerminal", "Brisa", 1, -1},
               {"Tovik", "QVRv1", 2, "Tovik", "QVRv1", 0, 0}};
  for (const Case& c : cases) {
    char hw[84], sw[84];
    StrCopyBounded(hw, c.hw, sizeof hw);
    StrCopyBounded(sw, c.sw, sizeof sw);
    // -2 can be told from -1, the row of an empty selection, so a hook that did not run is
    // noticed.
    int shownRow = -2, count = 0;
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* f = static_cast<TTargetSelectForm*>(d);
      shownRow = f->LB_HwProfName->currentRow();
      count = f->LB_HwProfName->count();
      return c.answer;
    });
    EXPECT_EQ(SelectTargetProfile(hw, sw), c.result) << c.hw;
    EXPECT_STREQ(hw, c.hwOut);
    EXPECT_STREQ(sw, c.swOut);
    EXPECT_EQ(shownRow, c.hwRow) << c.hw;
    EXPECT_EQ(count, int(names.size()));
  }
}

TEST_F(ToolDialogsTest, NewIconDialogDefaultsAndLimits) {
  TNewIconDlg* f = NewIconDlg();
  EXPECT_EQ(f->Ed_IconWidth->text(), "32");
  EXPECT_EQ(f->Ed_IconHeight->text(), "16");
  EXPECT_EQ(f->Ed_IconName->text(), "unnamed");
  EXPECT_EQ(f->Ed_IconName->maxLength(), 8);
  // The edit fields follow the spin boxes, which limit the value to their range: the width to
  // 1..128, the height to 2..64.
  f->UpDown1->setValue(500);
  EXPECT_EQ(f->Ed_IconWidth->text(), "128");
  f->UpDown1->setValue(0);
  EXPECT_EQ(f->Ed_IconWidth->text(), "1");
  f->UpDown2->setValue(1);
  EXPECT_EQ(f->Ed_IconHeight->text(), "2");
  f->UpDown2->setValue(99);
  EXPECT_EQ(f->Ed_IconHeight->text(), "64");
}

TEST_F(ToolDialogsTest, CanWindowShowsAndStoresThePorts) {
  TestAppl_Clear();
  UserSettings& u = user_settings;
  // 600 matches no item of the list. With nothing selected, OK must leave the stored rate as it
  // is.
  u.can_bd0 = 600;
  u.can_bd1 = 250;
  u.can0_sam = 75;
  u.can1_sam = 50;
  // 9 is not offered as a jump width: the window shows 1 instead, and OK stores that 1. The 3 of
  // the second port is offered and kept.
  u.can0_sjw = 9;
  u.can1_sjw = 3;
  u.can0_flags = 0x7;
  u.can1_flags = 0xF0;
  u.can2_flags = 0x31;
  u.can3_flags = 0x10;
  CanDlg_FdRateField(0) = 2000;
  // The second port's FD list is disabled for the profile set below, so this 4000 is shown as
  // "disabled" and stored as 0.
  CanDlg_FdRateField(1) = 4000;
  // The profile name decides which ports offer an FD rate, so it has to be set before the window
  // is filled.
  StrCopyBounded(terminal_constants.hardware_profile, "STELVO_5_Landscape", sizeof terminal_constants.hardware_profile);
  TUserCANform* f = UserCANform();
  ScopedModalAnswer answer([&](QDialog*) {
    EXPECT_EQ(f->CB_CAN1_Baudrate->currentIndex(), -1);  // 600 is no item
    EXPECT_EQ(f->CB_CAN2_Baudrate->currentText(), "250");
    EXPECT_EQ(f->CB_CAN1_SamplePoint->currentText(), "75");
    EXPECT_EQ(f->CB_CAN2_SamplePoint->currentIndex(), -1);  // 50, the first item, is shown as text
    EXPECT_EQ(f->CB_CAN2_SamplePoint->currentText(), "50");
    EXPECT_EQ(f->CB_CAN1_SJW->currentText(), "1");
    EXPECT_EQ(f->CB_CAN2_SJW->currentText(), "3");
    EXPECT_TRUE(f->Combo_CAN1_FD->isEnabled());
    EXPECT_EQ(f->Combo_CAN1_FD->currentText(), "2 Mbit/sec");
    EXPECT_FALSE(f->Combo_CAN2_FD->isEnabled());
    EXPECT_FALSE(f->Lab_CAN2_FD->isEnabled());
    EXPECT_EQ(f->Combo_CAN2_FD->currentText(), "disabled");
    EXPECT_EQ(f->CB_CAN3_AssignedTo->currentIndex(), 1);  // bit 4 before bit 5
    EXPECT_EQ(f->CB_CAN4_AssignedTo->currentIndex(), 1);
    EXPECT_FALSE(f->Chk_CAN2_TxEnable->isEnabled());
    QTest::mouseClick(f->Chk_CAN1_ActivateFlagsInConfig, Qt::LeftButton);  // greys, keeps the ticks
    EXPECT_FALSE(f->Chk_CAN1_TxEnable->isEnabled());
    EXPECT_TRUE(f->Chk_CAN1_TxEnable->isChecked());
    f->CB_CAN4_AssignedTo->setCurrentIndex(2);
    f->Combo_CAN1_FD->setCurrentIndex(4);
    QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
    return f->result();
  });
  EXPECT_TRUE(f->Execute());
  EXPECT_EQ(u.can_bd0, 600);
  EXPECT_EQ(u.can0_sam, 75);
  EXPECT_EQ(u.can0_sjw, 1);
  // Started as 0x7: the click removed bit 0, while the two greyed options kept their ticks and are
  // stored.
  EXPECT_EQ(u.can0_flags, 6);
  EXPECT_EQ(u.can1_flags, 0);
  // Started as 0x31 with both assignment bits set. Index 1 stores bit 4 alone and bit 0 is kept,
  // which makes 0x11.
  EXPECT_EQ(u.can2_flags, 0x11);
  EXPECT_EQ(u.can3_flags, 0x20);
  // Index 4 of the list stands for 8 Mbit/sec, stored in kbit/sec.
  EXPECT_EQ(CanDlg_FdRateField(0), 8000);
  EXPECT_EQ(CanDlg_FdRateField(1), 0);
}

TEST_F(ToolDialogsTest, OptionalSetupClampsValuesAndSetsTheDownloadBit) {
  TestAppl_Clear();
  lcd_settings = LcdLightSettings{200, 40, 20, 10, 100, 600};
  general_settings.options1 = 0x8;
  // Numbers are limited to what the field can hold: 300 becomes 255, -5 becomes 0 and 70000
  // becomes 65535. Leading digits are enough, so "12abc" gives 12. The "x" leaves the night value
  // at 40, while the empty light-off time gives 0.
  struct Case {
    const char *day, *night, *off;
    uint8_t dayOut, nightOut;
    uint16_t offOut;
  } cases[] = {{"300", "x", "", 255, 40, 0}, {"-5", "41", "70000", 0, 41, 65535}, {"12abc", " 7", "99", 12, 7, 99}};
  for (const Case& c : cases) {
    // Restored for each case, because the one before may have stored another value, and the "x"
    // case needs to find 40.
    lcd_settings.lcd_bl_night = 40;
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* f = static_cast<TDisplaySetupForm*>(d);
      EXPECT_TRUE(f->Chk_IncludeForDownload->isChecked());
      f->Ed_BrightnessByDay->setText(c.day);
      f->Ed_BrightnessByNight->setText(c.night);
      f->Ed_LightOffTime->setText(c.off);
      f->Chk_IncludeForDownload->setChecked(true);
      return 1;
    });
    EXPECT_EQ(EditOptionalSetup(), 1);
    EXPECT_EQ(lcd_settings.lcd_bl_day, c.dayOut) << c.day;
    EXPECT_EQ(lcd_settings.lcd_bl_night, c.nightOut) << c.night;
    EXPECT_EQ(lcd_settings.lcd_light_off_time, c.offOut) << c.off;
    // A value that was not edited must come through OK unchanged.
    EXPECT_EQ(lcd_settings.light_sensor_high, 100);
  }
  ScopedModalAnswer answer([](QDialog* d) {
    static_cast<TDisplaySetupForm*>(d)->Chk_IncludeForDownload->setChecked(false);
    return 1;
  });
  EditOptionalSetup();
  EXPECT_EQ(general_settings.options1 & 8, 0);
}

TEST_F(ToolDialogsTest, PageColoursOpenThePickerAndTheSettingsFileKeepsThem) {
  TempDir dir;
  // Gives the test its own tool folder inside the temporary directory, before anything is saved.
  UsePrivateToolFolder(dir);
  const int32_t start[7] = {0, 15, 7, 0x10007, int32_t(0x400000FF), 3, 4};
  for (int i = 0; i < 7; ++i) HarmonizedColours[i] = start[i];
  // Static, so that both lambdas can use it without a capture.
  static int32_t pickerStart;
  ColourPicker_SetWindow([](const char* caption, int32_t* index) {
    EXPECT_STREQ(caption, "Select an XUT-compatible colour");
    pickerStart = *index;
    *index = 0x92;
    return 1;
  });
  ScopedModalAnswer answer([](QDialog* d) {
    auto* f = static_cast<TPageColourForm*>(d);
    EXPECT_EQ(f->UpDowns[1]->value(), 15);
    // 0x400000FF is shown as -1. As this field is not edited, the full value must still be there
    // after OK.
    EXPECT_EQ(f->UpDowns[4]->value(), -1);
    EXPECT_EQ(f->Edits[4]->text(), "-1");
    f->Edits[3]->setText("#700");
    QTest::mouseDClick(f->Edits[3], Qt::LeftButton);
    EXPECT_EQ(pickerStart, 7);  // red level 7
    // The picker returned 0x92, but the field shows the text of 0x10092: the form adds 0x10000 to
    // the chosen index.
    EXPECT_EQ(f->Edits[3]->text(), QString::fromUtf8(ColourToText(0x10092)));
    f->UpDowns[0]->setValue(9);
    EXPECT_EQ(f->Edits[0]->text(), "9");
    // Text that is no colour is ignored on OK, so entry 5 keeps its 3.
    f->Edits[5]->setText("rubbish");
    return 1;
  });
  EXPECT_EQ(EditPageColours(), 1);
  // Entry 3 takes the same way through text as in the dialog; the check below makes sure that this
  // way loses nothing.
  const int32_t expected[7] = {9, 15, 7, int32_t(TextToColour(ColourToText(0x10092), nullptr, 0)),
                              int32_t(0x400000FF), 3, 4};
  EXPECT_EQ(expected[3], 0x10092);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(HarmonizedColours[i], expected[i]) << i;

  const std::string path = dir / "settings.ini";
  std::string error;
  ASSERT_TRUE(ToolSettings_Save(path.c_str(), MainWindowSettings{}, OpenSubWindowFlags{}, &error)) << error;
  // Reads the section with a separate Python script, so the file is checked without the tool's own
  // loading code.
  auto lines = PythonScriptLines("tests/appeditors/read_ini_section.py", ("'" + path + "' HarmonizedColours").c_str());
  const char* keys[7] = {"Foreground_Day", "Background_Day", "Foreground_Night", "Background_Night",
                         "ButtonForeground", "ButtonBackground1", "ButtonBackground2"};
  ASSERT_EQ(lines.size(), 7u);
  // The keys stand in the order of the array, and the values are written as decimal numbers, also
  // those given in hex above.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(lines[i], std::string(keys[i]) + "=" + std::to_string(expected[i]));
}

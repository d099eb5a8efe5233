// The memory distribution and the device and LCD dialogs on the main window
// (offscreen), answered through the modal hook: the device dialog from the
// Options menu with the ARM7 question, the memory dialog from the icon tab's
// "Icon Memory.." button; the saved file read by an independent reader.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <string>
#include <vector>

#include "appeditors/device_dialog_forms.h"
#include "appeditors/general_options_form.h"
#include "toolbase/check_list_f.h"
#include "base/common_text.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "demo_window.h"
#include "modal_answer.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "pageeditor/icon_list.h"
#include "project/project_editing.h"
#include "project/tool_module.h"
#include "python_lines.h"
#include "shell/tool_commands.h"

namespace {
// Drives the device, memory and option dialogs of the main window by triggering menu actions or
// clicking buttons, while a ScopedModalAnswer callback plays the user inside the open dialog.
// Message boxes go to a hook that records text and type and returns g_answer, so a test sets the
// answer first and inspects the recorded boxes afterwards. The dialogs work on the globals
// terminal_constants and general_settings, which each test prepares before opening one and
// compares after it closes. Where the stored program matters, SavedRecords writes it to disk and
// returns what a Python script reads from it.
std::vector<std::string> g_texts;
std::vector<uint32_t> g_types;
int g_answer = mrOk;
// Returns the same g_answer for each box until a test changes it, so two boxes raised by one
// action get the same reply and must be told apart by their order in g_texts. The caption and the
// last argument are not recorded.
int RecordBox(const char* text, const char*, uint32_t type, int32_t) {
  g_texts.push_back(text);
  g_types.push_back(type);
  return g_answer;
}

// The recorded boxes and the answer are globals that outlive a test, so SetUp empties them and
// puts the answer back to mrOk before it installs the hook.
class DeviceDialogsWindowTest : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    Show();
    g_texts.clear();
    g_types.clear();
    g_answer = mrOk;
    MsgBox_SetHook(RecordBox);
  }
  // Needs exactly one item with this text, which also guards items[0]. A failed ASSERT leaves this
  // helper but not the calling callback, which goes on with the selection unchanged.
  void ClickItem(QListWidget* list, const char* text) {
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text;
    // visualItemRect is in viewport coordinates, so the click has to go to the viewport and not to
    // the list widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
  }
  // Saves the current program as device.xut in the test's directory and returns the reader's
  // lines. Each line gets its newline back, so a search for "t display_width 128\n" cannot match a
  // value such as 1280.
  std::string SavedRecords() {
    const std::string path = dir_ / "device.xut";
    StrCopyBounded(CurrentFileName, path.c_str(), sizeof CurrentFileName);
    EXPECT_EQ(FileCmd_SaveProgram(*form_), 1);
    std::string all;
    for (const std::string& l : PythonScriptLines("tests/appeditors/read_records.py", path.c_str())) all += l + "\n";
    return all;
  }
};

TEST_F(DeviceDialogsWindowTest, DeviceDialogFromTheMenuAsksToAdaptAnArm7ApplicationAndSaves) {
  // A reference, not a copy: the checks further down see what the dialog wrote into the global.
  TerminalConstants& tc = terminal_constants;
  StrCopyBounded(tc.hardware_profile, "qvr-quillon", sizeof tc.hardware_profile);
  tc.max_display_pages_without_specials = 200;  // the older firmware's limits
  general_settings.nr_display_pages = 200;
  ApplicationModified = 0;
  // Both markers start at zero, so the non-zero checks after the dialog show that confirming it
  // set them.
  OverviewRefreshFlags = 0;
  g_answer = mrYes;
  {
    // Must be in place before the action is triggered, because the dialog runs inside trigger().
    // The block ends its life before the next dialog gets its own answer.
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* f = static_cast<TLcdSimDialog*>(d);
      EXPECT_TRUE(f->Chk_SetTerminalInfoToDefaults->isChecked());  // the menu presets the box
      EXPECT_EQ(f->LB_Predefined->currentItem()->text(), "QVR-Quillon");
      EXPECT_EQ(f->Ed_ScreenWidth->text(), "320");
      EXPECT_EQ(f->CB_DisplayType->currentText(), "16");
      // With the box unticked the device change leads to the ARM7 question; the second round below
      // leaves it ticked and expects no box at all.
      f->Chk_SetTerminalInfoToDefaults->setChecked(false);
      ClickItem(f->LB_Predefined, "VeltrinCv1");
      EXPECT_EQ(f->Ed_ScreenWidth->text(), "240");  // the device's display
      EXPECT_EQ(f->Ed_ScreenHeight->text(), "320");
      // Deliberately above the limit: the field takes 900, but 800 is what reaches display_height.
      f->Ed_ScreenHeight->setText("900");
      QTest::mouseClick(f->Btn_Ok, Qt::LeftButton);
      return f->result();
    });
    form_->findChild<QAction*>("Menu_LcdSettings")->trigger();
  }
  // The ARM7 question, then the menu's design-size check of the current page.
  ASSERT_EQ(g_texts.size(), 2u);
  // rfind with position 0 returns 0 only if the text starts with the phrase, so the rest of the
  // message may vary. The size was asserted before, which makes the indexing valid.
  EXPECT_EQ(g_texts[1].rfind("The page 'Main' was designed for 320 * 240 pixels.", 0), 0u);
  EXPECT_EQ(g_texts[0].rfind("There is possibly a new firmware available for the ARM-hardware \"VeltrinCv1\"", 0), 0u);
  EXPECT_EQ(g_types[0], uint32_t(MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION));
  // The limit goes from the 200 set above to 255 because the hook answered mrYes.
  EXPECT_EQ(tc.max_display_pages_without_specials, 255);  // Yes adapted it
  EXPECT_EQ(tc.icons_shared, 2);
  EXPECT_STREQ(tc.hardware_profile, "VeltrinCv1");
  EXPECT_EQ(tc.display_width, 240);
  EXPECT_EQ(tc.display_height, 800);  // limited by the simulator
  // 1279 is 0x4FF, so bits 0 to 7 and bit 10 are set.
  EXPECT_EQ(tc.fonts_s, 1279);
  EXPECT_NE(ApplicationModified, 0);
  // Both bits, 0x80 and 0x04, must be set; other refresh flags are ignored.
  EXPECT_EQ(OverviewRefreshFlags & 0x84, 0x84);

  // Again with the defaults box: the device's constants, no question; Cancel changes nothing.
  g_texts.clear();
  {
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* f = static_cast<TLcdSimDialog*>(d);
      // The dialog preselects from the stored hardware_profile, so this row shows that the first
      // round was kept.
      EXPECT_EQ(f->LB_Predefined->currentItem()->text(), "VeltrinCv1");
      ClickItem(f->LB_Predefined, "Tovik");
      QTest::mouseClick(f->Btn_Ok, Qt::LeftButton);
      return f->result();
    });
    // The argument presets the defaults box: 1 gives the ticked box, 0 in the call below the
    // unticked one. The result is 1 after OK and 0 after Cancel.
    EXPECT_EQ(form_->EditLcdSettings(1), 1);
  }
  EXPECT_TRUE(g_texts.empty());
  EXPECT_STREQ(tc.hardware_profile, "Tovik");
  EXPECT_EQ(tc.supported_keys, 243);
  EXPECT_EQ(tc.display_width, 128);
  {
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* f = static_cast<TLcdSimDialog*>(d);
      EXPECT_FALSE(f->Chk_SetTerminalInfoToDefaults->isChecked());  // the settings tab's preset
      // An item is selected before cancelling, so the unchanged profile afterwards shows that a
      // selection alone writes nothing to the constants.
      ClickItem(f->LB_Predefined, "XUTDune");
      return int(mrCancel);
    });
    EXPECT_EQ(form_->EditLcdSettings(0), 0);
  }
  EXPECT_STREQ(tc.hardware_profile, "Tovik");

  // The cancelled round must not show up in the file either: the records are those of "Tovik".
  const std::string all = SavedRecords();
  for (const char* record : {"t hardware_profile Tovik\n", "t display_width 128\n", "t display_height 64\n",
                             "t supported_keys 243\n", "t fonts_s 31\n"})
    EXPECT_NE(all.find(record), std::string::npos) << record << all;
}

TEST_F(DeviceDialogsWindowTest, IconMemoryButtonRefusesSettingsWithoutIconMemory) {
  TerminalConstants& tc = terminal_constants;
  tc.icons_shared = 1;  // pages and text lines share the memory with the icons
  tc.max_display_pages_without_specials = 60;
  general_settings.nr_display_pages = 50;
  general_settings.nr_text_lines = 16;
  ApplicationModified = 0;
  // Works out beforehand that the two settings fall on different sides of the limit: 55 pages with
  // 10 lines leave zero or more, 60 pages with 16 lines go below zero. Without that the refusal
  // and the acceptance below would prove nothing.
  const int32_t fits = GetFreeIconMemory(55, 10, 1);
  ASSERT_GE(fits, 0);
  ASSERT_LT(GetFreeIconMemory(60, 16, 1), 0);
  bool refusedStayedOpen = false;
  {
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* f = static_cast<TNrPagForm*>(d);
      // Gives the result a known start, so that a result still 0 after the first OK click means
      // the dialog was not accepted.
      f->setResult(0);
      EXPECT_EQ(f->windowTitle(), "XUT memory distribution");
      EXPECT_EQ(f->Ed_NrDisplayPages->text(), "50");
      // The up-down's upper end is max_display_pages_without_specials, set to 60 above.
      EXPECT_EQ(f->UD_NrDisplayPages->maximum(), 60);
      EXPECT_EQ(f->Ed_IconMemory->text(), QString::number(GetFreeIconMemory(50, 16, 1)));
      EXPECT_TRUE(f->Memo_Info->toPlainText().startsWith("You may sacrifice display pages"));
      f->UD_NrDisplayPages->setValue(60);  // the up-down writes the field
      EXPECT_EQ(f->Ed_NrDisplayPages->text(), "60");
      // The free memory is recalculated on the change itself, before OK: 60 pages with the 16
      // lines still in the other field is the negative case asserted above.
      EXPECT_LT(f->Ed_IconMemory->text().toInt(), 0);
      QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
      // Read inside the callback, while the dialog still exists, and checked after it has closed.
      refusedStayedOpen = f->result() == 0;
      f->Ed_NrDisplayPages->setText("55");
      f->Ed_NrTextLines->setText("10");
      // Text set directly in the fields triggers the recalculation too, not just the up-down.
      EXPECT_EQ(f->Ed_IconMemory->text(), QString::number(fits));
      QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
      return f->result();
    });
    // The button sits on the icon tab, so that tab is brought forward before the click.
    form_->ActivateTab(form_->TS_Icons);
    QTest::mouseClick(form_->Btn_IconMemory, Qt::LeftButton);
  }
  EXPECT_TRUE(refusedStayedOpen);
  ASSERT_EQ(g_texts.size(), 1u);
  EXPECT_EQ(g_texts[0], "You cannot use these settings ! Reduce the number of pages or the number of text lines.");
  // The mask keeps the icon bits alone, so the button bits of the box do not matter here.
  EXPECT_EQ(g_types[0] & MB_ICONMASK, uint32_t(MB_ICONSTOP));
  EXPECT_EQ(general_settings.nr_display_pages, 55);
  EXPECT_EQ(general_settings.nr_text_lines, 10);  // confirmed with the pages, kept with them
  EXPECT_NE(ApplicationModified, 0);
  // The label on the main window must follow the confirmed counts without another action.
  EXPECT_EQ(form_->Lab_Mem1->text().toStdString(), IconList_FreeMemoryText());

  // The Options menu's item: Cancel keeps the counts.
  {
    ScopedModalAnswer answer([](QDialog*) { return int(mrCancel); });
    form_->findChild<QAction*>("MemoryDistribution1")->trigger();
  }
  // The icon tab was active until now, so the menu item itself switches to the general settings,
  // even though its dialog was cancelled.
  EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TS_GeneralSettings);
  EXPECT_EQ(general_settings.nr_display_pages, 55);

  const std::string all = SavedRecords();
  // One search string over two records also checks that the line count directly follows the page
  // count.
  EXPECT_NE(all.find("t nr_display_pages 55\nt nr_text_lines 10\n"), std::string::npos) << all;
}
// One click runs the whole chain: with 60 of 60 pages in use the insert is refused, the Yes answer
// opens the memory dialog, 58 pages are confirmed there, and the insert then goes on and adds the
// icon.
TEST_F(DeviceDialogsWindowTest, ANewIconWithEveryPageSlotInUseAsksToReduceThePagesThroughTheMemoryDialog) {
  TerminalConstants& tc = terminal_constants;
  tc.icons_shared = 1;
  tc.max_display_pages_without_specials = 60;
  general_settings.nr_display_pages = 60;
  // Taken before the click, since the check is for one icon more and not for a fixed number.
  const int32_t icons = ICON_GetCount();
  g_answer = mrYes;  // "Reduce number of pages now ?"
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* f = static_cast<TNrPagForm*>(d);
      EXPECT_EQ(f->Ed_NrDisplayPages->text(), "60");
      f->Ed_NrDisplayPages->setText("58");
      QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
      return f->result();
    });
    form_->ActivateTab(form_->TS_Icons);
    QTest::mouseClick(form_->BTN_InsertIcon, Qt::LeftButton);
  }
  ASSERT_EQ(g_texts.size(), 1u);
  EXPECT_EQ(g_texts[0].rfind("Cannot create a new icon.", 0), 0u);
  EXPECT_EQ(general_settings.nr_display_pages, 58);
  EXPECT_EQ(ICON_GetCount(), icons + 1);
}
TEST_F(DeviceDialogsWindowTest, OptionsMenuItemsMarkTheApplicationOnlyWhenConfirmed) {
  QMenu* options = form_->findChild<QMenu*>("MI_Options");
  QStringList captions;
  for (QAction* a : options->actions()) captions << a->text();
  // indexOf compares whole captions including the '&' of the shortcut and gives -1 if there is no
  // match, hence the check before lcd + 1 is used.
  const int lcd = int(captions.indexOf("Device Selection / LCD properties"));
  const int intf = int(captions.indexOf("CAN &interface selection"));
  ASSERT_GE(lcd, 0);
  EXPECT_EQ(captions.indexOf("Supported &graphic functions"), lcd + 1);
  // Four neighbouring captions are compared as one list, so an item moved or inserted between them
  // fails the test.
  EXPECT_EQ(captions.mid(intf, 4), QStringList({"CAN &interface selection", "General &Terminal Options",
                                                "Display &Setup (LCD brightness, dimming, power control)",
                                                "&Memory Distribution"}));

  const struct {
    const char* action;
    int answer;
    bool modified;
  } cases[] = {{"MI_DisplaySetup", mrOk, true}, {"MI_DisplaySetup", mrCancel, false},
               {"Menu_SupportedGraphicFunctions", mrOk, true}, {"Menu_SupportedGraphicFunctions", mrCancel, false},
               {"GeneralXUTOptions1", mrCancel, false}};
  for (const auto& c : cases) {
    // Reset for each case; otherwise a confirmed case would leave its mark for the cancelled one
    // after it.
    ApplicationModified = 0;
    ScopedModalAnswer answer([&](QDialog*) { return c.answer; });
    form_->findChild<QAction*>(c.action)->trigger();
    EXPECT_EQ(ApplicationModified != 0, c.modified) << c.action << " " << c.answer;
  }

  // The built-in fonts: only "8 * 16 pixel" and "12 * 24 pixel" ticked.
  terminal_constants.fonts_s = 0x1;
  ApplicationModified = 0;
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* f = static_cast<TCheckListF*>(d);
      // A row is not a bit number: ticking rows 4 and 5 gives 0x110, which is bits 4 and 8.
      // Unticking the others also clears the 0x1 set before.
      for (int i = 0; i < f->CheckListBox->count(); ++i)
        f->CheckListBox->item(i)->setCheckState(i == 4 || i == 5 ? Qt::Checked : Qt::Unchecked);
      return int(mrOk);
    });
    form_->findChild<QAction*>("MI_CheckBuiltInFonts")->trigger();
  }
  EXPECT_EQ(terminal_constants.fonts_s, 0x110);
  EXPECT_NE(ApplicationModified, 0);

  // The general options confirmed: two option bits and an unreadable key code (6).
  general_settings.options1 = 0x8 | 0x2 | 0x40;
  // Differs from the 6 expected later, so that value cannot be a leftover.
  general_settings.sk_code = 3;
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* f = static_cast<TOpt1Form*>(d);
      f->Chk_EnableDebugging->setChecked(false);
      f->Chk_EnableSystemMenu->setChecked(true);
      f->Ed_SysMenuKeyCode->setText("abc");
      QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
      return f->result();
    });
    form_->findChild<QAction*>("GeneralXUTOptions1")->trigger();
  }
  // The reader prints decimal numbers: 0x110 is 272. The options start as 0x4A (74) and end as 73
  // (0x49): 0x2 is cleared, 0x1 is set, and 0x8 and 0x40 stay as they were.
  const std::string all = SavedRecords();
  EXPECT_NE(all.find("t fonts_s 272\n"), std::string::npos) << all;
  EXPECT_NE(all.find("t options1 73\n"), std::string::npos) << all;
  EXPECT_NE(all.find("t sk_code 6\n"), std::string::npos) << all;
}
}  // namespace

// The event and reaction wizards and the global event catalog on real widgets
// (offscreen), answered through the modal hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>

#include "appeditors/event_wizard_forms.h"
#include "appl_test_hooks.h"
#include "base/common_text.h"
#include "modal_answer.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "project/tool_module.h"
#include "runtime/appl_reset.h"
#include "shell_env.h"
#include "terminal_fixture.h"

namespace {
// Runs the event wizard, the reaction wizard and the global event catalog as real dialogs, each
// answered by a callback that selects list rows, clicks Add and confirms. The wizards take a start
// text, choose tab and rows from it, and return the edited field through a result buffer, while
// the catalog writes straight into the global event slots. Length limits, page names and the
// compiled script are globals the dialogs read, so a test sets them before it opens one. TearDown
// destroys the wizards while the application object still exists.
class EventWizardFormsTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    app_ = MakeQtApplication();
    std::memset(GlbEvts, 0, sizeof GlbEvts);
    terminal_constants.max_global_events = 10;
    terminal_constants.max_event_string_length = 128;
    terminal_constants.max_reaction_string_length = 128;
  }
  void TearDown() override {
    // Widgets must not outlive the QApplication. The app_ member goes with the fixture object,
    // after TearDown, so the dialogs have to be destroyed here.
    DestroyEventWizards();
    TerminalTest::TearDown();
  }
  // Clears the whole header first, so nothing of an earlier page's header remains beside the new
  // name.
  static void NamePage(int page, const char* name) {
    std::memset(&eep_pages[page].hdr, 0, sizeof eep_pages[page].hdr);
    StrCopyBounded(eep_pages[page].hdr.pn, name, sizeof eep_pages[page].hdr.pn);
  }
  std::unique_ptr<QApplication> app_;
};

std::string Info(const QPlainTextEdit* memo) { return memo->toPlainText().toStdString(); }

TEST_F(EventWizardFormsTest, EventWizardPreselectsFromTheFieldAndAppendsPickedEvents) {
  // Room for 128 characters, the limit set in SetUp, and the closing zero.
  char result[129] = "";
  ScopedModalAnswer answer([&](QDialog* d) {
    auto* f = dynamic_cast<TNewEventDialog*>(d);
    EXPECT_NE(f, nullptr);
    // kb0 && t1: "Key pressed" and F1 on the keyboard tab, the timer list untouched
    EXPECT_EQ(f->PageControl1->currentWidget(), f->TS_Keyboard);
    EXPECT_EQ(f->LB_KeyEvents->currentRow(), 0);
    EXPECT_EQ(f->LB_KeyNames->currentRow(), 0);
    EXPECT_EQ(f->LB_TimerEvents->currentRow(), -1);
    // F16 with "Key down" appends kd15
    f->LB_KeyEvents->setCurrentRow(1);
    // Rows count from 0 like the key codes: F1 is row 0 and kb0, F16 is row 15 and kd15.
    f->LB_KeyNames->setCurrentRow(15);
    QTest::mouseClick(f->Btn_Add, Qt::LeftButton);
    EXPECT_EQ(f->ED_EventString->text(), "kb0 && t1 || kd15");
    EXPECT_EQ(Info(f->Mem_InfoBox), "A new event has been appended.");
    // a timer tab without a selection
    f->PageControl1->setCurrentWidget(f->TS_Timer);
    f->LB_TimerEvents->clearSelection();
    QTest::mouseClick(f->Btn_Add, Qt::LeftButton);
    EXPECT_EQ(Info(f->Mem_InfoBox),
              "You must select an item in a list box before you can append it to the definition.");
    // a comparison from the variable combo
    f->PageControl1->setCurrentWidget(f->TS_Comparison);
    // Row 5 is the operator that appears as ">=" in the composed text.
    f->LB_CompareOperators->setCurrentRow(5);
    f->ED_Arg1->setText("speed");
    f->ED_Arg2->setText("100");
    QTest::mouseClick(f->Btn_Add, Qt::LeftButton);
    // The new part follows kd15 directly, so the refused timer click left nothing in the field.
    // Added events are joined with " || ".
    EXPECT_EQ(f->ED_EventString->text(), "kb0 && t1 || kd15 || (speed>=100)");
    QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
    return f->result();
  });
  // The first argument picks the wizard: 0 opens the event dialog, 1 in the tests below the
  // reaction dialog. After OK it returns 1 and the buffer holds the field's text.
  EXPECT_EQ(EventWizard_Run(0, "kb0 && t1", result, sizeof result), 1);
  EXPECT_STREQ(result, "kb0 && t1 || kd15 || (speed>=100)");
}

TEST_F(EventWizardFormsTest, ReactionWizardReplacesAPageSwitchAndRefusesDuplicates) {
  // The pages must be named before the wizard opens, because it finds "Menu1" from the start text
  // among them.
  general_settings.nr_display_pages = 3;
  NamePage(0, "Start");
  NamePage(1, "Menu1");
  NamePage(2, "Setup");
  char result[129] = "";
  ScopedModalAnswer answer([&](QDialog* d) {
    auto* f = dynamic_cast<TNewReactionDlg*>(d);
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(f->PageControl1->currentWidget(), f->TS_PageSwitch);
    EXPECT_EQ(f->LB_SwitchCommands->currentRow(), 0);
    EXPECT_EQ(f->CB_PageNames->currentText(), "Menu1");
    // "Call page" Start replaces the old page switch
    f->LB_SwitchCommands->setCurrentRow(1);
    f->CB_PageNames->setCurrentIndex(0);
    QTest::mouseClick(f->Btn_Add, Qt::LeftButton);
    EXPECT_EQ(f->ED_ReactionString->text(), "c\"Start\"");
    EXPECT_EQ(Info(f->Mem_InfoBox), "The old reaction method has been replaced.");
    // a page switch without a page keeps the field
    f->CB_PageNames->setCurrentIndex(-1);
    // The combo is editable, so both the index and the typed text are emptied to leave no page at
    // all.
    f->CB_PageNames->setEditText("");
    QTest::mouseClick(f->Btn_Add, Qt::LeftButton);
    EXPECT_EQ(f->ED_ReactionString->text(), "c\"Start\"");
    EXPECT_EQ(Info(f->Mem_InfoBox), "You must select a page from the list before clicking 'ADD'.");
    // return to caller also replaces a page switch; once more it is refused
    f->LB_SwitchCommands->setCurrentRow(2);
    QTest::mouseClick(f->Btn_Add, Qt::LeftButton);
    EXPECT_EQ(f->ED_ReactionString->text(), "r");
    // The "r" now stands second, after a colon. The refusal shows that the duplicate check looks
    // at the single commands and not just at the whole text.
    f->ED_ReactionString->setText("beep(1):r");
    QTest::mouseClick(f->Btn_Add, Qt::LeftButton);
    EXPECT_EQ(f->ED_ReactionString->text(), "beep(1):r");
    EXPECT_EQ(Info(f->Mem_InfoBox), "Could not append r ,  it is already in the reaction definition.");
    QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
    return f->result();
  });
  EXPECT_EQ(EventWizard_Run(1, "g\"Menu1\"", result, sizeof result), 1);
  EXPECT_STREQ(result, "beep(1):r");
}

TEST_F(EventWizardFormsTest, ReactionWizardComposesScriptCallsAndRefusesOneTooLong) {
  TestScript_Reset();
  // The second procedure is built to be too long: "script." and the 37-character name make 44, and
  // ten empty strings with separators, brackets and spaces add 42. That is 86, above the limit of
  // 80 set below.
  const char* source =
      "proc Show(string s, int n)\nendproc\n"
      "proc A_very_long_procedure_name_of_forty_c(string a, string b, string c, string d, string e, string f, "
      "string g, string h, string i, string j)\nendproc\n";
  // Compiling returns 0 on success. The script tab's list depends on it, so the test stops here on
  // an error.
  ASSERT_EQ(TestScript_Compile(source), 0) << TestScript_CompileError();
  terminal_constants.max_reaction_string_length = 80;
  char result[129] = "";
  ScopedModalAnswer answer([&](QDialog* d) {
    auto* f = static_cast<TNewReactionDlg*>(d);
    // "script.Sh" preselects Show on the script tab
    EXPECT_EQ(f->PageControl1->currentWidget(), f->TS_Script);
    EXPECT_EQ(f->LB_ScriptProcsAndFunctions->currentItem()->text(), "Show");
    const auto long_ = f->LB_ScriptProcsAndFunctions->findItems("A_very", Qt::MatchStartsWith);
    EXPECT_EQ(long_.size(), 1);
    f->LB_ScriptProcsAndFunctions->setCurrentItem(long_[0]);
    QTest::mouseClick(f->Btn_Add, Qt::LeftButton);
    // A refused command leaves the field as it was, here still the incomplete start text.
    EXPECT_EQ(f->ED_ReactionString->text(), "script.Sh");
    EXPECT_EQ(Info(f->Mem_InfoBox), "The resulting definition is too long, the new command has not been appended.");
    f->LB_ScriptProcsAndFunctions->setCurrentRow(f->LB_ScriptProcsAndFunctions->row(
        f->LB_ScriptProcsAndFunctions->findItems("Show", Qt::MatchExactly)[0]));
    QTest::mouseClick(f->Btn_Add, Qt::LeftButton);
    QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
    return f->result();
  });
  EXPECT_EQ(EventWizard_Run(1, "script.Sh", result, sizeof result), 1);
  // The incomplete "script.Sh" is replaced and not extended. Each parameter gets a placeholder by
  // its type, "" for the string and 0 for the int.
  EXPECT_STREQ(result, "script.Show( \"\", 0 )");
}

TEST_F(EventWizardFormsTest, CatalogWithAllBoxesWritesSevenPairsAndRestoresTheRunMode) {
  // Starts in mode 1, so the return from the 0 seen inside the dialog can be noticed.
  APPL_SetRunMode(1);
  ApplicationModified = 0;
  // Stays in scope for both catalog runs, so the second one is confirmed with all boxes ticked as
  // well.
  ScopedModalAnswer answer([&](QDialog* d) {
    auto* f = static_cast<TGlobalEventExpert*>(d);
    EXPECT_EQ(APPL_GetRunMode(), 0);  // stopped while shown
    EXPECT_EQ(f->windowTitle(), "Global Event Catalog");
    for (QCheckBox* c : f->Chk) c->setChecked(true);
    QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
    return f->result();
  });
  EXPECT_EQ(GlobalEventCatalog_Execute(), 1);
  EXPECT_EQ(APPL_GetRunMode(), 1);
  EXPECT_NE(ApplicationModified, 0);
  // SetUp emptied the slots, so the seven pairs fill 0 to 6 from the start.
  EXPECT_STREQ(GlbEvts[0].def.event.ev, "rot.l && (pn>0)");
  EXPECT_STREQ(GlbEvts[6].def.event.re, "@nv[0]=pn : nvs");
  // confirmed again: nothing written, not marked
  ApplicationModified = 0;
  EXPECT_EQ(GlobalEventCatalog_Execute(), 1);
  EXPECT_EQ(ApplicationModified, 0);
  // Slot 7 still empty means the second run added no duplicates behind the first seven.
  EXPECT_EQ(GlbEvts[7].kind, 0);
  // The run mode is global, so it is set back to 0 before the next test.
  APPL_SetRunMode(0);
}
}  // namespace

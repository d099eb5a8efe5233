// The icon, button and bargraph tabs of the display-line panel and the element
// dialogs the main window opens, on the demo application (offscreen): help by
// tab, live texts, the bargraph dialog under a paused terminal, and the edited
// lines saved and read back by an independent reader.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "python_lines.h"
#include "demo_window.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "pageeditor/bargraph_dialog.h"
#include "pageeditor/element_codecs.h"
#include "pageeditor/element_dialog.h"
#include "pageeditor/element_dialogs.h"
#include "pageeditor/line_panel.h"
#include "pageeditor/line_panel_tabs.h"
#include "pageeditor/line_panel_view.h"
#include "pageeditor/page_tab.h"
#include "runtime/appl_reset.h"
#include "shell/tool_commands.h"
#include "toolbase/window_state.h"

namespace {

// Tests act through the widgets, then read the result from eep_pages[0], the program data itself,
// so an edit that stays in the panel and never reaches the line fails.
class ElementTabsWindowTest : public DemoWindowTest {
 protected:
  // The base set-up runs first because the steps below use form_. The outer tab is switched before
  // the one nested in it, and pending events are then handled so that a test starts with the
  // display-line panel settled.
  void SetUp() override {
    DemoWindowTest::SetUp();
    Show();
    form_->PageControl1->setCurrentWidget(form_->TS_CurrentPageDefs);
    form_->PC_CurrentPage->setCurrentWidget(form_->TS_DisplayLines);
    QCoreApplication::processEvents();
  }
  // The table reports a change only when the current cell really moves, so tests that replace a
  // line's text do so before selecting its row.
  void SelectLineRow(int row) {
    form_->SG_DisplayLines->setCurrentCell(row, 1);
    QCoreApplication::processEvents();
  }
  TLinePanelTabs* Tabs() { return form_->LinePanel->ElementTabs; }
  // Returns a copy, so a text kept from an earlier call doesn't change with later edits of the
  // line.
  static std::string Fs(int line) { return eep_pages[0].cmd[line].def.displ.fs; }
  // Runs action on the next modal dialog once it is shown (the caller then opens it).
  static void WhenModal(std::function<void(QWidget*)> action) {
    // A modal dialog blocks its caller in a nested event loop, so the action has to come from a
    // timer that fires inside that loop. The timer has no parent; both branches below delete it.
    auto* timer = new QTimer;
    // The count is shared because the callback runs after this function has returned, when a plain
    // local would be gone.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && modal->isVisible()) {
        // Stopped before the action runs, as the action may process events itself and would
        // otherwise be started a second time.
        timer->stop();
        timer->deleteLater();
        // At one tick per millisecond, the wait is given up after about 20 seconds or more.
        action(modal);
      } else if (++*tries > 20000) {
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "no modal dialog";
      }
    });
    timer->start(1);
  }
};

TEST_F(ElementTabsWindowTest, HelpTopicFollowsTheTab) {
  struct Case {
    int row;
    // Rows 0 and 2 share topic 120, with the other topics visited in between, so a topic left over
    // from the row before is noticed.
    int32_t topic;
  } cases[] = {{0, 120}, {1, 175}, {8, 170}, {4, 180}, {3, 185}, {2, 120}};
  for (const Case& c : cases) {
    SelectLineRow(c.row);
    EXPECT_EQ(form_->DisplayLinePanelHelpTopic(), c.topic) << c.row;
  }
  // The row stays at 2 here; the tab alone moves the topic from 120 to 165.
  form_->LinePanel->PC_DispLineProps->setCurrentIndex(LPT_ICON);
  EXPECT_EQ(form_->DisplayLinePanelHelpTopic(), 165);
}

TEST_F(ElementTabsWindowTest, ButtonTabRewritesTheDefinition) {
  SelectLineRow(8);
  TLinePanelTabs* t = Tabs();
  EXPECT_EQ(t->Ed_BtnText0->text(), "Measure");
  EXPECT_EQ(t->CB_BtnStyle->currentIndex(), 1);
  EXPECT_EQ(t->Ed_BtnReaction->text(), "g\"Measure\"");
  // End puts the cursor behind the text and drops any selection, so the key appends: "Measure"
  // becomes "Measure!".
  QTest::keyClick(t->Ed_BtnText0, Qt::Key_End);
  QTest::keyClicks(t->Ed_BtnText0, "!");
  const ButtonDefinition b = ParseButtonDefinition(eep_pages[0].cmd[8].def.displ);
  ASSERT_TRUE(b.found);
  EXPECT_STREQ(b.caption.Default, "Measure!");
  EXPECT_EQ(b.style, 1);
  EXPECT_EQ(b.reaction, "g\"Measure\"");
  // With start position 0, rfind can match only at the beginning, which makes this a prefix test.
  EXPECT_EQ(Fs(8).rfind("\\btn(", 0), 0u);
  // A script reaction offers the jump to its procedure.
  t->Ed_BtnReaction->setText("script.OnPress");
  // The menu entry is brought up to date by the popup handler, so it is called again after each
  // change of the reaction text.
  t->PM_BtnReactionPopup();
  EXPECT_TRUE(t->MI_BtnReaction_JumpToScript->isEnabled());
  EXPECT_EQ(t->MI_BtnReaction_JumpToScript->text(), "Jump to implementation of 'OnPress'");
  EXPECT_EQ(ParseButtonDefinition(eep_pages[0].cmd[8].def.displ).reaction, "script.OnPress");
  t->Ed_BtnReaction->setText("g\"Setup\"");
  t->PM_BtnReactionPopup();
  EXPECT_FALSE(t->MI_BtnReaction_JumpToScript->isEnabled());
}

TEST_F(ElementTabsWindowTest, BargraphTabKeepsHiddenFieldsAndTheFlipBit) {
  // The text holds orientation 5, whereas the combo box shows just "vertical". Rebuilding the line
  // from the visible controls alone would lose the flip.
  StrCopyBounded(eep_pages[0].cmd[1].def.displ.fs, "\\bar($1159,5,$FFFF,$1144,oh,0,100)%",
                 sizeof eep_pages[0].cmd[1].def.displ.fs);
  SelectLineRow(1);
  TLinePanelTabs* t = Tabs();
  EXPECT_EQ(form_->LinePanel->PC_DispLineProps->currentIndex(), int(LPT_BARGRAPH));
  EXPECT_EQ(t->CB_BarOrient->currentText(), "vertical");
  EXPECT_FALSE(t->Chk_BarUseVarRange->isChecked());
  t->Ed_BarTickCount->setText("7");
  BargraphRecord r;
  BAR_Init(&r, nullptr);
  ASSERT_TRUE(ParseBargraphDefinition(Fs(1).c_str(), &r));
  EXPECT_EQ(r.orientation, 5);  // vertical and flipped
  EXPECT_EQ(r.tick_count, 7);
  EXPECT_EQ(r.origin_mode, 1);  // not on the tab, kept
  // The percent sign stands behind the closing bracket; a rewrite must replace the definition and
  // leave the text after it.
  EXPECT_EQ(Fs(1).back(), '%');
}

TEST_F(ElementTabsWindowTest, IconTabStoresOnlyWithADefaultIcon) {
  StrCopyBounded(eep_pages[0].cmd[0].def.displ.fs, "\\i(3)\"Lamp\":\"Off\"", sizeof eep_pages[0].cmd[0].def.displ.fs);
  SelectLineRow(0);
  TLinePanelTabs* t = Tabs();
  form_->LinePanel->PC_DispLineProps->setCurrentIndex(LPT_ICON);
  // Filled directly from the stored text, so the checks don't depend on whether the row or tab
  // change already loaded it.
  Tabs()->FillIconProperties(eep_pages[0].cmd[0].def.displ.fs);
  EXPECT_TRUE(t->Chk_UseIconCase[0]->isChecked());
  EXPECT_EQ(t->CB_IconName[0]->currentText(), "Lamp");
  EXPECT_EQ(t->CB_DefaultIconName->currentText(), "Off");
  // Ticking the box appends a condition with v as its initial expression.
  form_->LinePanel->Chk_InvertIconIf->click();
  EXPECT_EQ(Fs(0), "\\i(3)\"Lamp\":\"Off\",(v)");
  // The typed text takes the place of v: the result is (x>5), not (vx>5).
  QTest::keyClicks(t->Ed_InvertIconIf, "x>5");
  EXPECT_EQ(Fs(0), "\\i(3)\"Lamp\":\"Off\",(x>5)");
  t->CB_DefaultIconName->setEditText("");
  EXPECT_EQ(Fs(0), "\\i(3)\"Lamp\":\"Off\",(x>5)");  // no default icon: the old text stays
}

TEST_F(ElementTabsWindowTest, BargraphDialogRunsUnderAPausedTerminal) {
  SelectLineRow(1);
  APPL_SetRunMode(1);
  // Neither start value is an expected result, so the checks after the dialog also fail if the
  // action never ran.
  int32_t modeInside = -1, openInside = -1;
  WhenModal([&](QWidget* modal) {
    auto* dialog = dynamic_cast<TBargraphDlgForm*>(modal);
    ASSERT_NE(dialog, nullptr);
    modeInside = APPL_GetRunMode();
    openInside = ElementDialogOpen;
    dialog->Ed_BarTickCount->setText("9");
    // The dialog and the tab offer the same label sizes.
    for (QComboBox* labels : {dialog->CB_BarLabel, Tabs()->CB_BarLabel}) {
      QStringList items;
      for (int i = 0; i < labels->count(); ++i) items << labels->itemText(i);
      EXPECT_EQ(items, QStringList({"no labels", "small", "medium", "large"}));
    }
    dialog->Btn_OK->click();
  });
  // The click returns once the dialog has closed, which is why the action is registered first and
  // may capture locals by reference.
  Tabs()->Btn_MoreBarProps->click();
  EXPECT_EQ(modeInside, 2);
  EXPECT_EQ(openInside, 1);
  EXPECT_EQ(ElementDialogOpen, 0);
  EXPECT_EQ(APPL_GetRunMode(), 1);
  BargraphRecord r;
  BAR_Init(&r, nullptr);
  ASSERT_TRUE(ParseBargraphDefinition(Fs(1).c_str(), &r));
  EXPECT_EQ(r.tick_count, 9);
  EXPECT_EQ(Tabs()->Ed_BarTickCount->text(), "9");
  APPL_SetRunMode(0);
}

TEST_F(ElementTabsWindowTest, ButtonDialogEscapeRestoresAndOkKeeps) {
  // The whole command is copied, so the comparison after Escape covers its other members as well
  // as the text.
  const EEP_Command before = eep_pages[0].cmd[9];
  // No page has index -1, so the 0 seen inside the dialog must come from the keystrokes.
  PendingSimulatorPage = -1;
  WhenModal([this](QWidget* modal) {
    auto* dialog = dynamic_cast<TButtonEditDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->Ed_BtnText0, "xyz");
    // Each keystroke shows: the panel holds the new caption, the simulator redraws the page.
    EXPECT_TRUE(Tabs()->Ed_BtnText0->text().endsWith("xyz")) << Tabs()->Ed_BtnText0->text().toStdString();
    EXPECT_EQ(PendingSimulatorPage, 0);
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  form_->EditButtonLine(9);
  EXPECT_EQ(std::memcmp(&eep_pages[0].cmd[9], &before, sizeof before), 0);
  // Each registration serves one dialog, so the second opening needs its own.
  WhenModal([](QWidget* modal) {
    auto* dialog = dynamic_cast<TButtonEditDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->Ed_BtnText0->setText("Options");
    dialog->Btn_Ok->click();
  });
  form_->EditButtonLine(9);
  EXPECT_STREQ(ParseButtonDefinition(eep_pages[0].cmd[9].def.displ).caption.Default, "Options");
}

TEST_F(ElementTabsWindowTest, EditedDemoLinesAreSavedForAnIndependentReader) {
  SelectLineRow(8);
  Tabs()->Ed_BtnText0->setText("Values");
  SelectLineRow(1);
  Tabs()->Ed_BarTickCount->setText("4");
  const std::string button = Fs(8), bar = Fs(1);
  const std::string path = dir_ / "edited.xut";
  // The save command is given no path; the name is set beforehand so that the file lands in the
  // test's directory.
  StrCopyBounded(CurrentFileName, path.c_str(), sizeof CurrentFileName);
  ASSERT_EQ(FileCmd_SaveProgram(*form_), 1);
  const std::vector<std::string> lines = PythonScriptLines("tests/pageeditor/read_pages.py", path.c_str());
  ASSERT_FALSE(lines.empty());
  bool sawButton = false, sawBar = false;
  for (const std::string& l : lines) {
    // The space after the 8 keeps a line such as 80 from matching. Everything behind "fs=" is
    // compared, and the flag stays false if the reader never prints the line.
    if (l.rfind("line 0 8 ", 0) == 0) sawButton = l.substr(l.find("fs=") + 3) == button;
    if (l.rfind("line 0 1 ", 0) == 0) sawBar = l.substr(l.find("fs=") + 3) == bar;
  }
  EXPECT_TRUE(sawButton) << button;
  EXPECT_TRUE(sawBar) << bar;
  // Saved and expected text would also agree if neither edit had arrived, so the new values are
  // looked for explicitly.
  EXPECT_NE(button.find("\"Values\""), std::string::npos);
  EXPECT_NE(bar.find(",4,"), std::string::npos);
}

}  // namespace

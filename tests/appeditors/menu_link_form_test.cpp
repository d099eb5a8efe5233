// The menu link dialog on real widgets (offscreen), answered through the modal hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>

#include "appeditors/menu_link_form.h"
#include "base/common_text.h"
#include "modal_answer.h"
#include "model/appl_data.h"
#include "platform/message_box.h"
#include "project/tool_module.h"
#include "runtime/appl_reset.h"
#include "shell_env.h"
#include "terminal_fixture.h"

namespace {
// Drives the menu link dialog over three small pages and checks the grid, the messages and the
// links written into eep_pages. Two hooks stand in for the user: the modal hook operates the form,
// and the message box hook answers Yes and counts the question about applying changes in this
// variable. The setup resets the count for each test, and the teardown puts the former message box
// hook back.
int g_question = 0;
// Answers every message box with Yes but counts just the one with the apply text. A changed
// wording would therefore show up as a count of 0, not as a hanging dialog.
int AnswerYes(const char* text, const char*, uint32_t, int32_t) {
  g_question += std::strcmp(text, "Apply changes on current page ?") == 0;
  return mrYes;
}

class MenuLinkFormTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    app_ = MakeQtApplication();
    general_settings.nr_display_pages = 3;
    const char* names[3] = {"Start", "Setup", "Menu"};
    for (int p = 0; p < 3; ++p) {
      std::memset(&eep_pages[p], 0, sizeof eep_pages[p]);
      StrCopyBounded(eep_pages[p].hdr.pn, names[p], sizeof eep_pages[p].hdr.pn);
    }
    // Page 0 gets one line with placeholders and one whose destination does not exist, page 1
    // stays without menu lines, and page 2 has one valid link. The tests rely on this mix.
    Line(0, 0, "Go to <DestName>", "<SelectMe>");
    Line(0, 3, "Old Gone page", "g\"Gone\"");
    Line(2, 1, "Back", "c\"Start\"");
    old_ = MsgBox_SetHook(AnswerYes);
    g_question = 0;
  }
  void TearDown() override {
    MsgBox_SetHook(old_);
    // Destroyed while app_ still exists, since a widget needs its QApplication until the end.
    DestroyMenuLinkForm();
    TerminalTest::TearDown();
  }
  // The value 2 in fl makes the line a menu line, so that it gets a row in the dialog's grid.
  static void Line(int page, int line, const char* text, const char* link) {
    EEP_Command& c = eep_pages[page].cmd[line];
    c.kind = CMD_DISPLAY_LINE;
    c.def.displ.fl = 2;
    StrCopyBounded(c.def.displ.fs, text, sizeof c.def.displ.fs);
    StrCopyBounded(c.def.displ.vn, link, sizeof c.def.displ.vn);
  }
  // Picks a destination as a user would, for the row selected in the grid. The click goes to the
  // viewport because item rectangles are given in its coordinates. A failed ASSERT leaves this
  // helper but not the test that called it.
  static void Pick(TMenuLinkForm* f, const char* page) {
    const auto items = f->LB_DestPages->findItems(page, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    const QRect rect = f->LB_DestPages->visualItemRect(items[0]);
    f->LB_DestPages->setCurrentItem(items[0]);
    QTest::mouseClick(f->LB_DestPages->viewport(), Qt::LeftButton, {}, rect.center());
  }
  std::unique_ptr<QApplication> app_;
  MessageBoxHook old_ = nullptr;
};

TEST_F(MenuLinkFormTest, PickedPagesFillTheRowsAndOkWritesTheLinks) {
  APPL_SetRunMode(0);
  ApplicationModified = 0;
  ScopedModalAnswer answer([&](QDialog* d) {
    auto* f = static_cast<TMenuLinkForm*>(d);
    EXPECT_EQ(f->windowTitle(), "Modify MENU LINKS on page 0 (\"Start\")");
    EXPECT_TRUE(f->Btn_PrevPage->isHidden());
    EXPECT_EQ(f->SG_MenuLines->rowCount(), 2);
    // the initial line 3 is selected: a deleted destination, reported
    EXPECT_EQ(f->SG_MenuLines->currentRow(), 1);
    // RowFlags counts from 1 while the table widget counts from 0, so 2 means the widget's row 1.
    EXPECT_EQ(f->RowFlags(2), MLF_OLD_UNKNOWN | MLF_NEW_UNUSABLE);
    EXPECT_EQ(f->Lab_Error->text(), "Illegal destination name : \"Gone\"  -  please select another Destination Page");
    Pick(f, "Setup");
    EXPECT_EQ(f->SG_MenuLines->item(1, 3)->text(), "Setup");
    // The pick clears the flag of the new destination; the old one remains unknown, because "Gone"
    // is still no page.
    EXPECT_EQ(f->RowFlags(2), MLF_OLD_UNKNOWN);
    // the last row: the placeholder row is the first problem
    EXPECT_EQ(f->SG_MenuLines->currentRow(), 0);
    EXPECT_EQ(f->Lab_Info->text(), "One or more menu lines are not ok.");
    EXPECT_EQ(f->Lab_Error->text(), "Must replace the DUMMY entry in this line !");
    Pick(f, "Menu");
    EXPECT_EQ(f->SG_MenuLines->item(0, 1)->text(), "Go to Menu");
    EXPECT_EQ(f->Lab_Info->text(), "Select destination  for the next menu item");
    EXPECT_TRUE(f->Btn_Undo->isEnabled());
    QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
    return f->result();
  });
  EXPECT_EQ(MenuLinkForm()->Execute(0, 3, false), 1);
  EXPECT_STREQ(eep_pages[0].cmd[0].def.displ.vn, "g\"Menu\"");
  EXPECT_STREQ(eep_pages[0].cmd[0].def.displ.fs, "Go to Menu");
  EXPECT_STREQ(eep_pages[0].cmd[3].def.displ.vn, "g\"Setup\"");
  EXPECT_NE(ApplicationModified, 0);
}

TEST_F(MenuLinkFormTest, UndoStepsAndTheApplyQuestionWhenLeavingAChangedPage) {
  ScopedModalAnswer answer([&](QDialog* d) {
    auto* f = static_cast<TMenuLinkForm*>(d);
    Pick(f, "Menu");
    QTest::mouseClick(f->Btn_Undo, Qt::LeftButton);
    EXPECT_EQ(f->SG_MenuLines->item(0, 3)->text(), "<SelectMe>");
    EXPECT_FALSE(f->Btn_Undo->isEnabled());
    f->SelectMenuLine(1, true);
    Pick(f, "Setup");
    QTest::mouseClick(f->Btn_NextPage, Qt::LeftButton);  // asks, Yes writes page 0
    EXPECT_EQ(g_question, 1);
    EXPECT_EQ(f->Lab_Error->text(), "No MENU LINES on this page, nothing to do .");
    // A page without menu lines still shows one row, so the row count alone does not tell that
    // there is nothing to edit.
    EXPECT_EQ(f->SG_MenuLines->rowCount(), 1);
    QTest::mouseClick(f->Btn_NextPage, Qt::LeftButton);  // nothing changed: no question
    EXPECT_EQ(g_question, 1);
    EXPECT_EQ(f->SG_MenuLines->item(0, 2)->text(), "Start");
    EXPECT_FALSE(f->Btn_NextPage->isEnabled());
    QTest::mouseClick(f->Btn_Cancel, Qt::LeftButton);
    return f->result();
  });
  // The result 2 comes from Cancel. The "Setup" link below is stored all the same, because
  // answering Yes on leaving page 0 had already written it.
  EXPECT_EQ(MenuLinkForm()->Execute(0, -1, true), 2);
  EXPECT_STREQ(eep_pages[0].cmd[0].def.displ.vn, "g\"Setup\"");
  EXPECT_STREQ(eep_pages[2].cmd[1].def.displ.vn, "c\"Start\"");
}
}  // namespace

// The text array, icons, search and reference repair on the real main window
// (offscreen): a text-array edit, a paint drag on an icon, a click on a search
// hit, a "<SelectVar>" repaired; saved, and the file read by an independent
// reader.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <string>
#include <vector>

#include "demo_window.h"
#include "modal_answer.h"
#include "python_lines.h"
#include "appeditors/app_text_search.h"
#include "appeditors/var_replace_form.h"
#include "appeditors/var_replace_model.h"
#include "appeditors/var_defs_table.h"
#include "base/common_text.h"
#include "devices/storage.h"
#include "model/appl_data.h"
#include "pageeditor/icon_list.h"
#include "pageeditor/text_array_grid.h"
#include "project/appl_file.h"
#include "project/tool_module.h"
#include "toolbase/list_box_f.h"
#include "shell/icon_commands.h"
#include "shell/tool_commands.h"

namespace {
// Shows the demo window for each test and drives it through Qt events, so the widgets' own
// handlers do the work.
class AppTabsWindowTest : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    Show();
  }
  void TearDown() override {
    // The hit list is a window of its own that stays open after a click, so it is closed before
    // the demo window is torn down.
    if (ListBoxF()->isVisible()) ListBoxF()->close();
    DemoWindowTest::TearDown();
  }
  // Edits a cell the way a user does: opens its editor, finds that by object name, replaces the
  // text and commits with Return. A failed ASSERT leaves only this helper; the calling test runs
  // on.
  void TypeInto(QTableWidget* grid, int row, int col, const char* editorName, const char* text) {
    QTableWidgetItem* item = grid->item(row, col);
    ASSERT_NE(item, nullptr);
    grid->setCurrentItem(item);
    QCoreApplication::processEvents();
    grid->editItem(item);
    auto* editor = grid->findChild<QLineEdit*>(editorName);
    ASSERT_NE(editor, nullptr);
    // Selecting the old text first makes the typed keys replace it instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
  }
  void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent delivers at once, so the effect can be checked without processing the event queue.
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(AppTabsWindowTest, EditsSearchAndRepairReachTheSavedFile) {
  // text array: 4 lines, line 2 typed into the grid
  general_settings.nr_text_lines = 4;
  // The line count was set directly in the model, so the grid has to be refreshed before its rows
  // are checked.
  form_->UpdateTextArrayGrid(1);
  form_->ActivateTab(form_->TS_TextArray);
  ASSERT_EQ(form_->SG_TextArray->rowCount(), 4);
  // Grid row 2 is text_array[2], without an offset for a header; column 1 edits ur and column 2
  // the text.
  TypeInto(form_->SG_TextArray, 2, 1, "SG_TextArray_Editor", "77");
  TypeInto(form_->SG_TextArray, 2, 2, "SG_TextArray_Editor", "Hello text");
  EXPECT_EQ(text_array[2].line.ur, 77);
  EXPECT_STREQ(text_array[2].line.text, "Hello text");

  // icons: a new 8 x 2 icon, a drag over its first row at zoom 4 sets pixels 0..3
  ASSERT_EQ(IconList_CreateNew("dot", 8, 2), 1);
  form_->UpdateIconList(119);
  // The new icon is the last one, so its 0-based grid row and icon index are both row - 1.
  const int row = ICON_GetCount();
  form_->ActivateTab(form_->TS_Icons);
  form_->SG_IconList->setCurrentCell(row - 1, 1);
  form_->Ed_IconZoomFactor->setText("4");
  QWidget* view = form_->Img_IconDisplay;
  // 8 pixels at zoom 4 make 32.
  ASSERT_EQ(view->width(), 32);
  // The press at x = 1 falls on pixel 0; the moves at 5, 9 and 13 fall on 5 / 4 = 1, 9 / 4 = 2 and
  // 13 / 4 = 3. Both y = 1 and y = 2 lie in pixel row 0.
  Mouse(view, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton);
  for (int x = 5; x < 16; x += 4) Mouse(view, QEvent::MouseMove, {x, 2}, Qt::LeftButton);
  Mouse(view, QEvent::MouseButtonRelease, {15, 2}, Qt::NoButton);
  ASSERT_TRUE(ICON_SelectByIndex(row - 1));
  // The leftmost pixel is the highest bit, so pixels 0..3 give 11110000 = 0xF0. The second byte is
  // the next row, which the drag did not touch.
  EXPECT_EQ(ICON_Pixels(CurrentIconPtr)[0], 0xF0);
  EXPECT_EQ(ICON_Pixels(CurrentIconPtr)[1], 0x00);
  EXPECT_EQ(IconTab.paintMode, -1);
  EXPECT_EQ(form_->Lab_IconMousePos->text(), "(3,0)  Color 0");  // read before the paint

  // search: the hit list opens beside the window; a click shows the variable
  SearchApplicationText("Pressure", ATS_REFERENCE);
  TListBoxF* list = ListBoxF();
  ASSERT_TRUE(list->isVisible());
  ASSERT_GT(list->ListBox1->count(), 0);
  // The 17 characters end with the comma; the rest of the entry is left open.
  EXPECT_EQ(list->ListBox1->item(0)->text().left(17), "Display Variable,");
  const QRect first = list->ListBox1->visualItemRect(list->ListBox1->item(0));
  // The click goes to the viewport because visualItemRect gives viewport coordinates.
  QTest::mouseClick(list->ListBox1->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TS_Variables);
  EXPECT_EQ(VarDefsGridModel.Cell(VDC_NAME, VarDefsGridModel.currentRow), "Pressure");
  EXPECT_TRUE(list->isVisible());  // a click jumps without closing

  // repair: line 5 of page 1 waits for a variable
  EEP_Command& c = eep_pages[1].cmd[MAX_COMMANDS_PER_PAGE - 40];
  // c refers to the record inside page 1, so the check after the dialog reads the repaired name in
  // place.
  std::memset(&c, 0, sizeof c);
  c.kind = 1;
  StrCopyBounded(c.def.displ.fs, "P=<SelectVar>", sizeof c.def.displ.fs);
  StrCopyBounded(c.def.displ.vn, "<SelectVar>", sizeof c.def.displ.vn);
  QString message;
  {
    // The dialog is modal and would wait for a user, so this answer runs in its place, works on
    // the real form and returns the modal result. The message is copied out to be checked after
    // the dialog has ended.
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* form = static_cast<TVarReplaceForm*>(d);
      message = form->Lab_Msg->text();
      const int row = VarRepl_RowOfLine(MAX_COMMANDS_PER_PAGE - 40);
      form->SG_DispLines->setCurrentCell(row - 1, 0);
      const QList<QListWidgetItem*> items = form->LB_Variables->findItems("Pressure", Qt::MatchExactly);
      // Without the variable in the list there is no item to click; 2 ends the dialog without OK,
      // and the check of vn then fails.
      if (items.isEmpty()) return 2;
      QTest::mouseClick(form->LB_Variables->viewport(), Qt::LeftButton, {},
                        form->LB_Variables->visualItemRect(items[0]).center());
      form->Btn_OKClick();
      return 1;
    });
    form_->RunVarReplaceDialog(1, MAX_COMMANDS_PER_PAGE - 40);
  }
  EXPECT_EQ(message, "Please select a signal or a variable for this display line");
  EXPECT_STREQ(c.def.displ.vn, "Pressure");

  const std::string path = dir_ / "tabs.xut";
  StrCopyBounded(CurrentFileName, path.c_str(), sizeof CurrentFileName);
  ASSERT_EQ(FileCmd_SaveProgram(*form_), 1);
  // The lines are joined into one string so that a search can span two of them, as the icon and
  // its iconrow do below.
  const std::vector<std::string> lines = PythonScriptLines("tests/appeditors/read_records.py", path.c_str());
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  EXPECT_NE(all.find("text 2 ur=77 ms=Hello text\n"), std::string::npos) << all;
  EXPECT_NE(all.find("icon " + std::to_string(row - 1) + " dot 0 8x2\niconrow " + std::to_string(row - 1) + " f0\n"),
            std::string::npos)
      << all;
  // The repair replaced only vn; the format text keeps its <SelectVar>.
  EXPECT_NE(all.find("conn 1 Pressure|P=<SelectVar>\n"), std::string::npos) << all;
}
}  // namespace

// The page tab on the real widgets (offscreen): the graphic editor, the display
// lines, the page header and page switching, driven with QTest, and an edit
// saved to a file that an independent reader checks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <memory>
#include <string>

#include "modal_answer.h"
#include "page_editor_mouse.h"
#include "python_lines.h"
#include "runtime/appl_load.h"
#include "appeditors/var_replace_model.h"
#include "demo_window.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "project/colour_names.h"
#include "project/tool_module.h"
#include "pageeditor/page_editor_frame.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "platform/clock.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "platform/user_store.h"
#include "runtime/appl_reset.h"
#include "toolbase/colour_picker.h"
#include "shell/main_form.h"
#include "shell/tool_commands.h"
#include "runtime/appl_clear.h"
#include "toolbase/window_state.h"

namespace {

class PageTabWindowTest : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    ToolSet.EditorSnapToGrid = 1;
    ToolSet.EditorShowGrid = 0;
    ToolSet.EditorAlertOnDifferentScreenSize = 0;
    Show();
  }
  void TearDown() override {
    PageNamePromptHook = nullptr;
    ColourPicker_SetWindow(nullptr);
    DemoWindowTest::TearDown();
  }
  TPageEditorFrame* Frame() { return form_->TPageEditorFrame1; }
  PageEditorModel& Model() { return Frame()->Model(); }
  // A point of the drawing area that shows display pixel (x, y).
  QPoint ScreenOf(int x, int y) { return EditorScreenOf(Model(), x, y); }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    EditorMouse(Frame()->Image1, type, at, buttons);
  }
  void ShowSheet(QWidget* sheet) {
    form_->PC_CurrentPage->setCurrentWidget(sheet);
    QCoreApplication::processEvents();
  }
};

uint32_t Tinted(uint32_t p) {
  auto c = [](uint32_t v) { return v + 64 > 255 ? v - 64 : v + 64; };
  return 0xFF000000u | c((p >> 16) & 255) << 16 | c((p >> 8) & 255) << 8 | c(p & 255);
}
}  // namespace

TEST_F(PageTabWindowTest, TheDemoIsLoadedWithPageZeroCurrent) {
  EXPECT_EQ(CurrentPageNr, 0);
  EXPECT_EQ(form_->PageControl1->tabText(form_->PageControl1->indexOf(form_->TS_CurrentPageDefs)), "Page #0 (Main)");
  EXPECT_EQ(form_->SG_DisplayLines->rowCount(), 10);
  EXPECT_EQ(form_->SG_DisplayLines->item(9, 6)->text(), "\\btn(100,28,1,\"Setup\",0,g\"Setup\")");
  EXPECT_EQ(form_->CB_PageSwitcher->count(), 3);
  EXPECT_EQ(form_->CB_PageSwitcher->currentText(), "Main");
  EXPECT_EQ(form_->Ed_PageName->text(), "Main");
}

TEST_F(PageTabWindowTest, GraphicEditorDragsUndoesDeletesAndDrawsGridAndMarks) {
  ShowSheet(form_->TS_PageEditor);
  Frame()->PageEditTimer->stop();  // its ticks are called by hand; a late real one would render again
  PageEditorModel& m = Model();
  ASSERT_TRUE(m.Loaded());
  ASSERT_EQ(m.PageNr(), 0);
  const PageEditorObject& o = m.Object(0);
  ASSERT_EQ(o.left, 8);

  // press on the title, hold more than 300 ms on the test clock, move by 5: x 13 snaps to 16
  Mouse(QEvent::MouseButtonPress, ScreenOf(9, 9), Qt::LeftButton);
  Clock_AdvanceMs(301);
  const uint64_t renders = m.RenderCount();
  for (int x = 10; x <= 14; ++x) Mouse(QEvent::MouseMove, ScreenOf(x, 9), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(m.RenderCount(), renders + 1);  // five moves in one pass: one render
  Mouse(QEvent::MouseButtonRelease, ScreenOf(14, 9), Qt::NoButton);
  EXPECT_EQ(m.Page().cmd[0].def.displ.xp, 16);
  EXPECT_TRUE(Frame()->Btn_Undo->isEnabled());
  QTest::mouseClick(Frame()->Btn_Undo, Qt::LeftButton);
  EXPECT_EQ(m.Page().cmd[0].def.displ.xp, 8);

  // grid and marks at probed pixels of the picture on the screen
  ToolSet.EditorShowGrid = 1;
  Frame()->PageEditTimerTimer();
  ASSERT_EQ(m.FirstSelected(), 0);
  const QImage shot = Frame()->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint grid(m.DisplayToScreenX(16), ScreenOf(17, 4).y());
  int32_t gx, gy;
  ASSERT_TRUE(m.ScreenToDisplay(grid.x(), grid.y(), &gx, &gy));
  const uint32_t source = m.Bitmap()[size_t(gy) * size_t(LCD_GetWidth()) + size_t(gx)];
  EXPECT_EQ(uint32_t(shot.pixel(grid)), Tinted(source));
  const QPoint corner = ScreenOf(o.left, o.top + 4);
  bool red = false;  // the selection's red outline (enlarged pages place it within a screen pixel)
  for (int dx = -1; dx <= 1; ++dx) red = red || uint32_t(shot.pixel(corner + QPoint(dx, 0))) == 0xFFFF0000u;
  EXPECT_TRUE(red);
  const QPoint beside = ScreenOf(o.left - 3, o.top + 4);
  EXPECT_NE(uint32_t(shot.pixel(beside)), 0xFFFF0000u);

  // the Delete key reaches the editor through the main window
  QTest::keyClick(form_.get(), Qt::Key_Delete);
  const char* bargraph = "\\bar($159,5,$FFFF,$1144,0,100)";  // the line after the title
  EXPECT_STREQ(m.Page().cmd[0].def.displ.fs, bargraph);
  EXPECT_EQ(m.ClipboardCount(), 1);
  // leaving the editor takes its page back into the page array
  ShowSheet(form_->TS_DisplayLines);
  EXPECT_STREQ(eep_pages[0].cmd[0].def.displ.fs, bargraph);
  EXPECT_EQ(form_->SG_DisplayLines->rowCount(), 9);
}

// The editor's rings hold the pages of one application: after another one is
// loaded, Undo and Redo are disabled and change nothing.
TEST_F(PageTabWindowTest, UndoAndRedoDoNothingAfterAnotherApplicationIsLoaded) {
  ShowSheet(form_->TS_PageEditor);
  Frame()->PageEditTimer->stop();
  PageEditorModel& m = Model();
  ASSERT_EQ(m.PageNr(), 0);
  Mouse(QEvent::MouseButtonPress, ScreenOf(9, 9), Qt::LeftButton);
  Clock_AdvanceMs(301);
  for (int x = 10; x <= 14; ++x) Mouse(QEvent::MouseMove, ScreenOf(x, 9), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, ScreenOf(14, 9), Qt::NoButton);
  ASSERT_EQ(m.Page().cmd[0].def.displ.xp, 16);
  // one step back: both Undo (the page before the drag) and Redo (the drag) are offered
  m.PushUndo();
  QTest::mouseClick(Frame()->Btn_Undo, Qt::LeftButton);
  ASSERT_TRUE(Frame()->Btn_Undo->isEnabled());
  ASSERT_TRUE(Frame()->Btn_Redo->isEnabled());

  const std::string other = dir_ / "other.xut";
  std::ofstream(other, std::ios::binary) << "p0 pn=\"Other\",fl=0\r\nd xp=40,yp=50,vn=\"\",fs=\"other application\"\r\n";
  // The drag is taken back into the application on the way: No to the save question.
  MsgBox_SetHook([](const char*, const char*, uint32_t, int32_t) { return int(mrNo); });
  form_->LoadProgramFile(other.c_str(), 1);
  MsgBox_SetHook(AnswerOk);
  ASSERT_STREQ(eep_pages[0].hdr.pn, "Other");
  ASSERT_EQ(m.PageNr(), 0);
  EXPECT_FALSE(Frame()->Btn_Undo->isEnabled());
  EXPECT_FALSE(Frame()->Btn_Redo->isEnabled());
  Frame()->Btn_RedoClick();
  Frame()->Btn_UndoClick();
  EXPECT_STREQ(m.Page().cmd[0].def.displ.fs, "other application");
  EXPECT_EQ(m.Page().cmd[0].def.displ.xp, 40);
  ShowSheet(form_->TS_DisplayLines);
  EXPECT_STREQ(eep_pages[0].cmd[0].def.displ.fs, "other application");
  EXPECT_EQ(ApplicationModified, 0);
}

TEST_F(PageTabWindowTest, KeysIntoAnXCellMoveTheElementOnTheSimulatedDisplay) {
  ShowSheet(form_->TS_DisplayLines);
  QTableWidget* grid = form_->SG_DisplayLines;
  QTableWidgetItem* x = grid->item(0, 2);
  ASSERT_EQ(x->text(), "8");
  grid->setCurrentItem(x);
  grid->editItem(x);
  auto* editor = grid->findChild<QLineEdit*>("SG_DisplayLines_Editor");
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "40");
  EXPECT_EQ(eep_pages[0].cmd[0].def.displ.xp, 40);
  EXPECT_EQ(PendingSimulatorPage, 0);
  EXPECT_EQ(ApplicationModified, 1);
  EXPECT_NE(display_page.line[0].cmd.def.displ.xp, 40);  // not on the display yet
  Ticks(1);
  EXPECT_EQ(PendingSimulatorPage, -1);
  EXPECT_EQ(display_page.line[0].cmd.def.displ.xp, 40);
  EXPECT_EQ(DISP_DrawnArea[0].x1, 40);

  // the column-7 double click passes the line of its row: page 1 has a command line in slot 3
  PageEd_SwitchToPage(1);
  ASSERT_EQ(grid->item(3, 0)->text(), "4");
  const QRect cell = grid->visualItemRect(grid->item(3, 7));
  QString opened;
  int32_t openedPage = -1, openedLine = -1;
  ScopedModalAnswer answer([&](QDialog* d) {
    opened = d->objectName();
    openedPage = VarRepl.page;
    openedLine = VarRepl.initialLine;
    return 2;
  });
  // a double click as the window system sends it: press, release, double click, release
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    const QPointF at(cell.center());
    QMouseEvent e(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &e);
  }
  EXPECT_EQ(opened, "TVarReplaceForm");
  EXPECT_EQ(openedPage, 1);
  EXPECT_EQ(openedLine, 4);
}

TEST_F(PageTabWindowTest, PageHeaderNameCaptionAndColourPicker) {
  ShowSheet(form_->TS_PageHeader);
  form_->Ed_PageName->selectAll();
  QTest::keyClicks(form_->Ed_PageName, "Start");
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Start");
  EXPECT_EQ(form_->PageControl1->tabText(form_->PageControl1->indexOf(form_->TS_CurrentPageDefs)), "Page #0 (Start)");
  form_->Ed_PageName->selectAll();
  QTest::keyClicks(form_->Ed_PageName, " ");  // a leading blank: the stored name stays and shows again
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Start");
  EXPECT_EQ(form_->Ed_PageName->text(), "Start");
  QTest::mouseClick(form_->Btn_ApplyPageHeader, Qt::LeftButton);
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Start");
  EXPECT_EQ(PageUndoBackupNr, 0);
  // "Undo" takes the Apply back: the header as it was before the applied edits
  QTest::mouseClick(form_->Btn_UndoPageHeader, Qt::LeftButton);
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Main");
  EXPECT_EQ(form_->Ed_PageName->text(), "Main");
  // two Applies: Undo takes back the second only
  form_->Ed_PageName->selectAll();
  QTest::keyClicks(form_->Ed_PageName, "Start");
  QTest::mouseClick(form_->Btn_ApplyPageHeader, Qt::LeftButton);
  const uint8_t group = eep_pages[0].hdr.gr;
  form_->Ed_GroupNumber->setText(QString::number(group + 3));
  QTest::mouseClick(form_->Btn_ApplyPageHeader, Qt::LeftButton);
  EXPECT_EQ(eep_pages[0].hdr.gr, group + 3);
  QTest::mouseClick(form_->Btn_UndoPageHeader, Qt::LeftButton);
  EXPECT_EQ(eep_pages[0].hdr.gr, group);
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Start");

  static int pickerCalls;
  static std::string pickerTitle;
  pickerCalls = 0;
  ColourPicker_SetWindow([](const char* caption, int32_t* index) {
    ++pickerCalls;
    pickerTitle = caption;
    *index = 0xA4;
    return 1;
  });
  QTest::mouseDClick(form_->Ed_PageTextColor, Qt::LeftButton);
  EXPECT_EQ(pickerCalls, 1);
  EXPECT_EQ(pickerTitle, "Select foreground colour (DAY)");
  EXPECT_EQ(form_->Ed_PageTextColor->text(), QString::fromUtf8(ColourToText(0x100A4)));
  // the picker's label names the colour as the field receives it (cell 7 is the standard red 4)
  for (int32_t index : {7, 255, 0xA4, 0}) {
    static int32_t chosen;
    chosen = index;
    ColourPicker_SetWindow([](const char*, int32_t* out) {
      *out = chosen;
      return 1;
    });
    char label[80];
    ColourPicker_Description(index, label, sizeof label);
    QTest::mouseDClick(form_->Ed_PageTextColor, Qt::LeftButton);
    EXPECT_EQ("Color " + form_->Ed_PageTextColor->text().toStdString() + " :",
              std::string(label).substr(0, std::string(label).find(':') + 1))
        << index;
  }
}

TEST_F(PageTabWindowTest, ButtonsSwitcherAndPageNumberSwitchPagesAndTheTerminalIsFollowed) {
  QTest::mouseClick(form_->Btn_NextPage, Qt::LeftButton);
  EXPECT_EQ(CurrentPageNr, 1);
  EXPECT_EQ(PendingSimulatorPage, 1);
  Ticks(1);
  EXPECT_EQ(display_page.hdr.page_nr, 1);
  EXPECT_EQ(CurrentPageNr, 1);
  QTest::mouseClick(form_->Btn_PrevPage, Qt::LeftButton);
  EXPECT_EQ(CurrentPageNr, 0);
  form_->CB_PageSwitcher->setFocus();
  QTest::keyClick(form_->CB_PageSwitcher, Qt::Key_End);  // the last entry: "Setup"
  EXPECT_EQ(CurrentPageNr, 2);
  Ticks(1);
  ShowSheet(form_->TS_PageHeader);
  form_->Ed_PageNumber->selectAll();
  QTest::keyClicks(form_->Ed_PageNumber, "$1");
  EXPECT_EQ(CurrentPageNr, 1);
  Ticks(1);

  // the simulated terminal's own page switch selects the page ...
  DISP_SwitchPage(1, 2);
  EXPECT_EQ(CurrentPageNr, 2);
  EXPECT_EQ(form_->CB_PageSwitcher->currentText(), "Setup");
  // ... but not while a switch the editor asked for is on its way
  PendingSimulatorPage = 0;
  DISP_SwitchPage(1, 1);
  EXPECT_EQ(CurrentPageNr, 2);
}

TEST_F(PageTabWindowTest, DragRenameAndANewPageAreSavedAndReadBack) {
  ShowSheet(form_->TS_PageEditor);
  Mouse(QEvent::MouseButtonPress, ScreenOf(9, 9), Qt::LeftButton);
  Clock_AdvanceMs(301);
  Mouse(QEvent::MouseMove, ScreenOf(14, 9), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, ScreenOf(14, 9), Qt::NoButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(Model().Page().cmd[0].def.displ.xp, 16);

  PageNamePromptHook = [](const char*, const char*, const char*, int32_t, char* text) {
    std::strcpy(text, "Start");
    return 1;
  };
  emit form_->Popup_AllPages->aboutToShow();
  form_->Pop_RenamePage->trigger();
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Start");
  EXPECT_EQ(eep_pages[0].cmd[0].def.displ.xp, 16);  // the drag went back before the rename
  ASSERT_EQ(form_->CreatePage(1), 1);
  EXPECT_STREQ(eep_pages[2].hdr.pn, "Measure");

  const std::string path = dir_ / "edited.xut";
  StrCopyBounded(CurrentFileName, path.c_str(), sizeof CurrentFileName);
  ASSERT_EQ(FileCmd_SaveProgram(*form_), 1);

  // our reader
  APPL_Clear(1);
  ASSERT_GT(APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0), 0);
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Start");
  EXPECT_EQ(eep_pages[0].cmd[0].def.displ.xp, 16);
  EXPECT_STREQ(eep_pages[1].hdr.pn, "page1");
  EXPECT_STREQ(eep_pages[2].hdr.pn, "Measure");
  EXPECT_EQ(eep_pages[2].hdr.page_nr, 2);
  EXPECT_STREQ(eep_pages[3].hdr.pn, "Setup");
  // an independent reader of the record lines
  const std::vector<std::string> lines = PythonScriptLines("tests/pageeditor/read_pages.py", path.c_str());
  ASSERT_FALSE(lines.empty());
  std::string pages;
  for (const std::string& l : lines)
    if (l.rfind("page ", 0) == 0) pages += l + ";";
  EXPECT_EQ(pages, "page 0 Start;page 1 page1;page 2 Measure;page 3 Setup;");
  EXPECT_EQ(lines[1], "line 0 0 xp=16 yp=8 fs=Panelwright demo");
}

// The display lines table takes the larger part of its sheet and grows with
// the window; the page editor enlarges the page by one factor for both axes.
TEST_F(PageTabWindowTest, DisplayLinesFillTheSheetAndThePageKeepsItsShape) {
  auto visibleRows = [this] {
    QTableWidget* g = form_->SG_DisplayLines;
    return g->viewport()->height() / g->rowHeight(0);
  };
  form_->resize(1280, 800);
  ShowSheet(form_->TS_DisplayLines);
  const int small = visibleRows();
  EXPECT_GE(small, 8);
  EXPECT_GE(form_->SG_DisplayLines->height() * 5, form_->TS_DisplayLines->height() * 2) << "two fifths or more";
  form_->resize(1280, 1000);
  QCoreApplication::processEvents();
  EXPECT_GT(visibleRows(), small + 3);

  ShowSheet(form_->TS_PageEditor);
  Ticks(5);
  const PageEditorModel& m = Model();
  ASSERT_GT(m.ShownWidth(), 0);
  const double sx = double(m.ShownWidth()) / LCD_GetWidth(), sy = double(m.ShownHeight()) / LCD_GetHeight();
  EXPECT_NEAR(sx, sy, 0.01) << m.ShownWidth() << "x" << m.ShownHeight();
}

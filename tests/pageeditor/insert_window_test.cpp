// Inserting elements on the real widgets (offscreen): the graphic editor's
// tool buttons and point editing, the display-line table's insertion popup and
// menu, and a page's diagram edited in the diagram dialog.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QLabel>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "demo_window.h"
#include "modal_answer.h"
#include "page_editor_mouse.h"
#include "appeditors/menu_link_form.h"
#include "appeditors/var_replace_form.h"
#include "display/disp_diagram.h"
#include "display/disp_polygon.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "pageeditor/diagram_dialog.h"
#include "pageeditor/line_panel_view.h"
#include "pageeditor/line_templates.h"
#include "pageeditor/page_editor_frame.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "appeditors/var_defs_table.h"
#include "platform/clock.h"
#include "shell/main_form.h"
#include "toolbase/string_edit_form.h"
#include "windows/lcd_emu_form.h"
#include "runtime/appl_reset.h"
#include "toolbase/window_state.h"

namespace {

class InsertWindowTest : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    ToolSet.EditorSnapToGrid = 0;
    ToolSet.EditorShowGrid = 0;
    ToolSet.EditorAlertOnDifferentScreenSize = 0;
    LineTemplates_Reset();
    Show();
  }
  TPageEditorFrame* Frame() { return form_->TPageEditorFrame1; }
  PageEditorModel& Model() { return Frame()->Model(); }
  void ShowSheet(QWidget* sheet) {
    form_->PC_CurrentPage->setCurrentWidget(sheet);
    QCoreApplication::processEvents();
  }
  // The editor's sheet with its timer stopped (its ticks are called by hand).
  void ShowEditor() {
    ShowSheet(form_->TS_PageEditor);
    Frame()->PageEditTimer->stop();
    ASSERT_TRUE(Model().Loaded());
  }
  QPoint ScreenOf(int x, int y) { return EditorScreenOf(Model(), x, y); }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    EditorMouse(Frame()->Image1, type, at, buttons);
  }
  void Click(int x, int y) {
    Mouse(QEvent::MouseButtonPress, ScreenOf(x, y), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, ScreenOf(x, y), Qt::NoButton);
    // the clicks after a dialog wait for the editor's countdown
    for (int i = 0; i < 4; ++i) Model().PageEditTimerTimer();
  }
  // Ends the diagram dialog with result once it shows (it runs its own loop).
  static void EndDiagramDialogWhenShown(int result) {
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, result] {
      TDiagDlgForm* d = DiagDlgForm();
      const bool shown = d->isVisible();
      if (shown) d->done(result);
      if (shown || clock->elapsed() > 60000) {
        timer->stop();
        timer->deleteLater();
      }
    });
    timer->start();
  }
  // Answers as inner does, and counts the variable-reference dialogs (cancelled).
  static std::function<int(QDialog*)> CountingVarDialogs(std::function<int(QDialog*)> inner, int* count) {
    return [inner, count](QDialog* d) {
      if (dynamic_cast<TVarReplaceForm*>(d)) {
        ++*count;
        return 2;
      }
      return inner(d);
    };
  }
  static std::string Fs(int slot) { return eep_pages[CurrentPageNr].cmd[slot].def.displ.fs; }
  static const EEP_DisplDef& D(int slot) { return eep_pages[CurrentPageNr].cmd[slot].def.displ; }
  // Answers the text and number window: the texts in order, OK.
  static std::function<int(QDialog*)> Enter(std::vector<std::string> texts) {
    auto queue = std::make_shared<std::vector<std::string>>(std::move(texts));
    return [queue](QDialog* d) {
      auto* f = dynamic_cast<TStringEditForm*>(d);
      if (!f || queue->empty()) return 2;
      if (!queue->front().empty()) f->Edit1->setText(QString::fromStdString(queue->front()));
      queue->erase(queue->begin());
      return 1;
    };
  }
};
}  // namespace

TEST_F(InsertWindowTest, TheGraphicEditorInsertsABargraphAtTheEdgeAndADiagram) {
  ShowEditor();
  PageEditorModel& m = Model();
  const int W = LCD_GetWidth();
  terminal_constants.firmware_comp_date = 20150602;
  const EEP_PageDef before = m.Page();
  const int32_t undoSteps = m.UndoCount();
  {
    ScopedModalAnswer cancel([](QDialog*) { return 2; });  // the bargraph dialog: Cancel inserts nothing
    QTest::mouseClick(Frame()->Btn_Bargraph, Qt::LeftButton);
    Click(W - 10, 40);
  }
  EXPECT_EQ(std::memcmp(&m.Page(), &before, sizeof before), 0);
  EXPECT_EQ(m.FirstSelected(), -1);
  EXPECT_EQ(m.UndoCount(), undoSteps);
  EXPECT_FALSE(m.Modified());
  EXPECT_EQ(m.EditMode(), 0);

  ScopedModalAnswer ok([](QDialog*) { return 1; });  // the bargraph dialog's OK
  QTest::mouseClick(Frame()->Btn_Bargraph, Qt::LeftButton);
  EXPECT_TRUE(Frame()->Btn_Bargraph->isChecked());
  EXPECT_EQ(Frame()->Pnl_Mode->text(), "Ins.Bargraph");
  EXPECT_NE(Frame()->Ed_Source->toPlainText().indexOf("Click into drawing area to insert a bargraph"), -1);
  Click(W - 10, 40);
  const int32_t bar = m.FirstSelected();
  ASSERT_GE(bar, 0);
  EXPECT_STREQ(m.Page().cmd[bar].def.displ.fs, "\\bar($054,5,$BBEE,$1144,0,100)");  // as the dialog's OK writes it
  EXPECT_EQ(m.Page().cmd[bar].def.displ.wp, 16);  // W - x - 8 = 2, raised to 16
  EXPECT_EQ(m.EditMode(), 0);
  EXPECT_TRUE(Frame()->Btn_Arrow->isChecked());

  QTest::mouseClick(Frame()->Btn_Diagram, Qt::LeftButton);
  EndDiagramDialogWhenShown(QDialog::Accepted);
  Click(10, 10);
  EXPECT_EQ(DIA_EditorFlag, 0);
  int dia = -1, lines = 0;
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    const EEP_Command& c = m.Page().cmd[i];
    if (c.kind != CMD_DISPLAY_LINE || std::string(c.def.displ.fs).rfind("\\dia", 0) != 0) continue;
    if (dia < 0) dia = i;
    ++lines;
    EXPECT_EQ(i, dia + lines - 1) << "contiguous";
  }
  ASSERT_GE(dia, 0);
  // the diagram, its scales and its channels, written back by the dialog's OK
  EXPECT_GE(lines, 4);
  EXPECT_EQ(std::string(m.Page().cmd[dia + lines - 1].def.displ.fs).rfind("\\dia.ch", 0), 0u);
  EXPECT_EQ(std::string(m.Page().cmd[dia].def.displ.fs).rfind("\\dia2(", 0), 0u);
  EXPECT_EQ(m.Page().cmd[dia].def.displ.xp, 10);
  // leaving the editor takes the page back
  ShowSheet(form_->TS_DisplayLines);
  EXPECT_EQ(Fs(dia).rfind("\\dia2(", 0), 0u);
}

TEST_F(InsertWindowTest, UndoAndRedoOfAnInsertedDiagramRedrawTheEditorAndTheSimulator) {
  TLcdEmuForm simulator;
  simulator.show();
  simulator.Timer1->stop();
  GotoDisplayPage(2);  // "Setup": its "Back" button and no diagram of its own
  APPL_SetRunMode(2);  // running, without page switches, as while editing
  Ticks(2);
  ShowEditor();
  ASSERT_EQ(Model().PageNr(), 2);
  PageEditorModel& m = Model();
  terminal_constants.firmware_comp_date = 20150602;
  struct Frames {
    std::vector<uint32_t> editor;
    QImage simulator;
  };
  auto shown = [&] {
    m.SetInsertPoint(-1, -1);  // the click's insert point is the view's, not the page's
    m.PageEditTimerTimer();    // the editor's periodic redraw
    QCoreApplication::processEvents();
    // main-loop passes flush the display to the simulator window; the clock
    // stands still, so that the diagram's time axis does too
    for (int i = 0; i < 2; ++i) form_->Timer1Timer();
    for (int i = 0; i < 4; ++i) simulator.Timer1Timer();  // the simulator window copies the display
    return Frames{m.Picture(), simulator.DisplayImage().copy()};
  };
  const Frames before = shown();

  QTest::mouseClick(Frame()->Btn_Diagram, Qt::LeftButton);
  EndDiagramDialogWhenShown(QDialog::Accepted);
  Click(10, 10);
  int diagramLines = 0;
  for (const EEP_Command& c : m.Page().cmd)
    diagramLines += c.kind == CMD_DISPLAY_LINE && std::string(c.def.displ.fs).rfind("\\dia", 0) == 0;
  ASSERT_GE(diagramLines, 3);
  const Frames inserted = shown();
  ASSERT_FALSE(before.simulator.isNull());
  ASSERT_NE(inserted.editor, before.editor);
  ASSERT_NE(inserted.simulator, before.simulator);

  QTest::mouseClick(Frame()->Btn_Undo, Qt::LeftButton);
  Frames now = shown();
  EXPECT_EQ(now.editor, before.editor);
  EXPECT_EQ(now.simulator, before.simulator);
  QTest::mouseClick(Frame()->Btn_Redo, Qt::LeftButton);
  now = shown();
  EXPECT_EQ(now.editor, inserted.editor);
  EXPECT_EQ(now.simulator, inserted.simulator);

  // undone once more while the terminal runs on: no diagram comes back with its
  // new samples, in the simulator nor in the editor's next picture
  QTest::mouseClick(Frame()->Btn_Undo, Qt::LeftButton);
  Ticks(50);
  for (int i = 0; i < 4; ++i) simulator.Timer1Timer();
  EXPECT_EQ(simulator.DisplayImage(), before.simulator);
  Ticks(5);
  m.PageEditTimerTimer();
  EXPECT_EQ(m.Picture(), before.editor);
}

TEST_F(InsertWindowTest, APolygonPointDraggedInTheEditorIsWrittenBackAsItsText) {
  ShowEditor();
  PageEditorModel& m = Model();
  Frame()->PM_AddClosedPolygon2->trigger();
  EXPECT_EQ(m.EditMode(), 7);
  EXPECT_EQ(Frame()->Pnl_Mode->text(), "Empty Polygon");
  Frame()->PM_InsertPredefinedShape->findChild<QAction*>("PM_InsFrameRect")->trigger();
  EXPECT_EQ(Frame()->Pnl_Mode->text(), "Insert Frame");
  Click(30, 30);
  const int32_t slot = m.FirstSelected();
  ASSERT_GE(slot, 0);
  ASSERT_EQ(std::string(m.Page().cmd[slot].def.displ.fs).rfind("\\li(", 0), 0u);
  // the context menu offers the point modes for it
  Frame()->ContextMenuPopup();
  EXPECT_TRUE(Frame()->PM_Polygon->isEnabled());
  EXPECT_EQ(Frame()->PM_Polygon->title(), "Polygon : Move / Resize");
  Frame()->PM_Polygon->actions()[1]->trigger();  // "Move points"
  ASSERT_EQ(m.PolygonMode(), 1);
  Frame()->ContextMenuPopup();
  EXPECT_TRUE(Frame()->PM_Polygon->actions()[1]->isChecked());

  const PageEditorObject& o = m.Object(slot);
  const int px = m.Polygon().points[2].x, py = m.Polygon().points[2].y;
  const int x = o.left + px, y = o.top + py;
  Mouse(QEvent::MouseButtonPress, ScreenOf(x, y), Qt::LeftButton);
  Clock_AdvanceMs(301);
  Mouse(QEvent::MouseMove, ScreenOf(x - 4, y + 3), Qt::LeftButton);
  QCoreApplication::processEvents();
  Mouse(QEvent::MouseButtonRelease, ScreenOf(x - 4, y + 3), Qt::NoButton);
  EXPECT_EQ(Frame()->Pnl_Size->text().toStdString(), "pt[2]: " + std::to_string(px - 4) + "," + std::to_string(py + 3));

  // the stored text, parsed by the display engine, has the point moved
  ShowSheet(form_->TS_DisplayLines);
  const EEP_DisplDef& d = D(slot);
  PolygonElement back{};
  back.origin_x = d.xp, back.origin_y = d.yp, back.box_w = d.wp, back.box_h = d.hp;
  const char* end = d.fs;
  ASSERT_EQ(DISP_ParsePolygonArgs(d.fs, &end, &back, 0), 1);
  EXPECT_EQ(back.points[2].x, px - 4);
  EXPECT_EQ(back.points[2].y, py + 3);
  EXPECT_EQ(back.points[1].x, m.Polygon().points[1].x);
}

TEST_F(InsertWindowTest, ThreeMenuLinesFromTheTopThenTheMenuLinkCheck) {
  ShowSheet(form_->TS_DisplayLines);
  terminal_constants.display_height = 128;
  const int before = form_->SG_DisplayLines->rowCount();
  const std::string first = Fs(0);
  PopupOrigin = 5;
  int32_t linkRows = -1;
  {
    auto enter = Enter({"3", "Go to <Dest>"});
    ScopedModalAnswer answer([&](QDialog* d) {
      if (auto* links = dynamic_cast<TMenuLinkForm*>(d)) {
        linkRows = links->RowCount();
        return 2;
      }
      return enter(d);
    });
    form_->Pop_DL_InsertMenu->trigger();
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Fs(i), "Go to <Dest>") << i;
    EXPECT_EQ(D(i).yp, 16 * i);
    EXPECT_EQ(D(i).xp, 0);
    EXPECT_TRUE(D(i).fl & 0x02);
    EXPECT_STREQ(D(i).vn, "<SelectMe>");
  }
  EXPECT_EQ(Fs(3), first);  // the old first line moved down
  EXPECT_EQ(form_->SG_DisplayLines->rowCount(), before + 3);
  EXPECT_EQ(linkRows, 4);  // the link dialog shows the page's three menu lines
  EXPECT_STREQ(MenuLineTemplate, "Go to <Dest>");  // offered the next time
  EXPECT_EQ(PageUndoBackupNr, CurrentPageNr);

  // cancelled: nothing inserted
  {
    ScopedModalAnswer answer([](QDialog*) { return 2; });
    form_->Pop_DL_InsertNDummyLines->trigger();
  }
  EXPECT_EQ(form_->SG_DisplayLines->rowCount(), before + 3);
}

TEST_F(InsertWindowTest, TextButtonAndBargraphLinesGoWhereThePopupWasOpened) {
  ShowSheet(form_->TS_DisplayLines);
  // one text line, accepted unchanged: the variable is to be chosen
  PopupOrigin = 5;
  DisplayLineGridModel.currentRow = 1;
  int varDialogs = 0;
  {
    ScopedModalAnswer answer(CountingVarDialogs(Enter({""}), &varDialogs));
    form_->Pop_DL_InsertText->trigger();
  }
  EXPECT_EQ(Fs(0), "\\vvvvvv = *****.*");
  EXPECT_STREQ(D(0).vn, "<SelectMe>");
  EXPECT_EQ(varDialogs, 1);  // the variable-reference dialog at the new line
  // a text without "*": no variable and no dialog
  varDialogs = 0;
  {
    ScopedModalAnswer answer(CountingVarDialogs(Enter({"Plain"}), &varDialogs));
    form_->Pop_DL_InsertText->trigger();
  }
  EXPECT_EQ(Fs(0), "Plain");
  EXPECT_STREQ(D(0).vn, "");
  EXPECT_EQ(varDialogs, 0);

  // a button from a right click into the simulated display, and from "New.."
  PopupOrigin = 6;
  SimulatorClickPoint = {50, 30};
  form_->Pop_DL_InsertButton->trigger();
  EXPECT_EQ(std::string(D(0).fs).rfind("\\btn(", 0), 0u);
  EXPECT_EQ(D(0).xp, 50);
  EXPECT_EQ(D(0).yp, 30);
  PopupOrigin = 5;
  form_->Pop_DL_InsertButton->trigger();
  EXPECT_EQ(D(0).xp, 20);
  EXPECT_EQ(D(0).yp, 20);

  // a bargraph: its variable is chosen, then its dialog
  terminal_constants.firmware_comp_date = 20100101;
  varDialogs = 0;
  {
    ScopedModalAnswer answer(CountingVarDialogs([](QDialog*) { return 2; }, &varDialogs));
    form_->Pop_DL_InsertBargraph->trigger();
  }
  EXPECT_EQ(Fs(0), "\\bar($54,5,$BBEE,$1144,0,100)");
  EXPECT_EQ(D(0).wp, LCD_GetWidth() < 256 ? 40 : 120);
  EXPECT_EQ(D(0).hp, 16);
  EXPECT_STREQ(D(0).vn, "<SelectVar>");
  EXPECT_EQ(varDialogs, 1);
}

TEST_F(InsertWindowTest, TheDisplayLineMenuOffersTheVariableScriptAndSearch) {
  ShowSheet(form_->TS_DisplayLines);
  form_->UpdateVarDefsGrid(0x77);
  ASSERT_GT(VarDefsGridModel.RowCount(), 1);
  const std::string name = VarDefsGridModel.Cell(1, 1);
  ASSERT_FALSE(name.empty());
  form_->LinePanel->Ed_DisplMenuEventOrVarExpr->setText(QString::fromStdString(name));
  form_->LinePanel->ED_DisplFormatString->setText("\\v = script.Speed(2)");
  DisplayLineGridModel.currentRow = 1;
  DisplayLineGridModel.currentCol = 6;
  form_->Pop_DisplayLinesPopup();
  EXPECT_TRUE(form_->MI_DispLineFindVarDef->isEnabled());
  EXPECT_EQ(form_->MI_DispLineFindVarDef->text().toStdString(), "Switch to definition of variable '" + name + "'");
  EXPECT_TRUE(form_->MI_DispLineFindScriptFunc->isEnabled());
  EXPECT_EQ(form_->MI_DispLineFindScriptFunc->text(), "Switch to script function 'Speed(2)'");
  EXPECT_EQ(form_->ScriptFunctionTarget, "Speed(2)");
  EXPECT_TRUE(form_->DispLine_FindGlobally->isEnabled());
  EXPECT_EQ(form_->DispLine_FindGlobally->text(), "&Find (globally)  \"" + Cp1252ToQString(Fs(0)) + "\"");
  form_->MI_DispLineFindVarDefClick();
  EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TS_Variables);

  form_->LinePanel->Ed_DisplMenuEventOrVarExpr->setText("NoSuchVariable");
  form_->LinePanel->ED_DisplFormatString->setText("plain");
  DisplayLineGridModel.currentCol = 2;  // "X"
  form_->Pop_DisplayLinesPopup();
  EXPECT_FALSE(form_->MI_DispLineFindVarDef->isEnabled());
  EXPECT_EQ(form_->MI_DispLineFindVarDef->text(), "Switch to definition of variable 'NoSuchVariable'");
  EXPECT_FALSE(form_->MI_DispLineFindScriptFunc->isEnabled());
  EXPECT_EQ(form_->MI_DispLineFindScriptFunc->text(), "Switch to script function");
  EXPECT_FALSE(form_->DispLine_FindGlobally->isEnabled());
  EXPECT_EQ(form_->DispLine_FindGlobally->text(), "&Find (globally)");
}

TEST_F(InsertWindowTest, APopupDiagramIsEditedAsAWholeAndCancelClearsTheFlag) {
  ShowSheet(form_->TS_DisplayLines);
  terminal_constants.graph_funcs_s |= 0x40;
  const std::string first = Fs(0);
  form_->Pop_InsertDisplayLineChange();
  EXPECT_TRUE(form_->Pop_DL_InsertDiagram->isEnabled());
  PopupOrigin = 6;
  SimulatorClickPoint = {20, 30};
  DisplayLineGridModel.currentRow = 1;
  EndDiagramDialogWhenShown(QDialog::Rejected);
  form_->Pop_DL_InsertDiagram->trigger();
  EXPECT_EQ(DIA_EditorFlag, 0);
  char main[64];
  std::snprintf(main, sizeof main, "\\dia(%d,%d,1,1,2,16,30)", std::max(80, LCD_GetWidth() - 30),
                std::max(30, LCD_GetHeight() - 40));
  EXPECT_EQ(Fs(0), main);
  EXPECT_EQ(D(0).xp, 20);
  EXPECT_EQ(Fs(1), "\\dia.sc.l(1,32,0,100)");
  EXPECT_EQ(Fs(2), "\\dia.sc.b(1,16,0,100)");
  EXPECT_EQ(Fs(3), first);

  // "More..." on the scale line: OK writes the diagram again from its first line
  DisplayLineGridModel.currentRow = 2;
  EndDiagramDialogWhenShown(QDialog::Accepted);
  form_->Btn_MoreDiagramProps->click();
  EXPECT_EQ(DIA_EditorFlag, 0);
  int n = 0;
  while (n < 18 && Fs(n).rfind("\\dia", 0) == 0) ++n;
  EXPECT_GE(n, 3);
  EXPECT_EQ(Fs(0).rfind("\\dia(", 0), 0u) << Fs(0);  // the diagram's own line first
  EXPECT_EQ(Fs(1).rfind("\\dia.sc.", 0), 0u) << Fs(1);
  EXPECT_EQ(Fs(n - 1).rfind("\\dia.ch", 0), 0u) << Fs(n - 1);
  EXPECT_EQ(Fs(n), first);
}

// The "All Pages" tab on the real widgets (offscreen): the overview drawn by
// the heartbeat and grabbed, each cell compared by PIL with the page's own
// render, the clipboard copy, clicks on the overview, and the "Other Commands"
// sheet's show-all switch.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <string>
#include <vector>

#include "demo_window.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "display/disp_colors.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "pageeditor/command_line_table.h"
#include "pageeditor/display_line_table.h"
#include "pageeditor/line_panel_view.h"
#include "pageeditor/page_overview.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "python_lines.h"
#include "temp_dir.h"
#include "toolbase/window_state.h"

namespace {
// Drives the page overview in a real window and checks its picture and its reaction to the mouse.
// SetUp brings the overview tab to the front; Request then adds refresh flags and runs one
// heartbeat, which draws the pages and fills OverviewPageRects and OverviewLastDrawnPage. Tests
// read those to find a page's cell, so a drawing request has to come before any use of them. Click
// feeds mouse events to the overview image, and OwnRender draws a single page for comparison.
class OverviewWindowTest : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    Show();
    form_->PageControl1->setCurrentWidget(form_->TS_AllPages);
    // Lets the pending show and layout events run, so the widgets have their final size before
    // anything is drawn.
    QCoreApplication::processEvents();
  }
  // One heartbeat pass serves the request.
  void Request(int32_t flags) {
    // Added with OR so that requests already waiting are kept. A call with 0 asks for nothing new
    // but still runs a heartbeat.
    OverviewRefreshFlags |= flags;
    Ticks(1);
    QCoreApplication::processEvents();
  }
  // The page's own picture, drawn the way the overview draws one page.
  static QImage OwnRender(int page) {
    DISP_OfflineRendering = 1;
    DISP_RedrawAllRequest = 1;
    DISP_SwitchPage(17, page);
    // Asked for again after the switch, so that a full redraw is pending when UpdatePage runs,
    // whatever the switch did with the first request.
    DISP_RedrawAllRequest = 1;
    // Inverse mode and phase are set to fixed values, so that state left over from an earlier page
    // cannot change the picture.
    LCD_SetInverseDisplay(0);
    LCD_Screen.shownPhase = 0;
    DISP_Page.redraw_all = 1;
    UpdatePage();
    DISP_OfflineRendering = 0;
    // RGB32 takes four bytes per pixel, so the rows follow each other without padding and the
    // image can be filled as one array of 32-bit values.
    QImage image(LCD_Screen.viewWidth, LCD_Screen.viewHeight, QImage::Format_RGB32);
    LCD_FrameBufferToRGB32(LCD_ShownBuffer(), reinterpret_cast<uint32_t*>(image.bits()));
    return image;
  }
  // The position is relative to the overview image. sendEvent delivers at once, so the handler has
  // finished when this returns; no release event follows.
  void Click(QPoint at, Qt::MouseButton button, QEvent::Type type = QEvent::MouseButtonPress) {
    QWidget* image = form_->Img_AllPages;
    QMouseEvent e(type, QPointF(at), image->mapToGlobal(QPointF(at)), button, button, Qt::NoModifier);
    QApplication::sendEvent(image, &e);
  }
  TempDir dir_;
};
}  // namespace

TEST_F(OverviewWindowTest, GrabbedOverviewShowsEachPageAsItsOwnRender) {
  // The comparison gets only a left and top corner for each page, so the cells are drawn with the
  // miniature view off.
  form_->Chk_ShowMiniPageOverview->setChecked(false);
  Request(0x84);
  ASSERT_GE(OverviewLastDrawnPage, 1);
  // Hidden so that the cursor cannot cover page pixels in the grab.
  form_->Shp_PageCursor->hide();
  const QImage grabbed = form_->Img_AllPages->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_TRUE(grabbed.save(QString::fromStdString(dir_ / "overview.png")));
  // The slash binds tighter than the plus, so the path is joined first and then quoted for the
  // command line.
  std::string args = "'" + dir_ / "overview.png" + "'";
  int pages = 0;
  for (int p = 0; p <= OverviewLastDrawnPage; ++p) {
    // Unused slots are skipped and not counted, so pages can be smaller than the last page number
    // plus one.
    if (!PageSlotInUse(eep_pages[p])) continue;
    const std::string file = dir_ / ("page" + std::to_string(p) + ".png");
    ASSERT_TRUE(OwnRender(p).save(QString::fromStdString(file)));
    args += " '" + file + ":" + std::to_string(OverviewPageRects[p].left) + ":" + std::to_string(OverviewPageRects[p].top) + "'";
    ++pages;
  }
  const std::vector<std::string> lines = PythonScriptLines("tests/pageeditor/compare_overview.py", args.c_str());
  // One line for the size, one per page and a closing colour line. This must hold before the lines
  // are indexed below.
  ASSERT_EQ(int(lines.size()), pages + 2) << args;
  EXPECT_EQ(lines[0], "size " + std::to_string(grabbed.width()) + " " + std::to_string(grabbed.height()));
  for (int i = 1; i <= pages; ++i) EXPECT_NE(lines[size_t(i)].find(" same"), std::string::npos) << lines[size_t(i)];
  EXPECT_EQ(lines.back(), "blue 0 0 255");

  // the copy to the clipboard is the same picture
  form_->Pop_OV_CopyToClipboardAsBitmapClick();
  const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  // Both images were converted to the same format, because QImage treats pictures in different
  // formats as unequal.
  EXPECT_EQ(copied, grabbed);
}

TEST_F(OverviewWindowTest, ClicksPickPagesAndTheEmptySpot) {
  form_->Chk_ShowMiniPageOverview->setChecked(true);
  Request(0x84);
  const OverviewRect cell = OverviewPageRects[1];
  ASSERT_GT(cell.right, 0);
  Click(QPoint(cell.left + 5, cell.top + 5), Qt::LeftButton);
  EXPECT_EQ(CurrentPageNr, 1);
  EXPECT_EQ(PopupTargetPage, 1);
  EXPECT_EQ(OverviewEmptySpotSelected, 0);
  Request(0);  // the cursor moves to the page
  // The right and bottom edges belong to the cell, hence the added 1: left 10 and right 137 would
  // make a width of 128.
  EXPECT_EQ(form_->Shp_PageCursor->geometry(), QRect(cell.left, cell.top, cell.right - cell.left + 1, cell.bottom - cell.top + 1));
  EXPECT_TRUE(form_->Lab_PreviewMousePos->text().startsWith("Page 1 : \""));

  // right of the last page: the empty spot and a 20-pixel bar
  const OverviewRect last = OverviewPageRects[OverviewLastDrawnPage];
  Click(QPoint(last.right + 30, last.top + 5), Qt::LeftButton);
  EXPECT_EQ(OverviewEmptySpotSelected, 1);
  Request(0);
  EXPECT_EQ(form_->Shp_PageCursor->geometry().width(), 20);
  // The bar starts 5 pixels after the last page and covers 20, yet the click at 30 counted too:
  // the empty spot reaches beyond its bar.
  EXPECT_EQ(form_->Shp_PageCursor->geometry().left(), last.right + 5);

  // a double click opens the page for editing
  UserSkills = 2;
  // The double click is sent without a press before it, so this event alone has to open the page.
  // UserSkills is raised for it and set back to 0 afterwards.
  Click(QPoint(cell.left + 5, cell.top + 5), Qt::LeftButton, QEvent::MouseButtonDblClick);
  EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TS_CurrentPageDefs);
  EXPECT_EQ(form_->PC_CurrentPage->currentWidget(), form_->TS_DisplayLines);
  UserSkills = 0;
}

// The "Drawing tools" edits run the panel's own position handlers: a change
// there writes the panel's x and y into the current line again.
TEST_F(OverviewWindowTest, DrawingToolsApplyThePanelsPosition) {
  form_->PageControl1->setCurrentWidget(form_->TS_CurrentPageDefs);
  form_->PC_CurrentPage->setCurrentWidget(form_->TS_DisplayLines);
  QCoreApplication::processEvents();
  DisplayLineGridModel.currentRow = 1;
  // Translates the grid row into a command slot of the page; a negative result would mean there is
  // no line to edit.
  const int32_t line = GetCurrentDisplayLine();
  ASSERT_GE(line, 0);
  EXPECT_EQ(form_->Edit2->maximum(), 127);
  EXPECT_EQ(form_->Edit3->maximum(), 63);
  EEP_DisplDef& d = eep_pages[CurrentPageNr].cmd[line].def.displ;
  {
    // With signals blocked, the new text does not start the position handler. The block ends with
    // the braces, before the spin boxes are used.
    QSignalBlocker quiet(form_->LinePanel->ED_DisplXPos);
    form_->LinePanel->ED_DisplXPos->setText("37");
  }
  {
    QSignalBlocker quiet(form_->LinePanel->ED_DisplYPos);
    form_->LinePanel->ED_DisplYPos->setText("21");
  }
  EXPECT_NE(d.xp, 37);
  // A spin box signals only when its value really changes, so 6 is used if it already shows 5. The
  // line then gets the panel's 37, not the spin box value.
  form_->Edit2->setValue(form_->Edit2->value() == 5 ? 6 : 5);
  EXPECT_EQ(d.xp, 37);
  form_->Edit3->setValue(form_->Edit3->value() == 5 ? 6 : 5);
  EXPECT_EQ(d.yp, 21);
}

TEST_F(OverviewWindowTest, OtherCommandsSheetShowsAllSlotsOnRequest) {
  form_->PageControl1->setCurrentWidget(form_->TS_CurrentPageDefs);
  form_->PC_CurrentPage->setCurrentWidget(form_->TS_DrawCommands);
  QCoreApplication::processEvents();
  QTableWidget* grid = form_->SG_GeneralCommands;
  EXPECT_EQ(grid->columnCount(), 2);
  // click() behaves like a user and emits clicked, which setChecked would not do.
  form_->Chk_ShowAllTypesOfDisplayCmds->click();
  EXPECT_EQ(grid->columnCount(), 3);
  // The sheet stops at 100 rows: a limit of 40 commands gives 40 rows, one of 200 gives 100.
  EXPECT_EQ(grid->rowCount(), std::min(100, int(terminal_constants.max_commands_per_page)));
  EXPECT_EQ(grid->item(0, 1)->text(), "d");
  form_->Chk_ShowAllTypesOfDisplayCmds->click();
  EXPECT_EQ(CommandLinesShowAll, 0);
}

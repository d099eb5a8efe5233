// The main window's "Display Lines" sheet: the table of the current page's
// display lines (kept in DisplayLineGridModel), its edits per keystroke, row
// moves, double clicks and the buttons under it.
#include <QCursor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "display/disp_colors.h"
#include "display/disp_line.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_text.h"
#include "project/tool_module.h"
#include "pageeditor/display_line_table.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/list_choices.h"
#include "shell/main_form.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"

namespace {
// The range tests come before the array access, so callers may pass -1 or one past the last page.
// Both the configured page count and the array size limit the index.
bool UsedSlot(int32_t page) {
  return page >= 0 && page < general_settings.nr_display_pages && page < MAX_DISPLAY_PAGES_WOS &&
         PageSlotInUse(eep_pages[page]);
}
}  // namespace

// Builds the table, its buttons and their connections. The sheet must already have the QVBoxLayout
// from BuildEditingControls, as the layout is cast without a check; table and button row go in at
// positions 0 and 1, above the info texts placed there earlier.
void TMainForm::BuildDisplayLinesTab() {
  QWidget* p = TS_DisplayLines;
  SG_DisplayLines = new QTableWidget(p);
  SG_DisplayLines->setObjectName("SG_DisplayLines");
  SG_DisplayLines->setToolTip("Display line definition table");
  // The delegate reports the text while it is being typed, so the model follows each keystroke and
  // not just the end of the edit. It also gets the address of the fill counter that
  // UpdateDisplayLinesGrid raises on each refill.
  SG_DisplayLines->setItemDelegate(new KeystrokeDelegate(
      [this](int col, const QString& text, int row) { SG_DisplayLinesSetEditText(col, text, row); },
      &DisplayLinesGridFill, "SG_DisplayLines_Editor", SG_DisplayLines));
  // Double click is left out of the edit triggers because it opens the dialogs of
  // SG_DisplayLinesDblClick.
  SG_DisplayLines->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::SelectedClicked);
  // Rows are dragged by their header; ConnectRowMoves below passes such a move on to
  // SG_DisplayLinesRowMoved.
  SG_DisplayLines->verticalHeader()->setSectionsMovable(true);
  SG_DisplayLines->setSelectionMode(QAbstractItemView::SingleSelection);
  LAB_DisplGridPos = new QLabel(p);
  LAB_DisplGridPos->setObjectName("LAB_DisplGridPos");
  auto button = [p](const char* name, const char* caption) { return Named<QPushButton>(name, caption, p); };
  Btn_UndoPageDisp = button("Btn_UndoPageDisp", "Undo");
  Btn_InsertDisplayLine = button("Btn_InsertDisplayLine", "New..");
  Btn_DeleteDisplayLine = button("Btn_DeleteDisplayLine", "Delete");
  Btn_ApplyPageDisp = button("Btn_ApplyPageDisp", "Apply");
  Btn_CopyDisplayLine = button("Btn_CopyDisplayLine", "Copy");
  Btn_PasteDisplayLine = button("Btn_PasteDisplayLine", "Paste");
  Btn_PopupDisplayLines = button("Btn_PopupDisplayLines", "More..");
  Btn_HelpDisplayLines = button("Btn_HelpDisplayLines", "Help");
  Pop_DisplayLines = new QMenu(this);
  Pop_DisplayLines->setObjectName("Pop_DisplayLines");
  BuildDisplayLinesMenu();

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Btn_UndoPageDisp, Btn_InsertDisplayLine, Btn_DeleteDisplayLine, Btn_ApplyPageDisp,
                         Btn_CopyDisplayLine, Btn_PasteDisplayLine, Btn_PopupDisplayLines, Btn_HelpDisplayLines})
    buttons->addWidget(b);
  buttons->addWidget(LAB_DisplGridPos, 1);
  auto* layout = static_cast<QVBoxLayout*>(p->layout());
  layout->insertWidget(0, SG_DisplayLines, 3);  // the larger share of the sheet; the line panel gets 2
  layout->insertLayout(1, buttons);

  // The handlers work with rows of the model, so each row from the widget goes through ModelRowOf
  // first. Passing the widget's row directly would address the wrong display line.
  connect(SG_DisplayLines, &QTableWidget::currentCellChanged, this,
          [this](int row, int col) { SG_DisplayLinesSelectCell(col, ModelRowOf(row)); });
  // Qt also emits itemChanged when code changes an item. The fills run under a UiUpdateGuard, and
  // the handler returns while UiUpdateCounter is above 0, so they are not taken for user input.
  connect(SG_DisplayLines, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    SG_DisplayLinesSetEditText(item->column(), item->text(), ModelRowOf(item->row()));
  });
  // The double click handler takes its cell from the model, not from arguments, so the position
  // must be stored first.
  connect(SG_DisplayLines, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
    DisplayLineGridModel.currentRow = ModelRowOf(row);
    DisplayLineGridModel.currentCol = col;
    SG_DisplayLinesDblClick();
  });
  ConnectRowMoves(this, SG_DisplayLines, &DisplayLineGridModel,
                  [this](int from, int to) { SG_DisplayLinesRowMoved(from, to); });
  connect(Btn_UndoPageDisp, &QPushButton::clicked, this, [this] { Btn_UndoPageDispClick(); });
  connect(Btn_InsertDisplayLine, &QPushButton::clicked, this, [this] { Btn_InsertDisplayLineClick(); });
  connect(Btn_DeleteDisplayLine, &QPushButton::clicked, this, [this] { Btn_DeleteDisplayLineClick(); });
  connect(Btn_ApplyPageDisp, &QPushButton::clicked, this, [this] { Btn_ApplyPageDispClick(); });
  connect(Btn_CopyDisplayLine, &QPushButton::clicked, this, [this] { Btn_CopyDisplayLineClick(); });
  connect(Btn_PasteDisplayLine, &QPushButton::clicked, this, [this] { Btn_PasteDisplayLineClick(); });
  connect(Btn_PopupDisplayLines, &QPushButton::clicked, this, [this] { Btn_PopupDisplayLinesClick(); });
  connect(Btn_HelpDisplayLines, &QPushButton::clicked, this, [this] { Btn_HelpDisplayLinesClick(); });
  // 9 is 1 + 8: fill the table and set the column widths.
  UpdateDisplayLinesGrid(9);
  TS_DisplayLines->installEventFilter(this);
}

// The flags are bits, handled in the order 1, 8, 2, 4: 1 refills the table and the page header
// controls, 8 sets column widths, 2 updates the line panel's lists, 4 shows the current line in
// the panel. The guard lasts for the whole method, so the cell changes made here do not come back
// as edits.
void TMainForm::UpdateDisplayLinesGrid(int32_t flags) {
  UiUpdateGuard filling;
  StringGrid& grid = DisplayLineGridModel;
  if (flags & 1) {
    // Without a usable page the page controls give way to the placeholder panel, and the grid is
    // filled from a null page.
    const bool valid = CurrentPageValid() && general_settings.nr_display_pages >= 1 && UsedSlot(CurrentPageNr);
    if (!valid) {
      ElementMarkingActive = 0;
      PageControl1->setTabText(PageControl1->indexOf(TS_CurrentPageDefs), "<no current page>");
      PC_CurrentPage->hide();
      Pnl_NoCurrentPage->show();
      DisplayLines_FillGrid(grid, nullptr);
    } else {
      SetPageTabCaption(CurrentPageNr);
      PC_CurrentPage->show();
      Pnl_NoCurrentPage->hide();
      Btn_PrevPage->setEnabled(CurrentPageNr > 0);
      Btn_NextPage->setEnabled(UsedSlot(CurrentPageNr + 1));
      CB_PageSwitcher->clear();
      CB_PageSwitcher->setCurrentIndex(-1);
      // Unused slots are skipped, so an index in the switcher is not a page number. With pages 0
      // and 2 in use, page 2 gets index 1; hence the current entry is set from the count just
      // after adding it.
      for (int32_t slot = 0; slot < 100 && slot < general_settings.nr_display_pages; ++slot) {
        if (!PageSlotInUse(eep_pages[slot])) continue;
        // One byte more than the longest name, for the terminating zero; the copy is bounded by
        // the same size.
        char name[MAX_PAGE_NAME_LENGTH + 1];
        StrCopyBounded(name, eep_pages[slot].hdr.pn, sizeof name);
        CB_PageSwitcher->addItem(Cp1252ToQString(name));
        if (slot == CurrentPageNr) CB_PageSwitcher->setCurrentIndex(CB_PageSwitcher->count() - 1);
      }
      DisplayLines_FillGrid(grid, &eep_pages[CurrentPageNr]);
    }
    ++DisplayLinesGridFill;
    // The upper limit comes first and the lower one second, so the result is at least 1 even in an
    // empty grid: with RowCount 1 and current row 4 it becomes 0, then 1.
    if (grid.currentRow >= grid.RowCount()) grid.currentRow = grid.RowCount() - 1;
    if (grid.currentRow < 1) grid.currentRow = 1;
    ShowStringGrid(SG_DisplayLines, grid);
    // The number column cannot be typed into. The flags have to be set again after each fill, and
    // cells without an item are skipped.
    for (int r = 0; r < SG_DisplayLines->rowCount(); ++r)
      if (QTableWidgetItem* item = SG_DisplayLines->item(r, DLC_NR)) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    ShowCurrentCell(SG_DisplayLines, grid);
  }
  if (flags & 8) {
    int32_t widths[DL_COLUMNS];
    // A width of 0 means a hidden column. The widths derive from the viewport's width, which is
    // why a resize has to come through here again.
    DisplayLines_ColumnWidths(SG_DisplayLines->viewport()->width(), widths);
    for (int32_t c = 0; c < DL_COLUMNS; ++c) {
      SG_DisplayLines->setColumnHidden(c, widths[c] == 0);
      if (widths[c] > 0) SG_DisplayLines->setColumnWidth(c, widths[c]);
    }
  }
  if (flags & 2) UpdateDisplayLinePanelLists();
  // Runs last, so that the current line is taken from the freshly filled grid and shown with
  // updated lists.
  if (flags & 4) {
    const int32_t line = GetCurrentDisplayLine();
    if (line >= 0) {
      ShowDisplayLineProperties(line);
      SelectDisplayLine(line, 0);
    } else {
      HideDisplayLineProperties();
      ElementMarkingActive = 0;
    }
  }
}

// Stores the cell in the model before testing the line, so a row without a display line still
// becomes the current one. The row is applied with 0 here, whereas typed text is applied with 1.
void TMainForm::SG_DisplayLinesSelectCell(int32_t col, int32_t row) {
  if (UiUpdateCounter > 0) return;
  LAB_DisplGridPos->setText(QString::asprintf("[%d, %d]", int(col), int(row)));
  DisplayLineGridModel.currentRow = row;
  DisplayLineGridModel.currentCol = col;
  const int32_t line = GetDisplayLineNrOfRow(row);
  if (line < 0) return;
  ApplyDisplayLineEdit(row, 0);
  ShowDisplayLineProperties(line);
  SelectDisplayLine(line, 0);
}

// Runs per keystroke. The text must be in the model before ApplyDisplayLineEdit, which is told
// just the row and not the text. The model holds Windows-1252 bytes, so the text is converted on
// the way in.
void TMainForm::SG_DisplayLinesSetEditText(int32_t col, const QString& text, int32_t row) {
  if (UiUpdateCounter > 0) return;
  StringGrid& grid = DisplayLineGridModel;
  grid.SetCell(col, row, QStringToCp1252(text));
  LAB_DisplGridPos->setText(QString::asprintf("[%d, %d]", int(col), int(row)));
  const int32_t line = GetDisplayLineNrOfRow(row);
  if (line < 0) return;
  ApplyDisplayLineEdit(row, 1);
  ShowDisplayLineProperties(line);
  SelectDisplayLine(line, 0);
}

// The move is carried out on the model and page data first; the table is then shown anew from the
// model under a guard, so that its item changes are not read as edits.
void TMainForm::SG_DisplayLinesRowMoved(int32_t from, int32_t to) {
  if (UiUpdateCounter > 0) return;
  LAB_DisplGridPos->setText(QString::asprintf("moved %d to %d", int(from), int(to)));
  DisplayLines_RowMoved(from, to);
  UiUpdateGuard filling;
  ShowStringGrid(SG_DisplayLines, DisplayLineGridModel);
}

// Chooses the editor by column and by kind of line. The upper bound of 99 protects the index into
// the page's command array.
void TMainForm::SG_DisplayLinesDblClick() {
  const int32_t line = GetDisplayLineNrOfRow(DisplayLineGridModel.currentRow);
  if (!CurrentPageValid() || line < 0 || line > 99) return;
  // The kind is derived from the line's format string each time, so a line whose text was changed
  // opens the editor that now fits.
  const int kind = DISP_ClassifyLine(eep_pages[CurrentPageNr].cmd[line].def.displ.fs, 1);
  switch (DisplayLineGridModel.currentCol) {
    case DLC_TEXT:
      switch (kind) {
        case LK_TEXT: case LK_PANEL: EditDisplayLineText(line); break;
        case LK_ICON: EditIconLine(line); break;
        case LK_BUTTON: EditButtonLine(line); break;
        case LK_BARGRAPH: EditBargraphLine(line); break;
        case LK_DIAGRAM: EditDiagramLines(line); break;
        // These kinds have no dialog here; their tab in the line panel is brought up instead: 7
        // for a table, 0 for a polygon, 8 for a meter, 9 for a canvas. The braces limit the guard
        // to this case.
        case LK_TABLE: case LK_POLYGON: case LK_METER: case LK_CANVAS: {
          UiUpdateGuard filling;
          ShowDisplayLineKindTab(kind == LK_TABLE ? 7 : kind == LK_POLYGON ? 0 : kind == LK_METER ? 8 : 9);
          break;
        }
        default: break;
      }
      break;
    case DLC_VAR:
      // The line of the row: command lines may stand between display lines.
      PopupTargetPage = CurrentPageNr;
      RunVarReplaceDialog(PopupTargetPage, line);
      ::SelectPageForEditing(PopupTargetPage, 0);
      break;
    default: break;
  }
}

// Bit 1 refills the table, bit 8 fits the columns to the new width.
void TMainForm::TS_DisplayLinesResize() { UpdateDisplayLinesGrid(9); }

// The line passed in is ignored: after an insert or delete the numbering may have shifted, so the
// current line is asked from the refilled grid. The general commands grid is refreshed too,
// because commands and display lines share one array per page.
void TMainForm::AfterDisplayLineChange(int32_t) {
  UpdateDisplayLinesGrid(1);
  const int32_t current = GetCurrentDisplayLine();
  if (current >= 0) {
    ShowDisplayLineProperties(current);
    SelectDisplayLine(current, 0);
  } else {
    ElementMarkingActive = 0;
  }
  UpdateGeneralCommandsGrid(1);
  PendingSimulatorPage = CurrentPageNr;
}

int32_t TMainForm::InsertDisplayLine(int32_t line, const EEP_Command* record) {
  if (line < 0) line = GetDisplayLineNrOfRow(DisplayLineGridModel.currentRow);
  if (line < 0) line = 0;
  if (!PageEd_InsertPageLine(line, CMD_DISPLAY_LINE, record)) return -1;
  AfterDisplayLineChange(line);
  return GetCurrentDisplayLine();
}

void TMainForm::Btn_InsertDisplayLineClick() {
  // Must be set before popup, which returns at once; the chosen entry is handled later and can
  // tell this origin, 5, from the simulator's right click, 6.
  PopupOrigin = 5;
  Pop_InsertDisplayLine->popup(QCursor::pos());
}

// Deleting while the controls are being updated is refused with a warning in the log, since the
// grid position may not match the page at that moment.
void TMainForm::Btn_DeleteDisplayLineClick() {
  if (UiUpdateCounter > 0) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Problem: Cannot modify during update."));
    return;
  }
  const int32_t line = GetCurrentDisplayLine();
  if (line < 0) {
    ElementMarkingActive = 0;
    return;
  }
  PageEd_DeletePageLine(line, CMD_DISPLAY_LINE, 1);
  MarkApplicationModified();
  AfterDisplayLineChange(line);
}

// Copies the whole record by value, so later edits to the line do not change the clipboard. A
// further copy replaces it.
void TMainForm::Btn_CopyDisplayLineClick() {
  if (UiUpdateCounter > 0) return;
  const int32_t line = GetCurrentDisplayLine();
  if (line >= 0) DisplayLineClipboard = eep_pages[CurrentPageNr].cmd[line];
}

void TMainForm::Btn_PasteDisplayLineClick() {
  int32_t line = GetDisplayLineNrOfRow(DisplayLineGridModel.currentRow);
  if (line < 0) line = 0;
  if (PageEd_InsertPageLine(line, CMD_DISPLAY_LINE, &DisplayLineClipboard)) AfterDisplayLineChange(line);
}

void TMainForm::Btn_UndoPageDispClick() { PageTab_ExchangeUndo(); }

// The order matters: the icon line's text is composed and the inputs are checked before missing
// sizes are filled in, and the page copy is loaded last so that it takes in these changes. Finally
// the page is requested for the simulator and redrawn.
void TMainForm::Btn_ApplyPageDispClick() {
  ComposeIconLineText();
  CheckDisplayLineInputs();
  FillMissingElementSizes();
  LoadCurrentPageCopy();
  PendingSimulatorPage = CurrentPageNr;
  DISP_RedrawAllRequest = 1;
}

// Does nothing without a current page. Otherwise the application counts as modified, even if no
// size was missing.
void TMainForm::FillMissingElementSizes() {
  if (!CurrentPageValid()) return;
  DisplayLines_FillMissingSizes();
  PageTab_TakeUndoSnapshot();
  MarkApplicationModified();
  OverviewRefreshFlags |= 0x80;
  UpdateAllTables(0x77);
  // Such a page does not clear the display itself before it is drawn again.
  if (eep_pages[CurrentPageNr].hdr.fl & PG_NO_AUTO_CLEAR) LCD_ClearScreen();
}

// The position is relative to the main window, not to the button, so the menu does not follow the
// button when the layout changes.
void TMainForm::Btn_PopupDisplayLinesClick() { Pop_DisplayLines->popup(mapToGlobal(QPoint(40, 140))); }

// The topic is asked for at the click, so it can follow what the line panel shows at that time.
void TMainForm::Btn_HelpDisplayLinesClick() { ShowHelpContext(DisplayLinePanelHelpTopic()); }

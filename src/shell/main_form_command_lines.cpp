// The main window's "Other Commands" sheet: the command lines of the current
// page (in show-all mode every slot as its record text) and the buttons under
// the table. Editing, selecting and moving rows are the event tables' handlers.
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "pageeditor/command_line_table.h"
#include "pageeditor/line_panel_view.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "toolbase/dialog_parts.h"
#include "shell/main_form.h"

// Shows the command lines of the current page in a table and hands button clicks to the command
// line functions. CommandLineGridModel holds the cell texts and the current cell; the table is
// filled from it, and the signals connected here carry selection, cell edits and row moves back to
// the handlers. Insert and delete change the lines first, then refill through
// UpdateGeneralCommandsGrid and show the properties of the line that is current afterwards.
// TS_DrawCommands must exist before the build, which ends with a first fill.
void TMainForm::BuildCommandLinesTab() {
  QWidget* p = TS_DrawCommands;
  SG_GeneralCommands = Named<QTableWidget>("SG_GeneralCommands", p);
  SG_GeneralCommands->setItemDelegate(new KeystrokeDelegate(
      [this](int col, const QString& text, int row) { SG_GeneralCommandsSetEditText(col, text, row); },
      &GeneralCommandsGridFill, "SG_GeneralCommands_Editor", SG_GeneralCommands));
  SG_GeneralCommands->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                      QAbstractItemView::SelectedClicked);
  // Dragging a header section changes the visual order of the rows, so the signal handlers below
  // convert table rows with ModelRowOf before using them.
  SG_GeneralCommands->verticalHeader()->setSectionsMovable(true);
  SG_GeneralCommands->setSelectionMode(QAbstractItemView::SingleSelection);
  Chk_ShowAllTypesOfDisplayCmds =
      Named<QCheckBox>("Chk_ShowAllTypesOfDisplayCmds", "Show all types of display commands", p);
  Lab_CmdGridPos = Named<QLabel>("Lab_CmdGridPos", p);
  auto button = [p](const char* name, const char* caption) { return Named<QPushButton>(name, caption, p); };
  Btn_UndoCommandDef = button("Btn_UndoCommandDef", "Undo");
  Btn_InsertCommandDef = button("Btn_InsertCommandDef", "New");
  Btn_DeleteCommandDef = button("Btn_DeleteCommandDef", "Delete");
  Btn_ApplyCommandDef = button("Btn_ApplyCommandDef", "Apply");
  Btn_CopyCommandDef = button("Btn_CopyCommandDef", "Copy");
  Btn_PasteCommandDef = button("Btn_PasteCommandDef", "Paste");
  Btn_HelpCommandDef = button("Btn_HelpCommandDef", "Help");
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Btn_UndoCommandDef, Btn_InsertCommandDef, Btn_DeleteCommandDef, Btn_ApplyCommandDef,
                         Btn_CopyCommandDef, Btn_PasteCommandDef, Btn_HelpCommandDef})
    buttons->addWidget(b);
  buttons->addStretch(1);
  auto* second = new QHBoxLayout;
  second->addWidget(Chk_ShowAllTypesOfDisplayCmds);
  second->addWidget(Lab_CmdGridPos, 1);
  auto* tools = new QGroupBox(Utf8(TranslateText(0, "Drawing tools")), p);
  tools->setObjectName("GroupBox_DrawingTools");
  Edit2 = Named<QSpinBox>("Edit2", tools);
  Edit2->setRange(0, 127);
  Edit3 = Named<QSpinBox>("Edit3", tools);
  Edit3->setRange(0, 63);
  auto* toolsLayout = new QHBoxLayout(tools);
  toolsLayout->addWidget(new QLabel(Utf8(TranslateText(0, "X-position")), tools));
  toolsLayout->addWidget(Edit2);
  toolsLayout->addWidget(new QLabel(Utf8(TranslateText(0, "Y-position")), tools));
  toolsLayout->addWidget(Edit3);
  toolsLayout->addStretch(1);
  second->addWidget(tools);
  auto* layout = new QVBoxLayout(p);
  layout->addWidget(SG_GeneralCommands, 1);
  layout->addLayout(buttons);
  layout->addLayout(second);
  // The box's edits share the panel's change handlers, which read the panel's
  // own x and y: a change here applies the panel's position again.
  connect(Edit2, &QSpinBox::valueChanged, this, [this] { LinePanel->ED_DisplXPosChange(); });
  connect(Edit3, &QSpinBox::valueChanged, this, [this] { LinePanel->ED_DisplYPosChange(); });

  connect(SG_GeneralCommands, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
    // The position label stays as it is while UiUpdateCounter is raised, but the select handler on
    // the next line runs for program changes too.
    if (UiUpdateCounter == 0) Lab_CmdGridPos->setText(QString::asprintf("[%d, %d]", col, ModelRowOf(row)));
    SG_GeneralCommandsSelectCell(col, ModelRowOf(row));
  });
  // Qt emits itemChanged for changes made by code as well as for typed ones, so the edit handler
  // is also entered during a refill.
  connect(SG_GeneralCommands, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    SG_GeneralCommandsSetEditText(item->column(), item->text(), ModelRowOf(item->row()));
  });
  ConnectRowMoves(this, SG_GeneralCommands, &CommandLineGridModel,
                  [this](int from, int to) { SG_GeneralCommandsRowMoved(from, to); });
  connect(Btn_UndoCommandDef, &QPushButton::clicked, this, [this] { Btn_UndoCommandDefClick(); });
  connect(Btn_InsertCommandDef, &QPushButton::clicked, this, [this] { Btn_InsertCommandDefClick(); });
  connect(Btn_DeleteCommandDef, &QPushButton::clicked, this, [this] { Btn_DeleteCommandDefClick(); });
  connect(Btn_ApplyCommandDef, &QPushButton::clicked, this, [this] { Btn_ApplyCommandDefClick(); });
  connect(Btn_CopyCommandDef, &QPushButton::clicked, this, [this] { Btn_CopyCommandDefClick(); });
  connect(Btn_PasteCommandDef, &QPushButton::clicked, this, [this] { Btn_PasteCommandDefClick(); });
  connect(Btn_HelpCommandDef, &QPushButton::clicked, this, [] { ShowHelpContext(160); });
  // Uses clicked, which setChecked does not emit, so setting the box from code does not start a
  // refill.
  connect(Chk_ShowAllTypesOfDisplayCmds, &QCheckBox::clicked, this, [this] { Chk_ShowAllTypesOfDisplayCmdsClick(); });
  UpdateGeneralCommandsGrid(9);
}

// The flags are bits handled in the order 1, 8, 4: 1 refills the table, 8 sets the column widths,
// 4 shows the current line's properties. A call with 9 (1 + 8) refills and sizes but leaves the
// properties alone. The widths come after the fill because their loop runs over the columns the
// table then has.
void TMainForm::UpdateGeneralCommandsGrid(int32_t flags) {
  UiUpdateGuard filling;
  StringGrid& grid = CommandLineGridModel;
  const bool showAll = CommandLinesShowAll != 0;
  if (flags & 1) {
    if (CurrentPageValid()) SetPageTabCaption(CurrentPageNr);
    CommandLines_FillGrid(grid, CurrentPageValid() ? &eep_pages[CurrentPageNr] : nullptr, showAll);
    // The keystroke delegate was given the address of this counter, so it can notice that the
    // table was refilled.
    ++GeneralCommandsGridFill;
    // The upper limit is applied before the lower one. With 5 rows a current row of 7 becomes 4;
    // with the heading row alone it becomes 0 and then 1, so the result is at least 1 even for an
    // empty list.
    if (grid.currentRow >= grid.RowCount()) grid.currentRow = grid.RowCount() - 1;
    if (grid.currentRow < 1) grid.currentRow = 1;
    ShowStringGrid(SG_GeneralCommands, grid);
    // The leading columns are read-only: two in show-all mode, otherwise one. Clearing the flag
    // emits itemChanged as well, which is why it happens while the guard above is still in scope.
    const int fixed = showAll ? 2 : 1;
    for (int r = 0; r < SG_GeneralCommands->rowCount(); ++r)
      for (int c = 0; c < fixed; ++c)
        if (QTableWidgetItem* item = SG_GeneralCommands->item(r, c)) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    ShowCurrentCell(SG_GeneralCommands, grid);
  }
  if (flags & 8) {
    int32_t widths[3];
    CommandLines_ColumnWidths(showAll, widths);
    // The limit of 3 matches the size of widths and keeps the loop inside the array if the table
    // has more columns.
    for (int c = 0; c < SG_GeneralCommands->columnCount() && c < 3; ++c) SG_GeneralCommands->setColumnWidth(c, widths[c]);
  }
  if (flags & 4) {
    const int32_t line = CurrentCommandLineNr();
    if (line >= 0) ShowCommandLineProperties(line);
  }
}

// Returns 0 and leaves the display untouched if CommandLines_Insert refuses, otherwise 1. The
// properties are shown by a separate call rather than by flag 4, so they are filled after the
// guard of the refill has ended.
int32_t TMainForm::InsertCommandLine(int32_t paste) {
  if (!CommandLines_Insert(paste)) return 0;
  UpdateGeneralCommandsGrid(1);
  const int32_t line = CurrentCommandLineNr();
  if (line >= 0) ShowCommandLineProperties(line);
  PendingSimulatorPage = CurrentPageNr;
  return 1;
}

void TMainForm::CommitPageEdits() { CommandLines_CommitPageEdits(); }

void TMainForm::Btn_InsertCommandDefClick() { InsertCommandLine(0); }
void TMainForm::Btn_PasteCommandDefClick() { InsertCommandLine(1); }

void TMainForm::Btn_DeleteCommandDefClick() {
  if (!CommandLines_Delete()) return;
  UpdateGeneralCommandsGrid(1);
  // The line number is asked for after the refill, because the refill may have moved currentRow,
  // for example when the last row was deleted.
  ShowCommandLineProperties(CurrentCommandLineNr());
  PendingSimulatorPage = CurrentPageNr;
}

void TMainForm::Btn_CopyCommandDefClick() { CommandLines_Copy(); }
void TMainForm::Btn_UndoCommandDefClick() { Btn_UndoPageDispClick(); }
void TMainForm::Btn_ApplyCommandDefClick() { CommitPageEdits(); }

void TMainForm::Chk_ShowAllTypesOfDisplayCmdsClick() {
  CommandLinesShowAll = Chk_ShowAllTypesOfDisplayCmds->isChecked() ? 1 : 0;
  // The line number is remembered before the refill because the same line can stand in a different
  // row in the other mode; FindCommandLineRow then looks it up again.
  const int32_t line = CurrentCommandLineNr();
  UpdateGeneralCommandsGrid(9);
  const int32_t row = line >= 0 ? FindCommandLineRow(line) : -1;
  // A line without a row in the new list, or no current line at all, falls back to row 1, the
  // first one below the headings.
  CommandLineGridModel.currentRow = row >= 1 ? row : 1;
  CommandLineGridModel.currentCol = CommandLineGridModel.ColCount() - 1;
  // The guard inside UpdateGeneralCommandsGrid ended with that call, so moving the cell needs one
  // of its own.
  UiUpdateGuard filling;
  ShowCurrentCell(SG_GeneralCommands, CommandLineGridModel);
}

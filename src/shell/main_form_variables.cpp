// The main window's "Variables" tab: the definitions table (kept in
// VarDefsGridModel), its in-cell data-type list, the buttons, the popup menu and
// the "Current Value" column the heartbeat refreshes.
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>

#include "appeditors/app_text_search.h"
#include "appeditors/var_defs_table.h"
#include "appeditors/var_od_picker.h"
#include "appeditors/var_panel_view.h"
#include "project/tool_module.h"
#include "appeditors/var_defs_view.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/project_editing.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "platform/clock.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "scripteditor/watch_form.h"
#include "toolbase/dialog_parts.h"
#include "shell/main_form.h"
#include "shell/var_table_commands.h"
#include "base/msg_log.h"
#include "toolbase/string_edit_form.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/translation.h"

namespace {
// Moves variable definitions between the application's table, VarDefsGridModel and the grid
// widget. UpdateVarDefsGrid fills the model and shows it; typed text goes back into the model
// through SG_VarDefsSetEditText and reaches the definitions through ApplyVarDefsGrid, though value
// tables are stored at once. Model row 0 is the heading, so slot 0 of the definitions is model row
// 1 and widget row 0. Code that fills the widgets runs under a UiUpdateGuard or a signal blocker,
// and the selection and edit handlers return while UiUpdateCounter is above 0, so the program's
// own changes are not taken for the user's.
constexpr int32_t kVarsHelpTopic = 50;

// Red frames around every cell of a row whose name fails the name check.
class VarDefsFrameDelegate : public KeystrokeDelegate {
 public:
  using KeystrokeDelegate::KeystrokeDelegate;
  // The name check runs once per run of cells of the same row, because its result is kept with the
  // row number. The kept result is good only while the grid's content stays the same, which is why
  // a refill calls Forget().
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    KeystrokeDelegate::paint(painter, option, index);
    const int row = ModelRowOf(index.row());
    if (row != cachedRow_) {
      cachedRow_ = row;
      cachedBad_ = VarDefs_RowHasBadName(VarDefsGridModel, row);
    }
    if (!cachedBad_) return;
    painter->save();
    painter->setPen(QPen(Qt::red, 1));
    // With a pen one pixel wide drawRect covers one pixel more than the rectangle's width and
    // height. For a cell of 80 by 20 the rectangle becomes 79 by 19, and the frame fills the cell
    // exactly without running into its neighbours.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
  // The value -1 matches no model row, so the next paint checks the name again. It is const, with
  // mutable members, because the fill reaches the delegate through a const pointer.
  void Forget() const { cachedRow_ = -1; }

 private:
  mutable int cachedRow_ = -1;
  mutable bool cachedBad_ = false;
};

// Opening the list counts as an edit.
class DataTypeCombo : public QComboBox {
 public:
  DataTypeCombo(TMainForm* form, QWidget* parent) : QComboBox(parent), form_(form) {}
  void showPopup() override {
    form_->CB_VarGridCombo_DataTypeDropDown();
    QComboBox::showPopup();
  }

 private:
  TMainForm* form_;
};

// The variables tab's grids, cursor and name prompt for the table commands.
class VarTableView : public VarTablePort {
 public:
  explicit VarTableView(TMainForm& form) : form_(form) {}
  void RefreshVariableTables() override {
    form_.UpdateVarDefsGrid(119);
    form_.UpdateDisplayLinesGrid(119);
    form_.UpdateGeneralCommandsGrid(119);
  }
  // The row counts as in the model, from 1. Since the guard makes SG_VarDefsSelectCell return
  // early, the current row is stored and the type list placed by hand here.
  void ShowVariableRow(int32_t row) override {
    UiUpdateGuard filling;
    VarDefsGridModel.currentRow = row;
    ShowCurrentCell(form_.SG_VarDefs, VarDefsGridModel);
    form_.PlaceVarGridCombo();
  }
  bool AskNewVariableName(std::string* name) override {
    // One byte more than the longest name, for the terminating zero. The caller's string is
    // written only after OK, so a cancel leaves it alone.
    char text[MAX_VAR_NAME_LENGTH + 1] = "";
    if (EditStringDialog(TranslateText(0, "Create new \"internal\" variable"),
                         TranslateText(0, "Variable names must be UNIQUE,"),
                         TranslateText(0, "and must begin with an UPPER CASE letter !"), kVarsHelpTopic,
                         MAX_VAR_NAME_LENGTH, text, 0, "") != mrOk)
      return false;
    *name = text;
    return true;
  }

 private:
  TMainForm& form_;
};
// Hands the grid's button presses, releases and double clicks to the main window.
class VarGridMouseWatch : public QObject {
 public:
  VarGridMouseWatch(TMainForm* form, QTableWidget* grid) : QObject(form), form_(form), grid_(grid) {}

 protected:
  // Sits on the grid's viewport, so the mouse position is already in the coordinates that
  // indexAt() expects. Presses and releases are reported and then go on to the grid.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) form_->SG_VarDefsMouseDown();
    if (event->type() == QEvent::MouseButtonRelease) form_->SG_VarDefsMouseUp();
    if (event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex at = grid_->indexAt(mouse->position().toPoint());
      // Making the cell current first sends currentCellChanged, which updates the model's current
      // row and column. SG_VarDefsDblClick reads those and would otherwise act on the cell
      // selected before.
      if (at.isValid()) grid_->setCurrentCell(at.row(), at.column());
      form_->SG_VarDefsDblClick(mouse->globalPosition().toPoint());
      return true;  // no in-cell editor
    }
    return false;
  }

 private:
  TMainForm* form_;
  QTableWidget* grid_;
};

// Enter on the grid (not in its cell editor).
class VarGridKeyWatch : public QObject {
 public:
  explicit VarGridKeyWatch(TMainForm* form) : QObject(form), form_(form) {}

 protected:
  // The handler's answer decides whether the key ends here: true swallows it, false lets the grid
  // treat it as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    return form_->SG_VarDefsKeyDown(static_cast<QKeyEvent*>(event)->key());
  }

 private:
  TMainForm* form_;
};
}  // namespace

// Btn_ApplyVars, Btn_UndoVars and the page's vertical layout are used but not created here, so
// they must exist before the call. The signals are connected before the first fill at the end,
// which therefore depends on the guard in UpdateVarDefsGrid.
void TMainForm::BuildVariablesTab() {
  QWidget* p = TS_Variables;
  SG_VarDefs = new QTableWidget(p);
  SG_VarDefs->setObjectName("SG_VarDefs");
  QFont font("Arial Narrow");
  font.setPixelSize(13);
  SG_VarDefs->setFont(font);
  // UpdateVarDefsGrid casts the grid's delegate to this class without a check, so another delegate
  // type must not be put in its place. The callback hands over text from the cell editor, next to
  // the itemChanged connection below.
  SG_VarDefs->setItemDelegate(new VarDefsFrameDelegate(
      [this](int col, const QString& text, int row) { SG_VarDefsSetEditText(col, text, row); }, &VarDefsGridFill,
      "SG_VarDefs_Editor", SG_VarDefs));
  SG_VarDefs->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked);
  SG_VarDefs->horizontalHeader()->setSectionsMovable(true);
  SG_VarDefs->verticalHeader()->hide();
  // As a child of the viewport the list uses the same coordinates as visualRect(), and it is
  // clipped to the cell area instead of covering the header.
  CB_VarGridCombo_DataType = new DataTypeCombo(this, SG_VarDefs->viewport());
  CB_VarGridCombo_DataType->setObjectName("CB_VarGridCombo_DataType");
  CB_VarGridCombo_DataType->hide();
  Lab_VarDefErrorMsg = Named<QLabel>("Lab_VarDefErrorMsg", "ok", p);
  Lab_VarDefErrorMsg->setAutoFillBackground(true);
  Btn_VarsMenu = Named<QPushButton>("Btn_VarsMenu", "Menu", p);
  Btn_HelpOnVars = Named<QPushButton>("Btn_HelpOnVars", "&Help", p);
  Pop_Variables = new QMenu(this);
  Pop_Variables->setObjectName("Pop_Variables");
  auto action = [this](const char* name, const char* caption, auto handler) {
    QAction* a = Pop_Variables->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  // A command of the table: on the definitions through VarCmd_*, shown by the grids.
  auto tableCommand = [this](void (*run)(VarTablePort&)) {
    return [this, run] {
      VarTableView view(*this);
      run(view);
    };
  };
  action("SortVariablesbyName1", "Sort Variables by &Name", tableCommand([](VarTablePort& p) { VarCmd_Sort(p, 'n'); }));
  action("SortVariablesbyChannel1", "Sort Variables by &Channel",
         tableCommand([](VarTablePort& p) { VarCmd_Sort(p, 'c'); }));
  action("SortSDOVariablesbyCANopenIndex1", "Sort SDO-Variables by CANopen-&Index",
         tableCommand([](VarTablePort& p) { VarCmd_Sort(p, 's'); }));
  Pop_Variables->addSeparator();
  action("MI_SearchVarByName", "&Search variable by name in the definition table", &TMainForm::MI_SearchVarByNameClick);
  MI_SearchVarReferences =
      action("MI_SearchVarReferences", "&Search references", &TMainForm::MI_SearchVarReferencesClick);
  MI_Vars_Show_Values = action("MI_Vars_Show_Values", "Show current values in the table (last column)",
                               &TMainForm::MI_Vars_Show_ValuesClick);
  MI_Vars_Show_Values->setCheckable(true);
  ShowVarAsWatch = action("ShowVarAsWatch", "Show this variable in the &watch window", &TMainForm::ShowVarAsWatchClick);
  Pop_VAR_ShowInCANdb = Pop_Variables->addAction("Find this variable in the CANdb &table");
  Pop_VAR_ShowInCANdb->setObjectName("Pop_VAR_ShowInCANdb");
  QAction* layout = Pop_Variables->addAction("Show CAN &message layout (if connected to a CAN signal)");
  layout->setObjectName("MI_VarShowCANmsgLayout");
  MI_ConnectVarToOwnOD = Pop_Variables->addAction("<connect to own OD>");
  MI_ConnectVarToOwnOD->setObjectName("MI_ConnectVarToOwnOD");
  connect(MI_ConnectVarToOwnOD, &QAction::triggered, this, [this] { MI_ConnectVarToOwnODClick(); });
  Pop_Variables->addSeparator();
  Pop_VAR_DeleteMe = action("Pop_VAR_DeleteMe", "&Delete this variable", tableCommand(VarCmd_DeleteSelected));
  Pop_VAR_DeleteCANdbVars = action("Pop_VAR_DeleteCANdbVars", "Delete all variables which are connected to CANdb &signals",
                                   tableCommand(VarCmd_DeleteCanDbVariables));
  action("Pop_VAR_NewInternalVar", "Cr&eate new, \"internal\" variable",
         tableCommand([](VarTablePort& p) { VarCmd_CreateInternal(p); }));
  Pop_Variables->addSeparator();
  action("HelponVariables1", "&Help on Variables", &TMainForm::Btn_HelpOnVarsClick);
  connect(Pop_Variables, &QMenu::aboutToShow, this, [this] { Pop_VariablesPopup(); });

  auto* row = new QHBoxLayout;
  row->addWidget(Lab_VarDefErrorMsg, 1);
  row->addWidget(Btn_VarsMenu);
  row->addWidget(Btn_HelpOnVars);
  // The cast is unchecked: the page's layout has to be a QVBoxLayout.
  auto* layoutV = static_cast<QVBoxLayout*>(p->layout());
  VarPanel = new TVarPanel(this, SG_VarDefs, p);
  auto* tableAndPanel = new QHBoxLayout;
  tableAndPanel->addWidget(SG_VarDefs, 1);
  tableAndPanel->addWidget(VarPanel);
  layoutV->addLayout(tableAndPanel, 1);
  layoutV->addLayout(row);

  connect(Btn_ApplyVars, &QPushButton::clicked, this, [this] { Btn_ApplyVarsClick(); });
  connect(Btn_UndoVars, &QPushButton::clicked, this, [this] { Btn_UndoVarsClick(); });
  connect(Btn_VarsMenu, &QPushButton::clicked, this, [this] { Pop_Variables->popup(QCursor::pos()); });
  connect(Btn_HelpOnVars, &QPushButton::clicked, this, [this] { Btn_HelpOnVarsClick(); });
  // The signal gives the widget's row first and the handler wants the column first, with the row
  // counted as in the model.
  connect(SG_VarDefs, &QTableWidget::currentCellChanged, this,
          [this](int row, int col) { SG_VarDefsSelectCell(col, ModelRowOf(row)); });
  connect(SG_VarDefs, &QTableWidget::itemChanged, this,
          [this](QTableWidgetItem* item) { SG_VarDefsSetEditText(item->column(), item->text(), ModelRowOf(item->row())); });
  // A click on the cell that is already current sends no currentCellChanged, so the list is placed
  // on each click as well. That brings it back after a double click has hidden it.
  connect(SG_VarDefs, &QTableWidget::cellClicked, this, [this] { PlaceVarGridCombo(); });
  SG_VarDefs->viewport()->installEventFilter(new VarGridMouseWatch(this, SG_VarDefs));
  SG_VarDefs->installEventFilter(new VarGridKeyWatch(this));
  connect(SG_VarDefs->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { PlaceVarGridCombo(); });
  connect(SG_VarDefs->verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this] { PlaceVarGridCombo(); });
  connect(SG_VarDefs->horizontalScrollBar(), &QAbstractSlider::valueChanged, this, [this] { PlaceVarGridCombo(); });
  SG_VarDefs->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scroll area the reported point is relative to the viewport, not to the grid with its
  // header, so the viewport has to translate it.
  connect(SG_VarDefs, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { Pop_Variables->popup(SG_VarDefs->viewport()->mapToGlobal(at)); });
  // activated comes from a choice by the user and not from setCurrentIndex(), so refilling the
  // list does not look like a new type.
  connect(CB_VarGridCombo_DataType, &QComboBox::activated, this, [this] { CB_VarGridCombo_DataTypeChange(); });
  Btn_UndoVars->setEnabled(false);
  UpdateVarDefsGrid(119);
}

// The bits of flags choose the work: 1 refills the model and the grid, 4 fills the side panel, 8
// sets the column widths. The usual 119 is 64 + 32 + 16 + 4 + 2 + 1, so it holds 1 and 4 but not
// 8, and widths set by the user survive a normal refresh. The Undo button and the status text are
// handled on every call.
void TMainForm::UpdateVarDefsGrid(int32_t flags) {
  UiUpdateGuard filling;
  char slotMessage[160] = "";
  StringGrid& grid = VarDefsGridModel;
  if (flags & 1) {
    const int32_t oldColumns = SG_VarDefs->columnCount();
    VarDefs_FillGrid(grid, slotMessage, sizeof slotMessage);
    // A changed number of columns needs new widths even if the caller did not ask for them. On the
    // first fill the widget goes from 0 columns to the full set, so the widths are set then too.
    if (oldColumns != grid.ColCount()) flags |= 8;
    ++VarDefsGridFill;
    // Drops the kept name check before the new content is shown; a repaint could otherwise frame a
    // row by its old name.
    static_cast<const VarDefsFrameDelegate*>(SG_VarDefs->itemDelegate())->Forget();
    ShowStringGrid(SG_VarDefs, grid);
    SG_VarDefs->setRowCount(VarTable_RowLimit());
    // The number column is made read-only after the row count is final. Rows without an item in
    // that column are passed over.
    for (int r = 0; r < SG_VarDefs->rowCount(); ++r)
      if (QTableWidgetItem* item = SG_VarDefs->item(r, VDC_NR)) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    // Row 0 is the heading, so the first variable becomes current when nothing else is.
    if (grid.currentRow < 1) grid.currentRow = 1;
    ShowCurrentCell(SG_VarDefs, grid);
  }
  if (flags & 8)
    for (int32_t c = 0; c < grid.ColCount(); ++c) SG_VarDefs->setColumnWidth(c, VarDefsColumns[c].width);
  Btn_UndoVars->setEnabled(VarUndoEnabled != 0);
  char status[200];
  VarDefs_StatusText(flags & 1, slotMessage, status, sizeof status);
  QPalette pal = Lab_VarDefErrorMsg->palette();
  // A message turns the label red on any call, but "ok" comes back only with a full refill. An
  // update of the panel alone that yields no message leaves the last one standing.
  if (status[0]) {
    Lab_VarDefErrorMsg->setText(QString::fromLatin1(status));
    pal.setColor(QPalette::Window, Qt::red);
    Lab_VarDefErrorMsg->setPalette(pal);
  } else if (flags & 1) {
    Lab_VarDefErrorMsg->setText("ok");
    pal.setColor(QPalette::Window, palette().color(QPalette::Button));
    Lab_VarDefErrorMsg->setPalette(pal);
  }
  // The list is placed after the grid has its rows and widths, because its position is taken from
  // the cell's rectangle.
  if (flags & 1) PlaceVarGridCombo();
  if (flags & 4) VarPanel->Fill();
}

void RefreshVarValueColumn(QTableWidget* grid) {
  if (grid->columnCount() <= VDC_VALUE) return;
  // Without the blocker each new value would arrive as itemChanged and be recorded as an edit of
  // the table. The view still repaints, since it follows its model and not the grid's own signals.
  const QSignalBlocker blocker(grid);
  const int rows = grid->rowCount();
  for (int r = 0; r < rows && r < MAX_NR_OF_VARIABLES; ++r) {
    // A name that starts with a blank or a control character marks an empty slot. The cast matters
    // for letters above 127: 0xC4 counts as 196, while as a signed char it would be -60 and the
    // variable would be skipped.
    if (uint8_t(APPL_VarDefs()[r].Name[0]) <= ' ') continue;
    const std::string text = VarDefs_ValueText(r);
    VarDefsGridModel.SetCell(VDC_VALUE, ModelRowOf(r), text);
    // Comes after SetCell so that the cell ends up marked clean with its new text.
    VarDefsGridModel.MarkCellClean(VDC_VALUE, ModelRowOf(r));
    const QString q = QString::fromLatin1(text.c_str());
    QTableWidgetItem* item = grid->item(r, VDC_VALUE);
    // Rows may have no item yet, and the grid takes ownership of a new one. An existing item is
    // touched only if its text differs, which spares needless repaints on frequent refreshes.
    if (!item) grid->setItem(r, VDC_VALUE, new QTableWidgetItem(q));
    else if (item->text() != q) item->setText(q);
  }
}

void TMainForm::RefreshVariableValues() { RefreshVarValueColumn(SG_VarDefs); }

void TMainForm::DisableUndoVars() {
  VarUndoEnabled = 0;
  Btn_UndoVars->setEnabled(false);
}

// Stores the position before anything is redrawn, as the list is placed from the model's current
// row. Only the panel is refilled; flag 1 would rebuild the whole grid on every move of the
// cursor.
void TMainForm::SG_VarDefsSelectCell(int32_t col, int32_t row) {
  if (UiUpdateCounter > 0) return;
  UiUpdateGuard filling;
  VarDefsGridModel.currentRow = row;
  VarDefsGridModel.currentCol = col;
  UpdateVarDefsGrid(4);
  PlaceVarGridCombo();
}

// Called both by the cell editor's delegate and by itemChanged, so the same text can arrive twice;
// storing it again does no harm. The row counts as in the model.
void TMainForm::SG_VarDefsSetEditText(int32_t col, const QString& text, int32_t row) {
  if (UiUpdateCounter > 0) return;
  VarDefsGridModel.SetCell(col, row, QStringToCp1252(text));
  // A value table goes straight to its definition without waiting for Apply. Model row 3 belongs
  // to slot 2, hence the minus 1.
  if (col == VDC_VALUETABLE) VarDefs_SetValueTable(row - 1, VarDefsGridModel.Cell(col, row));
  UpdateVarDefsGrid(4);
  VarTableEditsPending = 1;
  VarUndoEnabled = 1;
  // UpdateVarDefsGrid has just set the button from the old VarUndoEnabled, so it has to be enabled
  // here after the flag changes.
  Btn_UndoVars->setEnabled(true);
}

void TMainForm::ApplyVarDefsGrid() { VarDefs_ApplyGrid(); }

void TMainForm::Btn_ApplyVarsClick() {
  // The backup must come before the grid is applied; taken afterwards it would hold the new
  // definitions and Undo would have nothing to go back to.
  BackupVariableTable();
  VarUndoEnabled = 1;
  ApplyVarDefsGrid();
  UpdateDisplayLinesGrid(119);
}

void TMainForm::Btn_UndoVarsClick() {
  RestoreVariableTable();
  UpdateVarDefsGrid(119);
}

void TMainForm::Btn_HelpOnVarsClick() { ShowHelpContext(kVarsHelpTopic); }

// Lays the data-type list over the type cell of the current row and fills it with that cell's
// text. It hides the list if the row is the heading or out of range, if the widget has no such
// row, or if the type column isn't there.
void TMainForm::PlaceVarGridCombo() {
  UiUpdateGuard filling;
  const int32_t row = VarDefsGridModel.currentRow;
  const int widgetRow = WidgetRowOf(row);
  if (row < 1 || row > MAX_NR_OF_VARIABLES || widgetRow >= SG_VarDefs->rowCount() ||
      SG_VarDefs->columnCount() <= VDC_TYPE) {
    CB_VarGridCombo_DataType->hide();
    return;
  }
  FillDataTypeCombo(CB_VarGridCombo_DataType, VarDefsGridModel.Cell(VDC_TYPE, row));
  // The index uses the logical column number, so the rectangle follows the type column even after
  // the user has dragged it elsewhere.
  const QRect cell = SG_VarDefs->visualRect(SG_VarDefs->model()->index(widgetRow, VDC_TYPE));
  CB_VarGridCombo_DataType->setGeometry(cell.x(), cell.y(), cell.width(), cell.height() + 1);
  CB_VarGridCombo_DataType->show();
}

void TMainForm::SG_VarDefsMouseDown() { VarGridPressSecond = Clock_Micros() / 1000000u; }

void TMainForm::SG_VarDefsMouseUp() {
  // Both times are whole seconds, so the press has to last between just over two and three
  // seconds. Pressed at 10.9 and released at 13.0 gives 13 > 12 and places the list; pressed at
  // 10.0 and released at 12.9 gives 12 > 12 and does nothing.
  if (UiUpdateCounter == 0 && Clock_Micros() / 1000000u > VarGridPressSecond + 2) PlaceVarGridCombo();
}

void TMainForm::FillDataTypeCombo(QComboBox* combo, const std::string& text) {
  std::vector<std::string> items;
  int selected = -1;
  VarDefs_DataTypeItems(text, &items, &selected);
  const QSignalBlocker blocker(combo);
  combo->clear();
  for (const std::string& item : items) combo->addItem(QString::fromLatin1(item.c_str()));
  // An index of -1 leaves the list without a selected entry.
  combo->setCurrentIndex(selected);
}

void TMainForm::CB_VarGridCombo_DataTypeDropDown() { VarTableEditsPending = 1; }

// A type picked from the list is applied at once, unlike text typed into a cell. The inner block
// ends the guard before ApplyVarDefsGrid runs, so the apply is not done in the state meant for
// filling widgets.
void TMainForm::CB_VarGridCombo_DataTypeChange() {
  if (UiUpdateCounter > 0) return;
  {
    UiUpdateGuard filling;
    VarTableEditsPending = 1;
    VarDefsGridModel.SetCell(VDC_TYPE, VarDefsGridModel.currentRow,
                             QStringToCp1252(CB_VarGridCombo_DataType->currentText()));
  }
  ApplyVarDefsGrid();
}

void TMainForm::MI_SearchVarByNameClick() {
  // The search text is kept in VariableNameHandOver, outside this method, so it outlives the
  // dialog. The buffer needs room for 80 characters and the terminating zero.
  if (EditStringDialog(TranslateText(0, "Panelwright"), TranslateText(0, "Search variable by name"), "", kVarsHelpTopic,
                       80, VariableNameHandOver, 0, VariableNameHandOver) != mrOk)
    return;
  VarTableView view(*this);
  VarCmd_FindByName(view, VariableNameHandOver);
}

namespace {
// The name in the selected row's "Name" cell, "" for none.
std::string SelectedVariableName() {
  const int32_t slot = CurrentVariableIndex();
  return slot < 0 ? std::string() : VarDefsGridModel.Cell(VDC_NAME, slot + 1);
}
}  // namespace

void TMainForm::MI_SearchVarReferencesClick() {
  const std::string name = SelectedVariableName();
  if (UiUpdateCounter > 0 || name.empty()) return;
  SearchApplicationText(name.c_str(), 1);
}

void TMainForm::ShowVarAsWatchClick() {
  const std::string name = SelectedVariableName();
  if (UiUpdateCounter > 0 || name.empty()) return;
  // A failed add is only logged; the watch window opens in either case.
  if (!WatchForm_AddWatch(name.c_str(), ""))
    LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Error: Cannot add a watch, remove old watches."));
  WatchForm_ShowAndUpdate(1);
}

void TMainForm::MI_Vars_Show_ValuesClick() {
  // The setting is flipped here and not taken from the menu entry's tick, which is set from the
  // same setting each time the menu opens.
  ToolSet.ShowVarValuesInDefinitionTable = !ToolSet.ShowVarValuesInDefinitionTable;
  UpdateVarDefsGrid(1);
}

void TMainForm::Pop_VariablesPopup() {
  if (UiUpdateCounter > 0) return;
  const std::string name = SelectedVariableName();
  if (!name.empty()) {
    auto caption = [&](QAction* a, const char* format) {
      char text[200];
      // The format is translated before the name goes in, so a translation must keep exactly one
      // %s. Captions longer than 199 characters are cut.
      std::snprintf(text, sizeof text, TranslateText(0, format), name.c_str());
      a->setText(Cp1252ToQString(text));
    };
    caption(ShowVarAsWatch, "Show Variable \"%s\" in the &watch window");
    caption(MI_SearchVarReferences, "Search &references to Variable \"%s\" in the application");
    caption(MI_ConnectVarToOwnOD, "Connect \"%s\" to the local CANopen-OD");
    MI_ConnectVarToOwnOD->setEnabled(true);
    caption(Pop_VAR_DeleteMe, "&Delete Variable \"%s\"");
  }
  Pop_VAR_ShowInCANdb->setEnabled(false);
  MI_Vars_Show_Values->setChecked(ToolSet.ShowVarValuesInDefinitionTable != 0);
  Pop_VAR_DeleteCANdbVars->setEnabled(false);
  Pop_VAR_DeleteCANdbVars->setText(QString::fromUtf8(TranslateText(0, "(no CANdb functionality)")));
}

namespace {
// The row's "Name" cell begins above a blank.
bool NamedRow(int32_t row) {
  // The range test has to come before the cell is read. An empty name is no problem: the first
  // character of an empty string reads as zero, which is not above a blank.
  return row > 0 && row < VarDefsGridModel.RowCount() && uint8_t(VarDefsGridModel.Cell(VDC_NAME, row)[0]) > ' ';
}
}  // namespace

void TMainForm::MI_ConnectVarToOwnODClick() {
  // the popup's row: the one it was opened on
  CB_VarGridCombo_DataType->hide();
  const int32_t row = VarDefsGridModel.currentRow;
  // The picker gets the model itself, so after a confirmed choice the widget has to be shown again
  // from it. A cancel, or a row without a name, returns before anything is marked as changed.
  if (!NamedRow(row) || !SelectOdIndexDialog(VarDefsGridModel, row)) return;
  MarkApplicationModified();
  VarTableEditsPending = 1;
  UiUpdateGuard filling;
  ShowStringGrid(SG_VarDefs, VarDefsGridModel);
  SG_VarDefs->setRowCount(VarTable_RowLimit());
  ShowCurrentCell(SG_VarDefs, VarDefsGridModel);
}

// Acts on the model's current cell and uses the point only for the menu. In a named row the OD
// column opens the index picker and the value-table column its editor; anything else, including
// those two columns in an unnamed row, opens the popup menu.
void TMainForm::SG_VarDefsDblClick(const QPoint& globalPos) {
  CB_VarGridCombo_DataType->hide();
  const int32_t row = VarDefsGridModel.currentRow, col = VarDefsGridModel.currentCol;
  if (col == VDC_OD && NamedRow(row)) {
    MI_ConnectVarToOwnODClick();
    return;
  }
  if (col == VDC_VALUETABLE && NamedRow(row)) {
    // Cut to one less than the field's size to leave room for the terminating zero, and the editor
    // gets the same limit.
    std::string text = VarDefsGridModel.Cell(VDC_VALUETABLE, row).substr(0, VAR_VALUE_TABLE_SIZE - 1);
    if (!EditSignalValueTable(VarDefsGridModel.Cell(VDC_NAME, row), &text, VAR_VALUE_TABLE_SIZE - 1)) return;
    VarDefsGridModel.SetCell(VDC_VALUETABLE, row, text);
    VarDefs_SetValueTable(row - 1, text);
    {
      // The model and the definition already have the new text. The guard keeps the widget's
      // itemChanged from storing it a second time and flagging a pending edit.
      UiUpdateGuard filling;
      const QString q = Cp1252ToQString(text);
      if (QTableWidgetItem* item = SG_VarDefs->item(WidgetRowOf(row), VDC_VALUETABLE)) item->setText(q);
      else SG_VarDefs->setItem(WidgetRowOf(row), VDC_VALUETABLE, new QTableWidgetItem(q));
    }
    MarkApplicationModified();
    return;
  }
  Pop_Variables->popup(globalPos);
}

// Enter does the work of a double click in the two columns that have their own dialogs; in other
// columns false leaves the key to the grid. The cell's centre stands in for the mouse position,
// should the row have no name and the popup menu open instead.
bool TMainForm::SG_VarDefsKeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  const int32_t col = VarDefsGridModel.currentCol;
  if (col != VDC_OD && col != VDC_VALUETABLE) return false;
  const QRect cell = SG_VarDefs->visualRect(
      SG_VarDefs->model()->index(WidgetRowOf(VarDefsGridModel.currentRow), col));
  SG_VarDefsDblClick(SG_VarDefs->viewport()->mapToGlobal(cell.center()));
  return true;
}

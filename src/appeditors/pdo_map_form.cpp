/*
 * Runs the modal PDO mapping dialog on top of a widget-free model. EditPdoMapping loads the
 * caller's words into the model, shows its two grids and packs the words back only when the dialog
 * ends with result 1. The edit handlers change the model first, then copy its grids into the table
 * widgets and restore the selection, since the model knows nothing of selected rows. Rows passed
 * to the model count its heading row as 0, so entries start at 1 and 0 stands for no selection.
 */
#include "appeditors/pdo_map_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "model/appl_data.h"
#include "toolbase/string_grid_view.h"
#include "platform/message_box.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "toolbase/string_edit_form.h"
#include "base/tool_state.h"
#include "base/translation.h"

namespace {
// QPointer becomes null by itself when the dialog is destroyed, so no dangling pointer stays
// behind.
QPointer<TPdoMapForm> g_form;

// Three nested one-pixel frames in the check colour of the cell.
class FrameDelegate : public QStyledItemDelegate {
 public:
  FrameDelegate(const PdoMapModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(p, option, index);
    int32_t rgb = model_->FrameColour(index.column(), ModelRowOf(index.row()));
    if (rgb < 0) return;
    p->save();
    p->setPen(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    p->setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the width and height, so the right
    // and bottom edges move in to stay inside the cell.
    QRect r = option.rect.adjusted(0, 0, -1, -1);
    for (int i = 0; i < 3; ++i) p->drawRect(r.adjusted(i, i, -i, -i));
    p->restore();
  }

 private:
  const PdoMapModel* model_;
};

QTableWidget* Grid(QDialog* owner, const char* name) {
  auto* t = Named<QTableWidget>(name, owner);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->verticalHeader()->hide();
  return t;
}
}  // namespace

TPdoMapForm::TPdoMapForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TPdoMapForm");
  setWindowTitle("PDO Mapping");
  SG_MappableObjects = Grid(this, "SG_MappableObjects");
  SG_PdoMap = Grid(this, "SG_PdoMap");
  // setItemDelegate takes no ownership, so the grid is the parent that deletes the delegate. The
  // flags are read from the model at paint time, not from the cells.
  SG_PdoMap->setItemDelegate(new FrameDelegate(&model, SG_PdoMap));
  Btn_AddItem = DialogButton(this, "Btn_AddItem", "Add item");
  Btn_RemoveItem = DialogButton(this, "Btn_RemoveItem", "Remove");
  Btn_MoveUp = DialogButton(this, "Btn_MoveUp", "Move up");
  Btn_MoveDown = DialogButton(this, "Btn_MoveDown", "Move down");
  Chk_ShowAliases = Named<QCheckBox>("Chk_ShowAliases", "Show Aliases (*)", this);
  Chk_CreateAliases = Named<QCheckBox>("Chk_CreateAliases", "Create Aliases", this);
  Ed_Info = Named<QLineEdit>("Ed_Info", this);
  Ed_Info->setReadOnly(true);
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "Help");
  auto* menu = new QMenuBar(this);
  MI_Exit = menu->addMenu("&File")->addAction("E&xit");
  MI_Exit->setObjectName("MI_Exit");
  auto* layout = new QVBoxLayout(this);
  // A QDialog has no menu bar area of its own; the layout reserves the space.
  layout->setMenuBar(menu);
  auto* grids = new QHBoxLayout;
  auto* middle = new QVBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(Btn_AddItem), static_cast<QWidget*>(Btn_RemoveItem),
                     static_cast<QWidget*>(Btn_MoveUp), static_cast<QWidget*>(Btn_MoveDown)})
    middle->addWidget(w);
  middle->addStretch();
  grids->addWidget(SG_MappableObjects, 1);
  grids->addLayout(middle);
  grids->addWidget(SG_PdoMap, 1);
  layout->addLayout(grids, 1);
  auto* checks = new QHBoxLayout;
  checks->addWidget(Chk_ShowAliases);
  checks->addWidget(Chk_CreateAliases);
  layout->addLayout(checks);
  layout->addWidget(Ed_Info);
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);
  resize(760, 420);
  connect(Btn_AddItem, &QPushButton::clicked, this, [this] { Btn_AddItemClick(); });
  connect(Btn_RemoveItem, &QPushButton::clicked, this, [this] { Btn_RemoveItemClick(); });
  connect(Btn_MoveUp, &QPushButton::clicked, this, [this] { Btn_MoveUpClick(); });
  connect(Btn_MoveDown, &QPushButton::clicked, this, [this] { Btn_MoveDownClick(); });
  connect(Chk_ShowAliases, &QCheckBox::clicked, this, [this] { Chk_ShowAliasesClick(); });
  connect(MI_Exit, &QAction::triggered, this, [this] { MI_ExitClick(); });
  // The signal also fires when only the column changes, which cannot alter the info line.
  connect(SG_PdoMap, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int previous, int) {
            if (row != previous) ShowInfo(ModelRowOf(row));
          });
  // EditPdoMapping accepts result 1 alone; 2 leaves the caller's words as they were.
  connect(Btn_OK, &QPushButton::clicked, this, [this] { done(1); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(Btn_Help, &QPushButton::clicked, this, [] { Help_ShowTopic(56); });
}

int32_t TPdoMapForm::MapRow() const { return SG_PdoMap->currentRow() < 0 ? 0 : ModelRowOf(SG_PdoMap->currentRow()); }

void TPdoMapForm::SelectMapRow(int32_t row) {
  if (row >= 1 && row <= model.count) SG_PdoMap->setCurrentCell(WidgetRowOf(row), 0);
}

void TPdoMapForm::RefillGrids() {
  model.showAliases = Chk_ShowAliases->isChecked();
  model.FillObjectsGrid();
  // The row is read before the widget is refilled and set again only if it still exists.
  int keep = SG_MappableObjects->currentRow();
  ShowStringGrid(SG_MappableObjects, model.objects);
  if (keep >= 0 && keep < SG_MappableObjects->rowCount()) SG_MappableObjects->setCurrentCell(keep, 0);
  RefillMapGrid();
}

// Reruns the checks through FillMapGrid and keeps the selected row number, not the selected entry;
// handlers that move an entry call SelectMapRow afterwards.
void TPdoMapForm::RefillMapGrid() {
  int32_t row = MapRow();
  model.FillMapGrid();
  ShowStringGrid(SG_PdoMap, model.map);
  SelectMapRow(row);
  // The frames depend on the model's flags, so a cell may need repainting although its text stayed
  // the same.
  SG_PdoMap->viewport()->update();
  ShowInfo(MapRow());
}

void TPdoMapForm::ShowInfo(int32_t row) { Ed_Info->setText(Utf8(model.InfoText(row).c_str())); }

void TPdoMapForm::Btn_AddItemClick() {
  int objectRow = SG_MappableObjects->currentRow() < 0 ? 0 : ModelRowOf(SG_MappableObjects->currentRow());
  int32_t row = model.AddItem(objectRow);
  if (row == 0) return;
  // Copied by value for the alias question below; the entry itself is already in the list and
  // stays there even if no alias is made.
  const PdoMapItem item = model.items[row - 1];
  RefillMapGrid();
  SelectMapRow(row);
  // WantsAlias reads this flag, so it must be set first.
  model.createAliases = Chk_CreateAliases->isChecked();
  if (model.WantsAlias(item.index, item.subindex)) {
    bool german = Language == LANGUAGE_GERMAN;
    char name[MAX_VAR_NAME_LENGTH + 1];
    char proposal[48];
    // Index 0x4003 with subindex 0 proposes "CanObj4003sub00".
    std::snprintf(proposal, sizeof proposal, "CanObj%04Xsub%02X", item.index, item.subindex);
    // The buffer is examined only after result 1, because it is not initialised here.
    if (EditStringDialog("PDO Mapping",
                         german ? "Geben sie den Namen einer neuen Variablen ein,"
                                : "Enter the name of a new variable, which",
                         german ? "die mit diesem CANopen-Objekt verkn\xC3\xBCpft wird."
                                : "will be connected with the CANopen object.",
                         56, MAX_VAR_NAME_LENGTH, name, 0, proposal) == 1 &&
        name[0]) {
      // The variable is written at once, independent of how the mapping dialog ends later.
      if (PdoMap_CreateAlias(name, item.index, item.subindex) == PDOMAP_ALIAS_NO_SLOT)
        MsgBox_Show(TranslateText(0, "No free variable definition left: no alias was created."), "PDO Mapping",
                    MB_OK | MB_ICONWARNING);
    }
  }
  // Steps to the next object so that repeated clicks add consecutive objects; the last row stays
  // selected.
  if (SG_MappableObjects->currentRow() + 1 < SG_MappableObjects->rowCount())
    SG_MappableObjects->setCurrentCell(SG_MappableObjects->currentRow() + 1, 0);
  // A new alias can change the names in both grids, so both are rebuilt.
  RefillGrids();
  SelectMapRow(row);
  ShowInfo(row);
}

// The row number stays selected, so the entry that moved up into the gap is the next one to be
// removed.
void TPdoMapForm::Btn_RemoveItemClick() {
  int32_t row = MapRow();
  if (row < 1) return;
  model.RemoveItem(row);
  RefillMapGrid();
}

void TPdoMapForm::Btn_MoveUpClick() {
  int32_t row = model.MoveUp(MapRow());
  if (!row) return;
  RefillMapGrid();
  SelectMapRow(row);
}

void TPdoMapForm::Btn_MoveDownClick() {
  int32_t row = model.MoveDown(MapRow());
  if (!row) return;
  RefillMapGrid();
  SelectMapRow(row);
}

void TPdoMapForm::Chk_ShowAliasesClick() { RefillGrids(); }

// Any answer other than Yes or No keeps the dialog open.
void TPdoMapForm::MI_ExitClick() {
  int r = MsgBox_Show(TranslateText(0, "Apply changes before closing ?"), "PDO Mapping", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (r == mrYes) done(1);
  else if (r == mrNo) done(2);
}

TPdoMapForm* PdoMapForm() { return SharedWindow(g_form); }
void DestroyPdoMapForm() { DestroySharedWindow(g_form); }

int EditPdoMapping(const char* caption, uint32_t* entries, int32_t count) {
  if (count > PDOMAP_MAX_ITEMS) count = PDOMAP_MAX_ITEMS;
  TPdoMapForm* f = PdoMapForm();
  f->setWindowTitle(Utf8(caption && *caption ? caption : "PDO Mapping"));
  // Open fills the objects grid with or without alias names, so the check box state has to reach
  // the model before it.
  f->model.showAliases = f->Chk_ShowAliases->isChecked();
  f->model.Open(entries, count);
  ShowStringGrid(f->SG_MappableObjects, f->model.objects);
  ShowStringGrid(f->SG_PdoMap, f->model.map);
  f->SelectMapRow(1);
  // Called directly because row 1 may already be current, in which case no row change would be
  // signalled.
  f->ShowInfo(1);
  if (ShowModal(f) != 1) return 0;
  f->model.Pack(entries);
  return 1;
}

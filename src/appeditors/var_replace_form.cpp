/*
 * Shows the VarRepl model as a dialog and passes the user's choices back to it. Execute opens the
 * model for a page, fills the widgets and runs the dialog modally. A pick, a page step or an undo
 * calls the matching VarRepl_ function and then ShowModel, which redraws the widgets from the
 * model; a typed connection goes into the model without a redraw. While ShowModel runs, showing_
 * is above zero, and the grid and list handlers return at once, so a redraw is not taken for
 * input.
 */
#include "appeditors/var_replace_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "appeditors/var_replace_model.h"
#include "toolbase/string_grid_view.h"
#include "runtime/appl_reset.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "toolbase/qt_dialogs.h"

namespace {
// A QPointer becomes null by itself when the form is deleted, so no dangling pointer to the window
// remains.
QPointer<TVarReplaceForm> g_form;

// Counts instead of setting a flag, so nested redraws release it only at the outermost end. The
// destructor also covers early returns.
struct ShowGuard {
  explicit ShowGuard(int32_t& n) : n_(n) { ++n_; }
  ~ShowGuard() { --n_; }
  int32_t& n_;
};

// Frames the cells of a row whose connection is not acceptable.
class ProblemFrames : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base class paints first so that the frame lies on top of the cell's content.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    const int row = ModelRowOf(index.row());
    // Variable lines start at model row 1; the limits also keep the index into rowFlags within
    // 1..100.
    if (row < 1 || row > 100 || !(VarRepl.rowFlags[row] & VRF_PROBLEM)) return;
    QColor frame;
    if (index.column() <= VRC_TEXT) frame = QColor(207, 207, 207);
    else if (index.column() == VRC_CONNECTION) frame = Qt::red;
    else return;
    // The view uses the same painter for the cells that follow, so the pen is restored.
    painter->save();
    painter->setPen(QPen(frame, 1));
    // With a one-pixel pen drawRect covers one pixel more than the rectangle in each direction.
    // For a cell of 50 x 20 the reduced 49 x 19 gives a frame of exactly 50 x 20, which stays
    // inside the cell.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
};

QColor MsgColour(VarReplMsg c) {
  switch (c) {
    case VarReplMsg::Yellow: return QColor(255, 255, 0);
    case VarReplMsg::Orange: return QColor(255, 127, 0);
    case VarReplMsg::Red: return QColor(255, 0, 0);
    // An invalid colour means no highlight; ShowModel then uses the normal button colour.
    default: return QColor();
  }
}

QListWidget* List(QWidget* page, const char* name) {
  // A layout constructed with the page as its parent installs itself there, so it needs no
  // variable.
  auto* list = Named<QListWidget>(name, page);
  (new QVBoxLayout(page))->addWidget(list);
  return list;
}

QTableWidget* Table(QWidget* page, const char* name) {
  auto* table = Named<QTableWidget>(name, page);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  (new QVBoxLayout(page))->addWidget(table);
  return table;
}
}  // namespace

TVarReplaceForm* VarReplaceForm() { return SharedWindow(g_form); }

TVarReplaceForm::TVarReplaceForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TVarReplaceForm");
  setWindowTitle("Variable References on Display Page xyz");
  SG_DispLines = Named<QTableWidget>("SG_DispLines", this);
  SG_DispLines->verticalHeader()->hide();
  // A view does not own its delegate; the table is passed as parent so that the delegate is
  // deleted with it.
  SG_DispLines->setItemDelegate(new ProblemFrames(SG_DispLines));
  PageControl1 = Named<QTabWidget>("PageControl1", this);
  auto tab = [this](const char* name, const char* caption) {
    auto* page = Named<QWidget>(name, this);
    PageControl1->addTab(page, caption);
    return page;
  };
  TS_Variables = tab("TS_Variables", "Variables");
  TS_CopOd = tab("TS_CopOd", "Cop-OD");
  TS_Script = tab("TS_Script", "Script");
  TS_Daq = tab("TS_Daq", "DAQ");
  LB_Variables = List(TS_Variables, "LB_Variables");
  SG_CANopenOD = Table(TS_CopOd, "SG_CANopenOD");
  LB_Script = List(TS_Script, "LB_Script");
  SG_DAQ = Table(TS_Daq, "SG_DAQ");
  Chk_AutoSwitchLine = Named<QCheckBox>("Chk_AutoSwitchLine", "select new line autom.", this);
  Chk_AdjustDisplayText = Named<QCheckBox>("Chk_AdjustDisplayText", "replace name in disp.-text", this);
  // Set before the toggled signals are connected, so the model does not hear of it here; Execute
  // copies both states into VarRepl.
  Chk_AutoSwitchLine->setChecked(true);
  Chk_AdjustDisplayText->setChecked(true);
  Lab_Msg = Named<QLabel>("Lab_Msg", this);
  // A label normally leaves its background unpainted; without this the message colour set in
  // ShowModel would not be seen.
  Lab_Msg->setAutoFillBackground(true);
  Lab_ErrorDetails = Named<QLabel>("Lab_ErrorDetails", this);
  Btn_PrevPage = Named<QPushButton>("Btn_PrevPage", "prev page", this);
  Btn_NextPage = Named<QPushButton>("Btn_NextPage", "next page", this);
  Btn_Undo = Named<QPushButton>("Btn_Undo", "Undo", this);
  Btn_OK = Named<QPushButton>("Btn_OK", "OK", this);
  Btn_Cancel = Named<QPushButton>("Btn_Cancel", "Cancel", this);
  Btn_Help = Named<QPushButton>("Btn_Help", "&Help", this);

  auto* top = new QHBoxLayout;
  top->addWidget(SG_DispLines, 3);
  auto* side = new QVBoxLayout;
  side->addWidget(PageControl1, 1);
  side->addWidget(Chk_AutoSwitchLine);
  side->addWidget(Chk_AdjustDisplayText);
  top->addLayout(side, 2);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Btn_PrevPage, Btn_NextPage, Btn_Undo}) buttons->addWidget(b);
  buttons->addStretch(1);
  for (QPushButton* b : {Btn_OK, Btn_Cancel, Btn_Help}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(Lab_ErrorDetails);
  layout->addWidget(Lab_Msg);
  layout->addLayout(buttons);
  resize(760, 420);

  // The signal delivers row before column and counts widget rows, whereas the handler expects the
  // column first and a model row.
  connect(SG_DispLines, &QTableWidget::currentCellChanged, this,
          [this](int row, int col) { SG_DispLinesSelectCell(col, ModelRowOf(row)); });
  // itemChanged also fires when code changes a text or the flags, as ShowModel does; the handler
  // tells the two apart by showing_.
  connect(SG_DispLines, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    SG_DispLinesSetEditText(item->column(), item->text(), ModelRowOf(item->row()));
  });
  connect(LB_Variables, &QListWidget::itemClicked, this, [this] { LB_VariablesClick(); });
  connect(LB_Script, &QListWidget::itemClicked, this, [this] { LB_ScriptClick(); });
  connect(SG_DAQ, &QTableWidget::cellClicked, this, [this] { SG_DAQClick(); });
  connect(SG_CANopenOD, &QTableWidget::cellClicked, this, [this] { SG_CANopenODClick(); });
  connect(Chk_AutoSwitchLine, &QCheckBox::toggled, this, [](bool on) { VarRepl.autoSwitch = on; });
  connect(Chk_AdjustDisplayText, &QCheckBox::toggled, this, [](bool on) { VarRepl.adjustText = on; });
  connect(Btn_PrevPage, &QPushButton::clicked, this, [this] { Btn_PrevPageClick(); });
  connect(Btn_NextPage, &QPushButton::clicked, this, [this] { Btn_NextPageClick(); });
  connect(Btn_Undo, &QPushButton::clicked, this, [this] { Btn_UndoClick(); });
  connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
}

// Switches the run mode to 0 while the dialog is open and restores the previous one afterwards.
// The two options are copied before VarRepl_Open, so the model starts with what the check boxes
// show. The result is the dialog's: 1 from OK, 2 from the Cancel button.
int TVarReplaceForm::Execute(int32_t page, EEP_PageDef* target, const char* details, int32_t mode,
                             int32_t initialLine) {
  const int32_t runMode = APPL_GetRunMode();
  APPL_SetRunMode(0);
  VarRepl.autoSwitch = Chk_AutoSwitchLine->isChecked();
  VarRepl.adjustText = Chk_AdjustDisplayText->isChecked();
  VarRepl_Open(page, target, mode, initialLine);
  Btn_PrevPage->setVisible(mode & VRM_PAGE_STEPPING);
  Btn_NextPage->setVisible(mode & VRM_PAGE_STEPPING);
  // With expressions single cells can be edited; otherwise a click marks a whole line and nothing
  // can be typed.
  if (mode & VRM_EXPRESSIONS) {
    SG_DispLines->setEditTriggers(QAbstractItemView::AllEditTriggers);
    SG_DispLines->setSelectionBehavior(QAbstractItemView::SelectItems);
  } else {
    SG_DispLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG_DispLines->setSelectionBehavior(QAbstractItemView::SelectRows);
  }
  Lab_ErrorDetails->setText(details ? QString::fromUtf8(details) : QString());
  // Called before ShowModal, which returns only after the dialog is closed, so the window opens
  // already filled.
  FormActivate();
  const int result = ShowModal(this);
  APPL_SetRunMode(runMode);
  return result;
}

void TVarReplaceForm::FormActivate() {
  VarRepl_Activate();
  ShowModel();
}

void TVarReplaceForm::ShowModel() {
  ShowGuard showing(showing_);
  setWindowTitle(QString::fromUtf8(VarRepl.caption.c_str()));
  ShowStringGrid(SG_DispLines, VarRepl.lines);
  // Leaves only the columns from VRC_CONNECTION on editable. This is repeated on each redraw,
  // after the grid has been filled.
  for (int r = 0; r < SG_DispLines->rowCount(); ++r)
    for (int c = 0; c < VRC_CONNECTION; ++c)
      if (QTableWidgetItem* item = SG_DispLines->item(r, c)) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  // In expression mode the connection cell becomes the current one, so typing starts there.
  SG_DispLines->setCurrentCell(WidgetRowOf(VarRepl.selectedRow),
                               VarRepl.mode & VRM_EXPRESSIONS ? VRC_CONNECTION : 0);
  // The frames depend on rowFlags, which is not part of the items, so a change of the flags alone
  // would not cause a repaint.
  SG_DispLines->viewport()->update();
  // Rebuilt only when the number of names differs, which spares refilling a long list after every
  // click.
  if (LB_Variables->count() != int(VarRepl.variables.size())) {
    LB_Variables->clear();
    for (const std::string& name : VarRepl.variables) LB_Variables->addItem(Cp1252ToQString(name));
  }
  if (LB_Script->count() != int(VarRepl.script.size())) {
    LB_Script->clear();
    for (const std::string& name : VarRepl.script) LB_Script->addItem(QString::fromLatin1(name.c_str()));
  }
  LB_Variables->setCurrentRow(VarRepl.selectedVariable);
  LB_Script->setCurrentRow(VarRepl.selectedScript);
  ShowStringGrid(SG_CANopenOD, VarRepl.od);
  ShowStringGrid(SG_DAQ, VarRepl.daq);
  // Row 0 or less means that no entry is selected, so there is nothing to mark.
  if (VarRepl.selectedOdRow > 0) SG_CANopenOD->selectRow(WidgetRowOf(VarRepl.selectedOdRow));
  if (VarRepl.selectedDaqRow > 0) SG_DAQ->selectRow(WidgetRowOf(VarRepl.selectedDaqRow));
  switch (VarRepl.tab) {
    case VarReplTab::Variables: PageControl1->setCurrentWidget(TS_Variables); break;
    case VarReplTab::CopOd: PageControl1->setCurrentWidget(TS_CopOd); break;
    case VarReplTab::Script: PageControl1->setCurrentWidget(TS_Script); break;
    case VarReplTab::Daq: PageControl1->setCurrentWidget(TS_Daq); break;
    default: break;
  }
  Lab_Msg->setText(QString::fromUtf8(VarRepl.msg.c_str()));
  QPalette pal = Lab_Msg->palette();
  const QColor colour = MsgColour(VarRepl.msgColour);
  pal.setColor(QPalette::Window, colour.isValid() ? colour : palette().color(QPalette::Button));
  Lab_Msg->setPalette(pal);
  Btn_PrevPage->setEnabled(VarRepl.prevEnabled);
  Btn_NextPage->setEnabled(VarRepl.nextEnabled);
  Btn_Undo->setEnabled(VarRepl.undoEnabled);
}

// The column does not matter. Rows without a line number are ignored, as are changes while the
// model is busy. The redraw sets the current cell again, and showing_ keeps that from ending up
// here in a loop.
void TVarReplaceForm::SG_DispLinesSelectCell(int32_t, int32_t row) {
  if (showing_ || VarRepl.busy || VarRepl_LineNumberOfRow(row) < 0) return;
  VarRepl_SelectLine(row, 1);
  ShowModel();
}

// Only the connection column in expression mode is taken over. There is no redraw, so the cell
// keeps the text as typed.
void TVarReplaceForm::SG_DispLinesSetEditText(int32_t col, const QString& text, int32_t row) {
  if (showing_ || col != VRC_CONNECTION || !(VarRepl.mode & VRM_EXPRESSIONS)) return;
  VarRepl_TypeConnection(row, QStringToCp1252(text));
}

void TVarReplaceForm::LB_VariablesClick() {
  if (showing_) return;
  // The list is filled in the order of VarRepl.variables, so the list row is also the index there.
  VarRepl_PickVariable(LB_Variables->currentRow());
  ShowModel();
}

void TVarReplaceForm::SG_DAQClick() {
  if (showing_) return;
  // Unlike the plain lists, the tables are shown from string grids, so the widget row has to be
  // converted to a model row.
  VarRepl_PickDaq(ModelRowOf(SG_DAQ->currentRow()));
  ShowModel();
}

void TVarReplaceForm::SG_CANopenODClick() {
  if (showing_) return;
  VarRepl_PickOd(ModelRowOf(SG_CANopenOD->currentRow()));
  ShowModel();
}

void TVarReplaceForm::LB_ScriptClick() {
  if (showing_) return;
  VarRepl_PickScript(LB_Script->currentRow());
  ShowModel();
}

// Needs no showing_ test, as a redraw does not emit clicked.
void TVarReplaceForm::Btn_PrevPageClick() {
  VarRepl_PrevPage();
  ShowModel();
}

void TVarReplaceForm::Btn_NextPageClick() {
  VarRepl_NextPage();
  ShowModel();
}

void TVarReplaceForm::Btn_UndoClick() {
  VarRepl_Undo();
  ShowModel();
}

void TVarReplaceForm::Btn_OKClick() {
  // The names are applied before done, because done ends the modal loop and Execute then returns
  // to its caller. Cancel skips this step.
  VarRepl_ApplyLineNames(1);
  done(1);
}

void TVarReplaceForm::Btn_HelpClick() { Help_ShowTopic(212); }

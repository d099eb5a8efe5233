// The menu link dialog; the rows and links are menu_links.cpp's.
#include "appeditors/menu_link_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

#include "base/translation.h"
#include "model/appl_data.h"
#include "toolbase/editor_links.h"
#include "toolbase/string_grid_view.h"
#include "platform/message_box.h"
#include "project/tool_module.h"
#include "runtime/appl_reset.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "toolbase/list_choices.h"
#include "toolbase/translate_forms.h"

namespace {
// A QPointer turns null when the window is deleted, so it does not dangle.
QPointer<TMenuLinkForm> g_form;

// Indexes into the colour table of ShowError; the order here and there must stay the same.
enum { kNeutral = 0, kYellow = 1, kMagenta = 2, kRed = 3 };

const QColor kLightRed(255, 191, 191), kMagentaFrame(255, 0, 191), kGrey(207, 207, 207);

// Frames the cells of rows with flags.
class FrameDelegate : public QStyledItemDelegate {
 public:
  explicit FrameDelegate(TMenuLinkForm* form) : QStyledItemDelegate(form), form_(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    // Grid rows count from 0, form rows from 1. The single blank row of an empty grid has no
    // MenuLinkRow, gets flags 0 and stays unframed.
    const int32_t flags = form_->RowFlags(index.row() + 1);
    if (!flags) return;
    QColor frame = kGrey;
    // The first matching flag decides the colour. A link to an unknown page has MLF_OLD_UNKNOWN |
    // MLF_NEW_UNUSABLE = 3, which gives light red in column 2, red in column 3 and grey in columns
    // 0 and 1.
    if (index.column() == 2)
      frame = flags & MLF_OLD_UNKNOWN ? kLightRed : flags & MLF_SPECIAL ? kMagentaFrame
              : flags & MLF_PLACEHOLDER ? QColor(Qt::yellow) : kGrey;
    else if (index.column() == 3)
      frame = flags & MLF_NEW_UNUSABLE ? QColor(Qt::red) : flags & MLF_PLACEHOLDER ? QColor(Qt::yellow) : kGrey;
    painter->save();
    painter->setPen(QPen(frame, 2));
    // The pen is 2 wide and centred on the rectangle's edge, so insetting by 1 keeps the frame
    // inside its own cell.
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
  }

 private:
  TMenuLinkForm* form_;
};
}  // namespace

// Builds the widgets and wires them to the handlers. loaded_ keeps the page as it was read, for
// Undo, and work_ is the copy that links are written into; both start zeroed until SwitchPage
// fills them.
TMenuLinkForm::TMenuLinkForm(QWidget* parent)
    : QDialog(parent), work_(std::make_unique<EEP_PageDef>()), loaded_(std::make_unique<EEP_PageDef>()) {
  setObjectName("MenuLinkForm");
  std::memset(work_.get(), 0, sizeof(EEP_PageDef));
  std::memset(loaded_.get(), 0, sizeof(EEP_PageDef));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  SG_MenuLines = Named<QTableWidget>("SG_MenuLines", 1, 4);
  SG_MenuLines->setSelectionBehavior(QAbstractItemView::SelectRows);
  SG_MenuLines->setSelectionMode(QAbstractItemView::SingleSelection);
  SG_MenuLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SG_MenuLines->verticalHeader()->hide();
  SG_MenuLines->setItemDelegate(new FrameDelegate(this));
  top->addWidget(SG_MenuLines, 3);
  auto* right = new QVBoxLayout;
  Lab_DestPages = Named<QLabel>("Lab_DestPages", "Select Destination Page");
  LB_DestPages = Named<QListWidget>("LB_DestPages");
  right->addWidget(Lab_DestPages);
  right->addWidget(LB_DestPages);
  top->addLayout(right, 1);
  layout->addLayout(top);
  Chk_AutoSwitchLine = Named<QCheckBox>("Chk_AutoSwitchLine", "select new line autom.");
  Chk_AdjustMenuText = Named<QCheckBox>("Chk_AdjustMenuText", "replace name in menu");
  Chk_AutoSwitchLine->setChecked(true);
  Chk_AdjustMenuText->setChecked(true);
  auto* checks = new QHBoxLayout;
  checks->addWidget(Chk_AutoSwitchLine);
  checks->addWidget(Chk_AdjustMenuText);
  layout->addLayout(checks);
  Lab_Error = Named<QLabel>("Lab_Error");
  // Without this the label would not paint its palette's window colour, and the alert colours of
  // ShowError would not appear.
  Lab_Error->setAutoFillBackground(true);
  Lab_Info = Named<QLabel>("Lab_Info");
  layout->addWidget(Lab_Error);
  layout->addWidget(Lab_Info);
  Btn_PrevPage = DialogButton(this, "Btn_PrevPage", "prev");
  Btn_NextPage = DialogButton(this, "Btn_NextPage", "next");
  Btn_Undo = DialogButton(this, "Btn_Undo", "Undo");
  auto* steps = new QHBoxLayout;
  steps->addWidget(Btn_PrevPage);
  steps->addWidget(Btn_NextPage);
  steps->addWidget(Btn_Undo);
  layout->addLayout(steps);
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);
  // Turns the zero-based grid row into a form row. When no cell is current the signal passes -1,
  // which becomes 0, a row without a line number, and is ignored.
  connect(SG_MenuLines, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { SG_MenuLinesSelectCell(row + 1); });
  // Reacts to clicks and not to a change of the current item, because SelectMenuLine moves the
  // current item itself. Clicking the item that is already current counts as a choice too.
  connect(LB_DestPages, &QListWidget::itemClicked, this, [this] { LB_DestPagesClick(); });
  connect(Btn_PrevPage, &QPushButton::clicked, this, [this] { Btn_PrevPageClick(); });
  connect(Btn_NextPage, &QPushButton::clicked, this, [this] { Btn_NextPageClick(); });
  connect(Btn_Undo, &QPushButton::clicked, this, [this] { Btn_UndoClick(); });
  connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
  // Leaves with result 2 and drops the choices made on the current page. Pages already applied
  // while stepping keep their changes.
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
}

// Defined here because unique_ptr needs the complete EEP_PageDef to delete it.
TMenuLinkForm::~TMenuLinkForm() = default;

int32_t TMenuLinkForm::RowFlags(int32_t row) const {
  const MenuLinkRow* r = Row(row);
  return r ? r->flags : 0;
}

// Form rows start at 1, so row 1 is rows_[0]; anything out of range gives null. The pointer is
// valid until rows_ is rebuilt, which FillMenuLinesGrid does.
const MenuLinkRow* TMenuLinkForm::Row(int32_t row) const {
  return row >= 1 && row <= int32_t(rows_.size()) ? &rows_[size_t(row - 1)] : nullptr;
}

int32_t TMenuLinkForm::LineNumberOfRow(int32_t row) const {
  const MenuLinkRow* r = Row(row);
  return r ? r->line : -1;
}

int32_t TMenuLinkForm::RowOfLine(int32_t line) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].line == line) return int32_t(i) + 1;
  return -1;
}

// Checks the range before touching eep_pages, so callers may pass page_ + 1 or -1. The name must
// begin with a character above blank other than 255.
bool TMenuLinkForm::PageUsable(int32_t page) const {
  if (page < 0 || page >= general_settings.nr_display_pages || page >= MAX_DISPLAY_PAGES_WOS) return false;
  // The unsigned cast matters where char is signed: a first letter of 0xC4 is 196 here and passes,
  // but would otherwise be -60 and fail the test against blank.
  const uint8_t first = uint8_t(eep_pages[page].hdr.pn[0]);
  return first > ' ' && first != 255;
}

void TMenuLinkForm::ShowError(const std::string& text, int colour) {
  // Static, so the neutral colour is the window colour found at the first call.
  static const QColor colours[] = {palette().color(QPalette::Window), QColor(Qt::yellow), kMagentaFrame,
                                   QColor(Qt::red)};
  Lab_Error->setText(Utf8(text.c_str()));
  QPalette p = Lab_Error->palette();
  p.setColor(QPalette::Window, colours[colour]);
  Lab_Error->setPalette(p);
  Lab_Error->setProperty("alert", colour);
}

// Runs the dialog modally with run mode 0 and puts the previous run mode back whichever way it is
// closed. The page is loaded before FormActivate, which fills the grid and list from it.
int TMenuLinkForm::Execute(int32_t page, int32_t line, bool stepping) {
  const int32_t runMode = APPL_GetRunMode();
  APPL_SetRunMode(0);
  // Makes SwitchPage see a change even when the same page is opened again. Its ask argument is
  // false, so choices left from an earlier run raise no question.
  page_ = -1;
  SwitchPage(page, false);
  modified_ = false;
  Btn_Undo->setEnabled(false);
  Btn_PrevPage->setVisible(stepping);
  Btn_NextPage->setVisible(stepping);
  initialLine_ = line;
  FormActivate();
  const int result = ShowModal(this);
  APPL_SetRunMode(runMode);
  return result;
}

// Reads the destination pages again before filling the grid, since the row flags depend on that
// list. It sets busy_ to 1 and finally to 0 outright instead of counting, so it must not be called
// from inside another guarded section.
void TMenuLinkForm::FormActivate() {
  busy_ = 1;
  ShowError("", kNeutral);
  Lab_Info->clear();
  dests_ = MenuLink_DestinationPages();
  LB_DestPages->clear();
  // Added in the order of dests_, so that an index from MenuLink_IndexOf is also the row in this
  // list.
  for (const std::string& name : dests_) LB_DestPages->addItem(Cp1252ToQString(name));
  if (FillMenuLinesGrid() > 0) {
    Lab_Info->setText(TrQ("Select destinations for all MENU LINES. Click into the list on the right side."));
    Lab_DestPages->setText(TrQ("Select Destination Page"));
    const int32_t row = RowOfLine(initialLine_);
    // An initial line of -1, or one that is no menu line, gives row -1 and falls back to the first
    // row.
    SelectMenuLine(row > 0 ? row : 1, true);
  }
  busy_ = 0;
}

// Loads a page into loaded_ and work_ and refills the grid. With ask set and unsaved choices it
// first offers to apply them; Cancel returns false and leaves the page, the choices and the grid
// as they were.
bool TMenuLinkForm::SwitchPage(int32_t page, bool ask) {
  if (page != page_) {
    if (ask && modified_) {
      const int answer = MsgBox_Show(TranslateText(0, "Apply changes on current page ?"),
                                     windowTitle().toUtf8().constData(), MB_YESNOCANCEL | MB_ICONQUESTION);
      if (answer == mrCancel) return false;
      // Has to run while page_, work_ and rows_ still belong to the old page; after page_ is
      // changed below, the choices would go to the wrong page.
      if (answer == mrYes) ApplyMenuLinks(true);
    }
    modified_ = false;
    Btn_Undo->setEnabled(false);
  }
  page_ = page;
  if (page < 0 || page >= general_settings.nr_display_pages || page >= MAX_DISPLAY_PAGES_WOS) {
    setWindowTitle(TrQ("Modify menu links .. invalid page"));
    std::memset(loaded_.get(), 0, sizeof(EEP_PageDef));
  } else {
    *loaded_ = eep_pages[page];
    char name[MAX_PAGE_NAME_LENGTH + 1];
    std::memcpy(name, loaded_->hdr.pn, sizeof name);
    // Ends the name even when it fills the whole field.
    name[MAX_PAGE_NAME_LENGTH] = 0;
    // The name is put in last, so a "%d" within a page name is not replaced by the page number.
    setWindowTitle(Utf8(TranslateText(0, "Modify MENU LINKS on page %d (\"%s\")"))
                       .replace("%d", QString::number(page))
                       .replace("%s", Cp1252ToQString(name)));
  }
  *work_ = *loaded_;
  ShowError("", kNeutral);
  if (dests_.empty()) dests_ = MenuLink_DestinationPages();
  FillMenuLinesGrid();
  if (PageUsable(page)) SelectPageForEditingLink(page, 0);
  return true;
}

// Rebuilds rows_ from work_, so choices not yet applied are lost. Returns the number of menu
// lines, 0 for an unusable page.
int32_t TMenuLinkForm::FillMenuLinesGrid() {
  // Clearing and resizing the grid changes the current cell, and the raised counter makes the
  // signal handler ignore that. It is a counter because calls nest: FormActivate sets 1, this
  // makes 2, SelectMenuLine 3.
  ++busy_;
  Btn_PrevPage->setEnabled(page_ > 0);
  Btn_NextPage->setEnabled(PageUsable(page_ + 1));
  SG_MenuLines->clear();
  // clear() has removed the header texts along with the cells, so they are set again.
  SG_MenuLines->setHorizontalHeaderLabels({TrQ("Line"), TrQ("Menu Text"), TrQ("Dest., old"), TrQ("Dest., new")});
  const int widths[4] = {40, 120, 88, 88};
  for (int c = 0; c < 4; ++c) SG_MenuLines->setColumnWidth(c, widths[c]);
  rows_.clear();
  if (!PageUsable(page_))
    setWindowTitle({});
  else
    rows_ = MenuLink_BuildRows(*work_, dests_);
  const int32_t count = int32_t(rows_.size());
  SG_MenuLines->setRowCount(count > 0 ? count : 1);
  for (int32_t r = 1; r <= count; ++r) ShowRow(r);
  // Without a current cell currentRow() is -1, so selected becomes 0 and is corrected to row 1
  // below.
  int32_t selected = SG_MenuLines->currentRow() + 1;
  if (count == 0) {
    ShowError(TranslateText(0, "No MENU LINES on this page, nothing to do ."), kNeutral);
    SelectMenuLine(1, false);
  } else {
    if (selected < 1 || selected > count) selected = 1;
    SelectMenuLine(selected, true);
  }
  --busy_;
  return count;
}

void TMenuLinkForm::ShowRow(int32_t row) {
  const MenuLinkRow* r = Row(row);
  if (!r) return;
  const QString cells[4] = {QString::number(r->line), Cp1252ToQString(r->text), Cp1252ToQString(r->oldDest),
                            Cp1252ToQString(r->newDest)};
  for (int c = 0; c < 4; ++c) SG_MenuLines->setItem(row - 1, c, new QTableWidgetItem(cells[c]));
}

// Returns the index of the row's new destination in dests_, or -1. report holds back just the
// illegal name message; placeholder and special rows show theirs regardless. An empty destination
// gives -1 without a message.
int32_t TMenuLinkForm::CheckMenuLine(int32_t row, bool report) {
  const MenuLinkRow* r = Row(row);
  if (!r) return -1;
  const int32_t index = MenuLink_IndexOf(dests_, r->newDest);
  if (r->flags & MLF_PLACEHOLDER) {
    ShowError(TranslateText(0, "Must replace the DUMMY entry in this line !"), kYellow);
  } else if (r->flags & MLF_SPECIAL) {
    char text[300];
    std::snprintf(text, sizeof text, TranslateText(0, "Special reaction command : \"%s\"  -  cannot be modified here !"),
                  r->line >= 0 ? loaded_->cmd[r->line].def.displ.vn : "???");
    ShowError(text, kMagenta);
  } else if (!r->newDest.empty() && index < 0 && report) {
    char text[300];
    std::snprintf(text, sizeof text,
                  TranslateText(0, "Illegal destination name : \"%s\"  -  please select another Destination Page"),
                  r->newDest.c_str());
    ShowError(text, kRed);
  }
  return index;
}

// Sets or clears MLF_NEW_UNUSABLE according to CheckMenuLine and returns the first failing row, -1
// if there is none. Rows from 100 on are not looked at.
int32_t TMenuLinkForm::CheckAllMenuLines(bool clear) {
  if (clear) ShowError("", kNeutral);
  int32_t first = -1;
  for (int32_t row = 1; row < RowCount() && row < 100; ++row) {
    MenuLinkRow& r = rows_[size_t(row - 1)];
    // Reporting stops once a failing row is found, so a later illegal name does not replace the
    // message of the first.
    if (CheckMenuLine(row, first < 0) < 0) {
      r.flags |= MLF_NEW_UNUSABLE;
      if (first < 0) first = row;
    } else {
      r.flags &= ~MLF_NEW_UNUSABLE;
    }
  }
  // The flags are not part of the table's items, so changing them triggers no repaint; the frames
  // need this explicit one.
  SG_MenuLines->viewport()->update();
  return first;
}

// Makes a row current in the grid and highlights its destination in the list. Returns 1 when that
// destination is a known page and 0 otherwise, also for a row out of range.
int32_t TMenuLinkForm::SelectMenuLine(int32_t row, bool report) {
  ++busy_;
  int32_t index = -1;
  if (row >= 1 && row < RowCount()) {
    SG_MenuLines->setCurrentCell(row - 1, 0);
    index = CheckMenuLine(row, report);
    LB_DestPages->setCurrentRow(index);
    if (index < 0) LB_DestPages->clearSelection();
    const int32_t line = LineNumberOfRow(row);
    if (line >= 0) SelectDisplayLine(line, 1);
  } else {
    LB_DestPages->setCurrentRow(-1);
    LB_DestPages->clearSelection();
  }
  --busy_;
  return index >= 0 ? 1 : 0;
}

// Handles selections made by the user; those made in code arrive while busy_ is raised and are
// dropped.
void TMenuLinkForm::SG_MenuLinesSelectCell(int32_t row) {
  if (busy_ > 0 || LineNumberOfRow(row) < 0) return;
  SelectMenuLine(row, true);
}

// Gives the clicked page to the current row, then moves on: to the next row with automatic
// switching, or else to the first row that still fails the check. Special rows keep their command,
// but the move still takes place.
void TMenuLinkForm::LB_DestPagesClick() {
  if (busy_ > 0) return;
  ++busy_;
  const int32_t row = SG_MenuLines->currentRow() + 1;
  QListWidgetItem* item = LB_DestPages->currentItem();
  if (row > 0 && LineNumberOfRow(row) >= 0 && item) {
    MenuLinkRow& r = rows_[size_t(row - 1)];
    if (!(r.flags & MLF_SPECIAL)) {
      MenuLink_Choose(r, QStringToCp1252(item->text()), Chk_AdjustMenuText->isChecked());
      ShowRow(row);
      modified_ = true;
      Btn_Undo->setEnabled(true);
    }
    const char* notOk = "One or more menu lines are not ok.";
    if (!Chk_AutoSwitchLine->isChecked()) {
      // Rows count from 1, so a positive result is a failing row and -1 means that none was found.
      const int32_t problem = CheckAllMenuLines(false);
      if (problem > 0) {
        SelectMenuLine(problem, true);
        Lab_Info->setText(TrQ(notOk));
      }
    } else if (row + 1 < RowCount()) {
      Lab_Info->setText(TrQ("Select destination  for the next menu item"));
      SelectMenuLine(row + 1, true);
    } else {
      const int32_t problem = CheckAllMenuLines(false);
      if (problem > 0) {
        SelectMenuLine(problem, true);
        Lab_Info->setText(TrQ(notOk));
      } else {
        Lab_Info->setText(TrQ("All menu lines on this page are ready. Click \"OK\" when finished."));
      }
    }
  }
  // Repeated after the selection has moved, so that flags and frames match the new choice and an
  // outdated message is cleared.
  CheckAllMenuLines(true);
  --busy_;
}

// Writes the choices from rows_ into work_ and, with commit, copies work_ over the stored page. A
// line that could not be written is reported and keeps its old link, while the other lines are
// still committed.
void TMenuLinkForm::ApplyMenuLinks(bool commit) {
  const int32_t failed = MenuLink_Apply(*work_, rows_);
  if (failed >= 0) {
    char text[120];
    std::snprintf(text, sizeof text, TranslateText(0, "Name too long in line %d"), int(failed));
    ShowError(text, kRed);
  }
  if (commit && PageUsable(page_)) {
    // Replaces the whole page and not just the links, so work_ must come from this same page_.
    eep_pages[page_] = *work_;
    MarkApplicationModified();
  }
}

void TMenuLinkForm::Btn_PrevPageClick() {
  if (page_ > 0) SwitchPage(page_ - 1, true);
}

void TMenuLinkForm::Btn_NextPageClick() {
  if (PageUsable(page_ + 1)) SwitchPage(page_ + 1, true);
}

// Goes back to the page as SwitchPage loaded it. The choices live in rows_, so it is the refill
// from work_ that discards them.
void TMenuLinkForm::Btn_UndoClick() {
  *work_ = *loaded_;
  modified_ = false;
  Btn_Undo->setEnabled(false);
  FillMenuLinesGrid();
}

void TMenuLinkForm::Btn_OKClick() {
  ApplyMenuLinks(true);
  done(1);
}

void TMenuLinkForm::Btn_HelpClick() { Help_ShowTopic(210); }

TMenuLinkForm* MenuLinkForm() { return SharedWindow(g_form); }
void DestroyMenuLinkForm() { DestroySharedWindow(g_form); }

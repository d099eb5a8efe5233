/*
 * Shows the non-modal openABK dialog, where variables and mailboxes are moved between a server
 * list and an application list. Showing the dialog fills both tabs from the AbkMap functions. An
 * arrow button marks the selected names there and then refills its tab from the map, so the lists
 * hold no state of their own apart from the current row. OK applies the mapping and refreshes the
 * variables grid. One instance is kept in a guarded pointer and reused until CloseOpenAbkForm
 * deletes it.
 */
#include "windows/open_abk_form.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "toolbase/page_tab_port.h"
#include "base/code_pages.h"
#include "net/abk_client.h"
#include "net/abk_mapping.h"
#include "toolbase/qt_dialogs.h"
#include "toolbase/string_grid_view.h"
#include "toolbase/help.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "toolbase/translate_forms.h"

namespace {

// Guarded pointer: it turns null by itself when the parent window deletes the dialog, so the
// functions below can test it at any time.
QPointer<TopenABKForm> g_form;

QListWidget* MakeList(QWidget* page, const char* name) {
  auto* list = new QListWidget(page);
  list->setObjectName(name);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setUniformItemSizes(true);
  return list;
}

// The fixed width of 32 must fit the gap that LayOutTab leaves between the two lists.
QToolButton* MakeArrow(QWidget* page, const char* name, Qt::ArrowType arrow) {
  auto* b = new QToolButton(page);
  b->setObjectName(name);
  b->setArrowType(arrow);
  b->setFixedSize(32, 24);
  return b;
}

QLabel* MakeCaption(QWidget* page, const char* name, bool right) {
  auto* l = new QLabel(page);
  l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);  // counts and translated texts only, never markup
  if (right) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

}  // namespace

TopenABKForm::TopenABKForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TopenABKForm");
  setWindowTitle("openABK");
  setModal(false);
  setMinimumSize(400, 300);
  resize(560, 420);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  // The pages are created without a parent; addTab below hands them to the tab widget, which then
  // owns them.
  TS_Variables = new QWidget;
  TS_Variables->setObjectName("TS_Variables");
  TS_Mailboxes = new QWidget;
  TS_Mailboxes->setObjectName("TS_Mailboxes");
  TS_Options = new QWidget;
  TS_Options->setObjectName("TS_Options");
  TS_EventLog = new QWidget;
  TS_EventLog->setObjectName("TS_EventLog");
  PageControl1->addTab(TS_Variables, "Variables");
  PageControl1->addTab(TS_Mailboxes, "Mailboxes");
  PageControl1->addTab(TS_Options, "Options");
  PageControl1->addTab(TS_EventLog, "Event Log");

  Caption_VarsLeft = MakeCaption(TS_Variables, "Caption_VarsLeft", false);
  Caption_VarsRight = MakeCaption(TS_Variables, "Caption_VarsRight", true);
  LB_ABKVariables = MakeList(TS_Variables, "LB_ABKVariables");
  LB_XUTVariables = MakeList(TS_Variables, "LB_XUTVariables");
  Btn_Var_ABK2XUT = MakeArrow(TS_Variables, "Btn_Var_ABK2XUT", Qt::RightArrow);
  Btn_Var_XUT2ABK = MakeArrow(TS_Variables, "Btn_Var_XUT2ABK", Qt::LeftArrow);
  Caption_MBoxLeft = MakeCaption(TS_Mailboxes, "Caption_MBoxLeft", false);
  Caption_MBoxRight = MakeCaption(TS_Mailboxes, "Caption_MBoxRight", true);
  LB_ABKMailboxes = MakeList(TS_Mailboxes, "LB_ABKMailboxes");
  LB_XUTMailboxes = MakeList(TS_Mailboxes, "LB_XUTMailboxes");
  Btn_MBox_ABK2XUT = MakeArrow(TS_Mailboxes, "Btn_MBox_ABK2XUT", Qt::RightArrow);
  Btn_MBox_XUT2ABK = MakeArrow(TS_Mailboxes, "Btn_MBox_XUT2ABK", Qt::LeftArrow);
  // The order matters: TabOf and the click handlers use index 0 for variables and 1 for mailboxes.
  // The entries copy the widget pointers, so they can only be filled once the widgets exist.
  tabs_[0] = {ABK_KIND_VARIABLE,
              TS_Variables,
              {Caption_VarsLeft, LB_ABKVariables, Btn_Var_ABK2XUT, "unused openABK variables"},
              {Caption_VarsRight, LB_XUTVariables, Btn_Var_XUT2ABK, "connected XUT variables"}};
  tabs_[1] = {ABK_KIND_MAILBOX,
              TS_Mailboxes,
              {Caption_MBoxLeft, LB_ABKMailboxes, Btn_MBox_ABK2XUT, "unused openABK mailboxes"},
              {Caption_MBoxRight, LB_XUTMailboxes, Btn_MBox_XUT2ABK, "XUT vars on Mailboxes"}};
  // The pages have no layout of their own. The filter sees their resize events and places the
  // children by hand.
  for (Tab& t : tabs_) t.page->installEventFilter(this);

  InfoBox = new QTextEdit(this);
  InfoBox->setObjectName("InfoBox");
  InfoBox->setReadOnly(true);
  InfoBox->setAcceptRichText(false);
  InfoBox->setFixedHeight(80);

  Btn_Ok = new QPushButton("OK", this);
  Btn_Ok->setObjectName("Btn_Ok");
  Btn_Ok->setDefault(true);
  Btn_Cancel = new QPushButton("Cancel", this);
  Btn_Cancel->setObjectName("Btn_Cancel");
  Btn_Help = new QPushButton("Help", this);
  Btn_Help->setObjectName("Btn_Help");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1, 1);
  layout->addWidget(InfoBox);
  // The three buttons are not part of the layout. This reserves the strip at the bottom into which
  // resizeEvent moves them.
  layout->addSpacing(Btn_Ok->sizeHint().height() + 8);

  // itemSelectionChanged also fires for keyboard and programmatic changes, not just clicks, which
  // is why ListClick checks busyCount.
  connect(LB_ABKVariables, &QListWidget::itemSelectionChanged, this, [this] { LB_ABKVariablesClick(); });
  connect(LB_XUTVariables, &QListWidget::itemSelectionChanged, this, [this] { LB_XUTVariablesClick(); });
  connect(LB_ABKMailboxes, &QListWidget::itemSelectionChanged, this, [this] { LB_ABKMailboxesClick(); });
  connect(LB_XUTMailboxes, &QListWidget::itemSelectionChanged, this, [this] { LB_XUTMailboxesClick(); });
  connect(Btn_Var_ABK2XUT, &QToolButton::clicked, this, [this] { Btn_Var_ABK2XUTClick(); });
  connect(Btn_Var_XUT2ABK, &QToolButton::clicked, this, [this] { Btn_Var_XUT2ABKClick(); });
  connect(Btn_MBox_ABK2XUT, &QToolButton::clicked, this, [this] { Btn_MBox_ABK2XUTClick(); });
  connect(Btn_MBox_XUT2ABK, &QToolButton::clicked, this, [this] { Btn_MBox_XUT2ABKClick(); });
  connect(Btn_Ok, &QPushButton::clicked, this, [this] { Btn_OkClick(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
}

// Any kind other than the mailbox kind falls back to the variables tab.
TopenABKForm::Tab& TopenABKForm::TabOf(uint32_t kind) { return kind == ABK_KIND_MAILBOX ? tabs_[1] : tabs_[0]; }

// Runs whenever the window becomes visible, so the lists are read afresh and the info box returns
// to the selection hint on each showing.
void TopenABKForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TopenABKForm::FormShow() {
  InfoBox->setPlainText(QString::fromUtf8(
      Language == LANGUAGE_GERMAN
          ? "Halten Sie die SHIFT- oder STRG-Taste gedrückt\num mehrere Einträge in den Listen zu markieren ."
          : "Hold the SHIFT- or CTRL-key pressed\nto select multiple items in the lists."));
  RefreshTab(ABK_KIND_VARIABLE);
  RefreshTab(ABK_KIND_MAILBOX);
}

// Lists, transfer buttons and the Cancel button follow the window's size.
void TopenABKForm::LayOutTab(Tab& tab) {
  const int w = tab.page->width(), h = tab.page->height();
  // For a page 540 wide the lists are 245 wide: the left one spans 4 to 249, the right one starts
  // at 292, and the 32 wide buttons sit from 260 to 292, just touching the right list.
  const int listWidth = w / 2 - 25, top = 22;
  tab.server.caption->setGeometry(4, 2, listWidth, 18);
  tab.application.caption->setGeometry(w / 2 + 22, 2, listWidth, 18);
  tab.server.list->setGeometry(4, top, listWidth, h - top - 4);
  tab.application.list->setGeometry(w / 2 + 22, top, listWidth, h - top - 4);
  tab.server.button->move(w / 2 - 10, top + 20);
  tab.application.button->move(w / 2 - 10, top + 56);
}

bool TopenABKForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize)
    for (Tab& t : tabs_)
      if (t.page == watched) LayOutTab(t);
  // The event is passed on, not consumed, so the page still handles its own resize.
  return QDialog::eventFilter(watched, event);
}

void TopenABKForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Same height and margin as the spacing reserved in the constructor; change both together.
  // Cancel starts 60 left of the centre, with OK and Help 12 away on either side.
  const int y = height() - Btn_Ok->sizeHint().height() - 8;
  Btn_Cancel->move(width() / 2 - 60, y);
  Btn_Ok->move(width() / 2 - 60 - Btn_Ok->width() - 12, y);
  Btn_Help->move(width() / 2 - 60 + Btn_Cancel->width() + 12, y);
}

void TopenABKForm::FillSide(uint32_t kind, int side, Side& s) {
  // Must be read before clear(), which resets the current row to -1.
  const int remembered = s.list->currentRow();
  s.list->clear();
  const std::vector<std::string> names = AbkMap_ListNames(kind, side);
  for (const std::string& name : names) {
    auto* item = new QListWidgetItem(Cp1252ToQString(name), s.list);
    // The unconverted name is kept beside the displayed text, because it is the key handed back to
    // the AbkMap functions.
    item->setData(Qt::UserRole, QByteArray::fromStdString(name));
  }
  s.button->setEnabled(false);
  // The row number is restored, not the name, so after a transfer the entry that moved up gets
  // selected. With row 4 remembered and only 4 names left, nothing is selected and the button
  // stays disabled.
  if (!names.empty() && remembered >= 0 && remembered < int(names.size())) {
    s.list->setCurrentRow(remembered);
    // Needed here because ListClick, which normally enables the button, returns early during a
    // refill.
    s.button->setEnabled(true);
  }
  s.caption->setText(QString::fromUtf8(AbkMap_Caption(int(names.size()), s.captionText).c_str()));
}

void TopenABKForm::RefreshTab(uint32_t kind) {
  // While the count is above zero, the selection signals raised by refilling are ignored, so they
  // can't overwrite the info box.
  ++busyCount;
  Tab& t = TabOf(kind);
  FillSide(kind, ABK_SIDE_SERVER, t.server);
  FillSide(kind, ABK_SIDE_APPLICATION, t.application);
  --busyCount;
}

void TopenABKForm::ListClick(uint32_t kind, Side& s) {
  if (busyCount > 0) return;
  QListWidgetItem* item = s.list->currentItem();
  // An item can be current without being selected, for example after a Ctrl click removed it from
  // the selection.
  if (!item || s.list->selectedItems().isEmpty()) {
    s.button->setEnabled(false);
    return;
  }
  s.button->setEnabled(true);
  const std::string name = item->data(Qt::UserRole).toByteArray().toStdString();
  const std::vector<std::string> lines = AbkMap_MetaLines(name.c_str(), kind);
  // Without meta data the info box keeps its previous text. With several names selected, only the
  // current item is described.
  if (lines.empty()) return;
  QString text = QString::fromUtf8(TranslateText(1, "Meta data for '")) + Cp1252ToQString(name) + "' :";
  for (const std::string& line : lines) text += "\n" + Cp1252ToQString(line);
  InfoBox->setPlainText(text);
}

void TopenABKForm::LB_ABKVariablesClick() { ListClick(ABK_KIND_VARIABLE, tabs_[0].server); }
void TopenABKForm::LB_XUTVariablesClick() { ListClick(ABK_KIND_VARIABLE, tabs_[0].application); }
void TopenABKForm::LB_ABKMailboxesClick() { ListClick(ABK_KIND_MAILBOX, tabs_[1].server); }
void TopenABKForm::LB_XUTMailboxesClick() { ListClick(ABK_KIND_MAILBOX, tabs_[1].application); }

// Marks every selected name first and refills afterwards, since the refill destroys the items
// being read.
void TopenABKForm::Transfer(uint32_t kind, Side& source, bool toApplication) {
  for (QListWidgetItem* item : source.list->selectedItems())
    AbkMap_Mark(item->data(Qt::UserRole).toByteArray().toStdString().c_str(), kind, toApplication);
  RefreshTab(kind);
}

void TopenABKForm::Btn_Var_ABK2XUTClick() { Transfer(ABK_KIND_VARIABLE, tabs_[0].server, true); }
void TopenABKForm::Btn_Var_XUT2ABKClick() { Transfer(ABK_KIND_VARIABLE, tabs_[0].application, false); }
void TopenABKForm::Btn_MBox_ABK2XUTClick() { Transfer(ABK_KIND_MAILBOX, tabs_[1].server, true); }
void TopenABKForm::Btn_MBox_XUT2ABKClick() { Transfer(ABK_KIND_MAILBOX, tabs_[1].application, false); }

void TopenABKForm::Btn_OkClick() {
  // Apply comes first so that the grid is refreshed from the new mapping. close() merely hides the
  // dialog, as delete-on-close is not set.
  AbkMap_Apply();
  RefreshVariablesGrid();
  close();
}

void TopenABKForm::Btn_CancelClick() { close(); }

int TopenABKForm::HelpTopic() const {
  QWidget* page = PageControl1->currentWidget();
  if (page == TS_Variables) return 3030;
  if (page == TS_Mailboxes) return 3031;
  if (page == TS_Options) return 3033;
  // Reached for the event log tab, which has no topic of its own here.
  return 3000;
}

void TopenABKForm::Btn_HelpClick() { Help_ShowTopic(HelpTopic()); }

// Creates and translates the dialog on first use, then just raises it. Pages 1, 2 and 4 select a
// tab; any other value leaves the current tab as it is.
int ShowOpenAbkForm(int page) {
  if (!g_form) {
    g_form = new TopenABKForm(MainWindowForBoxes());
    if (!g_form) return 0;
    TranslateForm(g_form);
  }
  g_form->show();
  g_form->raise();
  switch (page) {
    case 1: g_form->PageControl1->setCurrentWidget(g_form->TS_Variables); break;
    case 2: g_form->PageControl1->setCurrentWidget(g_form->TS_Mailboxes); break;
    case 4: g_form->PageControl1->setCurrentWidget(g_form->TS_Options); break;
    default: break;
  }
  return 1;
}

// Deletes the dialog immediately, so it must not be called from one of the dialog's own handlers.
// A later ShowOpenAbkForm builds a new one.
void CloseOpenAbkForm() {
  if (!g_form) return;
  g_form->close();
  delete g_form.data();
  g_form.clear();
}

// Null before the first ShowOpenAbkForm and after CloseOpenAbkForm; a dialog that was merely
// closed is still returned, so callers can't take non-null to mean visible.
TopenABKForm* OpenAbkForm() { return g_form.data(); }

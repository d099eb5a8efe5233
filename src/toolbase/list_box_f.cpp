/*
 * Runs one selection dialog that successive callers share, either as a modal question or as a
 * window that stays open beside the others. Both Execute methods go through Setup, which stores
 * the callback, the help topic and the Cancel result, and then record the mode that ButtonClick
 * consults. A click on a row passes its index to the stored callback. The choice can also be read
 * through the GetSelected methods.
 */
#include "toolbase/list_box_f.h"

#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"

namespace {
QPointer<TListBoxF> g_window;
}

TListBoxF* ListBoxF() { return SharedWindow(g_window); }
void DestroyListBoxF() { DestroySharedWindow(g_window); }

TListBoxF::TListBoxF(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName("TListBoxF");
  setWindowTitle("Select XYZ");
  setMinimumSize(320, 240);
  QFont fixed("Courier New");
  fixed.setStyleHint(QFont::TypeWriter);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setFont(fixed);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setFont(fixed);
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(ListBox1, 1);
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);
  connect(Btn_OK, &QPushButton::clicked, this, [this] { ButtonClick(1); });
  // The lambda reads cancelResult_ when clicked, so the value stored by a later Setup applies
  // without reconnecting.
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { ButtonClick(cancelResult_); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
}

void TListBoxF::ButtonClick(int result) {
  // Only a modal run has a caller waiting for a result code; in modeless use the code is dropped.
  if (modal_) done(result);
  else close();
}

void TListBoxF::Setup(const char* caption, const char* prompt, ItemClickCallback onClick, int32_t helpTopic,
                      const char* secondButton) {
  cancelResult_ = SetupSelectionWindow(this, caption, Label1, prompt, Btn_Cancel, secondButton, Btn_Help, helpTopic);
  helpTopic_ = helpTopic;
  onClick_ = onClick;
}

int TListBoxF::ExecuteModal(const char* caption, const char* prompt, ItemClickCallback onClick, int32_t helpTopic,
                            const char* secondButton) {
  // The window is shared, so an earlier use that is still open ends before its texts, callback and
  // mode are overwritten.
  if (isVisible()) close();
  Setup(caption, prompt, onClick, helpTopic, secondButton);
  // Must be set before ShowModal, because ButtonClick reads it while the dialog runs.
  modal_ = true;
  return ShowModal(this);
}

void TListBoxF::ExecuteModeless(const char* caption, const char* prompt, ItemClickCallback onClick,
                                int32_t helpTopic, const char* secondButton) {
  if (isVisible()) close();
  Setup(caption, prompt, onClick, helpTopic, secondButton);
  modal_ = false;
  show();
}

int32_t TListBoxF::GetSelectedIndex(int32_t defaultIndex) const {
  int row = ListBox1->currentRow();
  // A row can stay current after its selection was cleared, so isSelected is tested too: row 3
  // current but unselected yields defaultIndex, not 3.
  return row >= 0 && ListBox1->currentItem() && ListBox1->currentItem()->isSelected() ? row : defaultIndex;
}

QString TListBoxF::GetSelectedText(const QString&) const {
  // With -1 as default, no selection stays distinct from row 0.
  int row = GetSelectedIndex(-1);
  return row >= 0 ? ListBox1->item(row)->text() : QString();
}

void TListBoxF::ListBox1Click() {
  if (onClick_) onClick_(GetSelectedIndex(-1));
}

void TListBoxF::Btn_HelpClick() {
  if (helpTopic_ > 0) Help_ShowTopic(helpTopic_);
}

/*
 * Builds a modal dialog, shared through CheckListF, with a prompt, a list and a row of buttons.
 * Execute sets the texts and runs the window but neither fills nor clears CheckListBox, so items
 * stay from one call to the next until a caller changes them.
 */
#include "toolbase/check_list_f.h"

#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"

namespace {
// A QPointer turns null by itself when the window is deleted, so it is never left dangling.
QPointer<TCheckListF> g_window;
}

TCheckListF* CheckListF() { return SharedWindow(g_window); }
void DestroyCheckListF() { DestroySharedWindow(g_window); }

TCheckListF::TCheckListF(QWidget* parent) : QDialog(parent) {
  setObjectName("TCheckListF");
  setWindowTitle("Select Options");
  setMaximumWidth(340);
  setMinimumHeight(240);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  CheckListBox = new QListWidget(this);
  CheckListBox->setObjectName("CheckListBox");
  QFont fixed("Courier New");
  // Lets Qt pick another typewriter face where Courier New is not installed.
  fixed.setStyleHint(QFont::TypeWriter);
  CheckListBox->setFont(fixed);
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(CheckListBox, 1);
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);
  connect(Btn_OK, &QPushButton::clicked, this, [this] { done(1); });
  // Escape ends a QDialog with code 0, not 2, so test for 1 to recognise OK.
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
}

int TCheckListF::Execute(const char* caption, const char* prompt, int32_t helpTopic) {
  SetupSelectionWindow(this, caption, Label1, prompt, Btn_Cancel, nullptr, Btn_Help, helpTopic);
  helpTopic_ = helpTopic;
  return ShowModal(this);
}

void TCheckListF::Btn_HelpClick() {
  if (helpTopic_ > 0) Help_ShowTopic(helpTopic_);
}

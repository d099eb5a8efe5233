/*
 * Builds a dialog that edits a multi-line text in a fixed-width font. The caller works on the
 * public widgets: it fills Label and Editor, sets helpTopic and shows the dialog. Ok and Cancel
 * only end it with accept or reject and copy no text, so after acceptance the caller reads the
 * result from Editor.
 */
#include "toolbase/memo_edit_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "toolbase/help.h"

TMemoEditForm::TMemoEditForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TMemoEditForm");
  setWindowTitle("MemoEdit");
  setMinimumSize(440, 200);
  QFont font("Courier New");
  font.setPixelSize(20);
  auto* layout = new QVBoxLayout(this);
  Label = new QLabel(this);
  Label->setObjectName("Label");
  Label->setFont(font);
  Editor = new QPlainTextEdit(this);
  Editor->setObjectName("Editor");
  Editor->setFont(font);
  Btn_Ok = new QPushButton("Ok", this);
  Btn_Ok->setObjectName("Btn_Ok");
  Btn_Cancel = new QPushButton("Cancel", this);
  Btn_Cancel->setObjectName("Btn_Cancel");
  Btn_Help = new QPushButton("&Help", this);
  Btn_Help->setObjectName("Btn_Help");
  layout->addWidget(Label);
  layout->addWidget(Editor, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Btn_Ok);
  buttons->addWidget(Btn_Cancel);
  buttons->addWidget(Btn_Help);
  layout->addLayout(buttons);
  connect(Btn_Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Reads helpTopic at the click, so a value assigned after construction is used.
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Help_ShowTopic(helpTopic); });
}

void TMemoEditForm::showEvent(QShowEvent* event) {
  // Decided at each showing, because helpTopic is still -1 during construction. Topic 0 counts as
  // valid here.
  Btn_Help->setEnabled(helpTopic >= 0);
  QDialog::showEvent(event);
}

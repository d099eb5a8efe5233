/*
 * Builds the buttons, button row and texts that the selection windows have in common, with texts
 * taken as UTF-8.
 */
#include "toolbase/dialog_parts.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>

#include "base/translation.h"

QPushButton* DialogButton(QDialog* owner, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption), owner);
  b->setObjectName(name);
  // Qt would otherwise let a focused button take over the Enter key; this leaves it with OK, which
  // AddButtonRow makes the default.
  b->setAutoDefault(false);
  return b;
}

void AddButtonRow(QBoxLayout* layout, QPushButton* ok, QPushButton* cancel, QPushButton* help) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  row->addWidget(help);
  layout->addLayout(row);
  ok->setDefault(true);
}

QString Utf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

int SetupSelectionWindow(QDialog* window, const char* caption, QLabel* prompt, const char* promptText,
                         QPushButton* second, const char* secondCaption, QPushButton* help, int32_t helpTopic) {
  window->setWindowTitle(Utf8(caption));
  prompt->setText(Utf8(promptText));
  prompt->setVisible(promptText && promptText[0]);
  help->setEnabled(helpTopic > 0);
  // A null and an empty caption both mean "Cancel". The differing results let the caller tell its
  // own button from a cancel.
  if (secondCaption && secondCaption[0]) {
    second->setText(Utf8(secondCaption));
    return 6;
  }
  second->setText(Utf8(TranslateText(0, "Cancel")));
  return 2;
}

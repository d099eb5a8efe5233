/*
 * Makes the buttons, the closing button row and the null-tolerant UTF-8 conversion that dialogs
 * share.
 */
#include "shell/dialog_parts.h"

#include <QBoxLayout>
#include <QDialog>

QPushButton* DialogButton(QDialog* owner, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption), owner);
  b->setObjectName(name);
  // An auto-default button takes over Enter when focused; switched off, Enter stays with OK.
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

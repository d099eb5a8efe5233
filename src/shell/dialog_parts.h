// Small pieces the shared dialogs are built from.
#pragma once
#include <QPointer>
#include <QPushButton>
#include <QString>

#include "platform/qt_dialogs.h"

class QBoxLayout;
class QDialog;

// A named push button.
QPushButton* DialogButton(QDialog* owner, const char* name, const char* caption);
// OK, Cancel and Help in a row at the bottom of layout.
void AddButtonRow(QBoxLayout* layout, QPushButton* ok, QPushButton* cancel, QPushButton* help);
QString Utf8(const char* text);

// The one window of a kind, made on first use with the main window as parent.
template <typename T>
T* SharedWindow(QPointer<T>& slot) {
  if (!slot) slot = new T(MainWindowForBoxes());
  return slot.data();
}
template <typename T>
void DestroySharedWindow(QPointer<T>& slot) {
  delete slot.data();
  slot.clear();
}

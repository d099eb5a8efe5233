// Small pieces the shared dialogs are built from.
#pragma once
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <utility>

#include "toolbase/qt_dialogs.h"

class QBoxLayout;
class QDialog;

// A widget made with its object name.
template <typename T, typename... Args>
T* Named(const char* name, Args&&... args) {
  T* w = new T(std::forward<Args>(args)...);
  w->setObjectName(name);
  return w;
}
// A named push button.
QPushButton* DialogButton(QDialog* owner, const char* name, const char* caption);
// OK, Cancel and Help in a row at the bottom of layout.
void AddButtonRow(QBoxLayout* layout, QPushButton* ok, QPushButton* cancel, QPushButton* help);
QString Utf8(const char* text);
class QLabel;
// Caption, prompt (hidden when empty), second button and help button of a
// selection window. Returns the modal result of the second button: 6 with a
// caller's caption, else 2 (the translated "Cancel").
int SetupSelectionWindow(QDialog* window, const char* caption, QLabel* prompt, const char* promptText,
                         QPushButton* second, const char* secondCaption, QPushButton* help, int32_t helpTopic);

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

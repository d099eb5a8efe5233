/*
 * Shows message boxes from Windows-style type flags and runs dialogs modally. QtMessageBox turns
 * the flags into an icon, buttons, a default and an escape result, shows the box through ShowModal
 * and maps the clicked button back to its mr number. The main window, the Help opener and the
 * modal hook are shared state set from outside, and an installed hook answers for message boxes
 * too.
 */
#include "windows/qt_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <memory>

#include "platform/message_box.h"

namespace {
ModalDialogHook g_modalHook = nullptr;
// A QPointer turns null when the window is destroyed, so a later box gets no parent rather than a
// dangling one.
QPointer<QWidget> g_mainWindow;
int (*g_helpOpener)(int topic) = nullptr;

QMessageBox::StandardButton ButtonOf(int result) {
  switch (result) {
    case mrOk: return QMessageBox::Ok;
    case mrCancel: return QMessageBox::Cancel;
    case mrAbort: return QMessageBox::Abort;
    case mrRetry: return QMessageBox::Retry;
    case mrIgnore: return QMessageBox::Ignore;
    case mrYes: return QMessageBox::Yes;
    case mrNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}
}  // namespace

void SetMainWindowForBoxes(QWidget* window) { g_mainWindow = window; }
void SetBoxHelpOpener(int (*open)(int topic)) { g_helpOpener = open; }
QWidget* MainWindowForBoxes() { return g_mainWindow.data(); }

int QtMessageBox(const char* text, const char* caption, uint32_t type, int32_t helpContext) {
  std::unique_ptr<QApplication> ownApp;
  // QApplication keeps references to its arguments for its whole life, so they are static.
  static int argc = 1;
  static char name[] = "panelwright";
  static char* argv[] = {name, nullptr};
  // An application made here lasts for this call only; it is declared ahead of the box and so
  // outlives it.
  if (!QApplication::instance()) ownApp = std::make_unique<QApplication>(argc, argv);

  // Help opens the topic and leaves the question open: the same box comes back.
  for (;;) {
    QMessageBox box(g_mainWindow.data());
    box.setWindowTitle(QString::fromUtf8(caption));
    box.setTextFormat(Qt::PlainText);  // a text from outside never renders as markup
    box.setText(QString::fromUtf8(text).replace("\r\n", "\n"));
    switch (type & MB_ICONMASK) {
      case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    int buttons[3];
    int n = MsgBox_Buttons(type, buttons);
    for (int i = 0; i < n; ++i) box.addButton(ButtonOf(buttons[i]));
    box.setDefaultButton(ButtonOf(MsgBox_DefaultResult(type)));
    // This has to follow the addButton calls, because button() finds only buttons already in the
    // box.
    box.setEscapeButton(box.button(ButtonOf(MsgBox_EscapeResult(type))));
    QAbstractButton* help = helpContext > 0 ? box.addButton(QMessageBox::Help) : nullptr;
    ShowModal(&box);  // through the modal hook, so that tests see the real box
    // The result of ShowModal is not used, so a hook chooses an answer by clicking a button of the
    // box; when it clicks none, the box counts as escaped.
    QAbstractButton* clicked = box.clickedButton();
    if (clicked && clicked == help && g_helpOpener) {
      g_helpOpener(helpContext);
      continue;
    }
    if (!clicked) return MsgBox_EscapeResult(type);
    for (int i = 0; i < n; ++i)
      if (box.button(ButtonOf(buttons[i])) == clicked) return buttons[i];
    return MsgBox_EscapeResult(type);
  }
}

ModalDialogHook SetModalDialogHook(ModalDialogHook hook) {
  ModalDialogHook old = g_modalHook;
  g_modalHook = hook;
  return old;
}

int ShowModal(QDialog* dialog) {
  if (g_modalHook) return g_modalHook(dialog);
  return dialog->exec();
}

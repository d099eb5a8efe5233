// Window side of message boxes and modal dialogs.
#pragma once
#include <cstdint>

class QDialog;
class QWidget;

// The message-box hook that shows a real box (creates an application object
// when none exists yet, for boxes before the first window).
int QtMessageBox(const char* text, const char* caption, uint32_t type, int32_t helpContext);

// Shows a dialog modally and returns its modal result. Tests install a hook that
// answers instead (the dialog is then never shown).
using ModalDialogHook = int (*)(QDialog* dialog);
ModalDialogHook SetModalDialogHook(ModalDialogHook hook);
int ShowModal(QDialog* dialog);

// The parent for boxes: the application's main window when there is one.
void SetMainWindowForBoxes(QWidget* window);
// What a box's Help button opens (the main window installs the help launcher):
// the box's help context, and the box is shown again. Without an opener Help
// answers like Escape.
void SetBoxHelpOpener(int (*open)(int topic));
QWidget* MainWindowForBoxes();

// Window side of message boxes and modal dialogs.
#pragma once
#include <cstdint>

class QDialog;
class QPoint;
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

// Where a tool window opens: a remembered place is kept unless it lies over the
// main window's menu and tool bars; a window without one (or over the bars)
// opens inside the main window's work area, below them. Without a shown main
// window the wanted place is kept.
QPoint ToolWindowPlace(const QPoint& wanted, bool remembered);

// From now on every dialog keeps the size it had when it was first shown (and
// any size the user gives it) instead of being fitted to its contents again on
// each showing; contents that need more room still enlarge it.
void KeepDialogSizes();

/*
 * Shows message boxes and modal dialogs with Qt and picks the place where a tool window opens. A
 * box turns its type bits into an icon, buttons, a default and an escape button, runs through
 * ShowModal, and maps the clicked button back to a result code. An installed hook replaces exec()
 * for boxes and dialogs alike. Boxes and tool window placement share one main window pointer,
 * which is null until it is set and again once that window is destroyed.
 */
#include "toolbase/qt_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRect>

#include <memory>

#include "platform/message_box.h"

namespace {
ModalDialogHook g_modalHook = nullptr;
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
  // Declared outside the loop, so an application made here outlives each box and is destroyed on
  // return.
  std::unique_ptr<QApplication> ownApp;
  // QApplication keeps references to its arguments for its whole life, so they are static.
  static int argc = 1;
  static char name[] = "panelwright";
  static char* argv[] = {name, nullptr};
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
    box.setEscapeButton(box.button(ButtonOf(MsgBox_EscapeResult(type))));
    QAbstractButton* help = helpContext > 0 ? box.addButton(QMessageBox::Help) : nullptr;
    ShowModal(&box);  // through the modal hook, so that tests see the real box
    QAbstractButton* clicked = box.clickedButton();
    // Without a Help button help is null, and clicked is null when nothing was pressed; testing
    // clicked first keeps those two nulls from passing as a Help click.
    if (clicked && clicked == help && g_helpOpener) {
      g_helpOpener(helpContext);
      continue;
    }
    // A hook can return without pressing a button; the box then counts as escaped.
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

QPoint ToolWindowPlace(const QPoint& wanted, bool remembered) {
  auto* main = qobject_cast<QMainWindow*>(g_mainWindow.data());
  QWidget* area = main && main->isVisible() ? main->centralWidget() : nullptr;
  if (!area) return wanted;
  const QRect work(area->mapToGlobal(QPoint(0, 0)), area->size());
  const QRect frame = main->frameGeometry();
  // The strip from the top of the window frame down to the central widget. With the frame at (100,
  // 100), 800 wide, and the central widget at (104, 180), it covers y 100 to 179: a remembered
  // (300, 150) is given up for (120, 196), while (300, 400) is kept.
  const QRect bars(frame.left(), frame.top(), frame.width(), work.top() - frame.top());
  if (remembered && !bars.contains(wanted)) return wanted;
  constexpr int kInset = 16;
  return work.topLeft() + QPoint(kInset, kInset);
}

namespace {
// Marks a dialog as sized once it was shown: Qt then no longer fits it to its
// size hint on the next showing.
class DialogSizeKeeper final : public QObject {
 public:
  using QObject::QObject;
  // Installed on the application, so it sees the events of every object in the GUI thread;
  // returning false lets each event go on to its receiver.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* dialog = qobject_cast<QDialog*>(watched);
      if (dialog && dialog->isWindow()) dialog->setAttribute(Qt::WA_Resized);
    }
    return false;
  }
};
}  // namespace

void KeepDialogSizes() {
  constexpr const char* kName = "DialogSizeKeeper";
  // The named child marks the filter as installed, so a second call adds none. The application
  // owns the filter as its parent.
  if (!qApp || qApp->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return;
  auto* keeper = new DialogSizeKeeper(qApp);
  keeper->setObjectName(kName);
  qApp->installEventFilter(keeper);
}

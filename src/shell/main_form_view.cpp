// The View menu's tool windows, the main window's key handling (it sees every
// key of its controls first) and the compatibility, system and file-list boxes.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QToolBar>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/tool_link.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "model/appl_data.h"
#include "platform/message_box.h"
#include "runtime/appl_tick.h"
#include "scripteditor/script_ed_frame_widget.h"
#include "scripteditor/tscmd_form.h"
#include "scripteditor/watch_form.h"
#include "toolbase/help.h"
#include "toolbase/list_box_f.h"
#include "toolbase/list_fillers.h"
#include "shell/main_form.h"
#include "windows/lcd_emu_form.h"

namespace {
// Opens the tool windows and routes function keys to them, to the help or to the editors. An
// application-wide filter sends key events to FormKeyPreview, which reduces them to one
// FormKeyDown per press and never swallows the key. FormKeyDown picks the action from the key, the
// visible tab and whether a remote terminal is active. F2 marks an edit field with this colour and
// sets F2Highlighted; the next key press takes the mark away again.
const QColor kHighlight(Qt::green);  // lime

// The colour itself is the mark: there is no list of highlighted fields, so a field given this
// green for another purpose would be reset as well.
bool IsLime(QWidget* w) { return w->palette().color(QPalette::Base) == kHighlight; }

void SetBase(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, colour);
  w->setPalette(p);
}

// The main window sees every key before the focused control does.
class FormKeyFilter : public QObject {
 public:
  explicit FormKeyFilter(TMainForm* form) : form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) form_->FormKeyPreview(watched, event);
    return false;
  }

 private:
  TMainForm* form_;
};

}  // namespace

void TMainForm::InstallFormKeyPreview() {
  formKeyFilter_ = new FormKeyFilter(this);
  // On the application object the filter sees events for all windows, dialogs included, so
  // FormKeyPreview has to sort out those of the main window.
  qApp->installEventFilter(formKeyFilter_);
}

void TMainForm::BuildViewMenuEntries() {
  auto item = [this](const char* name, const char* caption, void (TMainForm::*handler)()) {
    QAction* a = new QAction(caption, this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  // value(0) yields null for an empty menu. insertActions() then appends the entries, and no
  // separator is added.
  QAction* first = View2->actions().value(0);
  LCDsimulator1 = item("LCDsimulator1", "&LCD simulator", &TMainForm::LCDsimulator1Click);
  WatchWindow2 = item("WatchWindow2", "&Watch Window", &TMainForm::WatchWindow2Click);
  TestCommandWindow1 = item("TestCommandWindow1", "&Test Command Window", &TMainForm::TestCommandWindow1Click);
  MI_ShowTraceWindow =
      item("MI_ShowTraceWindow", "Trace-&History, Errors, Warnings", &TMainForm::MI_ShowTraceWindowClick);
  MI_ExternalFileRefs = item("MI_ExternalFileRefs", "&External file references", &TMainForm::MI_ExternalFileRefsClick);
  View2->insertActions(first, {LCDsimulator1, WatchWindow2, TestCommandWindow1, MI_ShowTraceWindow,
                               MI_ExternalFileRefs});
  if (first) View2->insertSeparator(first);

  Btn_ToSimulator = new QPushButton("Simulator", this);
  Btn_ToSimulator->setObjectName("Btn_ToSimulator");
  ToolBar1->addWidget(Btn_ToSimulator);
  connect(Btn_ToSimulator, &QPushButton::clicked, this, [this] { Btn_ToSimulatorClick(); });

  // The two information entries appear only if the help menu is already a child of the form, so it
  // must be built before this runs. They go in front of Version.
  if (QMenu* help = findChild<QMenu*>("MI_Help")) {
    QAction* before = Version;
    MI_CompatibilityInfo = item("MI_CompatibilityInfo", "Compatibility &info", &TMainForm::ShowCompatibilityInfo);
    MI_SystemInfo = item("MI_SystemInfo", "Show S&ystem- and Debug Info", &TMainForm::ShowSystemInfo);
    help->insertActions(before, {MI_CompatibilityInfo, MI_SystemInfo});
  }
}

// ---- the tool windows --------------------------------------------------------------

void TMainForm::LCDsimulator1Click() { Btn_ToSimulatorClick(); }

// Also serves F3 and the View menu. The position is settled and clamped to the desktop before the
// window is shown, and move() is called only if clamping changed it. Without a simulator window
// nothing happens.
void TMainForm::Btn_ToSimulatorClick() {
  if (!LcdEmuForm) return;
  LcdEmuForm->RestoreStayOnTop();
  PlaceSimulatorWindow();
  int32_t x = LcdEmuForm->x(), y = LcdEmuForm->y();
  ClampWindowPosition(x, y);
  if (x != LcdEmuForm->x() || y != LcdEmuForm->y()) LcdEmuForm->move(x, y);
  LcdEmuForm->show();
  LcdEmuForm->raise();
}

void TMainForm::WatchWindow2Click() { WatchForm_ShowAndUpdate(1); }

void TMainForm::TestCommandWindow1Click() {
  TTsCmdForm* form = TsCmdForm();
  if (!form) return;
  form->show();
  form->raise();
}

void TMainForm::MI_ShowTraceWindowClick() { ActivateTab(TS_Errors); }

void TMainForm::MI_ExternalFileRefsClick() {
  TListBoxF* box = ListBoxF();
  FillExternalFileList(box->ListBox1, file_ref_table);
  const int result = box->ExecuteModal(TranslateText(0, "List of files obviously used in this application"),
                                       "File   used on Page  in Line  YYYYMMDD (date)", nullptr, 309,
                                       TranslateText(0, "Delete"));
  // Only result 6 empties the table; any other way out leaves it alone. The sizeof needs
  // file_ref_table to be a true array, as for a pointer it would clear just a few bytes.
  if (result == 6) std::memset(file_ref_table, 0, sizeof file_ref_table);
}

// ---- keys ----------------------------------------------------------------------------

bool TMainForm::FormKeyPreview(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    // Forgetting the event matters because a later press may get an event object at the same
    // address and would then pass for the old one.
    lastKeyEvent_ = nullptr;
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  // The filter also reports objects that aren't widgets, such as the native window, and those are
  // left out along with widgets of other windows.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return false;
  // A key its receiver ignores travels on to the parents: one call per press.
  if (event == lastKeyEvent_ && lastKeyReceiver_ && widget->isAncestorOf(lastKeyReceiver_)) return false;
  // The first receiver is kept for the whole trip. A key ignored by an edit field reaches its tab
  // page with the same event; the page is an ancestor of the field, so the test above stops a
  // second call. A new event at a reused address, sent to the same field, still counts, since a
  // widget is not its own ancestor.
  lastKeyEvent_ = event;
  lastKeyReceiver_ = widget;
  FormKeyDown(watched, static_cast<QKeyEvent*>(event));
  return false;
}

// The order of the tests decides who gets a key. On the script tab F2 and F3 still do their
// general work, while F1 and F4 to F10 go to the script frame; with a remote terminal active the
// frame gets F1 to F10. On other tabs F4 to F10 do nothing here.
void TMainForm::FormKeyDown(QObject* watched, QKeyEvent* event) {
  const int key = event->key();
  ClearF2Highlight();
  const bool remote = RemoteTerminalActive();
  const bool scriptTab = PageControl1->currentWidget() == TS_Script;
  if (key == Qt::Key_F3 && !remote) {
    Btn_ToSimulatorClick();
  } else if (key == Qt::Key_F1 && !remote && !scriptTab) {
    HelpKey();
  } else if (key == Qt::Key_F2 && !remote) {
    CommandHelpKey();
  } else if (key >= Qt::Key_F1 && key <= Qt::Key_F10 && scriptTab) {
    ScriptFrame->HandleFunctionKey(key);
  }
  // The graphic editor takes keys only while it is showing (its F1 opens its own help).
  if (PageControl1->currentWidget() == TS_CurrentPageDefs) PassKeyToPageEditor(watched, event);
}

void TMainForm::ClearF2Highlight() {
  // The flag saves a search through all the form's children on each key press.
  if (!F2Highlighted) return;
  for (QLineEdit* e : findChildren<QLineEdit*>())
    if (IsLime(e)) SetBase(e, palette().color(QPalette::Base));
  for (QTableWidget* g : findChildren<QTableWidget*>())
    if (IsLime(g)) SetBase(g, palette().color(QPalette::Base));
  F2Highlighted = 0;
}

void TMainForm::CommandHelpKey() {
  static const char kGridFailed[] =
      "The command-specific help system (F2-Key) failed. \r\n"
      "Place the mouse over an active grid cell and press F2 again.";
  static const char kEditFailed[] =
      "The command-specific help system (F2-Key) failed. \r\n"
      "Place the cursor in an edit field and press F2 again.";
  QWidget* focus = QApplication::focusWidget();
  // Focus in another window counts as none, which leads to the message about edit fields.
  if (focus && focus->window() != this) focus = nullptr;
  std::string text;
  int position = 0;
  bool wanted = false, gridFailed = false;
  if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
    text = edit->text().toUtf8().constData();
    // With a selection the caret may stand at its end. For a word selected from 5 to 9 the start,
    // 5, is used, so the help looks at that word and not at what follows it.
    position = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    SetBase(edit, kHighlight);
    F2Highlighted = 1;
    wanted = true;
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
    // The script editor and the other text panes: the word at the caret.
    QTextCursor c = plain->textCursor();
    text = c.block().text().toUtf8().constData();
    position = c.positionInBlock();
    wanted = true;
  } else if (auto* grid = qobject_cast<QTableWidget*>(focus)) {
    const QPoint at = grid->viewport()->mapFromGlobal(QCursor::pos());
    const QModelIndex under = grid->indexAt(at);
    const int col = grid->currentColumn(), row = grid->currentRow();
    // The titles are in the header, outside the viewport; column 0 holds the line numbers.
    if (under.isValid() && under.column() != 0 && under.column() == col && under.row() == row) {
      F2Highlighted = 1;
      QTableWidgetItem* cell = grid->item(row, col);
      // The converted bytes are temporary and last to the end of this statement, so they are
      // copied into text right here. An empty cell leaves wanted false and ends in the message
      // about edit fields.
      text = cell ? cell->text().toUtf8().constData() : "";
      wanted = !text.empty();
      const QFont f = grid->font();
      position = 0;
      // Only this font and size allow a division by 7 pixels per character: 37 pixels into the
      // cell give character 5. With other fonts, or past the end of the text, the position is 0.
      if (f.family() == "Courier New" && std::abs(f.pixelSize()) == 12)
        position = (at.x() - grid->columnViewportPosition(col)) / 7;
      if (position < 0 || position > int(text.size())) position = 0;
    } else {
      ShowMessageBox(kGridFailed, nullptr, MB_OK | MB_ICONINFORMATION, 0);
      // Keeps the edit-field message below from following this one.
      gridFailed = true;
    }
  }
  if (wanted) {
    ShowHelpOnKeyword(text.c_str(), position);
  } else if (!gridFailed) {
    ShowMessageBox(kEditFailed, nullptr, MB_OK | MB_ICONINFORMATION, 0);
  }
}

// ---- information boxes ---------------------------------------------------------------

void TMainForm::ShowSystemInfo() {
  std::string text = "Configuration file:\r\n";
  char line[1200];
  std::snprintf(line, sizeof line, "   %s\r\n", SettingsFilePath);
  text += line;
  text += "\r\nAvailable Desktop Area (pixel coordinates):\r\n";
  std::snprintf(line, sizeof line, "   Horizontal  \t:  %d ... %d\r\n", int(DesktopRect.left), int(DesktopRect.right));
  text += line;
  std::snprintf(line, sizeof line, "   Vertical    \t:  %d ... %d\r\n", int(DesktopRect.top), int(DesktopRect.bottom));
  text += line;
  text += "\r\nDebugging Stopwatches:\r\n";
  for (const PerfSlot& slot : PerfSlots) {
    // Slots without a name are unused and left out; of the others at most 15 characters of the
    // name are printed.
    if (!slot.name[0]) continue;
    std::snprintf(line, sizeof line, "   %.15s  \t:  %ld usec\r\n", slot.name, long(slot.elapsed_us));
    text += line;
  }
  // The last command may be null or empty, and the section is then left out with its heading.
  if (const char* last = Help_LastCommand(); last && last[0]) {
    text += "\r\n\r\nLast Help Browser Command:\r\n  ";
    text += last;
  }
  char caption[200];
  std::snprintf(caption, sizeof caption, "%s - System Info", ProductTitle);
  ShowMessageBox(text.c_str(), caption, MB_OK | MB_ICONINFORMATION, 0);
}

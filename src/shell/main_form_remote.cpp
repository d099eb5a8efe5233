// The main window's messages panel as the screen of a remotely controlled
// terminal (keys out, pop-up menu), and the panel's mouse jump to the location
// an error message names.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>

#include "appeditors/event_tables.h"
#include "base/code_pages.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "devices/text_scr.h"
#include "model/appl_data.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "platform/clock.h"
#include "platform/guards.h"
#include "runtime/appl_reset.h"
#include "shell/main_form.h"
#include "shell/remote_terminal.h"
#include "transfer/remote_control.h"
#include "transfer/transfer.h"

namespace {

// The mask keeps the table index within 0..15, so a colour number of 18 picks entry 2 instead of
// reading further along.
QColor ScreenColour(uint8_t n) {
  const uint8_t* c = TextScr_Colours[n & 15];
  return QColor(c[0], c[1], c[2]);
}

// The text screen drawn into the plain-text panel: one block a row, one
// insertion for each run of cells with the same colours.
class PanelScreen : public TextScrControl {
 public:
  explicit PanelScreen(QPlainTextEdit* edit) : edit_(edit) {}
  // Rebuilds the whole panel on each call instead of patching changed cells. With no panel or no
  // cells it returns before clearing, so the old content stays.
  void LoadDocument(const char*, int, const TextScrCell* cells, int columns, int lines) override {
    if (!edit_ || !cells) return;
    // Painting stays off from before the clear until the last row is in, otherwise the emptied
    // panel could flash up between two screens.
    edit_->setUpdatesEnabled(false);
    edit_->clear();
    QTextCursor cursor(edit_->document());
    cursor.beginEditBlock();  // one layout pass for the whole screen
    QString run;
    for (int y = 0; y < lines; ++y) {
      if (y > 0) cursor.insertBlock();
      // The cell array has a fixed stride of TEXTSCR_MAX_COLUMNS, however few columns are drawn.
      // Stepping by columns instead would shear each row after the first.
      const TextScrCell* row = cells + y * TEXTSCR_MAX_COLUMNS;
      int start = 0;
      run.clear();
      // The loop runs one step past the last column so that the final run is written too. With 3
      // columns coloured A A B, x = 2 inserts the two A cells and x = 3 inserts the B cell. The
      // test for x == columns comes first in the condition, so the cell behind the row's end is
      // not read.
      for (int x = 0; x <= columns; ++x) {
        if (x == columns || row[x].fg != row[start].fg || row[x].bg != row[start].bg) {
          QTextCharFormat format;
          format.setForeground(ScreenColour(row[start].fg));
          format.setBackground(ScreenColour(row[start].bg));
          cursor.insertText(run, format);
          run.clear();
          start = x;
        }
        if (x == columns) break;
        // CharCodeAt works on a string, so the single cell becomes a zero-terminated one. Codes
        // below 32 turn into blanks first, since a line feed or tab in the text would upset the
        // match between cells and panel columns.
        const char byte[2] = {char(row[x].ch < 32 ? ' ' : row[x].ch), 0};
        const uint32_t code = CharCodeAt(byte, ENC_CP850, 0);
        // A code of 0 also becomes a blank, so each cell adds exactly one character and column
        // numbers stay usable for SetPanelCaret.
        run += QChar(char16_t(code ? code : ' '));
      }
    }
    cursor.endEditBlock();
    edit_->setUpdatesEnabled(true);
  }

 private:
  // Not owned. It may be null, in which case LoadDocument does nothing.
  QPlainTextEdit* edit_;
};

// Relies on LoadDocument making one block per screen row, so the line number is the block number.
// A line outside the document leaves the caret where it was.
void SetPanelCaret(QPlainTextEdit* edit, int32_t column, int32_t line) {
  QTextBlock block = edit->document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  QTextCursor c(block);
  // A block's length includes its separator: 80 characters give 81, so the column is limited to
  // 80, just behind the last character. Without the limit the caret would run on into the next
  // row.
  c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::min<int>(column, block.length() - 1));
  edit->setTextCursor(c);
}

// Only keys that need a code of their own are mapped. The rest, F8 to F11 included, become Other,
// and the key's text, passed alongside by RemoteTerminalPanelEvent, is what still tells them
// apart.
RemoteKey RemoteKeyOf(int key) {
  switch (key) {
    case Qt::Key_Left: return RemoteKey::Left;
    case Qt::Key_Up: return RemoteKey::Up;
    case Qt::Key_Right: return RemoteKey::Right;
    case Qt::Key_Down: return RemoteKey::Down;
    case Qt::Key_F1: return RemoteKey::F1;
    case Qt::Key_F2: return RemoteKey::F2;
    case Qt::Key_F3: return RemoteKey::F3;
    case Qt::Key_F4: return RemoteKey::F4;
    case Qt::Key_F5: return RemoteKey::F5;
    case Qt::Key_F6: return RemoteKey::F6;
    case Qt::Key_F7: return RemoteKey::F7;
    case Qt::Key_F12: return RemoteKey::F12;
    default: return RemoteKey::Other;
  }
}

// The messages panel and its labels, buttons and menu as the remote terminal's view.
class PanelView : public RemoteTerminalView {
 public:
  // A view is built on the stack for each command, tick and mode change, so nothing stored in it
  // survives the call. The pointer given out by Screen() ends with the view as well.
  explicit PanelView(TMainForm& form) : form_(form), screen_(form.RichEd_ErrorsAndMessages) {}
  void ShowPanelTexts(const RemotePanelTexts& t) override {
    form_.LAB_ErrorMessages->setText(QString::fromUtf8(t.title.c_str()));
    form_.Lab_ErrMsgUsage->setText(QString::fromUtf8(t.usage.c_str()));
    form_.Btn_DeleteErrorMessages->setText(QString::fromUtf8(t.leftButton.c_str()));
    form_.Btn_StopErrorMessages->setText(QString::fromUtf8(t.rightButton.c_str()));
  }
  // Switches the panel in both directions. Either way the text is cleared, because messages and
  // terminal screen share the one widget.
  void ShowTerminalPanel(bool terminal) override {
    QPlainTextEdit* panel = form_.RichEd_ErrorsAndMessages;
    const Qt::ScrollBarPolicy bars = terminal ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    panel->setVerticalScrollBarPolicy(bars);
    panel->setHorizontalScrollBarPolicy(bars);
    // 400 is also the value BuildRemoteTerminalControls sets at the start, so the two places have
    // to agree.
    panel->setProperty("helpContext", terminal ? 0 : 400);
    panel->clear();
    // A point size of -1 leaves the size of the messages font to Qt's default.
    QFont font(terminal ? "Courier New" : "Monospace", terminal ? 12 : -1);
    if (terminal) font.setStyleHint(QFont::TypeWriter);
    panel->setFont(font);
    form_.Gb_EnableErrors->setVisible(!terminal);
    form_.Grp_FrameMonitor->setVisible(!terminal);
    // On the way back the current tab and the focus are left alone.
    if (!terminal) return;
    form_.ShowErrorsTab();
    // Key presses reach the event filter only while the panel has the focus, so it is taken here
    // to let the user type at once.
    panel->setFocus();
  }
  TextScrControl* Screen() override { return &screen_; }
  void SetCaret(int32_t column, int32_t line) override { SetPanelCaret(form_.RichEd_ErrorsAndMessages, column, line); }
  void ClearPanel() override { form_.RichEd_ErrorsAndMessages->clear(); }
  void ShowPaused(bool paused) override { form_.MI_RemCtrl_Pause->setChecked(paused); }
  // copy() takes only what is selected, hence the select-all first. textCursor() returns a copy,
  // so the cleared selection has to be set back; the caret then stands at the end of the text.
  void CopyPanel() override {
    QPlainTextEdit* panel = form_.RichEd_ErrorsAndMessages;
    panel->selectAll();
    panel->copy();
    QTextCursor c = panel->textCursor();
    c.clearSelection();
    panel->setTextCursor(c);
  }

 private:
  TMainForm& form_;
  PanelScreen screen_;
};

}  // namespace

// Needs RichEd_ErrorsAndMessages to exist already, since the filters are installed on it and on
// its viewport.
void TMainForm::BuildRemoteTerminalControls() {
  Pop_RemoteControlTerminal = new QMenu(this);
  Pop_RemoteControlTerminal->setObjectName("Pop_RemoteControlTerminal");
  auto item = [this](const char* name, const char* caption, RemoteMenu command) {
    QAction* a = Pop_RemoteControlTerminal->addAction(caption);
    a->setObjectName(name);
    // The command is captured by value because the action fires long after this helper's
    // parameters are gone. The view is created only at that moment.
    connect(a, &QAction::triggered, this, [this, command] {
      PanelView view(*this);
      RemoteTerm_MenuCommand(view, command);
    });
    return a;
  };
  MI_RemCtrl_ClearScreen = item("MI_RemCtrl_ClearScreen", "Clear Screen", RemoteMenu::ClearScreen);
  MI_RemCtrl_Pause = item("MI_RemCtrl_Pause", "Pause", RemoteMenu::Pause);
  MI_RemCtrl_Pause->setCheckable(true);
  MI_RemCtrl_CopyToClipboard = item("MI_RemCtrl_CopyToClipboard", "Copy to clipboard", RemoteMenu::CopyToClipboard);
  // Qt flips a checkable action by itself on a click, so the mark is taken afresh from
  // RemoteTerm.paused each time the menu opens.
  connect(Pop_RemoteControlTerminal, &QMenu::aboutToShow, this,
          [this] { MI_RemCtrl_Pause->setChecked(RemoteTerm.paused != 0); });
  RichEd_ErrorsAndMessages->setFocusPolicy(Qt::StrongFocus);
  // Key presses arrive at the edit widget but mouse events at its viewport, so both need the
  // filter. RemoteTerminalPanelEvent tells them apart by the watched object.
  RichEd_ErrorsAndMessages->installEventFilter(this);
  RichEd_ErrorsAndMessages->viewport()->installEventFilter(this);
  RichEd_ErrorsAndMessages->setProperty("helpContext", 400);
  RichEd_ErrorsAndMessages->setUndoRedoEnabled(false);  // read-only: nothing to undo
}

bool TMainForm::RemoteTerminalActive() { return MsgPanel.remoteTerminal != 0; }

void TMainForm::EnterRemoteTerminalMode() {
  PanelView view(*this);
  RemoteTerm_EnterMode(view);
  // Paints the switched window immediately instead of waiting for the event loop to come round.
  repaint();
}

void TMainForm::RemoteTerminalOutput() {
  PanelView view(*this);
  RemoteTerm_Tick(view);
}

void TMainForm::LeaveRemoteTerminalMode() {
  PanelView view(*this);
  RemoteTerm_LeaveMode(view);
}

// Returning true swallows the event, false lets the widget handle it as usual. Events of other
// objects, or arriving before the panel exists, are passed on untouched.
bool TMainForm::RemoteTerminalPanelEvent(QObject* watched, QEvent* event) {
  if (!RichEd_ErrorsAndMessages) return false;
  QWidget* viewport = RichEd_ErrorsAndMessages->viewport();
  if (watched != RichEd_ErrorsAndMessages && watched != viewport) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      if (!MsgPanel.remoteTerminal) return false;
      auto* key = static_cast<QKeyEvent*>(event);
      // The Latin-1 text is a temporary that lives until the call returns, so the receiver must
      // not keep the pointer. Keys without text, such as the arrows, pass an empty string.
      return RemoteTerm_PanelKey(RemoteKeyOf(key->key()), key->text().toLatin1().constData());
    }
    case QEvent::ContextMenu:
      // The right button jumps to an error location; in terminal mode it opens the panel's menu.
      if (MsgPanel.remoteTerminal) Pop_RemoteControlTerminal->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
      // Consumed in both modes, which keeps the editor's own context menu from opening.
      return true;
    case QEvent::MouseButtonRelease:
      // Only the viewport's releases count, because cursorForPosition expects viewport coordinates
      // and a release counted twice would look like a double click.
      if (watched == viewport) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        RichEd_ErrorsAndMessagesMouseUp(mouse->button(), mouse->position().toPoint());
      }
      return false;
    default:
      return false;
  }
}

// A right click jumps at once; a left click jumps only as the second of two quick releases. Empty
// lines and lines without a recognised location do nothing.
void TMainForm::RichEd_ErrorsAndMessagesMouseUp(Qt::MouseButton button, const QPoint& position) {
  UiUpdateGuard updating;
  bool doubleClick = false;
  if (button == Qt::LeftButton) {
    const uint32_t now = Clock_Millis();
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x20 gives 48. The flag is needed because before the first release there is no time to
    // compare with.
    doubleClick = PanelLeftReleased && now - PanelLeftReleaseMs < 200;
    PanelLeftReleased = true;
    PanelLeftReleaseMs = now;
  }
  if (button != Qt::RightButton && !doubleClick) return;
  const QTextBlock block = RichEd_ErrorsAndMessages->cursorForPosition(position).block();
  if (!block.isValid() || block.text().isEmpty()) return;
  const QByteArray line = block.text().toUtf8();
  const PanelJump jump =
      MsgPanel_JumpOf(line.constData(), general_settings.nr_display_pages, UserSkills, APPL_GetRunMode());
  if (!jump.found) return;
  ED_StatusMessage->setText(block.text());
  // A negative number means no such target, and script line, page and event are tested separately,
  // so one message can lead to several places.
  if (jump.scriptLine >= 0) ShowScriptLine(jump.scriptLine, 1);
  if (jump.page >= 0) {
    // Run mode goes to 0 before the page is changed. The display line is looked at only together
    // with a page, as it is a line of that page.
    if (jump.stopRun) APPL_SetRunMode(0);
    GotoDisplayPage(jump.page);
    if (jump.displayLine >= 0) GotoDefinitionLine(jump.displayLine);
  }
  if (jump.event >= 0) {
    ShowGlobalEventsTab();
    // Row 0 of the table is its header: event n is row n + 1.
    const int32_t row = jump.event + 1;
    // Event 4 is row 5 and needs at least 6 rows. If the table is shorter, the tab still comes up
    // but the selection stays.
    if (row < GlobalEventGridModel.RowCount()) {
      GlobalEventGridModel.currentRow = row;
      // currentColumn() is -1 while no cell is current, so column 0 is used then.
      SG_GlobalEvents->setCurrentCell(WidgetRowOf(row), std::max(0, SG_GlobalEvents->currentColumn()));
      ShowGlobalEventLine(jump.event);
    }
  }
}

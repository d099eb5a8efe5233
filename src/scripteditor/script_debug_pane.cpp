/*
 * Shows one debugger view at a time in a read-only text pane and turns clicks, keys and menu
 * choices into view changes or requests to the editor. The shared DbgView state holds the current
 * view and the refresh flags; several commands just set these, and RefreshStep then shows or hides
 * the pane and builds what is flagged. SelectDebugView builds at once, because it has to restore a
 * caret and scroll position. ShowRtf turns the builders' RTF into HTML and keeps the RTF for
 * SaveDisplay. History must be pushed before currentView changes, since the entry records the view
 * being left.
 */
#include "scripteditor/script_debug_pane.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/common_text.h"
#include "base/dialog_values.h"
#include "base/please_wait.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/trace.h"
#include "base/translation.h"
#include "platform/message_box.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_symbols.h"
#include "scripteditor/script_ed_frame.h"
#include "scripteditor/script_source_view.h"
#include "toolbase/help.h"
#include "toolbase/string_edit_form.h"
#include "toolbase/translate_forms.h"

namespace {

ScriptDebugPane* g_pane = nullptr;

bool German() { return Language == LANGUAGE_GERMAN; }

ScriptContext* Ctx() { return Script_HostContext(); }

// Please-wait window of a long disassembly.
bool g_waitShown = false;
int64_t g_waitPumped = 0;
// Short listings never open the window: it appears at the first call above 500 ms. Events are then
// pumped at least 100 ms apart, so calls at 510, 560 and 615 ms pump at 510 and 615.
// ShowDisassembly resets both variables before a build and closes the window after it.
void DisassemblyProgress(int64_t ms) {
  if (ms <= 500) return;
  if (!g_waitShown) {
    PleaseWait_Begin(0, "Script Debugger", "Disassembling bytecode, please wait...", nullptr, nullptr);
    g_waitShown = true;
  }
  if (ms - g_waitPumped >= 100) {
    g_waitPumped = ms;
    PleaseWait_Pump();
  }
}

// Line and column of a position of the pane's plain text.
void LineAndColumn(const QString& text, int position, int* line, int* column) {
  const int start = position > 0 ? text.lastIndexOf(QLatin1Char('\n'), position - 1) + 1 : 0;
  *line = int(text.left(position).count(QLatin1Char('\n')));
  *column = position - start;
}

// Position of a line and column in the pane's plain text (clamped to the text).
int PositionOf(const QString& text, int line, int column) {
  // Inverse of LineAndColumn for a text that may have changed since: when there are fewer lines
  // than asked for, the result is the end of the text.
  int at = 0;
  for (int l = 0; l < line; ++l) {
    const int nl = text.indexOf(QLatin1Char('\n'), at);
    if (nl < 0) return int(text.size());
    at = nl + 1;
  }
  int end = text.indexOf(QLatin1Char('\n'), at);
  if (end < 0) end = int(text.size());
  return at + (column < end - at ? (column > 0 ? column : 0) : end - at);
}

}  // namespace

// Null before a pane is constructed and again after the registered one is destroyed, so the result
// needs a check.
ScriptDebugPane* ScriptDebugPane_Instance() { return g_pane; }

ScriptDebugPane::ScriptDebugPane(QWidget* parent) : QWidget(parent) {
  setObjectName("ScriptDebugPane");
  CB_DebugView = new QComboBox(this);
  CB_DebugView->setObjectName("CB_DebugView");
  // The items are added in view number order, so a box index is a DBGV_ value and can be used as
  // one without a table.
  for (const char* name : kDebugViewNames) CB_DebugView->addItem(TrQ(name));
  Btn_DebugViewBack = new QToolButton(this);
  Btn_DebugViewBack->setObjectName("Btn_DebugViewBack");
  Btn_DebugViewBack->setArrowType(Qt::LeftArrow);
  Btn_DebugViewBack->setToolTip(TrQ("back to previous debugger view"));
  Btn_DebugViewBack->setEnabled(false);
  Btn_DebugViewForward = new QToolButton(this);
  Btn_DebugViewForward->setObjectName("Btn_DebugViewForward");
  Btn_DebugViewForward->setArrowType(Qt::RightArrow);
  Btn_DebugViewForward->setToolTip(TrQ("forward to next debugger view"));
  Btn_DebugViewForward->setEnabled(false);
  Mem_Debug = new QTextEdit(this);
  Mem_Debug->setObjectName("Mem_Debug");
  Mem_Debug->setReadOnly(true);
  Mem_Debug->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Mem_Debug->setLineWrapMode(QTextEdit::NoWrap);
  // ClickAt chooses the menu by view and clicked word, so the text widget's own context menu must
  // stay out of the way.
  Mem_Debug->setContextMenuPolicy(Qt::NoContextMenu);
  Mem_Debug->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Mem_Debug->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The selection stays visible without focus (the program counter's line).
  QPalette palette = Mem_Debug->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  Mem_Debug->setPalette(palette);
  // A default style sheet affects HTML set after it, so it has to be in place before the first
  // ShowRtf. Without it, paragraph margins would spread the listed lines apart.
  Mem_Debug->document()->setDefaultStyleSheet("p { margin-top:0px; margin-bottom:0px; }");
  // Mouse presses arrive at the viewport and key presses at the text widget itself, so eventFilter
  // has to be installed on both.
  Mem_Debug->viewport()->installEventFilter(this);
  Mem_Debug->installEventFilter(this);
  // The pane starts hidden; RefreshStep or SelectDebugView shows it once a view is current.
  Mem_Debug->hide();

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(0, 0, 0, 0);
  bar->addWidget(Btn_DebugViewBack);
  bar->addWidget(Btn_DebugViewForward);
  bar->addWidget(CB_DebugView, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(bar);
  layout->addWidget(Mem_Debug, 1);

  // Choosing the view that is already current builds it again but adds no history entry. The zeros
  // in the new entry put caret and scroll position at the top.
  connect(CB_DebugView, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    if (updateCounter > 0 || index < 0) return;
    if (index != DbgView.currentView) PushViewHistory();
    SelectDebugView({index, 0, 0, 0});
  });
  connect(Btn_DebugViewBack, &QToolButton::clicked, this, [this] { ViewHistoryBack(); });
  connect(Btn_DebugViewForward, &QToolButton::clicked, this, [this] { ViewHistoryForward(); });
  // Must follow the creation of Mem_Debug, because the copy action is connected to it directly.
  BuildMenus();
  ApplyDebuggerFont();
  g_pane = this;
}

ScriptDebugPane::~ScriptDebugPane() {
  // When a newer pane has registered itself meanwhile, destroying the older one must leave that
  // registration alone.
  if (g_pane == this) g_pane = nullptr;
}

void ScriptDebugPane::BuildMenus() {
  PM_DebugDefault = new QMenu(this);
  PM_DebugDefault->setObjectName("PM_DebugDefault");
  PM_DebugDefault->addAction(TrQ("&Help"), this, [] { Help_ShowTopic(385); })->setObjectName("PM_DebuggerText_Help");
  PM_DebugDefault->addAction(TrQ("&Search"), this, [this] { Emit(Request::FindInPane, -1); })
      ->setObjectName("PM_DebuggerText_FindString");
  PM_DebugDefault->addAction(TrQ("&Copy"), Mem_Debug, &QTextEdit::copy)->setObjectName("PM_DebuggerText_Copy");

  PM_TraceHistory = new QMenu(this);
  PM_TraceHistory->setObjectName("PM_TraceHistory");
  // Each item flips its bit of the trace mask atomically, leaving the other bits alone. The mask
  // is the real state: UpdateTracePopup sets the check marks from it each time the menu opens, so
  // changes made elsewhere show up too.
  auto maskItem = [this](const char* name, const char* caption, uint32_t bit) {
    QAction* a = PM_TraceHistory->addAction(TrQ(caption));
    a->setObjectName(name);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [bit] { Trace_EnableMask.fetch_xor(bit); });
    return a;
  };
  MI_TraceShowCAN1 = maskItem("MI_TraceShowCAN1", "trace messages from CAN 1", TRACE_CAN1);
  MI_TraceShowCAN2 = maskItem("MI_TraceShowCAN2", "trace messages from CAN 2", TRACE_CAN2);
  MI_TraceShowCAN_UDP = maskItem("MI_TraceShowCAN_UDP", "trace CAN-via-UDP protocol", TRACE_CAN_UDP);
  MI_TraceShowUDP = maskItem("MI_TraceShowUDP", "trace generic UDP/IP datagrams", TRACE_UDP);
  MI_TraceShowTCP = maskItem("MI_TraceShowTCP", "trace generic TCP/IP traffic and 'inet'-function calls", TRACE_TCP);
  MI_TracePaused = PM_TraceHistory->addAction(TrQ("trace display paused"));
  MI_TracePaused->setObjectName("MI_TracePaused");
  MI_TracePaused->setCheckable(true);
  // Pausing does not stop the recording here; RefreshStep just stops following the head index
  // while the flag is set.
  connect(MI_TracePaused, &QAction::triggered, this, [] { DbgView.tracePaused = !DbgView.tracePaused; });
  PM_TraceHistory->addSeparator();
  MI_TraceExcludeCanID = PM_TraceHistory->addAction(QString());
  MI_TraceExcludeCanID->setObjectName("MI_TraceExcludeCanID");
  connect(MI_TraceExcludeCanID, &QAction::triggered, this, [this] { ExcludeSelectedCanId(); });
  PM_TraceExcludedIDs = PM_TraceHistory->addMenu(TrQ("CAN &IDs excluded from the trace history"));
  PM_TraceExcludedIDs->setObjectName("MI_TraceExcludedIDs");
  // The captions stay empty here because they depend on the current list; UpdateTracePopup fills
  // them before the menu appears. The lambda copies i, so each item edits its own place.
  for (int i = 0; i < 10; ++i) {
    MI_TraceExcludeID[i] = PM_TraceExcludedIDs->addAction(QString());
    MI_TraceExcludeID[i]->setObjectName(QString("MI_TraceExcludeID%1").arg(i));
    connect(MI_TraceExcludeID[i], &QAction::triggered, this, [this, i] { EditExcludedCanId(i); });
  }
  MI_TraceExcludeNothing = PM_TraceExcludedIDs->addAction(TrQ("&Clear the list of excluded CAN-IDs"));
  MI_TraceExcludeNothing->setObjectName("MI_TraceExcludeNothing");
  connect(MI_TraceExcludeNothing, &QAction::triggered, this, [] {
    for (int i = 0; i < TRACE_BLACKLIST_SIZE; ++i) Trace_SetBlacklistEntry(i, -1);
  });
  MI_Trace_FindInSourcecode = PM_TraceHistory->addAction(QString());
  MI_Trace_FindInSourcecode->setObjectName("MI_Trace_FindInSourcecode");
  connect(MI_Trace_FindInSourcecode, &QAction::triggered, this, [this] {
    Emit(Request::FindInSource, -1, Mem_Debug->textCursor().selectedText().toStdString());
  });
  PM_TraceHistory->addSeparator();
  PM_TraceHistory->addAction(TrQ("&Clear trace history"), this, [] {
    Trace_Clear();
    // Forces a redraw at the next RefreshStep, even while the display is paused and the head index
    // is no longer followed.
    DbgView.trace = 1;
  })->setObjectName("MI_ClearTraceHistory2");
  PM_TraceHistory->addAction(TrQ("&Help (about the trace history)"), this, [] { Help_ShowTopic(388); })
      ->setObjectName("MI_HelpOnTrace");
  connect(PM_TraceHistory, &QMenu::aboutToShow, this, [this] { UpdateTracePopup(); });

  PM_DebugSymTabValue = new QMenu(this);
  PM_DebugSymTabValue->setObjectName("PM_DebugSymTabValue");
  PM_DebugSymTabValue->addAction(TrQ("&Show value in watch list"), this, [] {
    const int index = DbgView.selectedSymbol;
    // The symbol number comes from the last click in a symbol table, and the symbols may have
    // changed before the item is chosen, so it is checked against the present count. -1 means the
    // clicked row had no number.
    if (index < 0 || index >= Script_SymbolCount() || index >= 1024) return;
    int at = index;
    if (const ScriptSymbol* s = Script_NextSymbol(&at)) ScriptEd_AddWatch(s->name);
    DbgView.watches = 1;
  })->setObjectName("MI_DebugSym_ShowValueAsWatch");
  PM_DebugSymTabValue->addAction(TrQ("Switch to the &watch list"), this, [this] {
    // ShowWatchView adds no history itself, so the caller pushes the old view first, and only if
    // the view really changes.
    if (DbgView.currentView != DBGV_WATCHES) PushViewHistory();
    ShowWatchView();
  })->setObjectName("MI_DebugSym_Switch2Watches");
  PM_DebugSymTabValue->addAction(TrQ("&Help"), this, [] { Help_ShowTopic(386); })->setObjectName("MI_DebugSym_Help");

  PM_DebugWatchTable = new QMenu(this);
  PM_DebugWatchTable->setObjectName("PM_DebugWatchTable");
  // The watch actions read watchWord when they are chosen, not when the menu is built. ClickAt
  // stores the clicked word there and puts it into this item's caption before opening the menu.
  PM_WatchTab_DeleteEntry =
      PM_DebugWatchTable->addAction(QString(), this, [] { ScriptEd_DeleteWatch(DbgView.watchWord); });
  PM_WatchTab_DeleteEntry->setObjectName("PM_WatchTab_DeleteEntry");
  PM_DebugWatchTable->addAction(TrQ("&Hide entry"), this, [] { ScriptEd_HideWatch(DbgView.watchWord, 1); })
      ->setObjectName("PM_WatchTab_HideEntry");
  PM_DebugWatchTable->addAction(TrQ("&Show entry"), this, [] { ScriptEd_HideWatch(DbgView.watchWord, 0); })
      ->setObjectName("PM_WatchTab_ShowEntry");
  PM_DebugWatchTable->addAction(TrQ("Delete &All entries"), this, [] { ScriptEd_DeleteAllWatches(); })
      ->setObjectName("PM_WatchTab_DeleteAll");
  PM_DebugWatchTable->addAction(TrQ("Append more entries from S&ymbol Table .."), this, [this] {
    DbgView_SetCurrentView(DBGV_SYMBOLS_GLOBALS);
    ShowBoxItem(DBGV_SYMBOLS_GLOBALS);
    SetPaneVisible(true);
    // Scrolling to the origin has to happen before the table is built: ShowSymbolTable keeps the
    // scroll position it finds, so the new table starts at its top left corner. The flag leaves
    // the building to RefreshStep.
    Mem_Debug->horizontalScrollBar()->setValue(0);
    Mem_Debug->verticalScrollBar()->setValue(0);
    DbgView.symbols = 1;
  })->setObjectName("PM_WatchTab_AddFromSymbolTable");
  PM_DebugWatchTable->addAction(TrQ("&Help"), this, [] { Help_ShowTopic(387); })->setObjectName("PM_WatchTab_Help");
}

// ---- requests ---------------------------------------------------------------------------

void ScriptDebugPane::Emit(Request::Kind kind, int line, const std::string& text) {
  // The request is recorded whether or not a handler is set, so lastRequest_ always holds the
  // latest one. Without a handler, ShowLine still works by marking the line and moving the source
  // view to it; the other kinds then have no effect beyond the record.
  lastRequest_.kind = kind;
  lastRequest_.line = line;
  lastRequest_.text = text;
  if (onRequest) {
    onRequest(lastRequest_);
  } else if (kind == Request::ShowLine) {
    ScriptEd_MarkedLine = line;
    ScriptEd_GotoLine(line);
  }
}

void ScriptDebugPane::ShowLine(int line) {
  ScriptEd_RequestSidebarRedraw();
  Emit(Request::ShowLine, line);
}

void ScriptDebugPane::SetPaneVisible(bool visible) {
  // isVisibleTo asks whether the text would be visible if the pane were, so the answer is also
  // right while the pane or its window is hidden. The early return keeps PaneVisible requests to
  // real changes.
  if (Mem_Debug->isVisibleTo(this) == visible) return;
  Mem_Debug->setVisible(visible);
  Emit(Request::PaneVisible, visible ? 1 : 0);
}

void ScriptDebugPane::ShowBoxItem(int view) {
  // A counter rather than a flag, because calls nest: RefreshStep has already raised it to 1, this
  // makes it 2, and the box handler stays blocked after it drops back to 1.
  ++updateCounter;
  CB_DebugView->setCurrentIndex(view);
  --updateCounter;
}

void ScriptDebugPane::ShowPopup(QMenu* menu) {
  lastPopup = menu;
  // popup returns at once without waiting for a choice, so what the menu's actions need must stay
  // in DbgView after ClickAt has returned.
  menu->popup(QCursor::pos());
}

void ScriptDebugPane::ApplyDebuggerFont() {
  // An empty font name falls back to Courier New and a size of zero or less to 11. The style hint
  // and fixed pitch ask for a monospaced substitute if the family is absent; column positions in
  // the listings count on equal character widths.
  QFont font(QString::fromUtf8(ToolSet.ScriptDebuggerFontName[0] ? ToolSet.ScriptDebuggerFontName : "Courier New"),
             ToolSet.ScriptDebuggerFontSize > 0 ? ToolSet.ScriptDebuggerFontSize : 11);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  Mem_Debug->setFont(font);
  Mem_Debug->document()->setDefaultFont(font);
}

int ScriptDebugPane::CharsPerPaneLine() const {
  // Gives the characters that fit into a line, limited to 20..1024. With a pane 360 pixels wide
  // and a W of 8 pixels, (360 - 16) / 8 - 1 gives 42. A measured width below 5 is replaced by 7,
  // which also rules out a division by zero.
  int w = Mem_Debug->fontMetrics().horizontalAdvance(QLatin1Char('W'));
  if (w < 5) w = 7;
  int n = (Mem_Debug->width() - 16) / w - 1;
  if (n < 20) n = 20;
  if (n > 1024) n = 1024;
  return n;
}

void ScriptDebugPane::ShowRtf(const std::string& rtf, bool keepPosition) {
  // setHtml replaces the whole text and loses selection and scroll position, so both are read
  // before it. Painting is off in between, which hides the jump to the top and back.
  const QTextCursor cursor = Mem_Debug->textCursor();
  const int anchor = cursor.anchor(), position = cursor.position();
  const int vertical = Mem_Debug->verticalScrollBar()->value();
  const int horizontal = Mem_Debug->horizontalScrollBar()->value();
  Mem_Debug->setUpdatesEnabled(false);
  // SaveDisplay writes this RTF, so it must match what the pane shows.
  paneRtf_ = rtf;
  Mem_Debug->setHtml(QString::fromUtf8(RtfToHtml(rtf, true)));
  if (keepPosition) {
    QTextCursor c(Mem_Debug->document());
    // characterCount includes the final paragraph end, so the last valid position is one less:
    // "abc" counts 4 and ends at 3. The old positions are cut to this because the new text may be
    // shorter.
    const int end = Mem_Debug->document()->characterCount() - 1;
    // Setting the anchor first and then moving with KeepAnchor restores the selection in its
    // original direction.
    c.setPosition(anchor < end ? anchor : end);
    c.setPosition(position < end ? position : end, QTextCursor::KeepAnchor);
    Mem_Debug->setTextCursor(c);
    // Setting the text cursor can scroll the pane to the caret, so the scroll bars are restored
    // after it.
    Mem_Debug->verticalScrollBar()->setValue(vertical);
    Mem_Debug->horizontalScrollBar()->setValue(horizontal);
  }
  Mem_Debug->setUpdatesEnabled(true);
}

// ---- periodic step ---------------------------------------------------------------------

void ScriptDebugPane::RefreshStep() {
  // Works in two stages: the switch brings pane and box in line with the current view and sets
  // flags where the content is out of date, then the tests below build that view if it is flagged.
  // Requests are taken first so that they count in this same step.
  DbgView_TakeRefreshRequests();
  DebugViewState& s = DbgView;
  // Read once before the switch, because SetPaneVisible changes the answer.
  const bool hidden = !Mem_Debug->isVisibleTo(this);
  ++updateCounter;
  switch (s.currentView) {
    case DBGV_DISASSEMBLY:
      // showAgain, set by ShowDisassemblyView, asks for the full setup even if the pane is already
      // visible with another view's text in it.
      if (hidden || s.showAgain) {
        SetPaneVisible(true);
        Mem_Debug->setLineWrapMode(QTextEdit::NoWrap);
        s.disasmRebuild = s.disasmSelection = 1;
        ShowBoxItem(DBGV_DISASSEMBLY);
        s.showAgain = 0;
      }
      break;
    case DBGV_TRACE_RUNNING:
    case DBGV_TRACE_PAUSED:
      if (hidden || s.trace) {
        SetPaneVisible(true);
        ShowTraceHistory();
        // The box follows the paused flag, not the view number, so view 2 paused from the menu is
        // listed as view 3 after a forced redraw.
        ShowBoxItem(s.tracePaused ? DBGV_TRACE_PAUSED : DBGV_TRACE_RUNNING);
      } else if (Trace_GetHeadIndex() != s.traceHeadShown && !s.tracePaused) {
        ShowTraceHistory();
      }
      break;
    case DBGV_TEXT_PANELS:
    case DBGV_STACK:
    case DBGV_SYMBOLS_ALL:
    case DBGV_SYMBOLS_GLOBALS:
    case DBGV_SYMBOLS_FUNCTIONS:
    case DBGV_WATCHES:
    case DBGV_MEMORY_BLOCKS:
      // A pane that was hidden may hold old text or another view's, so the view's own flag is set
      // to have it built below.
      if (hidden) {
        SetPaneVisible(true);
        const int v = s.currentView;
        if (v == DBGV_TEXT_PANELS) s.textPanel = 1;
        else if (v == DBGV_STACK) s.stack = 1;
        else if (v == DBGV_WATCHES) s.watches = 1;
        else if (v == DBGV_MEMORY_BLOCKS) s.memoryBlocks = 1;
        else s.symbols = 1;
        ShowBoxItem(v);
      }
      break;
    default:
      // The hidden view, and a number outside the known ones, ends here: the text is hidden and
      // the box shows item 0.
      if (!hidden) SetPaneVisible(false);
      ShowBoxItem(DBGV_HIDDEN);
      break;
  }
  --updateCounter;
  const int v = s.currentView;
  if (v == DBGV_DISASSEMBLY && (s.disasmSelection || s.disasmRebuild)) ShowDisassembly();
  if (v == DBGV_TEXT_PANELS && s.textPanel) ShowTextPanelBuffer();
  if (v == DBGV_STACK && s.stack) ShowStack();
  if (v >= DBGV_SYMBOLS_ALL && v <= DBGV_SYMBOLS_FUNCTIONS && s.symbols) ShowSymbolTable();
  if (v == DBGV_WATCHES && s.watches) ShowWatches();
  if (v == DBGV_MEMORY_BLOCKS && s.memoryBlocks) ShowMemoryBlocks();
}

void ScriptDebugPane::UpdateHistoryButtons() {
  // Leaves the buttons alone while the history is unchanged. With 3 entries, position 1 enables
  // both buttons, position 2 only back and position 0 only forward.
  if (DbgView.historyPosition == lastHistoryPosition_ && DbgView.historyCount == lastHistoryCount_) return;
  lastHistoryPosition_ = DbgView.historyPosition;
  lastHistoryCount_ = DbgView.historyCount;
  Btn_DebugViewBack->setEnabled(DbgView.historyPosition > 0);
  Btn_DebugViewForward->setEnabled(DbgView.historyPosition + 1 < DbgView.historyCount);
}

void ScriptDebugPane::WidthChanged() {
  const QTextCursor cursor = Mem_Debug->textCursor();
  int line = 0, column = 0;
  // Line and column are kept instead of the offset, because lines laid out for another width move
  // all the offsets after them.
  LineAndColumn(Mem_Debug->toPlainText(), cursor.position(), &line, &column);
  const int v = DbgView.currentView;
  if (v == DBGV_DISASSEMBLY) {
    DbgView.disasmRebuild = DbgView.disasmSelection = 1;
    ShowDisassembly();
  } else if (v >= DBGV_SYMBOLS_ALL && v <= DBGV_SYMBOLS_FUNCTIONS) {
    ShowSymbolTable();
  } else {
    // The remaining views are not built again on a change of width and keep their text.
    return;
  }
  // A selection left by the rebuild, such as the selected instruction, wins over the old caret,
  // which would clear it.
  if (Mem_Debug->textCursor().hasSelection()) return;
  QTextCursor c(Mem_Debug->document());
  c.setPosition(PositionOf(Mem_Debug->toPlainText(), line, column));
  Mem_Debug->setTextCursor(c);
}

// ---- switching and history -------------------------------------------------------------

ViewHistoryEntry ScriptDebugPane::SaveViewState() const {
  // The entry describes the text shown now, so it has to be taken before another view is made
  // current or built.
  int line = 0, column = 0;
  LineAndColumn(Mem_Debug->toPlainText(), Mem_Debug->textCursor().position(), &line, &column);
  return {DbgView.currentView, Mem_Debug->verticalScrollBar()->value(), line, column};
}

// Call before DbgView_SetCurrentView; afterwards the entry would carry the new view's number with
// the old view's caret.
void ScriptDebugPane::PushViewHistory() { DbgView_PushHistory(SaveViewState()); }

void ScriptDebugPane::ViewHistoryBack() {
  ViewHistoryEntry show{};
  // The pane's state is read before SelectDebugView replaces the text. Without an entry to go back
  // to, the pane stays as it is.
  if (DbgView_HistoryBack(SaveViewState(), &show)) SelectDebugView(show);
}

void ScriptDebugPane::ViewHistoryForward() {
  ViewHistoryEntry show{};
  if (DbgView_HistoryForward(&show)) SelectDebugView(show);
}

// Builds the view immediately instead of leaving it to RefreshStep, because caret and scroll
// position can be set only on the finished text.
void ScriptDebugPane::SelectDebugView(const ViewHistoryEntry& entry) {
  DebugViewState& s = DbgView;
  DbgView_SetCurrentView(entry.view);
  ShowBoxItem(s.currentView);
  // Choosing the hidden view does not hide the text here; the next RefreshStep does.
  if (s.currentView != DBGV_HIDDEN) SetPaneVisible(true);
  switch (s.currentView) {
    case DBGV_DISASSEMBLY:
      s.disasmRebuild = s.disasmSelection = 1;
      s.showAgain = 0;
      ShowDisassembly();
      break;
    case DBGV_TRACE_RUNNING:
    case DBGV_TRACE_PAUSED:
      s.traceHeadShown = Trace_GetHeadIndex();
      // Choosing view 3 pauses the display and choosing view 2 lets it run again.
      s.tracePaused = s.currentView == DBGV_TRACE_PAUSED;
      s.trace = 1;
      ShowTraceHistory();
      break;
    case DBGV_TEXT_PANELS: s.textPanel = 1, ShowTextPanelBuffer(); break;
    case DBGV_STACK: s.stack = 1, ShowStack(); break;
    case DBGV_SYMBOLS_ALL:
    case DBGV_SYMBOLS_GLOBALS:
    case DBGV_SYMBOLS_FUNCTIONS: s.symbols = 1, ShowSymbolTable(); break;
    case DBGV_WATCHES: s.watches = 1, ShowWatches(); break;
    case DBGV_MEMORY_BLOCKS: s.memoryBlocks = 1, ShowMemoryBlocks(); break;
    default: break;
  }
  QTextCursor c(Mem_Debug->document());
  // Comes after the builders, since some of them move the caret and scroll themselves. The scroll
  // value goes last because placing the caret may scroll too.
  c.setPosition(PositionOf(Mem_Debug->toPlainText(), entry.caretLine, entry.caretColumn));
  Mem_Debug->setTextCursor(c);
  Mem_Debug->verticalScrollBar()->setValue(entry.scroll);
}

void ScriptDebugPane::ShowDisassemblyView() {
  // Both tests look at the view being left, so they must precede DbgView_SetCurrentView. The
  // listing itself is built by the next RefreshStep, which ClickAt calls directly after following
  // a link.
  if (DbgView.currentView != DBGV_DISASSEMBLY) PushViewHistory();
  if (DbgView.currentView == DBGV_STACK) ShowStackUsage();
  DbgView_SetCurrentView(DBGV_DISASSEMBLY);
  DbgView.disasmRebuild = DbgView.disasmSelection = DbgView.showAgain = 1;
}

void ScriptDebugPane::ToggleDisassembly() {
  if (DbgView.currentView == DBGV_DISASSEMBLY) {
    DbgView_SetCurrentView(DBGV_HIDDEN);
  } else {
    // -1 selects the program counter's line, dropping a target that an earlier link click may have
    // left.
    DbgView.disasmTarget = -1;
    ShowDisassemblyView();
  }
}

void ScriptDebugPane::ShowTraceHistoryView() {
  if (DbgView.currentView != DBGV_TRACE_RUNNING) PushViewHistory();
  DbgView_SetCurrentView(DBGV_TRACE_RUNNING);
  // Clears a pause left from before, so the view follows new entries again.
  DbgView.tracePaused = 0;
  DbgView.trace = 1;
}

void ScriptDebugPane::ShowWatchView() {
  SetPaneVisible(true);
  Mem_Debug->setLineWrapMode(QTextEdit::NoWrap);
  ApplyDebuggerFont();
  // Sets the flag and leaves the list to RefreshStep; history is the caller's business.
  DbgView.watches = 1;
  DbgView_SetCurrentView(DBGV_WATCHES);
  ShowBoxItem(DBGV_WATCHES);
}

// ---- views ----------------------------------------------------------------------------

void ScriptDebugPane::ShowDisassembly() {
  ScriptContext* ctx = Ctx();
  // Without a rebuild request the listing stays and only the selection moves, which spares a long
  // disassembly when just the selected instruction changes.
  if (DbgView.disasmRebuild) {
    ApplyDebuggerFont();
    g_waitShown = false;
    g_waitPumped = 0;
    // The builder takes at most 254 characters a line, so a pane with room for 300 still gets 254.
    const int width = CharsPerPaneLine() < 254 ? CharsPerPaneLine() : 254;
    DbgView_BuildDisassembly(ctx, width, &disasmRtf_, DisassemblyProgress);
    ShowRtf(disasmRtf_, false);
  }
  const int32_t line = DbgView_DisasmLineOf(DbgView_DisasmSelectionOffset(ctx));
  // An offset outside all listed instructions gives -1 and leaves the selection alone.
  if (line >= 0) {
    // Each listed line is its text and one line end in the pane.
    const DisasmLine& l = DbgView_DisasmLines()[line];
    QTextCursor c(Mem_Debug->document());
    c.setPosition(l.textOffset - line);
    c.setPosition(l.textOffset - line + l.textLength, QTextCursor::KeepAnchor);
    Mem_Debug->setTextCursor(c);
    Mem_Debug->ensureCursorVisible();
  }
  DbgView.disasmSelection = 0;
  // Closed after the selection is made, and only if the progress function opened it.
  if (g_waitShown) {
    PleaseWait_End();
    g_waitShown = false;
  }
}

void ScriptDebugPane::ShowTraceHistory() {
  Mem_Debug->setLineWrapMode(QTextEdit::NoWrap);
  ApplyDebuggerFont();
  std::string text;
  DbgView_BuildTraceHistory(&text);
  // The last line end would otherwise add an empty line at the bottom, where the caret is placed.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // The pane gets the trace as plain text; the RTF made here just keeps SaveDisplay in step with
  // it. Latin-1 maps each byte to one character, so no byte can make the conversion fail.
  DbgView_TextAsRtf(text, &paneRtf_);
  Mem_Debug->setPlainText(QString::fromLatin1(text.data(), int(text.size())));
  QTextCursor c = Mem_Debug->textCursor();
  // The view stays at the end of the list after each redraw, so unlike in the stack view the old
  // scroll position is not kept.
  c.movePosition(QTextCursor::End);
  Mem_Debug->setTextCursor(c);
  Mem_Debug->ensureCursorVisible();
  DbgView.trace = 0;
}

void ScriptDebugPane::ShowTextPanelBuffer() {
  std::string rtf;
  DbgView_BuildTextPanelBuffer(&rtf);
  Mem_Debug->setLineWrapMode(QTextEdit::NoWrap);
  ShowRtf(rtf, false);
}

void ScriptDebugPane::ShowStack() {
  std::string rtf;
  // CharsPerPaneLine can return up to 1024, so the width is cut again to 1022.
  const int width = CharsPerPaneLine() < 1022 ? CharsPerPaneLine() : 1022;
  DbgView_BuildStack(Ctx(), width, &rtf);
  // Keeps caret and scroll position, so the text does not jump when the same view is refreshed.
  ShowRtf(rtf, true);
  DbgView.stack = 0;
}

void ScriptDebugPane::ShowSymbolTable() {
  std::string rtf;
  const int width = CharsPerPaneLine() < 1022 ? CharsPerPaneLine() : 1022;
  int view = DbgView.currentView;
  // A view number outside the symbol views falls back to the table of all symbols.
  if (view < DBGV_SYMBOLS_ALL || view > DBGV_SYMBOLS_FUNCTIONS) view = DBGV_SYMBOLS_ALL;
  Mem_Debug->setLineWrapMode(QTextEdit::NoWrap);
  ApplyDebuggerFont();
  // Building also sets symbolColumns, which ClickAt compares with the clicked column. Both use the
  // width of this build, so a table must not be shown without its columns being updated.
  DbgView_BuildSymbolTable(Ctx(), view, width, &rtf);
  ShowRtf(rtf, true);
  DbgView.symbols = 0;
}

void ScriptDebugPane::ShowWatches() {
  std::string rtf;
  Mem_Debug->setLineWrapMode(QTextEdit::NoWrap);
  DbgView_BuildWatches(Ctx(), &rtf);
  ShowRtf(rtf, true);
  DbgView.watches = 0;
}

void ScriptDebugPane::ShowMemoryBlocks() {
  std::string rtf;
  DbgView_BuildMemoryBlocks(Ctx(), &rtf);
  ShowRtf(rtf, true);
  DbgView.memoryBlocks = 0;
}

void ScriptDebugPane::ShowStackUsage() {
  // Remembers the choice, so that ShowUsage can refresh the same figure later.
  usageKind = 0;
  Emit(Request::StatusText, 4, DbgView_StackUsage(Ctx()));
}

void ScriptDebugPane::ShowMemoryUsage() {
  usageKind = 1;
  Emit(Request::StatusText, 5, DbgView_MemoryUsage(Ctx()));
}

void ScriptDebugPane::ShowUsage() {
  if (usageKind == 1) ShowMemoryUsage();
  else ShowStackUsage();
}

// ---- clicks and keys -----------------------------------------------------------------

bool ScriptDebugPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Mem_Debug->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A press is swallowed only when ClickAt has replaced the text. Passed on, it would place the
    // caret in the new text and clear the selected instruction. Other presses go on to the text
    // widget, so selecting with the mouse still works.
    if (ClickAt(mouse->position().toPoint(), mouse->button())) return true;
  } else if (watched == Mem_Debug && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F && (key->modifiers() & Qt::ControlModifier)) {
      Emit(Request::FindInPane, -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool ScriptDebugPane::ClickAt(const QPoint& viewportPos, Qt::MouseButton button) {
  DebugViewState& s = DbgView;
  // Forgets the identifier of the previous click, so the menu offers an exclusion only if this
  // click hits one.
  s.selectedTraceId = -1;
  const int position = Mem_Debug->cursorForPosition(viewportPos).position();
  // The character right of the caret tells whether the click hit a link.
  QTextCursor right(Mem_Debug->document());
  right.setPosition(position);
  right.movePosition(QTextCursor::NextCharacter);
  const bool underlined = right.charFormat().fontUnderline();
  const QString text = Mem_Debug->toPlainText();
  int line = 0, column = 0;
  LineAndColumn(text, position, &line, &column);
  const int start = position - column;
  int end = text.indexOf(QLatin1Char('\n'), start);
  if (end < 0) end = int(text.size());
  // Just the clicked line is examined, and at most its first 1023 characters.
  const QString lineText = text.mid(start, end - start < 1023 ? end - start : 1023);
  const bool left = button == Qt::LeftButton;
  const int v = s.currentView;
  bool handled = false;
  bool replaced = false;
  // A click at or past the end of the line hits no word and goes straight to the choice of menu at
  // the end.
  if (column < lineText.size()) {
    // Latin-1 has one byte per character, so the column in the pane is also the index into the
    // bytes.
    const QByteArray bytes = lineText.toLatin1();
    const std::string lineBytes(bytes.constData(), size_t(bytes.size()));
    const ClickWord w = DbgView_WordAt(lineBytes, column);
    if (v >= DBGV_SYMBOLS_ALL && v <= DBGV_SYMBOLS_FUNCTIONS) {
      const char* p = lineBytes.c_str();
      while (*p == ' ') ++p;
      // A symbol row starts with the symbol's number, which is kept for the menu's watch item. A
      // row such as a heading, without leading digits, gives -1.
      s.selectedSymbol = std::isdigit(static_cast<unsigned char>(*p)) ? std::atoi(p) : -1;
      // Between the second and third column starts lies the source line, and a number there leads
      // to it. Further right, the menu opens unless a link was clicked with the left button; that
      // case goes on to the link handling below.
      if (column >= s.symbolColumns[1] && column < s.symbolColumns[2] && w.number >= 0) {
        ShowLine(w.number);
        handled = true;
      } else if (column >= s.symbolColumns[2] && (!underlined || !left)) {
        ShowPopup(PM_DebugSymTabValue);
        handled = true;
      }
    } else if (v == DBGV_WATCHES) {
      if ((!underlined || !left) && !w.word.empty() && static_cast<unsigned char>(w.word[0]) > ' ') {
        // The word is copied into the shared state because the menu's actions run after this
        // method has returned.
        StrCopyBounded(s.watchWord, w.word.c_str(), int(sizeof s.watchWord));
        PM_WatchTab_DeleteEntry->setText(
            QString(German() ? "&Lösche Eintrag '%1'" : "&Delete entry '%1'").arg(QString::fromLatin1(s.watchWord)));
        ShowPopup(PM_DebugWatchTable);
        handled = true;
      }
    } else if (v == DBGV_TRACE_RUNNING || v == DBGV_TRACE_PAUSED) {
      // Eight hexadecimal digits are taken for an identifier: "0000018F" gives 399. strtoul is
      // needed because a value with bit 31 set does not fit a signed 32-bit number. handled stays
      // false, so a right click still opens the trace menu, now with this identifier.
      bool hex = w.word.size() == 8;
      for (char c : w.word) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
      if (hex) s.selectedTraceId = int32_t(std::strtoul(w.word.c_str(), nullptr, 16));
    } else if (v == DBGV_STACK) {
      if (w.previous == "line" && w.number >= 0) {
        ShowLine(w.number);
        handled = true;
      }
    }
    // A link leads to the symbol's source line if the word names a symbol that has one. Otherwise
    // a word after "c:" is read as a hexadecimal code offset, "0000012C" being 300, and selected
    // in the disassembly. Zero, which is also the result for a word without hexadecimal digits,
    // does not jump.
    if (!handled && left && underlined && v != DBGV_MEMORY_BLOCKS && !w.word.empty()) {
      const ScriptSymbol* sym = Script_FindSymbol(Ctx(), 0, w.word.c_str());
      if (sym && sym->line > 0) {
        ShowLine(sym->line);
        handled = true;
      } else if (w.codeAddress) {
        const std::string digits = w.word.substr(0, 8);
        char* stop = nullptr;
        const long value = std::strtol(digits.c_str(), &stop, 16);
        if (value > 0) {
          s.disasmTarget = int32_t(value);
          ShowDisassemblyView();
          // Builds the disassembly now, so the text has already changed when the event filter is
          // told to swallow the press.
          RefreshStep();
          handled = replaced = true;
        }
      }
    }
  }
  // A right click that nothing above has used still gets a menu; a left click does not.
  if (!handled && !left) {
    if (v == DBGV_TRACE_RUNNING || v == DBGV_TRACE_PAUSED) ShowPopup(PM_TraceHistory);
    else ShowPopup(PM_DebugDefault);
  }
  return replaced;
}

// ---- trace options -----------------------------------------------------------------------

void ScriptDebugPane::UpdateTracePopup() {
  // Runs each time the menu is about to open, so marks and captions reflect the mask, selection
  // and list of that moment.
  const uint32_t mask = Trace_EnableMask.load();
  MI_TraceShowCAN1->setChecked(mask & TRACE_CAN1);
  MI_TraceShowCAN2->setChecked(mask & TRACE_CAN2);
  MI_TraceShowCAN_UDP->setChecked(mask & TRACE_CAN_UDP);
  MI_TraceShowUDP->setChecked(mask & TRACE_UDP);
  MI_TraceShowTCP->setChecked(mask & TRACE_TCP);
  MI_TracePaused->setChecked(DbgView.tracePaused != 0);
  const QString selection = Mem_Debug->textCursor().selectedText();
  MI_Trace_FindInSourcecode->setText(
      (German() ? QString("Suche nach markiertem Text ('%1') im Quelltext")
                : QString("Find marked text ('%1') in the sourcecode"))
          .arg(selection));
  MI_Trace_FindInSourcecode->setEnabled(!selection.isEmpty());
  const int32_t id = DbgView.selectedTraceId;
  char caption[96];
  std::snprintf(caption, sizeof caption,
                German() ? "CAN-ID %08lX aus der Trace-Historie ausschliessen"
                         : "exclude CAN-ID %08lX from the trace history",
                static_cast<unsigned long>(uint32_t(id)));
  MI_TraceExcludeCanID->setText(QString::fromLatin1(caption));
  MI_TraceExcludeCanID->setEnabled(id != -1);
  for (int i = 0; i < 10; ++i) MI_TraceExcludeID[i]->setText(QString::fromLatin1(DbgView_ExcludedIdText(i).c_str()));
}

void ScriptDebugPane::OpenTracePopup() { ShowPopup(PM_TraceHistory); }

int ScriptDebugPane::SaveDisplay(const char* path) const {
  // Before anything has been shown, the file gets a valid RTF document without text instead of no
  // bytes at all.
  if (paneRtf_.empty()) {
    std::string rtf;
    DbgView_TextAsRtf({}, &rtf);
    return ScriptEd_WriteFile(path, rtf);
  }
  return ScriptEd_WriteFile(path, paneRtf_);
}

int ScriptDebugPane::ExcludeSelectedCanId() {
  // -1 is returned both without a selected identifier and with a full list, but only the full list
  // brings a message. Otherwise the result is the place that was filled.
  if (DbgView.selectedTraceId == -1) return -1;
  const int place = DbgView_ExcludeCanId(DbgView.selectedTraceId);
  if (place < 0) {
    const char* text = German() ? "Die Liste der ausgeschlossenen CAN-IDs ist voll (10 Einträge)."
                                : "The list of excluded CAN-IDs is full (10 entries).";
    Emit(Request::Message, -1, text);
    ShowMessageBox(text, "Trace History", MB_OK | MB_ICONINFORMATION, 0);
  }
  return place;
}

void ScriptDebugPane::EditExcludedCanId(int place) {
  const int32_t old = Trace_GetBlacklistEntry(place);
  char line1[80];
  std::snprintf(line1, sizeof line1, German() ? "Alter Wert: %08lX (CAN-Message-ID, hex)" : "Old value: %08lX (CAN-Message-ID, hex)",
                static_cast<unsigned long>(uint32_t(old)));
  int result = 0;
  // The dialog's hint gives the layout: 60000123 is bus number 1 with the extended flag and
  // identifier 123, all hexadecimal. An unused place is shown as FFFFFFFF.
  const int32_t value = EditNumberDialog(
      German() ? "Ausgeschlossener CAN-ID für Trace-Historie" : "'Excluded' CAN-ID for the Trace History", line1,
      German() ? "Bit 31..30 = Bus-Nr, Bit 29 = 'extended'-Flag" : "Bit 31..30 = bus nr, bit 29 = 'extended' flag", 388,
      &result, EDIT_HEX_VALUE, old);
  // result starts at 0 and the entry is stored only when the dialog sets it to 1, so any other
  // outcome keeps the old value.
  if (result == 1) Trace_SetBlacklistEntry(place, value);
}

/*
 * Drives the script editor: it loads the application's script into a text editor, colours it,
 * stores and compiles it, and runs or steps the script. Edits raise ScriptEd.sourceEdited, and the
 * run commands then call StoreAndCompile() before they pass on to ScriptControl(). Most menu and
 * tool bar commands for the debugger only change DbgView or ScriptEd. PeriodicUpdate() must be
 * called regularly, because it turns those flags into status texts, sidebar repaints, hints and
 * debugger views. Text leaves and enters the editor as Windows-1252 with one byte per character,
 * so columns, classifier runs and byte offsets are the same numbers.
 */
#include "scripteditor/script_ed_frame_widget.h"

#include <QToolButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTextLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdio>
#include <cstring>

#include "toolbase/editor_links.h"
#include "base/code_pages.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/please_wait.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/trace.h"
#include "base/translation.h"
#include "devices/storage.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "project/appl_file.h"
#include "project/script_control.h"
#include "project/tool_module.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_context.h"
#include "script/cli_script_debug_texts.h"
#include "script/cli_script_hints.h"
#include "script/cli_script_symbols.h"
#include "scripteditor/debug_views.h"
#include "scripteditor/script_debug_pane.h"
#include "scripteditor/script_ed_frame.h"
#include "scripteditor/script_source_view.h"
#include "toolbase/help.h"
#include "toolbase/translate_forms.h"

// Set late in the constructor and cleared by the destructor of the frame it points to. The
// callbacks given to ScriptEd_InstallFrame() use it without a null test, so it must be set before
// they are installed and removed from there before it is cleared.
TScriptEdFrame* ScriptEdFrame = nullptr;

namespace {
// Called by PeriodicUpdate() in step 9 with DebugPane; null skips the step. It is a plain function
// pointer, so a lambda stored here cannot capture anything, and one hook serves all frames.
void (*g_paneStep)(QWidget*) = nullptr;

// Windows-1252 <-> the editor's characters, one byte per character so that
// columns stay: unlike Cp1252ToQString, an undefined byte stands for itself and
// a character the code page lacks becomes '?'.
const uint32_t* Cp1252Table() {
  static uint32_t table[256];
  static bool built = false;
  if (!built) {
    for (int b = 0; b < 256; ++b) {
      const char one[2] = {char(b), 0};
      uint32_t cp = uint32_t(b);
      if (b >= 0x80) DecodeText(one, ENC_CP1252, &cp, nullptr, 1);
      if (cp >= 0x8000 && cp < 0x8100) cp = uint32_t(b);  // undefined byte: kept as its own value
      table[b] = cp;
    }
    built = true;
  }
  return table;
}

// Gives exactly size characters for size bytes and does not stop at a zero byte, so the caller has
// to pass the real length of the text.
QString FromCp1252(const char* text, int size) {
  const uint32_t* table = Cp1252Table();
  QString s;
  s.reserve(size);
  for (int i = 0; i < size; ++i) s.append(QChar(char16_t(table[uint8_t(text[i])])));
  return s;
}

// The reverse table has one byte for each 16-bit character value, filled with '?' first and built
// on the first non-ASCII character. A character outside the 16-bit range is stored as two QChars
// and so becomes two '?', which keeps the length of the line.
char ToCp1252(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return char(u);
  static uint8_t reverse[65536];
  static bool built = false;
  if (!built) {
    std::memset(reverse, '?', sizeof reverse);
    const uint32_t* table = Cp1252Table();
    // Example: byte 0x80 decodes to the euro sign U+20AC, so reverse[0x20AC] becomes 0x80 and the
    // sign survives loading and storing.
    for (int b = 0; b < 256; ++b) reverse[table[b] & 0xFFFF] = uint8_t(b);
    built = true;
  }
  return char(reverse[u]);
}

// The result has as many bytes as text has QChars. FormatBlock() and the hint code depend on that
// when they use byte offsets as editor columns.
std::string Encode(const QString& text) {
  std::string out(size_t(text.size()), '\0');
  for (int i = 0; i < text.size(); ++i) out[size_t(i)] = ToCp1252(text[i]);
  return out;
}

// Takes 0xRRGGBB: 0xC0C0FF gives red 192, green 192, blue 255.
QColor Rgb(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// An unusable name and an unusable size both drop the whole setting: a good name with size 5 still
// gives Courier New at fallbackSize. The name's first byte is compared unsigned, so a name
// starting with a byte from 0x80 up counts as usable.
QFont FontOf(const char* name, int32_t size, int32_t fallbackSize) {
  if (!name || uint8_t(name[0]) < '!' || size < 6) return QFont("Courier New", fallbackSize);
  QFont f(QString::fromLatin1(name), size);
  f.setStyleHint(QFont::TypeWriter);
  return f;
}

// True only while a context exists, is marked running, has its go flag set and has not reached the
// end of its main part. Callers may use GetScriptRuntime() without a null test after a true
// result.
bool ScriptRuns() {
  const ScriptContext* ctx = GetScriptRuntime();
  return ctx && ctx->running && ctx->goFlag && !ctx->run.mainEnded;
}

}  // namespace

// ---- colouring ----

namespace {
// The formats of one line from the classifier: layout formats, which are no
// edit of the text and no step of the undo history.
void FormatBlock(const QTextBlock& block, std::vector<ScriptTokenRun>* runs) {
  // One byte per character makes the start and length of each classifier run valid as layout
  // positions without conversion.
  const std::string bytes = Encode(block.text());
  const int32_t n = block.blockNumber();
  ScriptEd_ClassifyLine(n, bytes.data(), int32_t(bytes.size()), false, runs);
  QList<QTextLayout::FormatRange> ranges;
  ranges.reserve(qsizetype(runs->size()));
  for (const ScriptTokenRun& r : *runs) {
    const ScriptTokenStyle s = ScriptEd_TokenStyle(r.cls);
    QTextLayout::FormatRange range;
    range.start = r.start;
    range.length = r.length;
    range.format.setForeground(Rgb(ScriptEd_StandardColour(s.colour)));
    if (s.bold) range.format.setFontWeight(QFont::Bold);
    // A highlight value of 0 means no background, so the colour of that number cannot be used as a
    // highlight.
    if (const int32_t bg = ScriptEd_LineHighlight(n, r.cls))
      range.format.setBackground(Rgb(ScriptEd_StandardColour(bg)));
    ranges.append(range);
  }
  // This replaces all earlier formats of the line but does not make the view redraw; ColourRange()
  // marks the lines dirty afterwards.
  block.layout()->setFormats(ranges);
}
}  // namespace

// Colours the lines from the one holding position to the one holding end.
void TScriptEdFrame::ColourRange(int position, int end) {
  // Works on whole lines, since a run can change anywhere in a line after one keystroke. With an
  // end behind the text, findBlock() gives an invalid block that matches no line, and the loop
  // runs to the last line of the document.
  QTextDocument* doc = Editor->document();
  std::vector<ScriptTokenRun> runs;
  QTextBlock block = doc->findBlock(position);
  const QTextBlock last = doc->findBlock(end);
  const int from = block.position();
  int to = from;
  for (; block.isValid(); block = block.next()) {
    FormatBlock(block, &runs);
    to = block.position() + block.length();
    if (block == last) break;
  }
  // The new layout formats become visible through this call. It covers from the start of the first
  // coloured line to the end of the last one, which is why the loop keeps moving the value of to.
  doc->markContentsDirty(from, to - from);
}

// ---- find dialog ----

class ScriptFindDialog : public QDialog {
 public:
  // Keeps no search state of its own. Each press of Find Next hands the field and both options to
  // the frame's FindText(), which goes on from the cursor of the searched text.
  explicit ScriptFindDialog(TScriptEdFrame* frame) : QDialog(frame), frame_(frame) {
    setObjectName("FindDialog1");
    auto* layout = new QVBoxLayout(this);
    text = new QLineEdit(this);
    text->setObjectName("FindText");
    wholeWord = new QCheckBox(TrQ("Match &whole word only"), this);
    matchCase = new QCheckBox(TrQ("Match &case"), this);
    auto* next = new QPushButton(TrQ("&Find Next"), this);
    // As the default button it is also pressed by Enter in the text field.
    next->setDefault(true);
    auto* cancel = new QPushButton(TrQ("Cancel"), this);
    layout->addWidget(text);
    layout->addWidget(wholeWord);
    layout->addWidget(matchCase);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The options are read at the click, so a change between two searches applies to the next one.
    connect(next, &QPushButton::clicked, this,
            [this] { frame_->FindText(text->text(), wholeWord->isChecked(), matchCase->isChecked()); });
    // Closing only hides the dialog. The frame keeps its pointer and shows the same dialog again
    // with the last search text in it.
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  }
  QLineEdit* text;
  QCheckBox* wholeWord;
  QCheckBox* matchCase;

 private:
  TScriptEdFrame* frame_;
};

// ---- the source editor ----

ScriptSourceEdit::ScriptSourceEdit(TScriptEdFrame* frame) : QPlainTextEdit(frame), frame_(frame) {
  setObjectName("Editor");
  // Without wrapping, one text line is one row on the screen, which the sidebar needs to put a
  // number and marks beside each line.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab has to arrive in keyPressEvent() instead of moving the focus, because TabKey() handles it.
  setTabChangesFocus(false);
  // Move events are needed without a pressed button, as hints start when the mouse merely moves
  // over the text.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
}

// Tab, Shift+Tab and Ctrl+F end here and do not reach the base class, which would otherwise act on
// them as well. Other keys, including Shift, Ctrl and Insert, are noted and passed on.
void ScriptSourceEdit::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Shift) frame_->shiftHeld = true;
  if (key == Qt::Key_Control) frame_->ctrlHeld = true;
  if (key == Qt::Key_Insert) {
    frame_->overwrite = !frame_->overwrite;
    setOverwriteMode(frame_->overwrite);
  }
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    // Qt reports Shift+Tab as Key_Backtab. The flag is set here too, so that TabKey() moves
    // backwards even if the press of Shift itself went to another widget.
    if (key == Qt::Key_Backtab) frame_->shiftHeld = true;
    frame_->TabKey();
    return;
  }
  if ((event->modifiers() & Qt::ControlModifier) && key == Qt::Key_F) {
    frame_->OpenFindDialog(false);
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// The base class runs first, then AfterKey() compares the first visible line with the last one
// known and refreshes the edit position.
void ScriptSourceEdit::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Backtab) frame_->shiftHeld = false;
  if (event->key() == Qt::Key_Control) frame_->ctrlHeld = false;
  QPlainTextEdit::keyReleaseEvent(event);
  frame_->AfterKey();
}

// The word under the mouse is stored on each press, because the popup's commands run later, when
// the mouse is no longer over it.
void ScriptSourceEdit::mousePressEvent(QMouseEvent* event) {
  QPlainTextEdit::mousePressEvent(event);
  const QTextCursor c = cursorForPosition(event->position().toPoint());
  frame_->EditorClicked(c.blockNumber(), c.positionInBlock());
}

// The base class is not called, so Qt's own edit menu does not appear. EditorClicked() must come
// before FillEditorPopup(), which builds its captions from the word stored by it.
void ScriptSourceEdit::contextMenuEvent(QContextMenuEvent* event) {
  const QTextCursor c = cursorForPosition(event->pos());
  frame_->EditorClicked(c.blockNumber(), c.positionInBlock());
  frame_->FillEditorPopup(c.blockNumber(), c.positionInBlock());
  frame_->EditorPopup()->popup(event->globalPos());
}

// ---- the sidebar ----

ScriptSidebar::ScriptSidebar(TScriptEdFrame* frame) : QWidget(frame), frame_(frame) {
  // The editor must exist already for a correct first width; UpdateWidth() accepts a missing one
  // and then measures with the sidebar's own font.
  setObjectName("LeftMarginImage");
  setMouseTracking(true);
  // paintEvent() fills the whole area itself, so a background painted before it would be wasted.
  setAutoFillBackground(false);
  UpdateWidth();
}

// Leaves half a 'Q' on the left, the same indent paintEvent() uses, and room for four digits and a
// blank. From 10000 lines on it leaves room for five digits. Call it after changes of the font or
// the line count.
void ScriptSidebar::UpdateWidth() {
  const QFontMetrics fm(frame_->Editor ? frame_->Editor->font() : font());
  const int qw = fm.horizontalAdvance('Q');
  const int count = frame_->Editor ? frame_->Editor->blockCount() : 0;
  const int nw = fm.horizontalAdvance(count > 9999 ? "12345 " : "1234 ");
  setFixedWidth(qw / 2 + nw);
}

// Maps both widgets into the frame to get the vertical distance between sidebar and text area,
// then asks the editor for the line. A result of -1 means no usable line.
int32_t ScriptSidebar::LineAt(int y) const {
  QPlainTextEdit* e = frame_->Editor;
  const int offset = e->viewport()->mapTo(frame_, QPoint(0, 0)).y() - mapTo(frame_, QPoint(0, 0)).y();
  const QTextCursor c = e->cursorForPosition(QPoint(0, y - offset));
  const QRect caret = e->cursorRect(QTextCursor(c.block()));
  // cursorForPosition() gives the nearest line even far below the text, so the height is checked
  // here. With a caret rectangle from 100 to 115, height 16, positions 100 to 123 count as this
  // line and 124 does not.
  if (y - offset < caret.top() || y - offset >= caret.bottom() + 1 + caret.height() / 2) return -1;  // below the text
  const int line = c.blockNumber();
  // The result is used as an index into the script line table, so lines from SCRIPT_MAX_LINES on
  // are refused.
  return line >= 0 && line < SCRIPT_MAX_LINES ? line : -1;
}

// Repeats the position arithmetic of paintEvent(), so both must change together. With a font
// height of 16 and a line top at 100, the centre is at 100 + 2 + 8 = 110. A line the editor does
// not have gives (-1, -1).
QPoint ScriptSidebar::MarkCentre(int32_t line) const {
  QPlainTextEdit* e = frame_->Editor;
  const QTextBlock block = e->document()->findBlockByNumber(line);
  if (!block.isValid()) return {-1, -1};
  const int offset = e->viewport()->mapTo(frame_, QPoint(0, 0)).y() - mapTo(frame_, QPoint(0, 0)).y();
  const QFontMetrics fm(e->font());
  const int th = fm.height();
  // the editor's protected geometry is reached through the cursor rectangle
  QTextCursor c(block);
  const QRect caret = e->cursorRect(c);
  const int y = caret.top() + offset;
  const int ty = y + th / 8;
  return {width() - 5, ty + th / 2};
}

void ScriptSidebar::paintEvent(QPaintEvent*) {
  // Until a paint clears this request, step 11 of PeriodicUpdate() asks for a repaint at each
  // call.
  ScriptEd_SidebarRedrawNeeded = 0;
  QPainter p(this);
  p.fillRect(rect(), QColor(192, 192, 255));
  QPlainTextEdit* e = frame_->Editor;
  if (!e) return;
  p.setFont(e->font());
  const QFontMetrics fm(e->font());
  const int qw = fm.horizontalAdvance('Q');
  const int th = fm.height();
  const int offset = e->viewport()->mapTo(frame_, QPoint(0, 0)).y() - mapTo(frame_, QPoint(0, 0)).y();
  const ScriptLineInfo* lines = Script_LineTableView();
  // Starts at the first visible line and stops below the lower edge, so the cost depends on the
  // height of the window and not on the length of the script.
  QTextCursor first = e->cursorForPosition(QPoint(0, 0));
  for (QTextBlock block = first.block(); block.isValid(); block = block.next()) {
    const QRect caret = e->cursorRect(QTextCursor(block));
    const int y = caret.top() + offset;
    // The caret height is the line distance; if it is implausibly small, the font height is used,
    // with at least 4 pixels.
    const int pitch = caret.height() > th / 2 ? caret.height() : std::max(th, 4);
    if (y > height()) break;
    const int i = block.blockNumber();
    const int ty = y + th / 8;
    const int x = width() - 5;
    const int yc = ty + th / 2;
    if (i == ScriptEd_MarkedLine) p.fillRect(QRect(0, y + 2, width() + 1, pitch + 2), QColor(192, 255, 192));
    p.setPen(Qt::black);
    char number[16];
    // Numbers start at 0 and equal the block number, the index into the line table and the line
    // numbers in the status texts, so no conversion is needed anywhere.
    std::snprintf(number, sizeof number, "%03d", i);
    p.drawText(QPoint(qw / 2, ty + fm.ascent()), QString::fromLatin1(number));
    // Lines behind the table still get their number and the marked background, but there is no
    // entry to take marks from.
    if (i >= SCRIPT_MAX_LINES) continue;
    const ScriptLineInfo& l = lines[i];
    p.setRenderHint(QPainter::Antialiasing, false);
    // Marks share one centre and are drawn one over the other, starting with the breakpoint's
    // large disc of radius 7 so that the smaller ones stay visible on it. Breakpoints and error
    // triangles do not depend on markersValid, while code, been-here and execution marks vanish as
    // soon as the text is edited.
    if (l.flags & SL_BREAKPOINT) {
      p.setPen(QPen(QColor(127, 0, 0), 1));
      p.setBrush(QColor(255, 63, 63));
      p.drawEllipse(QPoint(x, yc), 7, 7);
    }
    if (ScriptEd.markersValid && (l.codeMarks & 0x9)) {
      p.setPen(QPen(QColor(127, 127, 127), 1));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPoint(x, yc), 2, 2);
    }
    if (ScriptEd.markersValid && (l.flags & SL_BEEN_HERE)) {
      p.setPen(QPen(QColor(127, 127, 255), 1));
      p.setBrush(QColor(0, 0, 207));
      p.drawEllipse(QPoint(x, yc), 3, 3);
    }
    if (ScriptEd.markersValid && i == ScriptEd.execLine) {
      const QPoint arrow[] = {{x, yc - 2}, {x, yc - 5}, {x + 4, yc}, {x, yc + 5},
                              {x, yc + 2}, {x - 5, yc + 2}, {x - 5, yc - 2}};
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(QColor(127, 255, 127));
      p.drawPolygon(arrow, 7);
    }
    if (l.errorCode) {
      const QPoint triangle[] = {{x, yc - 5}, {x + 5, yc + 5}, {x - 5, yc + 5}};
      p.setPen(QPen(Qt::black, 2));
      p.setBrush(Qt::yellow);
      p.drawPolygon(triangle, 3);
    }
  }
}

void ScriptSidebar::mousePressEvent(QMouseEvent* event) {
  const int32_t line = LineAt(int(event->position().y()));
  // A click below the last line has no line to act on.
  if (line < 0) return;
  frame_->SidebarClicked(line, event->button(), event->globalPosition().toPoint());
}

void ScriptSidebar::mouseMoveEvent(QMouseEvent* event) {
  const int32_t line = LineAt(int(event->position().y()));
  // Column -1 marks a hint for the sidebar. Moving within the same line does not restart the
  // countdown, so the hint still appears while the mouse moves a little.
  if (line >= 0 && (line != frame_->hintLine || frame_->hintColumn != -1)) frame_->StartHint(line, -1);
}

// ---- the frame ----

TScriptEdFrame::TScriptEdFrame(QWidget* parent) : QWidget(parent) {
  // Stays raised until the end of the constructor, so handlers that test it ignore signals sent
  // while the controls are being set up.
  updateCounter = 1;
  setObjectName("TScriptEdFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setFixedHeight(28);
  layout->addWidget(ToolBar1);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(4);
  Splitter1->setStyleSheet("QSplitter::handle { background: rgb(192,192,255); }");
  auto* source = new QWidget(Splitter1);
  auto* row = new QHBoxLayout(source);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The editor is made before the sidebar, whose constructor measures the editor's font and counts
  // its lines.
  Editor = new ScriptSourceEdit(this);
  LeftMarginImage = new ScriptSidebar(this);
  row->addWidget(LeftMarginImage);
  row->addWidget(Editor);
  Splitter1->addWidget(source);
  DebugPane = CreateDebugPane(Splitter1);
  Splitter1->addWidget(DebugPane);
  // Extra width goes to the source side; the debugger pane keeps its width when the window grows.
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  layout->addWidget(Splitter1, 1);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  const int widths[3] = {120, 160, 500};
  for (int i = 0; i < 3; ++i) {
    Panels[i] = new QLabel(StatusBar);
    Panels[i]->setObjectName(QString("Panel%1").arg(i));
    if (i < 2) Panels[i]->setMinimumWidth(widths[i]);
    else Panels[i]->setMinimumWidth(1);  // the message panel takes the rest (500 and more when there is room)
    Panels[i]->installEventFilter(this);
    StatusBar->addWidget(Panels[i], i == 2 ? 1 : 0);
  }
  StatusBar->installEventFilter(this);
  layout->addWidget(StatusBar);

  BuildToolBar();
  BuildMenus();
  ApplySourceFont();

  Editor->viewport()->installEventFilter(this);
  // Connected once, so every change of the text passes ContentsChanged(), which tells loading from
  // editing by loading_.
  connect(Editor->document(), &QTextDocument::contentsChange, this,
          [this](int position, int removed, int added) { ContentsChanged(position, removed, added); });
  connect(Editor, &QPlainTextEdit::cursorPositionChanged, this, [this] { UpdateEditPanel(); });
  // A dy other than 0 means the text was scrolled, and the sidebar has to move with it. Plain
  // repaints such as the blinking caret have dy 0 and are ignored.
  connect(Editor, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
    if (dy) LeftMarginImage->update();
  });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    if (updateCounter > 0) return;
    // The dragged width is kept in the settings and in the shared width that resizeEvent() applies
    // again; without the second store the next resize would undo the drag.
    ToolSet.ScriptEditorDebuggerWidth = Splitter1->sizes().value(1);
    ScriptEdFrame_SetDebuggerWidth(ToolSet.ScriptEditorDebuggerWidth);
    static_cast<ScriptDebugPane*>(DebugPane)->WidthChanged();
  });

  // Must come before ScriptEd_InstallFrame(), since the callbacks below go through this pointer.
  ScriptEdFrame = this;
  // Static, so the pointer handed over stays valid after the constructor. The line count callback
  // gives 0 for an empty text, because the editor's document has one block even when nothing is in
  // it.
  static const ScriptEdFrameOps ops = {
      []() -> int32_t { return ScriptEdFrame->Editor->blockCount() == 1 && ScriptEdFrame->Editor->document()->isEmpty()
                                   ? 0
                                   : ScriptEdFrame->Editor->blockCount(); },
      [](int32_t n, char* out, int size) { StrCopyBounded(out, ScriptEdFrame->LineBytes(n).c_str(), size); },
      [](int32_t line) { ScriptEdFrame->GotoLine(line); },
      [] { ScriptEdFrame->StoreAndCompile(); },
      [](int32_t kind, const char* text) { ScriptEdFrame->SetStatusText(kind, text); },
      []() -> int32_t { return ScriptEdFrame->CaretLine(); },
      [](int32_t width) { ScriptEdFrame->SetDebuggerWidth(width); },
  };
  ScriptEd_InstallFrame(&ops);
  // resizeEvent() applies the width again when the frame gets its size from the layout.
  SetDebuggerWidth(ScriptEdFrame_DebuggerWidth());
  updateCounter = 0;
}

TScriptEdFrame::~TScriptEdFrame() {
  // If a newer frame has taken over, its callbacks and pointer must survive the end of this one.
  if (ScriptEdFrame == this) {
    ScriptEd_InstallFrame(nullptr);
    ScriptEdFrame = nullptr;
  }
}

// The one place where the debugger pane is made; the pane's own class takes
// the plain widget's place here.
QWidget* TScriptEdFrame::CreateDebugPane(QWidget* parent) {
  // The result is returned as a plain QWidget, but the splitter and menu handlers cast DebugPane
  // back to ScriptDebugPane without a check, so it has to stay that class or one derived from it.
  auto* pane = new ScriptDebugPane(parent);
  // The frame's tool bar holds the view box and the history buttons.
  pane->CB_DebugView->hide();
  pane->Btn_DebugViewBack->hide();
  pane->Btn_DebugViewForward->hide();
  SetPaneStepHook([](QWidget* w) {
    // The hook is called with DebugPane, which makes this cast valid.
    auto* p = static_cast<ScriptDebugPane*>(w);
    p->RefreshStep();
    p->UpdateHistoryButtons();
  });
  return pane;
}

void TScriptEdFrame::SetPaneStepHook(void (*hook)(QWidget*)) { g_paneStep = hook; }

void TScriptEdFrame::BuildToolBar() {
  // Gives each action its object name and connects it with the frame as context, so the connection
  // ends with the frame.
  auto add = [this](const char* name, const char* text, const char* hint, auto handler) {
    QAction* a = ToolBar1->addAction(QString::fromLatin1(text));
    a->setObjectName(name);
    a->setToolTip(TrQ(hint));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  Btn_Run = add("Btn_Run", "Run", "Run script (F9)", [this] { RunScript(); });
  Btn_Stop = add("Btn_Stop", "Stop", "Stop / Reset script / Re-Compile", [this] { StopClick(); });
  Btn_Step = add("Btn_Step", "Step", "Single Step (F7)", [this] { StepScript(SC_STEP); });
  Btn_StepOver = add("Btn_StepOver", "Over", "Step Over (F8)", [this] { StepScript(SC_STEP | SC_STEP_OVER); });
  Btn_StepOut = add("Btn_StepOut", "Out", "Step Out", [this] { StepScript(SC_STEP | SC_STEP_OUT); });
  Btn_Disassembly = add("Btn_Disassembly", "CPU", "Show \"CPU\" (disassembly view)", [this] {
    // The handler only changes DbgView. The pane and the view box follow at the next
    // PeriodicUpdate(), which compares or takes these values.
    if (DbgView.currentView == DBGV_DISASSEMBLY) {
      DbgView.currentView = DBGV_HIDDEN;
    } else {
      DbgView.currentView = DBGV_DISASSEMBLY;
      DbgView.disasmTarget = -1;
      DbgView.disasmSelection = 1;
    }
    DbgView.showAgain = 1;
  });
  Btn_Menu = add("Btn_Menu", "Menu", "menu with 'advanced' functions", [this] {
    // The captions show current fonts and memory figures, so they are written just before the menu
    // opens.
    FillScriptPopup();
    PM_Script->popup(QCursor::pos());
  });
  ToolBar1->addSeparator();
  Btn_Find = add("Btn_Find", "Find", "Find Text (CTRL-F)", [this] { OpenFindDialog(false); });
  Btn_Cut = add("Btn_Cut", "Cut", "Cut (selected text in script editor, to clipboard)", [this] { Editor->cut(); });
  Btn_Copy = add("Btn_Copy", "Copy", "Copy (text from script editor)", [this] { Editor->copy(); });
  Btn_Paste = add("Btn_Paste", "Paste", "Paste (clipboard into script editor)", [this] { Editor->paste(); });
  Btn_Undo = add("Btn_Undo", "Undo", "Undo", [this] { UndoClick(); });
  Btn_Redo = add("Btn_Redo", "Redo", "Redo", [this] { RedoClick(); });
  ToolBar1->addSeparator();
  Btn_Load = add("Btn_Load", "Import", "Import script from text file", [this] {
    QFileDialog d(this, TrQ("Import script from text file"), QString::fromLocal8Bit(ToolDirs.Programs));
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setFileMode(QFileDialog::ExistingFile);
    d.setDefaultSuffix("TXT");
    d.setNameFilters({"Plain text files (*.txt *.TXT)", "XCP/CPP Measurement signatures (*.sig *.SIG)",
                      "All supported types (*.txt *.sig *.TXT *.SIG)"});
    if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
      ImportFile(d.selectedFiles().first().toLocal8Bit().constData());
  });
  Btn_Save = add("Btn_Save", "Export", "Export script as text file or syntax-highlighted RTF or HTML", [this] {
    QFileDialog d(this, TrQ("Export script as text file or HTML"));
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix("TXT");
    // The order is fixed: the position in this list plus 1 is the filterIndex of ExportFile().
    // "Rich Text" at position 1 becomes 2. A filter that is not found gives -1 + 1 = 0, for which
    // ExportFile() writes nothing.
    const QStringList filters = {"Plain text files (*.txt)",
                                 "Rich Text (*.rtf)",
                                 "HTML, coloured syntax, with help links (*.htm)",
                                 "HTML, black and white, with help links (*.htm)",
                                 "HTML, coloured syntax, without links (*.htm)",
                                 "HTML, black and white, without links (*.htm)"};
    d.setNameFilters(filters);
    d.selectFile("script.txt");
    if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
      ExportFile(d.selectedFiles().first().toLocal8Bit().constData(),
                 int(filters.indexOf(d.selectedNameFilter())) + 1);
  });
  Btn_Help = add("Btn_Help", "Help", "Help", [this] { PM_Help->popup(QCursor::pos()); });
  ToolBar1->addSeparator();
  CB_DebugView = new QComboBox(ToolBar1);
  CB_DebugView->setObjectName("CB_DebugView");
  // Items are added in the order of the view numbers, so the index of the box is the view itself
  // in both directions.
  for (int i = 0; i < DBGV_COUNT; ++i) CB_DebugView->addItem(QString::fromUtf8(kDebugViewNames[i]));
  connect(CB_DebugView, &QComboBox::activated, this, [this](int index) {
    if (updateCounter > 0) return;
    DbgView.currentView = index;
    DbgView.showAgain = 1;
  });
  Btn_DebugViewBack = add("Btn_DebugViewBack", "<", "back to previous debugger view", [] {
    // Only the view goes into this entry, with zeros for the rest. If there is nothing to go back
    // to, the call returns false and the view stays as it is.
    ViewHistoryEntry current{DbgView.currentView, 0, 0, 0}, show{};
    if (DbgView_HistoryBack(current, &show)) DbgView.currentView = show.view;
  });
  Btn_DebugViewForward = add("Btn_DebugViewForward", ">", "forward to next debugger view", [] {
    ViewHistoryEntry show{};
    if (DbgView_HistoryForward(&show)) DbgView.currentView = show.view;
  });
  ToolBar1->addWidget(CB_DebugView);
}

void TScriptEdFrame::BuildMenus() {
  PM_Help = new QMenu(this);
  PM_Help->setObjectName("PM_Help");
  static const struct {
    const char* name;
    const char* caption;
    int topic;
  } kHelp[] = {{"MI_HelpOnScripts", "&Help on the script language (overview)", 360},
               {"MI_LanguageReference", "&Language Reference", 365},
               {"MI_KeywordList", "&Keyword List", 366},
               {"MI_HelpProgramFlow", "&Program Flow Control", 368},
               {"MI_HelpOnOtherCommands", "&Other commands and functions", 369},
               {"MI_HelpOnEventHandling", "&Event Handling (in the script language)", 375},
               {"MI_HelpOnScriptEditor", "&Script Editor", 380},
               {"MI_HelpOnDebugging", "&Debugging", 385}};
  for (const auto& h : kHelp) {
    QAction* a = PM_Help->addAction(TrQ(h.caption));
    a->setObjectName(h.name);
    // Copied into the handler by value, so the handler needs nothing of the loop after
    // BuildMenus() has returned.
    const int topic = h.topic;
    connect(a, &QAction::triggered, this, [topic] { Help_ShowTopic(topic); });
  }

  PM_Script = new QMenu(this);
  PM_Script->setObjectName("PM_Script");
  // The object name is the key by which FindAction() finds the entry again to set its caption.
  // Renaming an entry here needs the same change in the functions that fill the popups.
  auto item = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
    QAction* a = menu->addAction(TrQ(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  // The handlers copy this lambda, because they run long after this local variable is gone. It
  // repaints the sidebar and has the selection in the disassembly view refreshed.
  auto marksChanged = [] {
    ScriptEd_RequestSidebarRedraw();
    DbgView.disasmSelection = 1;
  };
  item(PM_Script, "MI_ClearErrors", "Clear &error markers", [marksChanged] {
    ClearScriptLineErrors();
    marksChanged();
  });
  item(PM_Script, "MI_ClearBeenHereMarkers", "Clear '&been-here' markers", [marksChanged] {
    ClearBeenHereMarkers();
    marksChanged();
  });
  item(PM_Script, "MI_RemoveAllBreakpoints", "Remove all &breakpoints", [marksChanged] {
    RemoveAllBreakpoints();
    marksChanged();
  });
  item(PM_Script, "MI_TraceHistoryOptions", "&Options for the Trace History ...",
       [this] { static_cast<ScriptDebugPane*>(DebugPane)->OpenTracePopup(); });
  item(PM_Script, "MI_ClearTraceHistory", "&Clear trace history", [] {
    Trace_Clear();
    DbgView.trace = 1;
  });
  item(PM_Script, "MI_ShowTraceHistory", "&Show trace history", [] {
    DbgView.currentView = DBGV_TRACE_RUNNING;
    DbgView.showAgain = 1;
  });
  item(PM_Script, "MI_ShowDisassembly", "Show &Disassembly / bytecode", [] {
    DbgView.currentView = DBGV_DISASSEMBLY;
    DbgView.disasmTarget = -1;
    DbgView.showAgain = 1;
  });
  item(PM_Script, "MI_ShowWatches", "Show &Watches", [] {
    // The view being left goes into the history only when it is a different one, so repeated use
    // does not pile up equal entries.
    if (DbgView.currentView != DBGV_WATCHES) DbgView_PushHistory({DbgView.currentView, 0, 0, 0});
    DbgView.currentView = DBGV_WATCHES;
    DbgView.watches = 1;
    DbgView.showAgain = 1;
  });
  item(PM_Script, "MI_ShowStackUsage", "Show &Stack usage (in status line)", [this] {
    // The kind is kept, so the refreshes in PeriodicUpdate() go on showing the usage the user
    // chose last.
    usageKind = 0;
    ShowUsage();
  });
  item(PM_Script, "MI_ShowMemoryUsage", "Show &Memory usage", [this] {
    usageKind = 1;
    ShowUsage();
  });
  item(PM_Script, "MI_ScrollToExecPoint", "Show execution point", [this] {
    // GotoLine() ignores a negative line, so with no execution position the editor stays where it
    // is.
    int line = -1;
    GetScriptPosition(&line, nullptr);
    GotoLine(line);
  });
  QAction* highlight =
      item(PM_Script, "MI_UseSyntaxHighlightingEditor", "use syntax-highlighting editor (\"Rich Text\" editor)", [this] {
        // The handler flips the setting itself and does not read the check mark, which
        // FillScriptPopup() sets from the setting each time the menu opens.
        ToolSet.ScriptEditorSyntaxHighlight = !ToolSet.ScriptEditorSyntaxHighlight;
        ApplyAndRefresh();
      });
  highlight->setCheckable(true);
  item(PM_Script, "MI_SelectFontForSource", "Select font for sourcecode", [this] {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, Editor->font(), this, QString(), QFontDialog::DontUseNativeDialog);
    if (!ok) return;
    StrCopyBounded(ToolSet.ScriptEditorFontName, f.family().toLatin1().constData(), 81);
    ToolSet.ScriptEditorFontSize = f.pointSize();
    ApplyAndRefresh();
  });
  item(PM_Script, "MI_SelectFontForDebugger", "Select font for debugger", [this] {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, FontOf(ToolSet.ScriptDebuggerFontName, ToolSet.ScriptDebuggerFontSize, 11),
                                         this, QString(), QFontDialog::DontUseNativeDialog);
    if (!ok) return;
    StrCopyBounded(ToolSet.ScriptDebuggerFontName, f.family().toLatin1().constData(), 81);
    ToolSet.ScriptDebuggerFontSize = f.pointSize();
    ScriptEd_ApplyDebuggerFont();
  });
  // The three entries are created without text. They show values that change, and
  // FillScriptPopup() writes them under these names.
  QMenu* caps = PM_Script->addMenu(TrQ("Target capabilities (concerning scripts)"));
  caps->setObjectName("MI_TargetScriptCapabilities");
  for (const char* name : {"MI_NumScriptVariables", "MI_MaxSourcecodeSize", "MI_MaxBytecodeSize"})
    caps->addAction(QString())->setObjectName(name);
  item(PM_Script, "MI_SaveDebuggerDisplay", "S&ave debugger display as file (RTF)", [this] {
    QFileDialog d(this, TrQ("Save debugger display as text file"));
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix("RTF");
    d.setNameFilters({"Rich Text (*.rtf *.RTF)"});
    d.selectFile("debugger_display.rtf");
    if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
      static_cast<ScriptDebugPane*>(DebugPane)->SaveDisplay(d.selectedFiles().first().toLocal8Bit().constData());
  });

  PM_Sidebar = new QMenu(this);
  PM_Sidebar->setObjectName("PM_Sidebar");
  item(PM_Sidebar, "PM_ToggleBreakpoint", "Toggle breakpoint", [this] {
    // The popup commands of the sidebar and the editor first remove a hint from the status line,
    // so the status text from before it comes back.
    RestoreStatusText();
    // The line was stored by SidebarClicked() when the popup was opened; the test guards the index
    // into the line table.
    if (clickedSidebarLine < 0 || clickedSidebarLine >= SCRIPT_MAX_LINES) return;
    Script_LineTable()[clickedSidebarLine].flags ^= SL_BREAKPOINT;
    ScriptEd_RequestSidebarRedraw();
    LeftMarginImage->update();
  });
  item(PM_Sidebar, "PM_ConditionalBreakpoint", "Define Conditional Breakpoint", [] {})->setEnabled(false);
  item(PM_Sidebar, "PM_ClearBeenHereMarkers", "Clear '&been-here' markers", [this, marksChanged] {
    RestoreStatusText();
    ClearBeenHereMarkers();
    marksChanged();
  });
  item(PM_Sidebar, "PM_RemoveAllBreakpoints", "Remove all &breakpoints", [this, marksChanged] {
    RestoreStatusText();
    RemoveAllBreakpoints();
    marksChanged();
  });
  item(PM_Sidebar, "MI_ShowExecutionPoint", "Show execution point", [this] {
    RestoreStatusText();
    ScrollToExecLine();
  });
  item(PM_Sidebar, "MI_ShowFirstError", "Show first error", [this] {
    RestoreStatusText();
    if (Script_Host()->errorLine > 0) ScrollToLine(Script_Host()->errorLine);
  });
  item(PM_Sidebar, "MI_ShowNextError", "Show next error (or warning)", [this] {
    RestoreStatusText();
    const ScriptLineInfo* lines = Script_LineTableView();
    for (int k = 1; k <= SCRIPT_MAX_LINES; ++k) {
      const int line = (ScriptEd.lastShownLine + k + SCRIPT_MAX_LINES) % SCRIPT_MAX_LINES;
      if (lines[line].errorCode) {
        ScrollToLine(line);
        return;
      }
    }
  });
  item(PM_Sidebar, "PM_HelpOnSidebar", "Help", [] { Help_ShowTopic(382); });

  PM_SourcecodeEditor = new QMenu(this);
  PM_SourcecodeEditor->setObjectName("PM_SourcecodeEditor");
  item(PM_SourcecodeEditor, "PM_SrcEd_AddToWatch", "Add to watch list", [this] {
    RestoreStatusText();
    if (editorWord.empty()) return;
    ScriptEd_AddWatch(editorWord.c_str());
    if (DbgView.currentView != DBGV_WATCHES) DbgView_PushHistory({DbgView.currentView, 0, 0, 0});
    DbgView.currentView = DBGV_WATCHES;
    DbgView.watches = 1;
    DbgView.showAgain = 1;
  });
  item(PM_SourcecodeEditor, "PM_SrcEd_GlobalSearch", "Global search", [this] {
    RestoreStatusText();
    if (!editorWord.empty()) SearchApplicationTextLink(editorWord.c_str(), 4);
  });
  item(PM_SourcecodeEditor, "PM_SrcEd_GoToDefinition", "Go to definition", [this] {
    RestoreStatusText();
    // FillEditorPopup() sets the target for the word under the mouse, or -1 when there is none.
    if (declarationTarget < 0) return;
    ScriptEd_MarkedLine = declarationTarget;
    ScriptEd_RequestSidebarRedraw();
    GotoLine(declarationTarget);
  });
  item(PM_SourcecodeEditor, "PM_SrcEd_Help", "Help", [this] {
    RestoreStatusText();
    ShowHelpForWord(editorWord.c_str());
  });
  item(PM_SourcecodeEditor, "PM_SrcEd_Copy", "&Copy", [this] {
    RestoreStatusText();
    Editor->copy();
  });
  item(PM_SourcecodeEditor, "PM_SrcEd_Paste", "&Paste", [this] {
    RestoreStatusText();
    Editor->paste();
  });
}

// The search also goes into submenus, whose actions are children of a child menu. The callers use
// the result without a null test, so the name must exist.
QAction* FindAction(QMenu* menu, const char* name) { return menu->findChild<QAction*>(name); }

void TScriptEdFrame::FillScriptPopup() {
  FindAction(PM_Script, "MI_UseSyntaxHighlightingEditor")->setChecked(ToolSet.ScriptEditorSyntaxHighlight != 0);
  char text[160];
  std::snprintf(text, sizeof text, TranslateText(0, "Select font for sourcecode : %s, %d pt"),
                ToolSet.ScriptEditorFontName, ToolSet.ScriptEditorFontSize);
  FindAction(PM_Script, "MI_SelectFontForSource")->setText(QString::fromUtf8(text));
  std::snprintf(text, sizeof text, TranslateText(0, "Select font for debugger  : %s, %d pt"),
                ToolSet.ScriptDebuggerFontName, ToolSet.ScriptDebuggerFontSize);
  FindAction(PM_Script, "MI_SelectFontForDebugger")->setText(QString::fromUtf8(text));
  int used = 0, maximum = 0;
  Script_CountGlobals(&used, &maximum);
  std::snprintf(text, sizeof text, "max. nr of &variables = %d, used = %d global variables", 512, used);
  PM_Script->findChild<QAction*>("MI_NumScriptVariables")->setText(QString::fromUtf8(text));
  int kbyte = terminal_constants.steerprg_kbyte;
  // A size outside 1 to 256 kByte is taken as 256.
  if (kbyte < 1 || kbyte > 256) kbyte = 256;
  const int source = StrLenBounded(STOR_GetScriptSource(), STOR_SCRIPT_MAX + 1);
  // Sizes are rounded up: 1 to 1024 bytes give 1 kByte, 1025 give 2, and an empty script gives 0.
  std::snprintf(text, sizeof text, "max. &sourcecode size = %d kByte, used = %d kByte", kbyte, (source + 1023) / 1024);
  PM_Script->findChild<QAction*>("MI_MaxSourcecodeSize")->setText(QString::fromUtf8(text));
  // There may be no script context; the used bytecode is then shown as 0.
  const ScriptContext* ctx = GetScriptRuntime();
  std::snprintf(text, sizeof text, "max. &bytecode memory = %d kByte, used = %d kByte", 128,
                ctx ? (ctx->codeLength + 1023) / 1024 : 0);
  PM_Script->findChild<QAction*>("MI_MaxBytecodeSize")->setText(QString::fromUtf8(text));
}

// Needs the word stored by EditorClicked() for the same position. Entries that need a word are
// disabled when there is none.
void TScriptEdFrame::FillEditorPopup(int32_t line, int32_t column) {
  const QString word = QString::fromStdString(editorWord);
  const bool has = !editorWord.empty();
  char text[512];
  std::snprintf(text, sizeof text, TranslateText(0, "&Add '%s' to watch list"), editorWord.c_str());
  QAction* a = FindAction(PM_SourcecodeEditor, "PM_SrcEd_AddToWatch");
  a->setText(QString::fromUtf8(text));
  a->setEnabled(has);
  std::snprintf(text, sizeof text, TranslateText(0, "&Global search for '%s' (on all pages, in all lines)"),
                editorWord.c_str());
  a = FindAction(PM_SourcecodeEditor, "PM_SrcEd_GlobalSearch");
  a->setText(QString::fromUtf8(text));
  a->setEnabled(has);
  // Reset first, so that a target found for an earlier click cannot be used for this word.
  declarationTarget = -1;
  a = FindAction(PM_SourcecodeEditor, "PM_SrcEd_GoToDefinition");
  ScriptSymbol* symbol = nullptr;
  int keyword = 0;
  char description[256];
  if (has && Script_DescribeSymbol(Script_Host(), line, column, &symbol, &keyword, int(sizeof description),
                                   description, editorWord.c_str()) &&
      symbol && symbol->line >= 0) {
    // Reached only for a symbol with a source line. The caption below prefers "implementation" for
    // something callable, then "definition" for a constant, and "declaration" for the rest.
    declarationTarget = symbol->line;
    const char* format = (symbol->flags & SSYM_CALLABLE)   ? "Go to the implementation of '%s' in line %d"
                         : (symbol->flags & SSYM_CONSTANT) ? "Go to the definition of '%s' in line %d"
                                                           : "Go to the declaration of '%s' in line %d";
    std::snprintf(text, sizeof text, TranslateText(0, format), editorWord.c_str(), symbol->line);
    a->setText(QString::fromUtf8(text));
    a->setEnabled(true);
  } else {
    a->setText(TrQ("Go to definition"));
    a->setEnabled(false);
  }
  std::snprintf(text, sizeof text, TranslateText(0, "Search for '%s' in the help system (browser)"),
                editorWord.c_str());
  a = FindAction(PM_SourcecodeEditor, "PM_SrcEd_Help");
  a->setText(QString::fromUtf8(text));
  a->setEnabled(has);
  // Copy needs a selection and Paste needs text in the clipboard, both checked each time the menu
  // opens.
  FindAction(PM_SourcecodeEditor, "PM_SrcEd_Copy")->setEnabled(Editor->textCursor().hasSelection());
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  FindAction(PM_SourcecodeEditor, "PM_SrcEd_Paste")->setEnabled(clip && clip->hasText());
  (void)word;
}

void TScriptEdFrame::FillSidebarPopup(int32_t line) {
  char text[160];
  std::snprintf(text, sizeof text, TranslateText(0, "Toggle breakpoint in line %d"), line);
  QAction* a = FindAction(PM_Sidebar, "PM_ToggleBreakpoint");
  a->setText(QString::fromUtf8(text));
  a->setEnabled(line >= 0 && line < SCRIPT_MAX_LINES);
  const int first = Script_Host()->errorLine;
  std::snprintf(text, sizeof text, TranslateText(0, "Show first error (in line %d)"), first);
  a = FindAction(PM_Sidebar, "MI_ShowFirstError");
  a->setText(QString::fromUtf8(text));
  a->setEnabled(first > 0);
  bool any = false;
  const ScriptLineInfo* lines = Script_LineTableView();
  // Stops at the first line with an error code. This entry looks at the marks in the line table,
  // while "Show first error" uses the error line of the script host.
  for (int i = 0; i < SCRIPT_MAX_LINES && !any; ++i) any = lines[i].errorCode != 0;
  FindAction(PM_Sidebar, "MI_ShowNextError")->setEnabled(any);
}

void TScriptEdFrame::SidebarClicked(int32_t line, Qt::MouseButton button, QPoint globalPos) {
  if (line < 0 || line >= SCRIPT_MAX_LINES) return;
  // Stored before the popup opens, since its commands act on this line and not on the mouse
  // position at the time they are chosen.
  clickedSidebarLine = line;
  // The left button toggles the breakpoint at once; any other button opens the popup for the line.
  if (button == Qt::LeftButton) {
    Script_LineTable()[line].flags ^= SL_BREAKPOINT;
    ScriptEd_RequestSidebarRedraw();
    LeftMarginImage->update();
  } else {
    FillSidebarPopup(line);
    PM_Sidebar->popup(globalPos);
  }
}

void TScriptEdFrame::EditorClicked(int32_t line, int32_t column) {
  // Stays until the next click. It is empty where no word is found, which the popup commands test.
  editorWord = ScriptEd_WordAt(LineBytes(line), column);
}

// ---- text and status ----

std::string TScriptEdFrame::LineBytes(int32_t n) const {
  // A line number the editor does not have gives an empty string, so callers need no check of
  // their own.
  const QTextBlock block = Editor->document()->findBlockByNumber(n);
  if (!block.isValid()) return "";
  return Encode(block.text());
}

// Puts a CR LF between lines and none behind the last: the lines "a" and "b" give 4 bytes, an
// empty editor gives 0. This length is the one tested against the limit of the script source.
std::string TScriptEdFrame::SourceBytes() const {
  std::string out;
  for (QTextBlock b = Editor->document()->begin(); b.isValid(); b = b.next()) {
    if (b != Editor->document()->begin()) out += "\r\n";
    out += Encode(b.text());
  }
  return out;
}

// Line and column both count from 0. The column is also the byte offset in LineBytes().
int32_t TScriptEdFrame::CaretLine() const { return Editor->textCursor().blockNumber(); }
int32_t TScriptEdFrame::CaretColumn() const { return Editor->textCursor().positionInBlock(); }

void TScriptEdFrame::SetStatusText(int32_t kind, const char* text) {
  // The kind tells PeriodicUpdate() what it may replace: 0 idle, 1 running, 2 waiting, 3 a message
  // from compiling or run control, 4 stack usage, 5 memory usage, 6 a mouse hint. Setting a text
  // with the wrong kind would let it be overwritten or keep it standing.
  ScriptEd.statusKind = kind;
  Panels[2]->setText(QString::fromUtf8(text ? text : ""));
}

QString TScriptEdFrame::PanelText(int panel) const { return panel >= 0 && panel < 3 ? Panels[panel]->text() : ""; }

void TScriptEdFrame::RestoreStatusText() {
  // Only a hint is taken back. If another text has replaced the hint meanwhile, the kind is no
  // longer 6 and that newer text stays.
  if (ScriptEd.statusKind != 6) return;
  ScriptEd.statusKind = savedKind_;
  Panels[2]->setText(savedStatus_);
}

void TScriptEdFrame::AfterKey() {
  UpdateEditPanel();
  const int first = Editor->cursorForPosition(QPoint(0, 0)).blockNumber();
  if (first != lastFirstVisible) {
    // scrolled by keys: the sidebar follows after a short delay
    ScriptEd_RequestSidebarRedraw();
    // Counted down once in each PeriodicUpdate(), so the delayed redraw comes after 5 calls, and
    // holding a key down starts the count again.
    ScriptEd.sidebarDelay = 5;
  }
}

void TScriptEdFrame::UpdateEditPanel() {
  char text[64];
  std::snprintf(text, sizeof text, "Edit %d : %d%s", CaretLine(), CaretColumn(), overwrite ? " ovr" : "");
  Panels[0]->setText(QString::fromLatin1(text));
}

void TScriptEdFrame::ShowUsage() {
  ScriptContext* ctx = GetScriptRuntime();
  const std::string text = usageKind == 1 ? DbgView_MemoryUsage(ctx) : DbgView_StackUsage(ctx);
  // Kinds 4 and 5 let PeriodicUpdate() recognise the usage text later and bring its numbers up to
  // date.
  SetStatusText(usageKind == 1 ? 5 : 4, text.c_str());
}

void TScriptEdFrame::ApplySourceFont() {
  QFont f = FontOf(ToolSet.ScriptEditorFontName, ToolSet.ScriptEditorFontSize, 10);
  // Set again here because the fallback font from FontOf() comes without this hint.
  f.setStyleHint(QFont::TypeWriter);
  Editor->setFont(f);
  // The sidebar measures its digits with the editor's font, so its width has to follow a font
  // change.
  LeftMarginImage->UpdateWidth();
}

// ---- loading and storing ----

void TScriptEdFrame::LoadEditorText(const QString& text) {
  // While the counter is above 0, ContentsChanged() returns at once. Otherwise loading would count
  // as an edit and mark the application as modified later.
  ++loading_;
  Editor->setPlainText(text);
  --loading_;
}

void TScriptEdFrame::ShowScriptSource(int highlight) {
  // Remembered so that only a wait box opened by this call is closed again; one shown by a caller
  // stays.
  const bool waitWasShown = PleaseWait_Visible();
  const uint64_t start = Clock_Micros();
  ApplySourceFont();
  const char* source = STOR_GetScriptSource();
  const int size = StrLenBounded(source, STOR_SCRIPT_MAX + 1);
  QString text = FromCp1252(source, size);
  // The editor holds plain line breaks, and SourceBytes() puts the CR LF back when the text is
  // stored.
  text.replace("\r\n", "\n");
  if (highlight) {
    if (size > 2000) {
      PleaseWait_Begin(0, nullptr, "Updating script display..", "please wait", nullptr);
      PleaseWait_Pump();
    }
    // Off during the load, then the whole text is coloured in one go. Turning it on again also
    // makes later typing recolour the changed lines.
    colouring_ = false;
    LoadEditorText(text);
    colouring_ = true;
    ColourRange(0, Editor->document()->characterCount() - 1);  // one classifier pass over every line
    if (!waitWasShown && PleaseWait_Visible()) PleaseWait_End();
    const double seconds = double(Clock_Micros() - start) / 1e6;
    // slowHighlight is 0 while nothing slow was seen, 1 after a slow pass, 2 when the user turned
    // colouring off and -1 when he kept it. Testing for 0 logs the warning once and not at every
    // reload.
    if (seconds >= 2.0 && ScriptEd.slowHighlight == 0) {
      ScriptEd.slowHighlight = 1;
      LogPrintf(MSG_LEVEL_WARNING, "Updating the syntax-highlighted script took %.1lf seconds - suggest to turn this feature off !",
                seconds);
    }
  } else {
    // Stays off after the load, so typing is not coloured either while the setting is off.
    colouring_ = false;
    LoadEditorText(text);
  }
  lineCount = Editor->blockCount();
  LeftMarginImage->UpdateWidth();
  // Editor and stored source are now the same, so there is no edit to store, the reload request is
  // met, and the text kept for Redo no longer belongs to this script.
  ScriptEd.sourceEdited = 0;
  ScriptEd.generation = ApplicationGeneration;
  ScriptSourceReloaded = 0;
  redoText_.clear();
  ScriptEd_RequestSidebarRedraw();
}

bool TScriptEdFrame::FollowApplication() {
  // ApplicationGeneration differs after a change of application. ShowScriptSource() below stores
  // the new value, so the work is done once per change and the function returns false on the calls
  // in between.
  if (ScriptEd.generation == ApplicationGeneration) return false;
  // another application was loaded, created or cleared: nothing of the old
  // one's script stays in view (its text, status, error, marks, position)
  ScriptEd.statusKind = 0;
  // markers of a compilation made after the switch (a load compiles) stay
  if (ScriptEd.markersGeneration != ApplicationGeneration) ScriptEd.markersValid = 0;
  // Both positions belong to the old script. With -1 nothing is scrolled to until a new position
  // is known.
  ScriptEd.execLine = ScriptEd.lastShownLine = -1;
  for (QLabel* panel : Panels) panel->clear();
  if (!STOR_GetScriptSource()[0]) ClearScriptLineErrors();  // nothing was compiled for an empty script
  ShowScriptSource(ToolSet.ScriptEditorSyntaxHighlight);
  // Each of these flags asks for one debugger view to be rebuilt, as their contents came from the
  // old application.
  DbgView.disasmRebuild = DbgView.disasmSelection = DbgView.textPanel = DbgView.stack = DbgView.symbols = 1;
  DbgView.watches = DbgView.memoryBlocks = 1;
  return true;
}

void TScriptEdFrame::StoreAndCompile() {
  FollowApplication();  // the editor never stores another application's text into this one
  // Taken after FollowApplication(), which may just have replaced the editor's text.
  const std::string text = SourceBytes();
  if (!ScriptEd_SourceFits(int32_t(text.size()))) {
    // refused before the application's source is touched: editor and source keep their texts
    char message[256];
    std::snprintf(message, sizeof message,
                  TranslateText(0, "The script has %d characters, the script source holds fewer than %d.\r\n"
                                   "It was not stored."),
                  int(text.size()), STOR_SCRIPT_MAX);
    ShowMessageBox(message, "Script Editor", MB_OK | MB_ICONWARNING, 0);
    SetStatusText(3, message);
    return;
  }
  // If the source cannot be opened for writing, nothing is stored or compiled and sourceEdited
  // stays set, so the next attempt tries again.
  if (!STOR_BeginScriptSource()) return;
  STOR_AppendScriptSource(text.data(), int(text.size()));
  STOR_EndScriptSource();
  ScriptSourceReloaded = 0;  // the editor holds this text already
  char message[512];
  int line = -1;
  ScriptControl(SC_COMPILE, 0, &line, message, sizeof message);
  // The markers in the sidebar are declared valid only after the compilation, since they describe
  // the compiled text.
  ScriptEd_MarkersCompiled();
  ScriptEd_RequestSidebarRedraw();
  if (message[0]) SetStatusText(3, message);
  UpdateEditPanel();
  // Compiling an unchanged text does not mark the application as modified. The flag is cleared
  // here, so RunScript() and StepScript() do not store the same text twice.
  if (ScriptEd.sourceEdited) {
    MarkApplicationModified();
    ScriptEd.sourceEdited = 0;
  }
  lineCount = Editor->blockCount();
}

void TScriptEdFrame::ApplyAndRefresh() {
  // Positions are kept as plain numbers, because reloading the text would move every cursor to the
  // start.
  const QTextCursor c = Editor->textCursor();
  const int start = c.selectionStart(), length = c.selectionEnd() - c.selectionStart();
  const int scroll = Editor->verticalScrollBar()->value();
  // Must come before ShowScriptSource(), which loads the editor from the stored source; edits not
  // yet stored would be lost.
  StoreAndCompile();
  ShowScriptSource(ToolSet.ScriptEditorSyntaxHighlight);
  QTextCursor back(Editor->document());
  // The last valid position is characterCount() - 1, since the count includes the final paragraph
  // end. Limiting both ends to it covers a text that became shorter.
  back.setPosition(std::min(start, Editor->document()->characterCount() - 1));
  back.setPosition(std::min(start + length, Editor->document()->characterCount() - 1), QTextCursor::KeepAnchor);
  Editor->setTextCursor(back);
  // Restored last, as setting the cursor may scroll the view to the caret.
  Editor->verticalScrollBar()->setValue(scroll);
}

void TScriptEdFrame::ContentsChanged(int position, int, int added) {
  if (loading_) return;
  // The number of removed characters is not needed: after a deletion, added is 0 and the line left
  // at position is coloured.
  if (colouring_) ColourRange(position, position + added);
  NoteEdit();
}

void TScriptEdFrame::NoteEdit() {
  ScriptEd.sourceEdited = 1;
  // The markers belong to the compiled text and are wrong after the first change. The redraw is
  // requested only at that change and not with every key.
  if (ScriptEd.markersValid) {
    ScriptEd.markersValid = 0;
    ScriptEd_RequestSidebarRedraw();
  }
}

void TScriptEdFrame::UndoClick() {
  // The whole text before the undo is kept, and only for the latest one. RedoClick() brings back
  // this text and does not use the redo list of the editor.
  redoText_ = Editor->toPlainText();
  Editor->undo();
}

void TScriptEdFrame::RedoClick() {
  // Nothing worth restoring is stored before the first Undo or after a reload.
  if (redoText_.size() <= 1) return;
  QTextCursor c(Editor->document());
  c.select(QTextCursor::Document);
  c.insertText(redoText_);  // one step of the editor's own undo, and an edit
}

int TScriptEdFrame::ImportFile(const char* path) {
  std::string bytes;
  // 0 means the file was read and -2 that it is too large. Other failures return 0 further down
  // without a message.
  const int result = ScriptEd_ReadImportFile(path, &bytes);
  QString text = FromCp1252(bytes.data(), int(bytes.size()));
  text.replace("\r\n", "\n");
  // Counts each line break as two characters, the way SourceBytes() will write it, so the test
  // sees the size that would be stored. The text "a", line break, "b" counts as 4.
  int crlfSize = 0;
  for (QChar c : text) crlfSize += c == '\n' ? 2 : 1;
  if (result == -2 || (result == 0 && !ScriptEd_SourceFits(crlfSize))) {
    char message[256];
    std::snprintf(message, sizeof message,
                  TranslateText(0, "The file is too large for the script source (fewer than %d characters).\r\n"
                                   "Nothing was imported."),
                  STOR_SCRIPT_MAX);
    ShowMessageBox(message, "Script Editor", MB_OK | MB_ICONWARNING, 0);
    return 0;
  }
  if (result != 0) return 0;
  colouring_ = false;
  // loading_ is not raised here, unlike in LoadEditorText(), so the change counts as an edit.
  Editor->setPlainText(text);  // an edit: the application's script changes
  NoteEdit();
  StoreAndCompile();
  return 1;
}

// 1 writes plain text, 2 RTF and 3 to 6 the four HTML forms; any other index writes nothing and
// returns 0. Text and RTF come from the editor as it stands.
int TScriptEdFrame::ExportFile(const char* path, int filterIndex) {
  if (filterIndex == 1) {
    const std::string text = SourceBytes();
    return ScriptEd_ExportText(path, text.data(), int32_t(text.size()));
  }
  if (filterIndex == 2) {
    const std::string text = SourceBytes();
    std::string rtf;
    if (ToolSet.ScriptEditorSyntaxHighlight) {
      rtf = ScriptEd_RenderHighlightedSource(text.c_str(), Editor->font().family().toLatin1().constData(),
                                             ToolSet.ScriptEditorFontSize >= 6 ? ToolSet.ScriptEditorFontSize : 10);
    } else {
      // A small buffer that is emptied into rtf by each flush, so the document can grow beyond
      // 1024 bytes.
      char storage[1024];
      RtfBuf buf;
      RtfBuf_Init(&buf, storage, int32_t(sizeof storage), &rtf);
      RtfBuf_BeginDocument(&buf, "Courier New", 10);
      RtfBuf_Flush(&buf);
      ScriptEd_ForEachLine(text.data(), int32_t(text.size()), [&](int32_t, const char* line, int32_t length) {
        for (int32_t i = 0; i < length; ++i) {
          // One character can need several bytes in RTF, for example a backslash or a letter above
          // 0x7F, so room is made before it is appended.
          if (buf.length + 8 >= buf.capacity) RtfBuf_Flush(&buf);
          ScriptEd_AppendRtfChar(&buf, line[i]);
        }
        RtfBuf_Append(&buf, "\\par ");
        RtfBuf_Flush(&buf);
      });
      RtfBuf_Append(&buf, "\\par }");
      RtfBuf_Flush(&buf);
    }
    return ScriptEd_WriteFile(path, rtf);
  }
  if (filterIndex >= 3 && filterIndex <= 6) {
    // HTML is made from the stored source and not from the editor, so the editor's text has to be
    // stored first.
    StoreAndCompile();
    // Indexed by filterIndex - 3 in the order of the dialog's filters. By those filters, bit 0
    // stands for colours and bit 1 for help links: filter 4, black and white with links, gives 2,
    // and filter 5, coloured without links, gives 1.
    static const int kModes[] = {3, 2, 1, 0};
    return ScriptEd_ExportHtml(path, STOR_GetScriptSource(), kModes[filterIndex - 3]);
  }
  return 0;
}

// ---- run control ----

void TScriptEdFrame::RunScript() {
  int mask = SC_RUN;
  // Edits not yet stored are compiled first; otherwise the script would run in its old form, with
  // line numbers that do not match the editor.
  if (ScriptEd.sourceEdited) {
    StoreAndCompile();
    mask |= SC_COMPILE;
  }
  // Cleared first, so a double click on the status line cannot jump to the line of an earlier
  // message.
  ScriptEd.statusTargetLine = -1;
  char message[512];
  int line = -1;
  ScriptControl(mask, 0, &line, message, sizeof message);
  if (message[0]) {
    SetStatusText(3, message);
    ScriptEd.statusTargetLine = line;
  } else {
    SetStatusText(1, "script running...");
  }
  ScriptEd_RunState = 1;  // running under the debugger (again)
}

void TScriptEdFrame::StepScript(int step) {
  int mask = step;
  if (ScriptEd.sourceEdited) {
    StoreAndCompile();
    mask |= SC_COMPILE;
  }
  char message[512];
  int line = -1;
  ScriptControl(mask, 0, &line, message, sizeof message);
  if (message[0]) SetStatusText(3, message);
  else ShowUsage();
  // After a step the values and the selected instruction may have changed, so these views are
  // rebuilt at the next update.
  DbgView.disasmSelection = 1;
  DbgView.watches = 1;
  DbgView.symbols = 1;
  // Asks PeriodicUpdate() to scroll to the new execution line. ScrollToExecLine() clears it, so
  // the user can scroll freely afterwards.
  ScriptEd.followExec = 1;
}

void TScriptEdFrame::StopClick() {
  // Saved because the source may be loaded again below, which moves the caret and the view to the
  // start.
  const int selection = Editor->textCursor().selectionStart();
  const int scroll = Editor->verticalScrollBar()->value();
  bool compiled = false;
  if (ScriptEd.sourceEdited) {
    StoreAndCompile();
    VariablesChangedLink();
    compiled = true;
  }
  char message[512];
  int line = -1;
  int errorLine = -1;
  // The button has two effects: a running script is stopped, and one that does not run is reset
  // and compiled again.
  if (ScriptRuns()) {
    ScriptControl(SC_STOP | (compiled ? SC_COMPILE : 0), 0, &line, message, sizeof message);
    if (message[0]) SetStatusText(3, message);
    else SetStatusText(0, "script stopped.");
  } else {
    const bool shift = shiftHeld || (QApplication::keyboardModifiers() & Qt::ShiftModifier);
    const int restart = shift ? CaretLine() : 0;
    const int result = ScriptControl(SC_RESET | SC_REPOSITION | SC_COMPILE, restart, &line, message, sizeof message);
    ScriptEd_MarkersCompiled();
    ScriptEd_RequestSidebarRedraw();
    // Set only when the reset reports a problem with a known line. It then decides below that the
    // caret goes to the error and not back to its old place.
    if (result && Script_Host()->errorLine > 0) errorLine = Script_Host()->errorLine;
    if (message[0]) SetStatusText(3, message);
    else ShowUsage();
  }
  DbgView.disasmSelection = 1;
  if (ToolSet.ScriptEditorSyntaxHighlight) {
    // Reset to 0 so that ShowScriptSource() measures again; a 1 afterwards means that this very
    // pass was slow.
    if (ScriptEd.slowHighlight == 1) ScriptEd.slowHighlight = 0;
    ShowScriptSource(1);
    if (errorLine < 0) {
      QTextCursor c(Editor->document());
      c.setPosition(std::min(selection, Editor->document()->characterCount() - 1));
      Editor->setTextCursor(c);
      Editor->verticalScrollBar()->setValue(scroll);
    }
    if (ScriptEd.slowHighlight == 1) {
      const char* question =
          Language == LANGUAGE_GERMAN ? "Die Syntax-Hervorhebung per 'Rich Text'-Editor\r\nscheint auf diesem PC sehr langsam zu "
                           "sein.\r\nMöchten Sie deses Feature nun abschalten ?"
                         : "The syntax highlighting 'Rich Text' editor\r\nseems to be utterly slow on this PC.\r\nDo "
                           "you want to turn off syntax highlighting now ?";
      const int answer = ShowMessageBox(question, "Script Editor", MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION, 0);
      if (answer == mrYes) {
        // Both answers leave a value other than 0 or 1, so the question is not asked again while
        // that value stands.
        ScriptEd.slowHighlight = 2;
        ToolSet.ScriptEditorSyntaxHighlight = 0;
        ApplyAndRefresh();
      } else {
        ScriptEd.slowHighlight = -1;
      }
    }
  }
  // Comes last, because the reload above would lose the caret position.
  if (errorLine >= 0) GotoLine(errorLine);
}

// ---- navigation ----

void TScriptEdFrame::GotoLine(int32_t line) {
  // Callers pass -1 for "no position", and nothing changes then.
  if (line < 0) return;
  DbgView.disasmSelection = 1;
  const QTextBlock block = Editor->document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  Editor->setTextCursor(QTextCursor(block));
  Editor->ensureCursorVisible();
  UpdateEditPanel();
}

void TScriptEdFrame::ScrollToLine(int32_t line) {
  if (line < 0) return;
  int target = line;
  if (line > ScriptEd.lastShownLine && ScriptEd.lastShownLine >= 0) target = line + 1;
  QTextBlock block = Editor->document()->findBlockByNumber(target);
  // Behind the last line there is no next one, so the wanted line itself is used.
  if (!block.isValid()) block = Editor->document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  Editor->setTextCursor(QTextCursor(block));
  Editor->ensureCursorVisible();
  // Stores the wanted line and not the caret's, since PeriodicUpdate() compares this value with
  // the execution line.
  ScriptEd.lastShownLine = line;
}

void TScriptEdFrame::ScrollToExecLine() {
  ScrollToLine(ScriptEd.execLine);
  ScriptEd.followExec = 0;
}

int32_t TScriptEdFrame::FindDeclaration(const char* name, const char* keyword) {
  return ScriptEd_FindDeclaration(name, keyword);
}

// Returns 1 when the key was used up and 0 when the caller should pass it on. Ctrl is only noted,
// and F1 and F3 need a word that BuildHint() found to have help.
int TScriptEdFrame::HandleFunctionKey(int key) {
  switch (key) {
    case Qt::Key_F1:
    case Qt::Key_F3:
      if (helpWord.empty()) return 0;
      ShowHelpForWord(helpWord.c_str());
      return 1;
    case Qt::Key_F7: StepScript(SC_STEP); return 1;
    case Qt::Key_F8: StepScript(SC_STEP | SC_STEP_OVER); return 1;
    case Qt::Key_F9: RunScript(); return 1;
    case Qt::Key_Control: ctrlHeld = true; return 0;
    default: return 0;
  }
}

void TScriptEdFrame::SetDebuggerWidth(int32_t width) {
  // Widths that leave 100 pixels or less on either side are ignored and the present sizes stay. In
  // a frame 800 wide, 101 to 699 are accepted.
  if (!(width > 100 && width < this->width() - 100)) return;
  ++updateCounter;
  const int total = Splitter1->width();
  // The handle takes its part too: with a total of 800, a pane of 300 and a handle of 4, the
  // editor gets 496.
  Splitter1->setSizes({std::max(0, total - width - Splitter1->handleWidth()), width});
  --updateCounter;
}

void TScriptEdFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SetDebuggerWidth(ScriptEdFrame_DebuggerWidth());  // the pane keeps its width, the editor takes the rest
  if (Editor->blockCount() > 0) LeftMarginImage->update();
}

void TScriptEdFrame::ShowHelpForWord(const char* word) {
  // Null and words shorter than three characters are ignored.
  if (!word || std::strlen(word) < 3) return;
  char anchor[256];
  StrCopyBounded(anchor, word, int(sizeof anchor));
  // The help anchors use an underscore in place of the dot, so "ab.cd" is looked up as "ab_cd".
  for (char* p = anchor; *p; ++p)
    if (*p == '.') *p = '_';
  char file[256];
  Help_InsertLanguageNumber("scripting_NN.htm", Language, file);
  std::string text = std::string("Launching HTML browser for help on '") + word + "'";
  // The present kind is passed again, so the text changes but PeriodicUpdate() goes on treating
  // the status as before.
  SetStatusText(ScriptEd.statusKind, text.c_str());
  // Paints at once, so the message is visible while the browser is being started.
  repaint();
  Help_OpenInBrowser(file, anchor);
}

// ---- find ----

void TScriptEdFrame::OpenFindDialog(bool inPane) {
  // Read by FindText() at each search, so the one dialog serves both the source and the debugger
  // pane, and opening it for the other one redirects later searches.
  findInPane = inPane;
  if (!FindDialog1) FindDialog1 = new ScriptFindDialog(this);  // made on first use
  FindDialog1->setWindowTitle(inPane ? QString::fromUtf8(TranslateText(0, "Find text in the debugger output window"))
                                     : QString::fromUtf8(TranslateText(0, "Find text in the script sourcecode")));
  const QString selected = Editor->textCursor().selectedText();
  // A selection over several lines contains paragraph separators and cannot match in a one-line
  // search field, so the field keeps its last text then.
  if (!inPane && !selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
    FindDialog1->text->setText(selected);
  FindDialog1->show();
  FindDialog1->raise();
}

// Returns 1 with the hit selected, or 0 when the text is empty, not found or the user declines to
// start over.
int TScriptEdFrame::FindText(const QString& text, bool wholeWord, bool matchCase) {
  if (text.isEmpty()) return 0;
  QTextDocument::FindFlags flags;
  if (wholeWord) flags |= QTextDocument::FindWholeWords;
  if (matchCase) flags |= QTextDocument::FindCaseSensitively;
  // Which kind of text widget the pane contains is found out here. If it has neither kind, the
  // search falls back to the source editor.
  QTextEdit* paneText = findInPane ? DebugPane->findChild<QTextEdit*>() : nullptr;
  QPlainTextEdit* panePlain = findInPane && !paneText ? DebugPane->findChild<QPlainTextEdit*>() : nullptr;
  QTextDocument* doc = paneText ? paneText->document() : panePlain ? panePlain->document() : Editor->document();
  auto cursor = [&] {
    return paneText ? paneText->textCursor() : panePlain ? panePlain->textCursor() : Editor->textCursor();
  };
  auto setCursor = [&](const QTextCursor& c) {
    if (paneText) {
      paneText->setTextCursor(c);
      paneText->setFocus();
      paneText->ensureCursorVisible();
    } else {
      QPlainTextEdit* e = panePlain ? panePlain : Editor;
      e->setTextCursor(c);
      e->setFocus();
      e->ensureCursorVisible();
    }
  };
  for (;;) {
    const QTextCursor from = cursor();
    // A hit is left selected, and the next search starts at its end; starting at its beginning
    // would find the same place again.
    const QTextCursor hit = doc->find(text, from.hasSelection() ? from.selectionEnd() : from.position(), flags);
    if (!hit.isNull()) {
      setCursor(hit);
      return 1;
    }
    const std::string question = std::string(TranslateText(0, "Search string \"")) + text.toStdString() +
                                 TranslateText(0, "\" not found.") + TranslateText(0, "\r\n  Start new search at the top ?");
    if (ShowMessageBox(question.c_str(), nullptr, MB_YESNO | MB_ICONQUESTION, 0) != mrYes) {
      if (FindDialog1) FindDialog1->close();
      return 0;
    }
    // Puts the cursor to the top, and the next round of the loop then finds and selects the first
    // hit.
    setCursor(QTextCursor(doc));
    if (doc->find(text, 0, flags).isNull()) {  // nothing anywhere: one question only
      if (FindDialog1) FindDialog1->close();
      return 0;
    }
  }
}

// ---- Tab ----

void TScriptEdFrame::TabKey() {
  ++updateCounter;
  const QTextCursor c = Editor->textCursor();
  // ScriptEd_TabMove() decides from column, tab width and direction whether blanks are inserted or
  // the caret only moves to another column.
  const TabMove move = ScriptEd_TabMove(c.positionInBlock(), ToolSet.ScriptEditorTabWidth, shiftHeld,
                                        overwrite && ToolSet.ScriptEditorTabLikeBorland);
  QTextCursor n = c;
  n.clearSelection();
  if (move.blanks > 0) {
    // With the selection cleared, the blanks are inserted at the caret and selected text is not
    // replaced.
    n.setPosition(c.block().position() + c.positionInBlock());
    n.insertText(QString(move.blanks, ' '));
  } else {
    // The length of a block includes its paragraph end, which is no column of the line.
    const int length = c.block().length() - 1;
    if (move.column > length) {
      // the caret moves behind the line end: blanks carry it there
      n.movePosition(QTextCursor::EndOfBlock);
      // Example: a line of 5 characters and a target column of 8 get 3 blanks at the end.
      n.insertText(QString(move.column - length, ' '));
    } else {
      n.setPosition(c.block().position() + move.column);
    }
  }
  Editor->setTextCursor(n);
  --updateCounter;
}

// ---- hints ----

void TScriptEdFrame::StartHint(int32_t line, int32_t column) {
  // Removes the hint of the previous place at once, so a text never stays while it no longer fits
  // the mouse position.
  RestoreStatusText();
  hintLine = line;
  hintColumn = column;
  // Counted down in PeriodicUpdate(). Each new place starts it again, so BuildHint() runs only
  // after the mouse has rested for 5 updates.
  hintCountdown = 5;
}

void TScriptEdFrame::BuildHint() {
  std::string hint;
  if (hintColumn == -1) {
    // The line table may have no entry for the line, so the range is tested before the error code
    // is read.
    if (hintLine >= 0 && hintLine < SCRIPT_MAX_LINES && Script_LineTableView()[hintLine].errorCode) {
      char text[160];
      std::snprintf(text, sizeof text, "%s in line %d",
                    Interp_ErrorText(uint8_t(Script_LineTableView()[hintLine].errorCode)), hintLine);
      hint = text;
    }
  } else if (!Editor->textCursor().hasSelection()) {
    std::string line = LineBytes(hintLine);
    // Keeps any expression taken from the line within the 256 byte buffer below, including its end
    // mark.
    if (line.size() > 255) line.resize(255);
    // To the right of the text the editor reports the column at the line end, so there is no hint
    // in the empty area.
    if (hintColumn + 1 < int32_t(line.size())) {
      helpWord.clear();
      // the expression reaches to the end of the word under the mouse
      int32_t end = hintColumn;
      while (end < int32_t(line.size()) &&
             (std::isalnum(static_cast<unsigned char>(line[size_t(end)])) || line[size_t(end)] == '_'))
        ++end;
      int member = 0;
      const char* start = Script_FindExpressionStart(line.c_str(), end, &member);
      char expression[256];
      // The column is counted from the start of the expression: a start at column 4 with the mouse
      // at column 9 gives 5.
      const int relative = start ? hintColumn - int(start - line.c_str()) : hintColumn;
      const char* after = Script_ExpressionAtColumn(start, member, relative, int(sizeof expression), expression);
      if (expression[0]) {
        char description[128];
        ScriptSymbol* symbol = nullptr;
        int flagged = 0;
        bool ok = false;
        // A name followed by a colon is first looked up together with it, and only if that fails
        // without the colon.
        if (after && *after == ':') {
          std::string withColon = std::string(expression) + ":";
          ok = Script_DescribeSymbol(Script_Host(), hintLine, hintColumn, &symbol, &flagged,
                                     int(sizeof description), description, withColon.c_str()) != 0;
        }
        if (!ok)
          ok = Script_DescribeSymbol(Script_Host(), hintLine, hintColumn, &symbol, &flagged, int(sizeof description),
                                     description, expression) != 0;
        if (ok) {
          hint = description;
          // Only words flagged by the lookup are kept for the help keys F1 and F3.
          if (flagged) helpWord = expression;
        }
      }
    }
  }
  if (!hint.empty()) {
    // The text is saved only if it is not itself a hint; otherwise one hint after another would
    // overwrite the real status text.
    if (ScriptEd.statusKind != 6) {
      savedStatus_ = Panels[2]->text();
      savedKind_ = ScriptEd.statusKind;
    }
    SetStatusText(6, hint.c_str());
  } else {
    // Nothing is known about this place, so an older hint must not stay.
    RestoreStatusText();
  }
}

bool TScriptEdFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Editor->viewport()) {
    if (event->type() == QEvent::Wheel) {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      const int lines = ScriptEd_WheelLines(wheel->angleDelta().y());
      // The vertical scroll bar of this editor counts in lines, so the wheel's line count can be
      // added directly.
      Editor->verticalScrollBar()->setValue(Editor->verticalScrollBar()->value() + lines);
      return true;  // whole lines only
    }
    if (event->type() == QEvent::MouseMove) {
      // A new hint starts only when the mouse reaches another character. The event is not
      // consumed, so selecting text with the mouse still works.
      const QTextCursor c = Editor->cursorForPosition(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (c.blockNumber() != hintLine || c.positionInBlock() != hintColumn)
        StartHint(c.blockNumber(), c.positionInBlock());
    }
  }
  if ((watched == StatusBar || watched == Panels[0] || watched == Panels[1] || watched == Panels[2]) &&
      event->type() == QEvent::MouseButtonDblClick) {
    // The target is the line of the last message from RunScript(), or negative when there is none.
    if (ScriptEd.statusTargetLine >= 0) ScrollToLine(ScriptEd.statusTargetLine);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- the periodic update ----

void TScriptEdFrame::PeriodicUpdate() {
  // Comes first, so the steps below do not work with positions and flags of an application that is
  // gone.
  FollowApplication();
  // 1
  ScriptEd.tick = (ScriptEd.tick + 1) & 0x7FFF;
  ScriptEd_CheckDebuggerFont();
  // 2
  int line = -1, pc = 0;
  GetScriptPosition(&line, &pc);
  char text[96];
  std::snprintf(text, sizeof text, "Exec: line %d, PC=%04X", line, pc);
  Panels[1]->setText(QString::fromLatin1(text));
  // The sidebar is repainted only when the position has really changed, and not at each call.
  if (line != ScriptEd.execLine || pc != ScriptEd.execPc) {
    ScriptEd.execLine = line;
    ScriptEd.execPc = pc;
    ScriptEd_RequestSidebarRedraw();
  }
  // 3
  if (ScriptEd.followExec && ScriptEd.lastShownLine != ScriptEd.execLine) ScrollToExecLine();
  // 4
  UpdateEditPanel();
  // 5
  const ScriptContext* ctx = GetScriptRuntime();
  const bool running = ScriptRuns();
  // Only the texts "running" and "waiting" are kept up to date here. Messages, usage texts and
  // hints have other kinds and are not overwritten.
  if (ScriptEd.statusKind == 1 || ScriptEd.statusKind == 2) {
    if (!running) {
      // If the script ran at the previous update, its end is reported. If it was already over by
      // then, for instance because it ended between two updates, the usage is shown.
      if (!wasRunning_) {
        ShowUsage();
      } else {
        SetStatusText(0, "Not running anymore.");
      }
      DbgView.stack = 1;
      DbgView.disasmSelection = 1;
    } else if (ctx->run.waitFlag) {
      // The context can be used without a null test, because ScriptRuns() returned true.
      std::string wait = ctx->run.waitLabel[0] ? std::string("script waiting for ") + ctx->run.waitLabel
                                                : std::string("script waiting...");
      SetStatusText(2, wait.c_str());
    } else if (ScriptEd.statusKind == 2) {
      SetStatusText(1, "script running..");
    }
  }
  // Stored after step 5, which needs the value of the previous update.
  wasRunning_ = running;
  // 6
  if (((ScriptEd.tick & 7) == 0 && running) || DbgView.disasmSelection) {
    // Happens at every eighth update of a running script, or at once after a step or stop. The
    // tick wraps from 0x7FFF to 0, a multiple of 8, so the rhythm is not broken.
    if (ScriptEd.statusKind == 4 || ScriptEd.statusKind == 5) ShowUsage();
    DbgView.stack = 1;
  }
  // 7
  if (ScriptEd.statusKind == 0 && running) {
    // Catches a script that was started by something other than the Run button. Kind 1 then lets
    // step 5 follow it.
    SetStatusText(1, "script running.");
    DbgView.disasmSelection = 1;
    DbgView.stack = 1;
  }
  // 8
  if (ScriptSourceReloaded) {
    ShowScriptSource(ToolSet.ScriptEditorSyntaxHighlight);
    ScriptEd_RequestSidebarRedraw();
    ScriptSourceReloaded = 0;
  }
  // 9: the debugger pane
  if (g_paneStep) g_paneStep(DebugPane);
  // The view may have been changed by a menu, the history or the pane itself, and the box follows
  // here. An invalid view number leaves the box alone.
  if (CB_DebugView->currentIndex() != DbgView.currentView && DbgView.currentView >= 0 &&
      DbgView.currentView < DBGV_COUNT) {
    ++updateCounter;
    CB_DebugView->setCurrentIndex(DbgView.currentView);
    --updateCounter;
  }
  // 10
  if ((ScriptEd.tick & 7) == 0) DbgView.watches = 1;
  // 11
  const int first = Editor->cursorForPosition(QPoint(0, 0)).blockNumber();
  // A scroll by keys sets the delay, and the redraw waits until it has run out. Other scrolling is
  // noticed by the changed first line and is redrawn at once.
  if (ScriptEd.sidebarDelay > 0) {
    if (--ScriptEd.sidebarDelay == 0) ScriptEd_RequestSidebarRedraw();
  } else if (first != lastFirstVisible) {
    ScriptEd_RequestSidebarRedraw();
  }
  lastFirstVisible = first;
  if (ScriptEd_Refresh.source || ScriptEd_Refresh.status) {
    // Both requests are taken together, since each of them only leads to a repaint of the sidebar
    // here.
    ScriptEd_Refresh.source = ScriptEd_Refresh.status = 0;
    ScriptEd_RequestSidebarRedraw();
  }
  if (ScriptEd_SidebarRedrawNeeded && Editor->blockCount() > 0) {
    // The width comes before the repaint, because the number of lines may have passed 9999.
    LeftMarginImage->UpdateWidth();
    LeftMarginImage->update();
  }
  // 12
  if (hintCountdown > 0 && --hintCountdown == 0) BuildHint();
  // 13
  if (DbgView.historyPosition != shownHistoryPos_ || DbgView.historyCount != shownHistoryCount_) {
    // The shown values are kept so the buttons are touched only after a change. With 3 entries,
    // position 2 enables only back, position 0 only forward and position 1 both.
    shownHistoryPos_ = DbgView.historyPosition;
    shownHistoryCount_ = DbgView.historyCount;
    Btn_DebugViewBack->setEnabled(DbgView.historyPosition > 0);
    Btn_DebugViewForward->setEnabled(DbgView.historyPosition + 1 < DbgView.historyCount);
  }
}


/*
 * Connects the page editor's model to its Qt widgets. Button clicks, mouse and wheel events on the
 * drawing area, keys and a 200 ms timer are turned into calls on model_, which changes its page
 * and the PageEditorUi record. SyncUi then carries that record and the picture over to the
 * widgets, so handlers that change the model call it afterwards. The model also has to know the
 * size of Image1, so the size is handed over before events, timer ticks and page loads are
 * processed. Redraws the model asks for are collected and run once from the event loop.
 */
#include "pageeditor/page_editor_frame.h"

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "toolbase/string_grid_view.h"
#include "toolbase/rtf_buf.h"
#include "toolbase/window_state.h"

namespace {
// The drawing area: shows the model's picture; its events go to the frame.
class PageImage : public QWidget {
 public:
  PageImage(QWidget* parent, const PageEditorModel& model) : QWidget(parent), model_(model) {
    setObjectName("Image1");
    // Qt then leaves the background alone before paintEvent, so a repaint does not flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends mouse moves only while a button is held, and the model could not
    // follow the hovering pointer.
    setMouseTracking(true);
    setMinimumSize(64, 48);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const std::vector<uint32_t>& px = model_.Picture();
    const int w = model_.ImageWidth(), h = model_.ImageHeight();
    // QImage wraps the pixel buffer without copying and reads w * h entries, so the sizes must
    // agree first: 320 x 240 needs exactly 76800 entries. Until a matching picture exists the area
    // is plain blue.
    if (px.size() == size_t(w) * size_t(h) && w > 0 && h > 0)
      painter.drawImage(0, 0, QImage(reinterpret_cast<const uchar*>(px.data()), w, h, w * 4, QImage::Format_RGB32));
    else
      painter.fillRect(rect(), Qt::blue);
  }

 private:
  // A reference, not a copy, so each paint reads the model's current picture.
  const PageEditorModel& model_;
};

QToolButton* ToolButton(QToolBar* bar, const char* name, const char* caption, const char* hint) {
  auto* b = new QToolButton(bar);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolTip(hint);
  bar->addWidget(b);
  return b;
}

QLabel* StatusPanel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFixedWidth(101);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  return l;
}

// The two flags are combined, so Shift and Ctrl held together give both bits.
int32_t ShiftOf(Qt::KeyboardModifiers m) {
  return ((m & Qt::ShiftModifier) ? PE_SHIFT : 0) | ((m & Qt::ControlModifier) ? PE_CTRL : 0);
}

// A button other than right or middle, including the extra mouse buttons, is reported as left.
int32_t ButtonOf(Qt::MouseButton b) { return b == Qt::RightButton ? PE_RIGHT : b == Qt::MiddleButton ? PE_MIDDLE : PE_LEFT; }
}  // namespace

TPageEditorFrame::TPageEditorFrame(QWidget* parent) : QFrame(parent) {
  setObjectName("TPageEditorFrame1");
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  Btn_Arrow = ToolButton(ToolBar1, "Btn_Arrow", "Select", "Select / Move / Modify");
  Btn_Text = ToolButton(ToolBar1, "Btn_Text", "Text", "insert TEXT");
  Btn_Icon = ToolButton(ToolBar1, "Btn_Icon", "Icon", "insert an ICON");
  Btn_Button = ToolButton(ToolBar1, "Btn_Button", "Button", "insert a BUTTON");
  Btn_Bargraph = ToolButton(ToolBar1, "Btn_Bargraph", "Bargraph", "insert a BARGRAPH");
  Btn_Diagram = ToolButton(ToolBar1, "Btn_Diagram", "Diagram", "insert a DIAGRAM");
  Btn_InsertOther = ToolButton(ToolBar1, "Btn_InsertOther", "Other", "insert other objects (table, lines, etc)");
  ToolBar1->addSeparator();
  Btn_Cut = ToolButton(ToolBar1, "Btn_Cut", "Cut", "Cut");
  Btn_Copy = ToolButton(ToolBar1, "Btn_Copy", "Copy", "Copy");
  Btn_Paste = ToolButton(ToolBar1, "Btn_Paste", "Paste", "Paste");
  Btn_Undo = ToolButton(ToolBar1, "Btn_Undo", "Undo", "Undo");
  Btn_Redo = ToolButton(ToolBar1, "Btn_Redo", "Redo", "Redo (un-undo)");
  // Only the mode buttons can stay pressed. SyncUi asks isCheckable before it applies a mark, so
  // the edit buttons after the separator are left out there.
  for (QToolButton* b : {Btn_Arrow, Btn_Text, Btn_Icon, Btn_Button, Btn_Bargraph, Btn_Diagram, Btn_InsertOther})
    b->setCheckable(true);
  CB_VisualElements = new QComboBox(ToolBar1);
  CB_VisualElements->setObjectName("CB_VisualElements");
  CB_VisualElements->setFixedWidth(145);
  ToolBar1->addWidget(CB_VisualElements);
  Btn_Help = ToolButton(ToolBar1, "Btn_Help", "Help", "Help");

  Image1 = new PageImage(this, model_);
  // The filter lets the frame handle the drawing area's events in FrameWindowProc, so PageImage
  // itself only paints.
  Image1->installEventFilter(this);

  BottomBox = new QWidget(this);
  BottomBox->setObjectName("BottomBox");
  Pnl_Mode = StatusPanel(BottomBox, "Pnl_Mode");
  Pnl_Coord = StatusPanel(BottomBox, "Pnl_Coord");
  Pnl_Size = StatusPanel(BottomBox, "Pnl_Size");
  Ed_Source = new QTextEdit(BottomBox);
  Ed_Source->setObjectName("Ed_Source");
  Ed_Source->setReadOnly(true);
  Ed_Source->setFrameShape(QFrame::NoFrame);
  Ed_Source->setLineWrapMode(QTextEdit::NoWrap);
  Ed_Source->setFixedHeight(48);
  QPalette pal = Ed_Source->palette();
  // The read-only box takes the button colour as its background, so it looks like part of the
  // status bar and not like an input field.
  pal.setColor(QPalette::Base, palette().color(QPalette::Button));
  Ed_Source->setPalette(pal);
  auto* bottom = new QHBoxLayout(BottomBox);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(Pnl_Mode);
  bottom->addWidget(Pnl_Coord);
  bottom->addWidget(Pnl_Size);
  bottom->addWidget(Ed_Source, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar1);
  layout->addWidget(Image1, 1);
  layout->addWidget(BottomBox);

  // The menus come before the closing SyncUi, which may open ContextMenu.
  BuildMenus();
  Pnl_Mode->installEventFilter(this);

  PageEditTimer = new QTimer(this);
  PageEditTimer->setObjectName("PageEditTimer");
  // AfterPropertiesDialog in the model counts its delay in ticks of this length, so a new interval
  // must be changed there too.
  PageEditTimer->setInterval(200);
  connect(PageEditTimer, &QTimer::timeout, this, [this] { PageEditTimerTimer(); });
  PageEditTimer->start();

  connect(Btn_Arrow, &QToolButton::clicked, this, [this] { Btn_ArrowClick(); });
  connect(Btn_Text, &QToolButton::clicked, this, [this] { Btn_TextClick(); });
  connect(Btn_Icon, &QToolButton::clicked, this, [this] { Btn_IconClick(); });
  connect(Btn_Button, &QToolButton::clicked, this, [this] { Btn_ButtonClick(); });
  connect(Btn_Bargraph, &QToolButton::clicked, this, [this] { Btn_BargraphClick(); });
  connect(Btn_Diagram, &QToolButton::clicked, this, [this] { Btn_DiagramClick(); });
  connect(Btn_InsertOther, &QToolButton::clicked, this, [this] { Btn_InsertOtherClick(); });
  connect(Btn_Undo, &QToolButton::clicked, this, [this] { Btn_UndoClick(); });
  connect(Btn_Redo, &QToolButton::clicked, this, [this] { Btn_RedoClick(); });
  connect(Btn_Cut, &QToolButton::clicked, this, [this] { Btn_CutClick(); });
  connect(Btn_Copy, &QToolButton::clicked, this, [this] { Btn_CopyClick(); });
  connect(Btn_Paste, &QToolButton::clicked, this, [this] { Btn_PasteClick(); });
  connect(Btn_Help, &QToolButton::clicked, this, [this] { Btn_HelpClick(); });
  // The activated signal comes only from a choice by the user, not from changes the program makes
  // to the list.
  connect(CB_VisualElements, &QComboBox::activated, this, [this] { CB_VisualElementsClick(); });

  // The callback captures this, so the destructor has to take it back.
  model_.SetDeferredRedraw([this] { RedrawDue(); });
  SyncUi();
}

// model_ is still alive in this body. dialogs_ is declared after model_ and therefore destroyed
// before it, so both pointers into the frame are cleared first and the model cannot call through
// them while it goes away.
TPageEditorFrame::~TPageEditorFrame() {
  model_.SetDeferredRedraw(nullptr);
  model_.SetDialogs(nullptr);
}

// Merges many redraw requests into one. The first request queues a zero timer and later ones
// return until it fires from the event loop. With this as context, Qt drops the call if the frame
// is destroyed first.
void TPageEditorFrame::RedrawDue() {
  if (flushQueued_) return;
  flushQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the flush, so a request made during the flush queues another round instead of
    // being lost.
    flushQueued_ = false;
    model_.FlushRedraw();
    SyncUi();
  });
}

int TPageEditorFrame::LoadPage(int32_t pageNr, const EEP_PageDef* page) {
  // The size goes in before the page, so the load already works with the current drawing area.
  model_.SetImageSize(Image1->width(), Image1->height());
  const int result = model_.LoadPage(pageNr, page);
  SyncUi();
  return result;
}

int TPageEditorFrame::SetPageActive(int flag) {
  const int result = model_.SetPageActive(flag);
  SyncUi();
  return result;
}

bool TPageEditorFrame::StoreEditedPage(int32_t pageNr, EEP_PageDef* destination) {
  // A redraw still waiting is finished first, so the page is not stored with work pending.
  model_.FlushRedraw();
  return model_.StoreEditedPage(pageNr, destination);
}

int TPageEditorFrame::HandleKey(int32_t virtualKey, int32_t flags) {
  const int handled = model_.HandleKey(virtualKey, flags);
  SyncUi();
  return handled;
}

int32_t TPageEditorFrame::HandleMouseWheel(int32_t delta) {
  const int32_t handled = model_.HandleMouseWheel(delta);
  SyncUi();
  return handled;
}

void TPageEditorFrame::PageEditTimerTimer() {
  // The page is drawn into the simulated display: only while the editor is
  // shown, and never from inside a yield of the terminal, whose own page may
  // be half drawn in the same display engine.
  if (!isVisible() || MainWindowInYield) return;
  model_.SetImageSize(Image1->width(), Image1->height());
  // Flushed on both sides of the tick: first what was left from earlier input, then what the tick
  // itself asked for.
  model_.FlushRedraw();
  model_.PageEditTimerTimer();
  model_.FlushRedraw();
  SyncUi();
}

void TPageEditorFrame::FrameResize() {
  model_.SetImageSize(Image1->width(), Image1->height());
  model_.FrameResize();
  SyncUi();
}

void TPageEditorFrame::CB_VisualElementsClick() {
  model_.ElementListClick(CB_VisualElements->currentText().toStdString());
  SyncUi();
}

void TPageEditorFrame::Btn_HelpClick() { model_.ShowHelp(); }
void TPageEditorFrame::Btn_UndoClick() {
  model_.Undo();
  SyncUi();
}
void TPageEditorFrame::Btn_RedoClick() {
  model_.Redo();
  SyncUi();
}
void TPageEditorFrame::Btn_CutClick() {
  // Cut and Paste change the page and so depend on CanEdit; Copy only reads it and stays
  // available.
  if (model_.CanEdit()) model_.DeleteSelected();
  SyncUi();
}
void TPageEditorFrame::Btn_CopyClick() {
  model_.CopySelected();
  SyncUi();
}
void TPageEditorFrame::Btn_PasteClick() {
  if (model_.CanEdit()) model_.PasteClipboard();
  SyncUi();
}
void TPageEditorFrame::Btn_ArrowClick() {
  model_.ArrowClick();
  SyncUi();
}

bool TPageEditorFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && FrameWindowProc(event)) return true;
  // A label has no clicked signal, so the release of a mouse button over the mode panel serves as
  // the click.
  if (watched == Pnl_Mode && event->type() == QEvent::MouseButtonRelease) {
    Pnl_ModeClick();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

// Returns true when the event is used up, after a SyncUi, and false when Image1 should still
// process it, as with paint events.
bool TPageEditorFrame::FrameWindowProc(QEvent* event) {
  model_.SetImageSize(Image1->width(), Image1->height());
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      model_.Image1MouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers()), int32_t(e->position().x()),
                             int32_t(e->position().y()));
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      model_.Image1MouseMove(ShiftOf(e->modifiers()), int32_t(e->position().x()), int32_t(e->position().y()));
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      model_.Image1MouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers()), int32_t(e->position().x()),
                           int32_t(e->position().y()));
      break;
    }
    // Qt sends this in place of the second press, so the model gets a release afterwards without a
    // matching Image1MouseDown.
    case QEvent::MouseButtonDblClick:
      model_.Image1DblClick();
      break;
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(event);
      // A wheel turn the model does not use is passed on, so Qt can offer it to the parent
      // widgets.
      if (!model_.HandleMouseWheel(e->angleDelta().y())) return false;
      break;
    }
    case QEvent::Resize:
      // FrameResize does its own SyncUi, and false lets the widget finish its normal resize
      // handling.
      FrameResize();
      return false;
    default:
      return false;
  }
  SyncUi();
  return true;
}

void TPageEditorFrame::SyncUi() {
  model_.DropHistoryOfOtherApplication();
  PageEditorUi& ui = model_.Ui();
  // The order must match the PET_ constants, because the same index selects the button and its
  // entries in ui.enabled and ui.marked.
  QToolButton* buttons[PET_COUNT] = {Btn_Arrow, Btn_Text, Btn_Icon, Btn_Button, Btn_Bargraph, Btn_Diagram,
                                     Btn_InsertOther, Btn_Cut, Btn_Copy, Btn_Paste, Btn_Undo, Btn_Redo};
  for (int32_t t = 0; t < PET_COUNT; ++t) {
    if (buttons[t]->isEnabled() != ui.enabled[t]) buttons[t]->setEnabled(ui.enabled[t]);
    // setChecked does not emit clicked, so showing a mark never runs the button's handler again.
    if (buttons[t]->isCheckable() && buttons[t]->isChecked() != ui.marked[t]) buttons[t]->setChecked(ui.marked[t]);
  }
  Btn_Icon->setToolTip(QString::fromStdString(ui.iconHint));
  Pnl_Mode->setText(Cp1252ToQString(ui.modeText));
  Pnl_Coord->setText(Cp1252ToQString(ui.coordText));
  Pnl_Size->setText(Cp1252ToQString(ui.sizeText));
  // The text is converted only when it differs. Otherwise each timer tick would reset the box and
  // lose its scroll position and selection.
  if (ui.sourceRtf != shownSource_) {
    shownSource_ = ui.sourceRtf;
    Ed_Source->setHtml(QString::fromUtf8(RtfToHtml(shownSource_).c_str()));
  }
  if (ui.elementsGeneration != shownElements_) {
    shownElements_ = ui.elementsGeneration;
    // Clearing and refilling would emit index changes that look like choices, so signals are held
    // back until the block ends.
    const QSignalBlocker blocker(CB_VisualElements);
    CB_VisualElements->clear();
    for (const std::string& e : ui.elements) CB_VisualElements->addItem(Cp1252ToQString(e));
    CB_VisualElements->setCurrentIndex(ui.currentElement);
  }
  if (ui.contextMenuRequested) {
    // The request is used once: it is cleared before the menu opens, so the next SyncUi does not
    // open it again. popup returns at once and does not wait for a choice.
    ui.contextMenuRequested = false;
    if (!ContextMenu->isEmpty()) ContextMenu->popup(QCursor::pos());
  }
  if (ui.focusSource) {
    ui.focusSource = false;
    Ed_Source->setFocus();
  }
  // the picture is painted again only when it changed
  if (model_.Picture() != shownPicture_) {
    // The copy is what the next call compares against; update only schedules a paint, which reads
    // the model's own picture.
    shownPicture_ = model_.Picture();
    Image1->update();
  }
}

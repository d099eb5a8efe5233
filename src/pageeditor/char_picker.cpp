/*
 * Shows the 256 codes of a font as a matrix and hands the clicked one to an editor's callback. A
 * single window is kept in g_picker and reused: each showing replaces font and callback, attaches
 * the window to the opener's top-level window and redraws the matrix. Mouse moves record the code
 * under the pointer, and a press sends it to the callback. CharacterPickerShown is set last when
 * showing and cleared when the window closes, hides or is destroyed.
 */
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "display/disp_colors.h"
#include "display/lcd/lcd_fonts.h"
#include "pageeditor/char_picker_form.h"
#include "toolbase/string_grid_view.h"
#include "toolbase/qt_dialogs.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/list_choices.h"

bool CharacterPickerShown = false;

namespace {
// The window is a child of the opener's window and is deleted with it; the QPointer then becomes
// null and the next showing creates a new one.
QPointer<TSelectCharFromFontF> g_picker;
CharPickerShowHook g_showHook = nullptr;

// The picker's top-left corner beside the opener's rectangle (screen
// coordinates): right of it, else left of it, else below it, inside the
// screen's available area.
QPoint PlaceBeside(const QRect& opener, const QSize& size, const QRect& screen) {
  // On a screen ending at x = 1919, an opener from 1500 to 1800 and a picker 420 wide give 1808 on
  // the right. That would end at 2227, so the picker goes left, to 1500 - 8 - 420 = 1072.
  constexpr int kGap = 8;
  QPoint at(opener.right() + kGap, opener.top());
  if (at.x() + size.width() - 1 > screen.right()) at.setX(opener.left() - kGap - size.width());
  if (at.x() < screen.left()) at = QPoint(opener.left(), opener.bottom() + kGap);
  // QRect::right() is the last pixel inside, hence the + 1. The inner max keeps the upper bound
  // from falling below the lower one, which std::clamp requires; a picker wider than the screen
  // starts at its left edge.
  at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - size.width() + 1)));
  at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() - size.height() + 1)));
  return at;
}
}  // namespace

CharPickerShowHook CharPicker_SetShowHook(CharPickerShowHook hook) {
  CharPickerShowHook old = g_showHook;
  g_showHook = hook;
  return old;
}

TSelectCharFromFontF* CharacterPickerWindow() {
  // Widgets need a QApplication, so without one the result is null and ShowCharacterPicker answers
  // false.
  if (!g_picker && QApplication::instance()) g_picker = new TSelectCharFromFontF(MainWindowForBoxes());
  return g_picker.data();
}

void DestroyCharacterPickerWindow() {
  delete g_picker.data();
  g_picker.clear();
  // Cleared by hand, because the hideEvent override can no longer run once the base destructor is
  // at work.
  CharacterPickerShown = false;
}

bool ShowCharacterPicker(QWidget* opener, int32_t font, CharPickedCallback callback) {
  if (g_showHook) return CharacterPickerShown = g_showHook(font, callback);
  TSelectCharFromFontF* w = CharacterPickerWindow();
  CharacterPickerShown = false;
  if (!w) return false;
  w->Font = font;
  // Also replaced while the picker is visible, so clicks go to the editor that asked last.
  w->Callback = std::move(callback);
  QWidget* owner = opener ? opener->window() : nullptr;
  // A picker already open for the same window keeps the place the user gave it; it is positioned
  // only when it was hidden or changes owner.
  bool place = !w->isVisible();
  if (owner && w->parentWidget() != owner) {
    if (QWidget* old = w->parentWidget()) old->removeEventFilter(w);
    w->setParent(owner, Qt::Tool);  // a window of its own, in front of the opener and not blocked by it
    owner->installEventFilter(w);   // it closes with the window it belongs to
    place = true;
  }
  w->DrawFontMatrix(font);
  w->setWindowTitle(Cp1252ToQString(std::string("Select a character from Font '") + FontNumberToName(font) + "'"));
  if (place && opener) {
    const QRect around(opener->mapToGlobal(QPoint(0, 0)), opener == owner ? owner->frameGeometry().size() : opener->size());
    const QScreen* screen = owner->screen();
    w->move(PlaceBeside(around, w->frameGeometry().size(), screen ? screen->availableGeometry() : around));
  }
  // setParent hides a visible window, so it may need showing again even if it was open before.
  // That hiding also clears the flag, which is why it is set only after this.
  if (!w->isVisible()) w->show();
  w->raise();
  CharacterPickerShown = true;
  return true;
}

TSelectCharFromFontF::TSelectCharFromFontF(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("TSelectCharFromFontF");
  setWindowTitle("Select character from font");
  Lab_Info = Named<QLabel>("Lab_Info", "Info", this);
  ScrollBox1 = Named<QScrollArea>("ScrollBox1", this);
  Img_FontMatrix = Named<QLabel>("Img_FontMatrix", this);
  Img_FontMatrix->setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves would arrive only while a button is held and the info line would not
  // follow the pointer.
  Img_FontMatrix->setMouseTracking(true);
  Img_FontMatrix->installEventFilter(this);
  Img_FontMatrix->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ScrollBox1->setWidget(Img_FontMatrix);
  Btn_DelChar = Named<QPushButton>("Btn_DelChar", "DEL", this);
  Btn_DelChar->setToolTip("Delete Char (like backspace in the editor)");
  connect(Btn_DelChar, &QPushButton::clicked, this, [this] { Btn_DelCharClick(); });
  auto* v = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(Lab_Info, 1);
  top->addWidget(Btn_DelChar);
  v->addLayout(top);
  v->addWidget(ScrollBox1, 1);
  resize(420, 420);
}

void TSelectCharFromFontF::DrawFontMatrix(int32_t font) {
  Font = font;
  Geometry = CharPicker_Geometry(font);
  const CharMatrix& m = Geometry;
  Matrix = QImage(m.width, m.height, QImage::Format_RGB32);
  // Rows of 32-bit pixels have no padding, so the image can be passed as one plain array. This
  // fills the whole image, so it must come before the painter adds anything.
  CharPicker_DrawBitmapCells(m, reinterpret_cast<uint32_t*>(Matrix.bits()));
  QPainter p(&Matrix);
  const int W = m.cellW, H = m.cellH;
  if (m.stroke) {
    const LcdFont* f = DISP_GetFontRecord(font);
    if (!f) f = FONT_Default();
    for (int code = 0; code < 256; ++code) {
      // Code 65 is in column 1 and row 4; with cells of 35 x 35 it starts at x = 39 + 32 = 71 and
      // y = 156 + 20 = 176.
      const int x = (W + 4) * (code % 16) + 32, y = (H + 4) * (code / 16) + 20;
      p.setPen(QColor(192, 192, 192));
      p.setBrush(Qt::NoBrush);
      p.drawRect(x, y, W + 1, H + 1);
      const StrokeGlyph* g = code >= f->firstCode && code <= f->lastCode ? LCD_FindGlyph(f, uint32_t(code)) : nullptr;
      if (!g) continue;
      // A glyph starts with its point count and advance, followed by coordinate pairs. The tinted
      // area shows the advance, clipped to the cell.
      const int points = g[0], advance = g[1];
      if (advance > 0) p.fillRect(x + 1, y + 1, std::min(advance, W), std::min<int>(f->cellHeight, H), QColor(224, 255, 255));
      p.setPen(Qt::black);
      const int base = f->cellHeight * 25 / 33;
      bool down = false;
      QPoint last;
      for (int i = 0; i < points; ++i) {
        const int px = g[2 + 2 * i], py = g[3 + 2 * i];
        // The pair -1, -1 lifts the pen: the next point starts a new stroke and no line leads to
        // it.
        if (px == -1 && py == -1) {
          down = false;
          continue;
        }
        // Glyph y grows upwards from the base line and image y downwards, hence the subtraction.
        const QPoint at(x + px, y + base - py);
        if (down) {
          p.drawLine(last, at);
          p.drawPoint(at);
        }
        last = at;
        down = true;
      }
    }
  }
  QFont small = p.font();
  small.setPixelSize(12);
  p.setFont(small);
  p.setPen(Qt::black);
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    const int x = (W + 4) * i + 32, y = (H + 4) * i + 20;
    p.drawText(QRect(x + 2, 2, W + 4, 16), Qt::AlignLeft | Qt::AlignTop, QString("_") + kHex[i]);
    p.drawText(QRect(2, y + 2, 30, 16), Qt::AlignLeft | Qt::AlignTop, QString(QChar(QLatin1Char(kHex[i])).toUpper()) + "_");
  }
  p.end();
  Img_FontMatrix->setPixmap(QPixmap::fromImage(Matrix));
  // The scroll area does not resize its widget, so the label must take the matrix size itself for
  // the scroll range to fit.
  Img_FontMatrix->resize(Matrix.size());
}

void TSelectCharFromFontF::Img_FontMatrixMouseMove(int32_t x, int32_t y) {
  CodeUnderMouse = CharPicker_CodeAt(Geometry, x, y);
  Lab_Info->setText(Cp1252ToQString(CharPicker_InfoText(Font, CodeUnderMouse)));
}

void TSelectCharFromFontF::Img_FontMatrixClick() {
  // Over the margins the code is -1 and a click there is ignored.
  if (Callback && CodeUnderMouse >= 0) Callback(Font, CodeUnderMouse);
}

void TSelectCharFromFontF::Btn_DelCharClick() {
  if (Callback) Callback(Font, -2);
}

void TSelectCharFromFontF::closeEvent(QCloseEvent* event) {
  CharacterPickerShown = false;
  QWidget::closeEvent(event);
}

void TSelectCharFromFontF::hideEvent(QHideEvent* event) {
  CharacterPickerShown = false;
  QWidget::hideEvent(event);
}

bool TSelectCharFromFontF::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Hide && isVisible()) hide();
  if (watched == Img_FontMatrix) {
    if (event->type() == QEvent::MouseMove) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      Img_FontMatrixMouseMove(at.x(), at.y());
    } else if (event->type() == QEvent::MouseButtonPress) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      // The code is looked up again at the press position, since a press need not follow a move to
      // the same point.
      Img_FontMatrixMouseMove(at.x(), at.y());
      Img_FontMatrixClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

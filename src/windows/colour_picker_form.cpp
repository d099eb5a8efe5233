/*
 * Draws 256 colours as a clickable table and hands the chosen index back through a registered
 * function. The constructor registers ShowPicker; a call to it copies the caller's index into
 * currentIndex, draws the table, runs the dialog and writes the index back only on acceptance. A
 * press changes currentIndex and redraws both the table and the info panel, so the two stay in
 * step.
 */
#include "windows/colour_picker_form.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "toolbase/colour_picker.h"
#include "toolbase/dialog_parts.h"

namespace {
QPointer<TColorPickerF> g_picker;

int ShowPicker(const char* caption, int32_t* index) {
  TColorPickerF* f = g_picker.data();
  if (!f) return 0;
  f->setWindowTitle(Utf8(caption));
  // Keeps the low 8 bits, so the index is within the table: 263 becomes 7 and -1 becomes 255.
  f->currentIndex = *index & 0xFF;
  f->FormShow();
  if (ShowModal(f) != 1) return 0;
  *index = f->currentIndex;
  return 1;
}

QColor ColourOf(int32_t index) {
  ColourRgb c = ColourPicker_Rgb(index);
  return QColor(c.r, c.g, c.b);
}
}  // namespace

TColourTableImage::TColourTableImage(QWidget* parent) : QWidget(parent) {}

void TColourTableImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, picture);
}
void TColourTableImage::mousePressEvent(QMouseEvent* event) {
  // An unset handler is skipped, since calling an empty std::function throws.
  if (event->button() == Qt::LeftButton && onPress) onPress(int(event->position().x()), int(event->position().y()));
}
void TColourTableImage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onDoubleClick)
    onDoubleClick(int(event->position().x()), int(event->position().y()));
}

TColorPickerF::TColorPickerF(QWidget* parent) : QDialog(parent) {
  setObjectName("TColorPickerF");
  setWindowTitle("Select a colour");
  Img_ColorTable = Named<TColourTableImage>("Img_ColorTable", this);
  Img_ColorTable->setFixedSize(256, 256);
  Pnl_ColorInfo = Named<QLabel>("Pnl_ColorInfo", this);
  Pnl_ColorInfo->setAlignment(Qt::AlignCenter);
  // Without this the label would not paint the background colour that ShowColourInfo puts into its
  // palette.
  Pnl_ColorInfo->setAutoFillBackground(true);
  Btn_Ok = DialogButton(this, "Btn_Ok", "OK");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(Img_ColorTable);
  layout->addWidget(Pnl_ColorInfo);
  layout->addWidget(Btn_Ok);
  setFixedSize(264, 295);
  connect(Btn_Ok, &QPushButton::clicked, this, [this] { done(1); });
  Img_ColorTable->onPress = [this](int x, int y) { Img_ColorTableMouseDown(x, y); };
  Img_ColorTable->onDoubleClick = [this](int x, int y) {
    Img_ColorTableMouseDown(x, y);
    Img_ColorTableDblClick();
  };
  g_picker = this;
  ColourPicker_SetWindow(ShowPicker);
}

TColorPickerF::~TColorPickerF() {
  // The function is withdrawn only if no newer picker has taken over g_picker; otherwise that one
  // would lose its registration.
  if (g_picker.data() == this || !g_picker) ColourPicker_SetWindow(nullptr);
}

void TColorPickerF::FormShow() {
  DrawColourTable();
  ShowColourInfo();
}

void TColorPickerF::DrawColourTable() {
  int w = Img_ColorTable->width() / 16 * 16, h = Img_ColorTable->height() / 16 * 16;
  int cw = w / 16, ch = h / 16;
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  for (int32_t i = 0; i < 256; ++i) {
    int32_t x, y;
    ColourPicker_CellOrigin(i, cw, ch, &x, &y);
    // The fixed 16 equals cw and ch only because the table is 256 pixels wide and high; another
    // size needs a change here and in the frame below.
    p.fillRect(x, y, 16, 16, ColourOf(i));
  }
  int32_t x, y;
  ColourPicker_CellOrigin(currentIndex, cw, ch, &x, &y);
  p.setPen(ColourPicker_DarkInk(currentIndex) ? Qt::black : Qt::white);
  p.setBrush(Qt::NoBrush);
  // A one pixel outline of 15 by 15 covers 16 by 16 pixels, exactly the cell.
  p.drawRect(x, y, 15, 15);
  // Ended before the assignment, because copying an image that is still being painted on makes a
  // deep copy.
  p.end();
  Img_ColorTable->picture = img;
  Img_ColorTable->update();
}

void TColorPickerF::ShowColourInfo() {
  char text[80];
  ColourPicker_Description(currentIndex, text, sizeof text);
  Pnl_ColorInfo->setText(Utf8(text));
  QPalette pal = Pnl_ColorInfo->palette();
  pal.setColor(QPalette::Window, ColourOf(currentIndex));
  pal.setColor(QPalette::WindowText, ColourPicker_DarkInk(currentIndex) ? Qt::black : Qt::white);
  Pnl_ColorInfo->setPalette(pal);
}

void TColorPickerF::Img_ColorTableMouseDown(int x, int y) {
  // The cell size comes from the drawn picture, so DrawColourTable must have run before a press is
  // handled.
  int cw = Img_ColorTable->picture.width() / 16, ch = Img_ColorTable->picture.height() / 16;
  int32_t i = ColourPicker_IndexAt(x, y, cw, ch);
  // A negative index means that no cell was hit; the selection stays.
  if (i < 0) return;
  currentIndex = i;
  DrawColourTable();
  ShowColourInfo();
}

void TColorPickerF::Img_ColorTableDblClick() { done(1); }

TColorPickerF* ColorPickerF() { return SharedWindow(g_picker); }
void DestroyColorPickerF() { DestroySharedWindow(g_picker); }

// "Select a colour": the 256 colours of the terminal's 8-bit format as a
// 16 x 16 table; a click selects, a double click or OK accepts.
#pragma once
#include <QDialog>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

// The picture of the table; it reports presses and double clicks in pixels.
class TColourTableImage : public QWidget {
 public:
  explicit TColourTableImage(QWidget* parent = nullptr);
  QImage picture;
  std::function<void(int, int)> onPress, onDoubleClick;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TColorPickerF : public QDialog {
 public:
  explicit TColorPickerF(QWidget* parent = nullptr);
  ~TColorPickerF() override;

  void FormShow();
  void DrawColourTable();
  void ShowColourInfo();
  // A press at pixel (x, y) of the table selects the colour there.
  void Img_ColorTableMouseDown(int x, int y);
  void Img_ColorTableDblClick();

  int32_t currentIndex = 0;
  TColourTableImage* Img_ColorTable;
  QLabel* Pnl_ColorInfo;
  QPushButton* Btn_Ok;
};

// The picker window (made on first use; it installs itself for ColourPickerSelect).
TColorPickerF* ColorPickerF();
void DestroyColorPickerF();

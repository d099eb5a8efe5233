// The character picker window: the 256 codes of one terminal font drawn from
// its own glyphs; a click or "DEL" goes to the editor that opened it last.
#pragma once
#include <QImage>
#include <QWidget>

#include "pageeditor/char_picker.h"

class QLabel;
class QPushButton;
class QScrollArea;

class TSelectCharFromFontF : public QWidget {
 public:
  explicit TSelectCharFromFontF(QWidget* parent = nullptr);
  void DrawFontMatrix(int32_t font);
  void Img_FontMatrixMouseMove(int32_t x, int32_t y);
  void Img_FontMatrixClick();
  void Btn_DelCharClick();

  QLabel* Lab_Info;
  QScrollArea* ScrollBox1;
  QLabel* Img_FontMatrix;
  QPushButton* Btn_DelChar;
  QImage Matrix;
  CharMatrix Geometry;
  int32_t Font = 0;
  int32_t CodeUnderMouse = -1;
  CharPickedCallback Callback;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows the picker for the font with the callback (every call replaces the
// callback, so the last opener receives the picks) as a tool window of the
// opener's window, so that a modal opener does not block it; a picker that
// was hidden or belonged to another window opens beside the opener. False
// when there is no picker window.
bool ShowCharacterPicker(QWidget* opener, int32_t font, CharPickedCallback callback);

// The one picker window (made at start-up by the main window, or on first use).
TSelectCharFromFontF* CharacterPickerWindow();
void DestroyCharacterPickerWindow();

// The common part of the element dialogs that edit one display line of a page
// record in place: the line and its copy, the owner's preview callback, the busy
// counter, and the position, zoom, colour, draw-mode and variable controls.
// Every way out but OK (Cancel, Esc, closing the window) puts the copy back.
#pragma once
#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

#include "model/appl_data.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// Set while an element dialog is shown modally; the run mode 1 of the simulated
// terminal becomes 2 meanwhile and comes back afterwards, on every way out.
extern int32_t ElementDialogOpen;
class ElementDialogScope {
 public:
  ElementDialogScope();
  ~ElementDialogScope();
  ElementDialogScope(const ElementDialogScope&) = delete;
  ElementDialogScope& operator=(const ElementDialogScope&) = delete;

 private:
  bool paused_ = false;
};

using LineChangedCallback = std::function<void(QWidget* owner)>;

class TLineDialog : public QDialog {
 public:
  explicit TLineDialog(QWidget* parent);
  // Remembers the line, copies it and sets the busy counter to 1 (nothing is
  // applied before the dialog is shown).
  void LoadLine(EEP_PageDef* page, int32_t slot, QWidget* owner, LineChangedCallback callback);
  void done(int result) override;
  EEP_Command* Line() const { return line_; }
  int32_t Busy() const { return busy_; }

  QLineEdit* ED_DisplXPos;
  QLineEdit* ED_DisplYPos;
  QLineEdit* Ed_DisplXZoom;
  QLineEdit* Ed_DisplYZoom;
  QLineEdit* Colours[3];  // Ed_DisplFgColor, Ed_DisplBgColor, Ed_DisplBgColor2
  QComboBox* CB_DisplDrawMode;
  QLineEdit* Ed_VarExpr;
  QPushButton* Btn_Ok;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;

 protected:
  struct BusyScope {
    explicit BusyScope(int32_t& c) : c_(c) { ++c_; }
    ~BusyScope() { --c_; }
    int32_t& c_;
  };
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Fills the controls from the line (busy counter raised by the caller).
  virtual void FillFromLine() = 0;
  // Reads the controls into the line (busy counter raised by the caller).
  virtual void ApplyToLine() = 0;
  virtual int32_t HelpTopic() const = 0;
  // Change handler of every editing control: applies, then calls the callback.
  void ApplyChanges();
  // The common controls into a grid from row on; the next free row is returned.
  int AddCommonControls(QGridLayout* grid, int row, const char* varLabel);
  void FillCommon();
  void ApplyCommon();
  void ColorEditDoubleClick(QLineEdit* edit);
  void Ed_VarExprDblClick();
  void Connect(QLineEdit* edit);
  void Connect(QComboBox* combo);
  std::string Text(const QLineEdit* edit) const;

  EEP_PageDef* page_ = nullptr;
  int32_t slot_ = -1;
  EEP_Command* line_ = nullptr;
  EEP_Command copy_{};
  QWidget* owner_ = nullptr;
  LineChangedCallback callback_;
  int32_t busy_ = 0;
};

// The display-interpreter value of a position text.
int32_t PositionExpression(const std::string& text);

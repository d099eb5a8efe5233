// The memory distribution dialog ("XUT memory distribution": display pages and
// text lines against the icon memory left) and the device selection and LCD
// properties dialog.
#pragma once
#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

class TNrPagForm : public QDialog {
 public:
  explicit TNrPagForm(QWidget* parent = nullptr);
  void FormShow();
  void Btn_OKClick();
  void Ed_NrDisplayPagesChange();
  void Ed_NrTextLinesChange();
  void Btn_HelpClick();
  // The icon memory left with the fields' counts; negative when they do not fit.
  int32_t ComputeIconMemory();
  void ShowIconMemory();

  QLineEdit* Ed_NrDisplayPages;
  QSpinBox* UD_NrDisplayPages;
  QLineEdit* Ed_NrTextLines;
  QSpinBox* UD_NrTextLines;
  QLineEdit* Ed_IconMemory;
  QPlainTextEdit* Memo_Info;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;

 private:
  int filling_ = 0;
};

class TLcdSimDialog : public QDialog {
 public:
  explicit TLcdSimDialog(QWidget* parent = nullptr);
  void FormActivate();
  void LB_PredefinedClick();
  void Btn_OkClick();
  void Btn_HelpClick();
  // The fields take the display of device entry n.
  void ShowPredefinedDevice(int n);

  QListWidget* LB_Predefined;
  QLineEdit* Ed_ScreenWidth;
  QLineEdit* Ed_ScreenHeight;
  QComboBox* CB_DisplayType;
  QCheckBox* Chk_SetTerminalInfoToDefaults;
  QPushButton* Btn_Ok;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;

 private:
  int activating_ = 0;
};

TNrPagForm* NrPagForm();
TLcdSimDialog* LcdSimDialog();
void DestroyDeviceDialogForms();

// The memory distribution dialog for the icon list: the modal result; after
// OK *pages gets the field's count (unchanged when no number) and the text
// lines the dialog confirmed are stored.
int RunIconMemoryDialog(int32_t* pages);

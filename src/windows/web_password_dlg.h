// The web server's two login passwords: a small dialog with masked fields
// that stores only their salted hashes (the settings file keeps them).
#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TWebPasswordDlg : public QDialog {
 public:
  explicit TWebPasswordDlg(QWidget* parent = nullptr);
  // Shows which passwords are set; the fields start empty.
  void FormShow();
  // An entered password replaces the hash, a ticked box removes it; the fields
  // are emptied again.
  void Btn_OKClick();

  QLabel* Lab_State[2];
  QLineEdit* Ed_Password[2];
  QCheckBox* Chk_Remove[2];
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
};

// Opens the dialog modally; 1 when OK was pressed.
int ShowWebPasswordDialog(QWidget* parent);

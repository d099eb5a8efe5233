// The file password window: defining a new password (entered twice, with an
// editable hint) or asking for the password of a protected file.
#pragma once
#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordDialog : public QDialog {
 public:
  explicit TPasswordDialog(QWidget* parent = nullptr);
  void Btn_OkClick();

  QLabel* Label1;
  QLabel* Lab_Repeat;
  QLabel* Label3;
  QLineEdit* Ed_Pwd;
  QLineEdit* Ed_RepeatPwd;
  QLineEdit* Ed_Hint;
  QCheckBox* Chk_Remember;
  QPushButton* Btn_Ok;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
};

TPasswordDialog* PasswordDialog();
void DestroyPasswordDialog();

// Password and hint buffers hold 40 characters and a terminator. 1 on OK.
int PasswordDefineDialog(const char* caption, int32_t* rememberSwitch, char* password, char* hint);
int PasswordQueryDialog(const char* caption, int32_t* rememberSwitch, char* password, char* hint);

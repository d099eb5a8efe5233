// "General XUT Options": system menu, debugging, boot-up display and the
// system menu's key code.
#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TOpt1Form : public QDialog {
 public:
  explicit TOpt1Form(QWidget* parent = nullptr);
  void FormShow();
  void Btn_OKClick();
  void Btn_HelpClick();

  QCheckBox* Chk_EnableDebugging;
  QCheckBox* Chk_EnableSystemMenu;
  QCheckBox* Chk_BootupDisplay;
  QCheckBox* Chk_Reserved;
  QLineEdit* Ed_SysMenuKeyCode;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
};

TOpt1Form* Opt1Form();
void DestroyOpt1Form();
// Shows the dialog; after OK the application is marked modified. The modal result.
int EditGeneralOptionsDialog();

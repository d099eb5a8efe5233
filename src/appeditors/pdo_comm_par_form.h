// The communication parameters of one of the application's PDO channels.
#pragma once
#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TPdoCommParForm : public QDialog {
 public:
  explicit TPdoCommParForm(QWidget* parent = nullptr);
  void FormShow();
  void Ed_CobIDChange();
  void PatchPdoFlagsIntoCobID();
  // Takes the fields into the channel (OK).
  void Accept();

  int32_t objectIndex = 0x1400;
  int32_t channel = 0;
  bool filling = false;
  QLineEdit* Ed_CobID;
  QLabel* Lab_CanIdAndFlags;
  QCheckBox* Chk_PdoInvalid;
  QCheckBox* Chk_ExtendedID;
  QComboBox* CB_TrType;
  QLineEdit* Ed_InhibitTime;
  QLabel* Lab_InhTimeInfo;
  QLineEdit* Ed_EventTime;
  QLabel* Lab_EvTimeInfo1;
  QLabel* Lab_EvTimeInfo2;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
};

TPdoCommParForm* PdoCommParForm();
void DestroyPdoCommParForm();
// 0 for an index that is no PDO communication object; else shows the dialog
// and returns 1 after OK (the channel updated), 0 after Cancel.
int PdoCommPar_Edit(int objectIndex);

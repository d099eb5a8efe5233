// Small modal settings windows of the tool: the target profile, a new icon's
// size and name, the CAN bus parameters, the optional setup (backlight and
// power saving) and the default colours of new display pages.
#pragma once
#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TTargetSelectForm : public QDialog {
 public:
  explicit TTargetSelectForm(QWidget* parent = nullptr);
  QListWidget* LB_HwProfName;
  QListWidget* LB_SwProfName;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
};

class TNewIconDlg : public QDialog {
 public:
  explicit TNewIconDlg(QWidget* parent = nullptr);
  QLineEdit* Ed_IconWidth;
  QSpinBox* UpDown1;
  QLineEdit* Ed_IconHeight;
  QSpinBox* UpDown2;
  QLineEdit* Ed_IconName;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* Btn_Help;
};

class TUserCANform : public QDialog {
 public:
  explicit TUserCANform(QWidget* parent = nullptr);
  // Shows the window modally; true when closed with OK (the settings taken).
  bool Execute();
  void FormShow();
  void Btn_OKClick();
  void UpdateCanFlagAvailability();

  QTabWidget* PageControl1;
  QComboBox* CB_CAN1_Baudrate;
  QComboBox* CB_CAN2_Baudrate;
  QComboBox* CB_CAN1_SamplePoint;
  QComboBox* CB_CAN2_SamplePoint;
  QComboBox* CB_CAN1_SJW;
  QComboBox* CB_CAN2_SJW;
  QComboBox* Combo_CAN1_FD;
  QComboBox* Combo_CAN2_FD;
  QLabel* Lab_CAN1_FD;
  QLabel* Lab_CAN2_FD;
  QCheckBox* Chk_CAN1_ActivateFlagsInConfig;
  QCheckBox* Chk_CAN2_ActivateFlagsInConfig;
  QCheckBox* Chk_CAN1_TxEnable;
  QCheckBox* Chk_CAN2_TxEnable;
  QCheckBox* Chk_CAN1_Terminator;
  QCheckBox* Chk_CAN2_Terminator;
  QComboBox* CB_CAN3_AssignedTo;
  QComboBox* CB_CAN4_AssignedTo;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
};

class TDisplaySetupForm : public QDialog {
 public:
  explicit TDisplaySetupForm(QWidget* parent = nullptr);
  void FormShow();
  void Accept();
  QLineEdit* Ed_BrightnessByDay;
  QLineEdit* Ed_BrightnessByNight;
  QLineEdit* Ed_LowPowerBrightness;
  QLineEdit* Ed_LightSensorValueHigh;
  QLineEdit* Ed_LightSensorValueLow;
  QLineEdit* Ed_LightOffTime;
  QCheckBox* Chk_IncludeForDownload;
  QPushButton* Btn_Ok;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
};

class TPageColourForm : public QDialog {
 public:
  explicit TPageColourForm(QWidget* parent = nullptr);
  void FormShow();
  void PaintAll();
  // A double click into field i (0..6) opens the colour picker for it.
  void EditDblClick(int i);
  void Accept();
  QLineEdit* Edits[7];
  QSpinBox* UpDowns[7];
  QPushButton* Btn_Ok;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

TTargetSelectForm* TargetSelectForm();
TNewIconDlg* NewIconDlg();
TUserCANform* UserCANform();
TDisplaySetupForm* DisplaySetupForm();
TPageColourForm* PageColourForm();
void DestroySetupDialogs();

// Both names in and out (84 bytes each); 1 after OK, else 0 (names kept).
int SelectTargetProfile(char* hardware, char* software);
// The optional setup and the page colours; the modal result (1 OK).
int EditOptionalSetup();
int EditPageColours();

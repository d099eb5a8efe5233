// "EDS / DCF Creator": runs the creator, shows its messages, the OD browser,
// file and device information, the aliases, the commissioning values and the
// options; closes itself 10 s after a run without errors unless touched.
#pragma once
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;

class TEDS_Creator_Form : public QWidget {
 public:
  explicit TEDS_Creator_Form(QWidget* parent = nullptr);
  ~TEDS_Creator_Form() override;

  int Convert(const char* outputPath, int32_t nodeId);
  void ShowMessagesTab();
  void SetBaudrate(int32_t kbit);
  void Timer1Timer();
  void FormShow();
  void Btn_ConvertAgainClick();
  // Tab change, resize, mouse-up, a click into a memo, help and convert buttons.
  void StopCountdown() { countdown = 0; }

  int32_t countdown = 0;
  QTabWidget* PageControl1;
  QPlainTextEdit* InfoBox;
  QPlainTextEdit* Browser;
  QPlainTextEdit* FileInfo;
  QPlainTextEdit* DeviceInfo;
  QPlainTextEdit* Aliases;
  QLineEdit* Ed_DevCommNodeName;
  QComboBox* CB_DevCommBaudrate;
  QLineEdit* Ed_NetworkName;
  QLineEdit* Ed_NetworkNumber;
  QLineEdit* Ed_LSSSerialNumber;
  QCheckBox* Chk_DontWriteDeviceCommissioning;
  QPushButton* Btn_HelpDevComm;
  QPushButton* Btn_ConvertAgain1;
  QRadioButton* RB_UseDenotation;
  QRadioButton* RB_RenameParameter;
  QLineEdit* Ed_NodeID;
  QSpinBox* UD_NodeID;
  QLineEdit* Ed_OutputFile;
  QPushButton* Btn_ConvertAgain2;
  QPushButton* Btn_Help;
  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

TEDS_Creator_Form* EDS_Creator_Form();
void DestroyEdsCreatorForm();
// Closes the creator when it is open (the tool windows closed together).
void CloseEdsCreatorForm();

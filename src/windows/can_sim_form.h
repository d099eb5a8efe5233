// "CAN Message Generator / Bus Simulator": the generator's signal table, its
// timer, run and stop, the value slider and the popups. The signals and the
// send step are can/can_sim.h.
#pragma once
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QTableWidget;
class QTimer;

class TCANSimulatorForm : public QWidget {
 public:
  explicit TCANSimulatorForm(QWidget* parent = nullptr);

  void FormShow();
  void FillTable();
  void FillValues();
  void SelectSignal(int index);
  void SG_SignalTableSelectCell(int row, int column);
  void SG_SignalTableDblClick(int row, int column);
  void SG_SignalTableSetEditText(int row, int column);
  void ValueSlider1Change(int position);
  void Btn_AddSignalClick();
  void Btn_RemoveSignalClick();
  void Btn_MoreClick();
  void Btn_RunClick();
  void Btn_StopClick();
  void BitBtn1Click();
  void Ed_UpdateIntervalChange();
  void LoadDefinitionsClick();
  void SaveDefinitionsClick();
  void RemoveAllClick();
  void GenerateStimuliClick();
  void SetIntervalsClick();
  void CreateNewSignalClick();
  void CopyVariableClick(const QString& caption);
  void CopyAllVariablesClick();
  void Timer1Timer();

  QTableWidget* SG_SignalTable;
  QPushButton* Btn_AddSignal;
  QPushButton* Btn_RemoveSignal;
  QPushButton* Btn_More;
  QPushButton* Btn_Run;
  QPushButton* Btn_Stop;
  QPushButton* BitBtn1;
  QCheckBox* Chk_Simulate;
  QCheckBox* Chk_TxOnCAN;
  QLineEdit* Ed_UpdateInterval;
  QLineEdit* Ed_SelectedValue;
  QLineEdit* Ed_InfoOrWideCellDuplicate;
  QLabel* Lab_SelectedName;
  QLabel* Lab_nMessagesSent;
  QSlider* ValueSlider1;
  QMenu* PM_AddSignal;
  QMenu* MI_CopyVariable;
  QMenu* PM_More;
  QTimer* Timer1;

  int selected = -1;
  int totalSent = 0;
  int sliderHoldOffMs = 0;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The window, created on first use (and translated).
TCANSimulatorForm* CanSimForm();
// Installs the engine's hooks that show and close the window.
void CanSimForm_InstallHooks();
// The value as the table shows it ("0.0####").
QString CanSimForm_FormatValue(double value);

// "CAN Interface Selection": chooses the CAN layer's interface and configures
// each back-end; OK copies the controls into the settings record, Cancel
// leaves it as it was.
#pragma once
#include <QDialog>

#include <cstdint>

#include "can/can_intf_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class TCanIntfForm1 : public QDialog {
 public:
  TCanIntfForm1(CanInterfaceSettings* settings, QWidget* parent = nullptr);
  // Fills the controls and shows the dialog modally; the modal result.
  int Execute();

  void FormShow();
  void Rg_InterfaceTypeClick(int index);
  void Btn_OkClick();
  void Btn_HelpClick();
  void Btn_VectorOpenControlPanelClick();

  QGroupBox* Rg_InterfaceType;
  QButtonGroup* Rg_Buttons;
  QCheckBox* Chk_UseDebugging;
  QPushButton* Btn_Ok;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
  QTabWidget* PageControl1;
  QWidget* Pages[CANINTF_RADIO_ITEMS];  // TS_NoInterface, TS_CANvUDP, ... in radio order
  QCheckBox* Chk_CvUDP_Client;
  QCheckBox* Chk_CvUDP_Server;
  QLineEdit* Ed_VCAN_RemoteIP;
  QLineEdit* Ed_CvUDP_RemoteServerPort;
  QLineEdit* Ed_CvUDP_LocalServerPort;
  QComboBox* CB_LocalIPs;
  QLineEdit* Ed_NTCAN_net_no;
  QCheckBox* Chk_StartPCC;
  QCheckBox* Chk_StopPCC;
  QLineEdit* Ed_CanLightIO;
  QLineEdit* Ed_CanLightIRQ;
  QLineEdit* Ed_PcanApiNetName;
  QLineEdit* Ed_VectorChannelName;
  QLineEdit* Ed_VectorAccessMask;
  QPushButton* Btn_VectorOpenControlPanel;

  // The form's update counter: while above 0 the click handlers do nothing.
  int32_t updateCount = 0;

 private:
  CanInterfaceSettings* settings_;
};

// The main window's "Select && Configure" and "CAN &interface selection": stops
// the simulated terminal, shows the dialog and, after OK, re-opens the CAN
// interface with the new selection. Returns the modal result.
int CanIntf_SelectAndConfigure(QWidget* parent);
// Lets the CAN tools offer the selection (CanIntf_SelectHook) with this dialog.
void CanIntf_InstallSelectHook();

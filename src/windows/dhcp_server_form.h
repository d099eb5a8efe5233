// "DHCP Server / Discover Ethernet Devices by Korvo": finds the maker's devices
// on the LAN by the openABK search and by DHCP, lists them, and opens one in
// the browser (Connect) or makes it the UDP transfer target (OK). The logic is
// DhcpDiscovery's; the window shows its state and drives it with Timer1.
#pragma once
#include <QDialog>

#include "net/dhcp_server.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TDHCP_Server : public QDialog {
 public:
  explicit TDHCP_Server(QWidget* parent = nullptr);

  void FormShow();
  void FormClose();
  void Btn_OkClick();
  void Btn_ConnectClick();
  void Btn_CancelClick();
  void Btn_HelpClick();
  void Timer1Timer();

  QPlainTextEdit* Memo1;
  QLabel* Lab_Info;
  QComboBox* CB_Devices;
  QPushButton* Btn_Ok;
  QPushButton* Btn_Connect;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
  QTimer* Timer1;

  DhcpDiscovery logic;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The controls follow the logic's state.
  void Sync();
};

// Shows the window (not modal), made on first use.
TDHCP_Server* ShowDhcpServerForm();

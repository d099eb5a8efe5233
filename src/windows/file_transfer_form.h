// The "File Transfer Utility" window: the PC's files left, the terminal's files
// right, a menu to send, receive, delete and stop, a status bar with progress,
// and a 10 ms timer that drives the file-transfer client.
#pragma once
#include <QMainWindow>

#include <cstdint>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
class QWidget;

class TFileTransferForm : public QMainWindow {
 public:
  explicit TFileTransferForm(QWidget* parent = nullptr);
  void FormShow();
  void FormResize();
  void FormClose();
  void MI_SendClick();
  void MI_ReceiveClick();
  void MI_StopClick();
  void MI_RemoteDeleteAllClick();
  void MI_ExitClick();
  void Clb_LocalClickCheck(QListWidgetItem* item);
  void Clb_RemoteClickCheck(QListWidgetItem* item);
  void Clb_LocalKeyUp(int key);
  void Clb_RemoteKeyUp(int key);
  void Clb_LocalDblClick();
  void Clb_RemoteDblClick();
  void Ed_LocalDirAndMaskKeyUp(int key);
  void Ed_RemoteDirAndMaskKeyUp(int key);
  void Btn_RefreshRemoteDirClick();
  void MI_LocalSelectAllClick();
  void MI_RemoteSelectAllClick();
  void MI_SelectNoneClick();
  void MI_OptionsClick();
  void MI_EnableDebuggingClick();
  void MI_ExtraLongTimeoutsClick();
  void MI_HelpClick();
  void Timer1Timer();

  // The lists and their summaries from the client's state.
  void FillLocalList();
  void FillRemoteList();
  void UpdateLocalSummary();
  void UpdateRemoteSummary();

  QSplitter* Splitter1;
  QWidget* Scb_Local;
  QWidget* Scb_Remote;
  QLabel* Label1;
  QLineEdit* Ed_LocalDirAndMask;
  QListWidget* Clb_Local;
  QLabel* Pnl_LocalFiles;
  QLabel* Label2;
  QLineEdit* Ed_RemoteDirAndMask;
  QPushButton* Btn_RefreshRemoteDir;
  QLabel* Lab_PleaseWait;
  QListWidget* Clb_Remote;
  QLabel* Pnl_RemoteFiles;
  QLabel* Pnl_Status;
  QProgressBar* ProgressBar;
  QLabel* Pnl_Counter;
  QTimer* Timer1;
  QMenu* MI_File;
  QAction* MI_RemoteDeleteAll;
  QAction* MI_Exit;
  QMenu* MI_Mark;
  QAction* MI_LocalSelectAll;
  QAction* MI_RemoteSelectAll;
  QAction* MI_SelectNone;
  QMenu* MI_Options;
  QAction* MI_MediumProtocol;
  QAction* MI_Serial_Ymodem;
  QAction* MI_CAN_YModem;
  QAction* MI_CanViaUDP;
  QAction* MI_EnableDebugging;
  QAction* MI_ExtraLongTimeouts;
  QAction* MI_Stop;
  QAction* MI_Send;
  QAction* MI_Receive;
  QAction* MI_Help;

  int32_t busy = 0;
  int32_t refreshAfterOperation = 0;
  int32_t shownState = -1;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OpenOrToggle(bool remote);
  void SetOperationRunning(bool running);
  void CheckAll(QListWidget* list, bool remote, bool checked);
  int32_t shownTotal_ = -1, shownDone_ = -1, shownRx_ = -1, shownTx_ = -1, shownCounterState_ = -1;
};

// The one window, created on first use (installed as the client's window hook).
TFileTransferForm* FileTransferForm();
void FTU_InstallTransferWindow();

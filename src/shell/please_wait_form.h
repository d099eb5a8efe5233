// The non-modal "please wait" window. It follows the shared request block, so
// code on other threads or deep in the firmware never touches it directly.
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TPleaseWaitF : public QDialog {
 public:
  explicit TPleaseWaitF(QWidget* parent = nullptr);
  ~TPleaseWaitF() override;

  // Shows, hides and updates the window from the request block.
  void SyncForm();
  void Btn_StopClick();

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QPushButton* Btn_Stop;
  QTimer* Timer1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
};

// The window created at start, or null.
extern TPleaseWaitF* PleaseWaitF;
// Syncs the window, gives it the focus when shown and repaints it at once.
void PleaseWait_SyncForm();

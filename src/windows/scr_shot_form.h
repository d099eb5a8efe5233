// The screen-snapshot window: settings of a snapshot through an SDO object
// (object index, node id, time-out) and saving the picture as a bitmap.
#pragma once
#include <QDialog>
#include <QImage>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;

// The busy lamp: a painted circle.
class TBusyLamp : public QWidget {
 public:
  explicit TBusyLamp(QWidget* parent = nullptr);
  void SetColour(const QColor& colour);
  QColor Colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
};

class TScrShot1 : public QDialog {
 public:
  explicit TScrShot1(QWidget* parent = nullptr);
  void FormShow();
  void Btn_ShootClick();
  void Timer1Timer();
  void Btn_OKClick();
  void Btn_CancelClick();
  // The picture shown (a capture would put it here).
  void SetPicture(const QImage& image);

  QScrollArea* Scb_Snapshot;
  QLabel* Img_Snapshot;
  TBusyLamp* Shp_BusyLed;
  QLabel* Lab_ImageDescription;
  QLineEdit* Ed_ObjectIndex;
  QLineEdit* Ed_NodeID;
  QLineEdit* Ed_TimeoutSec;
  QLineEdit* Ed_StatusLine;
  QPushButton* Btn_Shoot;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QTimer* Timer1;

  int32_t objectIndex = 0x5080;
  int32_t nodeId = 0;
  int32_t timeoutSec = 5;
  int32_t errorLine = 0;
  int32_t running = 0;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ReadFields();
  QImage picture_;
  int32_t shownErrorLine_ = 0;
  QColor shownLamp_;
  QColor lamp_;
};

// The one window, created on first use; shows it modally.
void ShowScreenSnapshotWindow(QWidget* parent);
TScrShot1* ScreenSnapshotWindow();

// "Logfile Replay": the CAN log player's tool window. The player itself is
// can/can_replay.h; a 5 ms timer thread posts its steps to this window.
#pragma once
#include <QWidget>

#include <atomic>
#include <thread>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTabWidget;
class QToolButton;

class TCanReplayForm : public QWidget {
 public:
  explicit TCanReplayForm(QWidget* parent = nullptr);
  ~TCanReplayForm() override;

  void FormCreate();
  void FormActivate();
  void FormClose();
  void ApplySettings();
  void Btn_PlayClick();
  void Btn_StopClick();
  void Btn_Pos1Click();
  void Btn_FFwdClick();
  void Btn_RecordClick();
  void Btn_HelpClick();
  void Ed_FilenameDblClick();
  // One replay step (the window's message 1149) and the refresh every 32nd.
  void Step();

  void StartTimer();
  void StopTimer();
  bool TimerRunning() const { return timerThread_.joinable(); }

  QTabWidget* PageControl;
  QLineEdit* Ed_Filename;
  QLabel* Lab_NowPlaying;
  QLabel* Lab_Pos;
  QLabel* Lab_Time;
  QSlider* TB_Pos;
  QToolButton* Btn_Play;
  QToolButton* Btn_Pos1;
  QToolButton* Btn_FFwd;
  QToolButton* Btn_Stop;
  QToolButton* Btn_Record;
  QToolButton* Btn_Help;
  QCheckBox* Chk_LoopMode;
  QCheckBox* Chk_DontShow;
  QCheckBox* Chk_SendToCAN;
  QLineEdit* Ed_SourceChannelsForBus1;
  QLineEdit* Ed_SourceChannelsForBus2;
  QLineEdit* Ed_Reject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool filling_ = false;
  // A place was read from the settings (or the window was placed once): it is kept.
  bool positionRemembered_ = false;
  std::thread timerThread_;
  std::atomic<bool> timerStop_{false};
};

// The window, created on first use.
TCanReplayForm* CanReplayForm();
// The menu entry "Pl&ay CAN logfile (to the simulator)": the player's file
// dialog, then the player with the chosen file.
void CanReplay_PlayLogfileFromMenu();

#include "windows/can_replay_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>

#include "can/can_replay.h"
#include "base/common_text.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "toolbase/qt_dialogs.h"
#include "toolbase/help.h"
#include "base/tool_state.h"

namespace {

constexpr const char* kSection = "CanPlayerWindow";
TCanReplayForm* g_form = nullptr;

QToolButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolTip(caption);
  return b;
}

QLineEdit* Edit(const char* name, QWidget* parent, const char* hint) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setToolTip(hint);
  return e;
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The player's file dialog; 1 with the chosen file in *chosen.
int ChooseLogFile(QWidget* owner, std::string* chosen) {
  bool german = Language == LANGUAGE_GERMAN;
  QFileDialog dialog(owner, german ? QString::fromUtf8("Datei für CAN-Playback laden") : "Load file for CAN Playback");
  dialog.setObjectName("OpenDialog1");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(german ? "CAN ASC Dateien (*.asc)" : "CAN ASC files (*.asc)");
  dialog.setDefaultSuffix("asc");
  if (ShowModal(&dialog) != QDialog::Accepted) return 0;
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files[0].isEmpty()) return 0;
  *chosen = files[0].toStdString();
  return 1;
}

}  // namespace

TCanReplayForm::TCanReplayForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("TCanReplayForm");
  setWindowTitle("Logfile Replay");
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");

  auto* player = new QWidget;
  player->setObjectName("TS_Player");
  Ed_Filename = Edit("Ed_Filename", player, "double-click to select file");
  Ed_Filename->installEventFilter(this);
  Lab_NowPlaying = new QLabel(player);
  Lab_NowPlaying->setObjectName("Lab_NowPlaying");
  Lab_Pos = new QLabel(player);
  Lab_Pos->setObjectName("Lab_Pos");
  Lab_Time = new QLabel(player);
  Lab_Time->setObjectName("Lab_Time");
  TB_Pos = new QSlider(Qt::Horizontal, player);
  TB_Pos->setObjectName("TB_Pos");
  TB_Pos->setRange(0, 100);
  Btn_Play = Button("Btn_Play", "Play", player);
  Btn_Pos1 = Button("Btn_Pos1", "Rewind", player);
  Btn_FFwd = Button("Btn_FFwd", "Fast Forward", player);
  Btn_Stop = Button("Btn_Stop", "Stop", player);
  Btn_Record = Button("Btn_Record", "Record", player);
  Btn_Help = Button("Btn_Help", "Help", player);
  auto* buttons = new QHBoxLayout;
  for (QToolButton* b : {Btn_Play, Btn_Pos1, Btn_FFwd, Btn_Stop, Btn_Record, Btn_Help}) buttons->addWidget(b);
  auto* labels = new QHBoxLayout;
  labels->addWidget(Lab_NowPlaying, 1);
  labels->addWidget(Lab_Pos);
  labels->addWidget(Lab_Time);
  auto* pl = new QVBoxLayout(player);
  pl->addWidget(Ed_Filename);
  pl->addLayout(labels);
  pl->addWidget(TB_Pos);
  pl->addLayout(buttons);
  PageControl->addTab(player, "Player");

  auto* options = new QWidget;
  options->setObjectName("TS_Options");
  Chk_LoopMode = new QCheckBox("Loop mode", options);
  Chk_LoopMode->setObjectName("Chk_LoopMode");
  Chk_LoopMode->setToolTip("when finished, start again");
  Chk_DontShow = new QCheckBox("don't show messages in TX window", options);
  Chk_DontShow->setObjectName("Chk_DontShow");
  Chk_SendToCAN = new QCheckBox("send messages to the 'real' CAN bus", options);
  Chk_SendToCAN->setObjectName("Chk_SendToCAN");
  const char* channelsHint = "list of channels from the (Vector-ASC) logfile";
  Ed_SourceChannelsForBus1 = Edit("Ed_SourceChannelsForBus1", options, channelsHint);
  Ed_SourceChannelsForBus2 = Edit("Ed_SourceChannelsForBus2", options, channelsHint);
  Ed_Reject = Edit("Ed_Reject", options, "list of hex message IDs (with prefix 0x) to be suppressed during playback");
  auto* ol = new QFormLayout(options);
  ol->addRow(Chk_LoopMode);
  ol->addRow(Chk_DontShow);
  ol->addRow(Chk_SendToCAN);
  ol->addRow("Source channels for 'Bus 1' :", Ed_SourceChannelsForBus1);
  ol->addRow("Source channels for 'Bus 2' :", Ed_SourceChannelsForBus2);
  ol->addRow("Reject (Rx,Tx, id) :", Ed_Reject);
  PageControl->addTab(options, "Options");
  auto* statistics = new QWidget;
  statistics->setObjectName("TS_Statistics");
  PageControl->addTab(statistics, "Statistics");
  (new QVBoxLayout(this))->addWidget(PageControl);

  connect(Btn_Play, &QToolButton::clicked, this, [this] { Btn_PlayClick(); });
  connect(Btn_Pos1, &QToolButton::clicked, this, [this] { Btn_Pos1Click(); });
  connect(Btn_FFwd, &QToolButton::clicked, this, [this] { Btn_FFwdClick(); });
  connect(Btn_Stop, &QToolButton::clicked, this, [this] { Btn_StopClick(); });
  connect(Btn_Record, &QToolButton::clicked, this, [this] { Btn_RecordClick(); });
  connect(Btn_Help, &QToolButton::clicked, this, [this] { Btn_HelpClick(); });
  for (QCheckBox* c : {Chk_LoopMode, Chk_DontShow, Chk_SendToCAN})
    connect(c, &QCheckBox::clicked, this, [this] { ApplySettings(); });
  for (QLineEdit* e : {Ed_SourceChannelsForBus1, Ed_SourceChannelsForBus2, Ed_Reject})
    connect(e, &QLineEdit::editingFinished, this, [this] { ApplySettings(); });

  CanReplay_ShowNameHook = [](const char* name) {
    if (g_form) g_form->Ed_Filename->setText(QString::fromUtf8(name));
  };
  CanReplay_ShowWindowHook = [] {
    if (!g_form) return 0;
    if (!g_form->isVisible()) {
      g_form->move(ToolWindowPlace(g_form->pos(), g_form->positionRemembered_));
      g_form->positionRemembered_ = true;
    }
    g_form->show();
    g_form->raise();
    g_form->FormActivate();
    return 1;
  };
  FormCreate();
}

TCanReplayForm::~TCanReplayForm() {
  StopTimer();
  if (g_form == this) {
    g_form = nullptr;
    CanReplay_ShowNameHook = nullptr;
    CanReplay_ShowWindowHook = nullptr;
  }
}

void TCanReplayForm::FormCreate() {
  int left = x(), top = y();
  try {
    IniFile ini(SettingsFilePath);
    constexpr int kNone = INT_MIN;
    const int savedLeft = ini.ReadInteger(kSection, "Left", kNone), savedTop = ini.ReadInteger(kSection, "Top", kNone);
    positionRemembered_ = savedLeft != kNone && savedTop != kNone;
    if (positionRemembered_) left = savedLeft, top = savedTop;
  } catch (...) {
  }
  // On the screen of all monitors together.
  QRect all;
  for (QScreen* s : QGuiApplication::screens()) all = all.united(s->geometry());
  if (!all.isEmpty()) {
    if (left > all.right() - 32) left = all.right() - 32;
    if (left < all.left() - 5) left = all.left() - 5;
    if (top > all.bottom() - 32) top = all.bottom() - 32;
    if (top < all.top() - 5) top = all.top() - 5;
  }
  move(left, top);
}

void TCanReplayForm::FormActivate() {
  filling_ = true;
  Lab_NowPlaying->setText(QString::fromUtf8(BaseName(CanReplay.fileName)));
  int32_t pos = CanReplay.fileOpen ? BFILE_Seek(&CanReplay.file, 0, 1) : 0;
  Lab_Pos->setText(QString::number(pos / 1024));
  const CanReplayOptions& o = CanReplay.options;
  Chk_LoopMode->setChecked(o.loopMode != 0);
  Chk_DontShow->setChecked(o.dontShow != 0);
  Chk_SendToCAN->setChecked(o.sendToCan != 0);
  char text[64];
  CanReplay_FormatChannels(o.bus1, text, sizeof text);
  Ed_SourceChannelsForBus1->setText(text);
  CanReplay_FormatChannels(o.bus2, text, sizeof text);
  Ed_SourceChannelsForBus2->setText(text);
  Ed_Reject->setText(QString::fromUtf8(o.reject));
  filling_ = false;
  CanReplay.stepCounter = 0;
  StartTimer();
}

void TCanReplayForm::ApplySettings() {
  if (filling_) return;
  CanReplayOptions& o = CanReplay.options;
  o.loopMode = Chk_LoopMode->isChecked();
  o.dontShow = Chk_DontShow->isChecked();
  o.sendToCan = Chk_SendToCAN->isChecked();
  CanReplay_ParseChannels(Ed_SourceChannelsForBus1->text().toUtf8().constData(), o.bus1, 1);
  CanReplay_ParseChannels(Ed_SourceChannelsForBus2->text().toUtf8().constData(), o.bus2, 2);
  StrCopyBounded(o.reject, Ed_Reject->text().toUtf8().constData(), sizeof o.reject);
}

void TCanReplayForm::Btn_PlayClick() {
  ApplySettings();
  const bool hadFile = CanReplay.fileOpen != 0;
  // Play opens the file named last: a file that fails says why.
  if (CanReplay_Play() && !hadFile && !CanReplay.fileOpen && CanReplay.error[0])
    MsgBox_Show(CanReplay.error, "Logfile Replay", MB_OK | MB_ICONWARNING);
}

void TCanReplayForm::Btn_StopClick() { CanReplay_Stop(); }
void TCanReplayForm::Btn_Pos1Click() { CanReplay_Rewind(); }

void TCanReplayForm::Btn_FFwdClick() {
  MsgBox_Show("Sorry, this function has not been implemented yet.", "CAN Log Recorder", MB_OK);
}

void TCanReplayForm::Btn_RecordClick() { Btn_FFwdClick(); }
void TCanReplayForm::Btn_HelpClick() { Help_ShowTopic(330); }

void TCanReplayForm::Ed_FilenameDblClick() {
  CanReplay_Stop();
  CanReplay_CloseFile();
  std::string chosen;
  if (ChooseLogFile(this, &chosen) && !CanReplay_OpenLogFile(chosen.c_str()))
    MsgBox_Show(CanReplay.error, "Logfile Replay", MB_OK | MB_ICONWARNING);
}

void TCanReplayForm::Step() {
  if (!CanReplay_Step()) return;
  CanReplayView v{};
  CanReplay_View(TB_Pos->maximum(), &v);
  TB_Pos->setValue(v.trackPos);
  Lab_Pos->setText(v.pos);
  Lab_Time->setText(v.time);
  if (v.captionChanged) setWindowTitle(v.caption);
}

// The 5 ms timer: off the graphical thread it only posts one step at a time.
void TCanReplayForm::StartTimer() {
  StopTimer();
  timerStop_ = false;
  timerThread_ = std::thread([this] {
    while (!timerStop_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!timerStop_.load() && CanReplay_TimerTick())
        QMetaObject::invokeMethod(this, [this] { Step(); }, Qt::QueuedConnection);
    }
  });
}

void TCanReplayForm::StopTimer() {
  timerStop_ = true;
  if (timerThread_.joinable()) timerThread_.join();
  // A step that was posted but not run would keep the flag cleared.
  CanReplay.mayPost.store(true);
}

// The timer stops before the file closes.
void TCanReplayForm::FormClose() {
  StopTimer();
  CanReplay_CloseFile();
  if (HasAdminRights || DontCareAboutAdminPrivileges) {
    try {
      IniFile ini(SettingsFilePath);
      ini.WriteInteger(kSection, "Left", x());
      ini.WriteInteger(kSection, "Top", y());
      ini.UpdateFile();
    } catch (...) {
    }
  }
}

bool TCanReplayForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Ed_Filename && event->type() == QEvent::MouseButtonDblClick) {
    Ed_FilenameDblClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TCanReplayForm::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

bool TCanReplayForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && !TimerRunning()) FormActivate();
  return QWidget::event(event);
}

TCanReplayForm* CanReplayForm() {
  if (!g_form) g_form = new TCanReplayForm(MainWindowForBoxes());
  return g_form;
}

void CanReplay_PlayLogfileFromMenu() {
  TCanReplayForm* form = CanReplayForm();
  form->Ed_FilenameDblClick();
}

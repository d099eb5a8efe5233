// The log player's and the message generator's windows, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "can/can_intf_settings.h"
#include "can/can_replay.h"
#include "can/can_sim.h"
#include "can/ucan.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "toolbase/qt_dialogs.h"
#include "platform/ini_file.h"
#include "shell_env.h"
#include "base/tool_state.h"
#include "windows/can_replay_form.h"
#include "windows/can_sim_form.h"
#include "recording_bus.h"

namespace {

// Drives the log player and message generator windows offscreen, with a recording bus in place of
// a CAN adapter. Hooks answer message boxes and modal dialogs without a user and leave what they
// were shown in these globals, which the tests read back. The tests click buttons or call the
// handlers directly, then look at the widgets, at the CanReplay and CanSim state and at the
// messages read from UCAN. Since that state is global, SetUp resets the modules before it selects
// the bus, and TearDown removes the hooks and resets them again.
std::string g_boxText, g_boxCaption, g_dialogTitle;
int g_boxAnswer = 1;
// The moment the box came up, which lets a test measure how long after the click the user is told.
std::chrono::steady_clock::time_point g_boxAt;

int RecordBox(const char* text, const char* caption, uint32_t, int32_t) {
  g_boxText = text;
  g_boxCaption = caption;
  g_boxAt = std::chrono::steady_clock::now();
  return g_boxAnswer;
}

// The CAN interface dialog as the user who selects an adapter and presses OK.
int g_selections = 0;
int SelectTheRecordingBus() {
  // The counter shows whether the selection was opened at all, which the chosen bus alone would
  // not tell.
  ++g_selections;
  return cantest::SelectRecordingBus();
}

// Cancels whatever modal dialog comes up and keeps its title, so a file dialog cannot block the
// test run.
int RejectDialog(QDialog* dialog) {
  g_dialogTitle = dialog->windowTitle().toStdString();
  return QDialog::Rejected;
}

class CanWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = MakeQtApplication();
    // Playback is awaited in real time below, so the clock must not be left in manual mode by an
    // earlier test.
    Clock_SetManual(false);
    UCAN_ResetModule();
    CanReplay_ResetModule();
    CanSim_ResetModule();
    // This has to follow UCAN_ResetModule. If it fails, googletest skips the test body but still
    // runs TearDown.
    ASSERT_EQ(cantest::SelectRecordingBus(), 1);
    oldBox_ = MsgBox_SetHook(RecordBox);
    g_boxAnswer = 1;
    g_selections = 0;
    oldModal_ = SetModalDialogHook(RejectDialog);
    g_boxText.clear();
    g_dialogTitle.clear();
  }
  void TearDown() override {
    // Cleared here rather than in the test that sets it, so a failed ASSERT there cannot leave the
    // hook behind for the next test.
    CanIntf_SelectHook = nullptr;
    MsgBox_SetHook(oldBox_);
    SetModalDialogHook(oldModal_);
    CanReplay_ResetModule();
    CanSim_ResetModule();
    UCAN_ResetModule();
  }
  MessageBoxHook oldBox_ = nullptr;
  ModalDialogHook oldModal_ = nullptr;
  std::unique_ptr<QApplication> app_;
};

}  // namespace

TEST_F(CanWindowsTest, ReplayWindowPlaysOptionsAndStopsItsTimerOnClose) {
  std::string path = "/tmp/xut_replay_window.asc";
  {
    std::ofstream out(path);
    out << "date x\nbase hex  timestamps absolute\n";
    // The ids are written as decimal digits but read as hex: i = 1 writes "101", which is 0x101.
    // Even lines are on channel 1, odd ones on channel 3, 10 ms apart.
    for (int i = 0; i < 20; ++i) out << "   " << i * 0.01 << " " << (i % 2 ? 3 : 1) << " " << 100 + i << " Rx d 1 01\n";
  }
  TCanReplayForm* form = CanReplayForm();
  ASSERT_EQ(CanReplay_OpenLogFile(path.c_str()), 1);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "Logfile Replay");
  EXPECT_EQ(form->Ed_Filename->text().toStdString(), path);
  EXPECT_EQ(form->Lab_NowPlaying->text(), "xut_replay_window.asc");
  EXPECT_EQ(form->Ed_SourceChannelsForBus1->text(), "1");
  EXPECT_EQ(form->Ed_SourceChannelsForBus2->text(), "2");
  EXPECT_TRUE(form->Chk_LoopMode->isChecked());
  EXPECT_TRUE(form->TimerRunning());

  // Options: channel 3 goes to "Bus 1" too, no loop, 0x101 rejected.
  form->Ed_SourceChannelsForBus1->setText("1, 3");
  form->Ed_Reject->setText("0x101");
  // The loop box starts checked, so one click switches looping off; only then does playback come
  // to an end and reach the paused state.
  form->Chk_LoopMode->click();
  EXPECT_EQ(CanReplay.options.loopMode, 0);
  EXPECT_EQ(CanReplay.options.bus1[1], 3);
  EXPECT_STREQ(CanReplay.options.reject, "0x101");

  form->Btn_Play->click();
  std::vector<uint32_t> ids;
  // The macro runs the event loop and evaluates the lambda again until it returns true. Each pass
  // empties the receive buffer before it looks at the state, so the pass that sees PAUSED has
  // already collected the last messages.
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        CanMessage m{};
        while (UCAN_ReadBuffered(0, &m)) ids.push_back(m.id);
        return CanReplay.state == CANREPLAY_PAUSED;
      }(),
      30000);
  // 20 lines less the rejected 0x101 make 19. The other lines of channel 3 count only because that
  // channel was added to bus 1; the second id is therefore 0x102.
  ASSERT_EQ(ids.size(), 19u);
  EXPECT_EQ(ids[0], 0x100u);
  EXPECT_EQ(ids[1], 0x102u);
  // The title may change later than the replay state, so it is waited for instead of being read at
  // once.
  QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QString("Logfile PAUSED"), 30000);

  form->Btn_FFwd->click();
  EXPECT_EQ(g_boxText, "Sorry, this function has not been implemented yet.");
  EXPECT_EQ(g_boxCaption, "CAN Log Recorder");
  form->Ed_FilenameDblClick();
  EXPECT_EQ(g_dialogTitle, "Load file for CAN Playback");
  // The hook cancelled the file dialog, yet the file that was open before is closed afterwards.
  EXPECT_EQ(CanReplay.fileOpen, 0);

  // Opened again so that closing the window has both a running timer and an open file to end.
  ASSERT_EQ(CanReplay_OpenLogFile(path.c_str()), 1);
  form->close();
  EXPECT_FALSE(form->TimerRunning());
  EXPECT_EQ(CanReplay.fileOpen, 0);
  // close() leaves the form object alive, so it is deleted here, before the fixture destroys the
  // QApplication that widgets depend on.
  delete form;
  std::remove(path.c_str());
}

TEST_F(CanWindowsTest, GeneratorWindowTableRunSliderAndCounter) {
  CanSimForm_InstallHooks();
  ASSERT_EQ(CanSim_ShowWindow(), 1);
  TCANSimulatorForm* form = CanSimForm();
  EXPECT_EQ(form->windowTitle(), "CAN Message Generator / Bus Simulator");
  ASSERT_EQ(form->SG_SignalTable->columnCount(), 14);
  EXPECT_EQ(form->SG_SignalTable->horizontalHeaderItem(4)->text(), "TX cycle(ms)");
  // The table keeps one row even without signals; the first new signal takes that row, so two
  // signals make two rows and not three.
  EXPECT_EQ(form->SG_SignalTable->rowCount(), 1);
  form->Timer1Timer();
  EXPECT_EQ(form->Lab_nMessagesSent->text(), "0 messages sent");

  form->CreateNewSignalClick();
  form->CreateNewSignalClick();
  ASSERT_EQ(CanSim.count, 2);
  EXPECT_EQ(form->SG_SignalTable->rowCount(), 2);
  // Edited cells go into the signal's columns.
  form->SG_SignalTable->item(0, 5)->setText("0x181");
  form->SG_SignalTable->item(0, 4)->setText("100");
  form->SG_SignalTable->item(0, 13)->setText("50");
  form->SG_SignalTable->item(1, 3)->setText("7");
  EXPECT_EQ(CanSim.signal[0].messageId, 0x181u);
  EXPECT_EQ(CanSim.signal[0].txCycleMs, 100);
  EXPECT_EQ(CanSim.signal[0].maxValue, 50.0);
  EXPECT_STREQ(CanSim.signal[1].expression, "7");

  // The slider holds the selected signal at its position for 2000 ms.
  form->SelectSignal(0);
  // With the maximum at 50, slider position 50 gives 25.0, half of the range.
  form->ValueSlider1->setValue(50);
  EXPECT_EQ(CanSim.signal[0].value, 25.0);
  EXPECT_EQ(form->Ed_SelectedValue->text(), "25.0");
  EXPECT_EQ(form->sliderHoldOffMs, 2000);
  form->Btn_RunClick();
  EXPECT_TRUE(form->Btn_Stop->isEnabled());
  // The expression is written straight into the signal, past the table. If it were evaluated
  // during the hold the value would become 3.0, so the 25.0 below proves that the slider wins.
  CanSim.signal[0].expression[0] = '3';
  CanSim.signal[0].expression[1] = 0;
  form->Timer1Timer();
  EXPECT_EQ(CanSim.signal[0].value, 25.0);
  EXPECT_EQ(CanSim.signal[1].value, 7.0);
  EXPECT_EQ(form->SG_SignalTable->item(1, 2)->text(), "7.0");
  EXPECT_EQ(form->Lab_nMessagesSent->text(), "1 msgs sent or simulated");
  CanMessage m{};
  ASSERT_EQ(UCAN_ReadBuffered(0, &m), 1);
  EXPECT_EQ(m.id, 0x181u);
  EXPECT_EQ(m.data[0], 25);
  // The loop does not wait, so it is the timer ticks and not elapsed time that use up the 2000 ms;
  // after that the expression "3" sets the value again.
  for (int i = 0; i < 20; ++i) form->Timer1Timer();
  EXPECT_EQ(CanSim.signal[0].value, 3.0);

  // Update interval: above 10 ms only; a text that is no number counts as 100.
  form->Ed_UpdateInterval->setText("250");
  EXPECT_EQ(form->Timer1->interval(), 250);
  form->Ed_UpdateInterval->setText("5");
  EXPECT_EQ(form->Timer1->interval(), 250);
  form->Ed_UpdateInterval->setText("abc");
  EXPECT_EQ(form->Timer1->interval(), 100);

  // A double click on the expression cell of row 1 empties the "7" entered above.
  form->SG_SignalTableDblClick(1, 3);
  EXPECT_STREQ(CanSim.signal[1].expression, "");
  form->Btn_RemoveSignalClick();
  EXPECT_EQ(CanSim.count, 1);
  form->Btn_StopClick();
  EXPECT_EQ(CanSim.running, 0);
  CanSim_CloseWindow();
}

// The position comes from section CanPlayerWindow and stays on the screens;
// closing writes it back when the tool may write its settings.
TEST_F(CanWindowsTest, ReplayWindowPositionKeptOnTheScreens) {
  // The settings path and the privilege flag are globals shared with other tests. They are put
  // back at the end, and the checks are EXPECTs because a failed ASSERT would return before that.
  char saved[sizeof SettingsFilePath];
  std::memcpy(saved, SettingsFilePath, sizeof saved);
  int32_t savedDontCare = DontCareAboutAdminPrivileges;
  std::string path = "/tmp/xut_replay_window.ini";
  {
    std::ofstream out(path);
    out << "[CanPlayerWindow]\nLeft=-400\nTop=900000\n";
  }
  // The path must be set before CanReplayForm creates the window, since the position is expected
  // to be in place right after that call.
  StrCopyBounded(SettingsFilePath, path.c_str(), sizeof SettingsFilePath);
  DontCareAboutAdminPrivileges = 1;
  TCanReplayForm* form = CanReplayForm();
  QRect all;
  for (QScreen* s : QGuiApplication::screens()) all = all.united(s->geometry());
  // Both stored values lie far off the screens and are pulled back to the edge. On a single
  // 800x600 screen at 0,0, bottom() is 599, so the window lands at x = -5, y = 567.
  EXPECT_EQ(form->x(), all.left() - 5);
  EXPECT_EQ(form->y(), all.bottom() - 32);
  form->move(40, 60);
  form->close();
  // A fresh IniFile reads what closing wrote; the default 0 differs from 40 and 60, so a missing
  // key would show.
  IniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("CanPlayerWindow", "Left", 0), 40);
  EXPECT_EQ(ini.ReadInteger("CanPlayerWindow", "Top", 0), 60);
  delete form;
  std::remove(path.c_str());
  std::memcpy(SettingsFilePath, saved, sizeof saved);
  DontCareAboutAdminPrivileges = savedDontCare;
}

// Without a CAN interface, Play and Run say so at once and offer the
// selection; the user's yes opens the dialog, and with an adapter chosen
// there the tool goes on.
TEST_F(CanWindowsTest, PlayAndRunWithoutInterfaceSayWhyAndOfferTheSelection) {
  const std::string path = "/tmp/xut_replay_no_intf.asc";
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // player opens it.
  std::ofstream(path) << "date x\nbase hex  timestamps absolute\n   0.0 1 100 Rx d 1 01\n";
  CanIntf_SelectHook = SelectTheRecordingBus;
  CanSimForm_InstallHooks();
  ASSERT_EQ(CanSim_ShowWindow(), 1);
  TCANSimulatorForm* generator = CanSimForm();
  TCanReplayForm* player = CanReplayForm();
  ASSERT_EQ(CanReplay_OpenLogFile(path.c_str()), 1);
  struct Case {
    const char* caption;
    std::function<void()> click;
    std::function<bool()> going;
  } cases[] = {
      {"Logfile Replay", [&] { player->Btn_Play->click(); }, [] { return CanReplay.state == CANREPLAY_PLAYING; }},
      {"CAN Message Generator / Bus Simulator", [&] { generator->Btn_Run->click(); },
       [&] { return CanSim.running && generator->Btn_Stop->isEnabled(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    for (int answer : {mrNo, mrYes}) {
      UCAN_ResetModule();
      // Applying and initialising default settings takes away the bus that SetUp, or the preceding
      // yes, had selected, so each round starts without an interface.
      CanInterfaceSettings none;
      CanIntf_DefaultSettings(&none);
      CanIntf_ApplySettings(&none);
      UCAN_Init(&none);
      // Both are stopped first, so that going() cannot be true from an earlier round.
      CanReplay_Stop();
      CanSim_Stop();
      g_boxText.clear();
      g_boxAnswer = answer;
      // The counter runs on over all rounds, so only its growth since this point counts: one for
      // yes, none for no.
      const int selections = g_selections;
      const auto clicked = std::chrono::steady_clock::now();
      c.click();
      ASSERT_FALSE(g_boxText.empty()) << "nothing said";
      // The box has to come straight from the click and not after some timeout has run out.
      EXPECT_LT(g_boxAt - clicked, std::chrono::seconds(1));
      EXPECT_EQ(g_boxText, "No CAN interface selected: Options → CAN interface\n\nSelect a CAN interface now ?");
      EXPECT_EQ(g_boxCaption, c.caption);
      EXPECT_EQ(g_selections, selections + (answer == mrYes ? 1 : 0));
      // After a yes the same click carries on into playing or running; the user does not have to
      // press the button again.
      EXPECT_EQ(c.going(), answer == mrYes);
    }
  }
  CanReplay_Stop();
  CanSim_CloseWindow();
  player->close();
  delete player;
  std::remove(path.c_str());
}

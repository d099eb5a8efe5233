// The main window as the screen of a remote terminal, end to end: a Python
// terminal on a socat pty answers the remote-control request, shows a VT100
// screen in the messages panel once the keys typed there arrived, and reports
// the disconnect bytes; the panel is the messages panel again afterwards.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

#include <chrono>
#include <functional>

#include "devices/text_scr.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "script_peer.h"
#include "shell/main_form.h"
#include "shell/remote_terminal.h"
#include "shell_env.h"
#include "transfer/remote_control.h"
#include "transfer_fixture.h"

namespace {

int AnswerYes(const char*, const char*, uint32_t type, int32_t) {
  const uint32_t buttons = type & MB_BUTTONMASK;
  return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? mrYes : MsgBox_DefaultResult(type);
}

// Lets the window run (its timers included) until done holds, at most ms.
bool RunUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    usleep(2000);
  }
  return true;
}

void Key(QWidget* target, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
}

QColor Colour(int n) {
  const uint8_t* c = TextScr_Colours[n];
  return QColor(c[0], c[1], c[2]);
}

class RemoteTerminalWindow : public xfer::PtyTest {
 protected:
  void SetUp() override {
    xfer::PtyTest::SetUp();
    UsePrivateToolFolder(tool_);
    app_ = MakeQtApplication();
    previous_ = MsgBox_SetHook(AnswerYes);
    Clock_SetManual(false);
  }
  void TearDown() override {
    MsgBox_SetHook(previous_);
    RemoteTerm_Reset();
    UserStore_SetPath("");
    xfer::PtyTest::TearDown();
  }
  void Session(const char* how);
  TempDir tool_;
  std::unique_ptr<QApplication> app_;
  MessageBoxHook previous_ = nullptr;
};

// One session with the peer "screen" answering as how says ("" at once,
// "late" only to the repeated request, "twice" to both requests).
void RemoteTerminalWindow::Session(const char* how) {
  HasAdminRights = 1;
  TMainForm form;
  for (int i = 0; i < 8; ++i) form.Timer1Timer();  // the start-up steps
  ToolSet.TransferMedium = 2;
  ToolSet.SerialIntfNr = 1;
  ToolSet.SerialBaudrate = 115200;
  ScriptPeer peer({"screen", Path("b"), how});
  ASSERT_TRUE(peer.Ready(60000)) << "the peer did not open its pty";
  ASSERT_EQ(form.MI_ConnectRemoteDeviceClick(), 1);
  // Limits far above the usual fraction of a second: the machine may be busy.
  ASSERT_TRUE(RunUntil([&] { return form.RemoteTerminalActive(); }, 60000)) << "no answer to the request";
  QPlainTextEdit* panel = form.RichEd_ErrorsAndMessages;
  EXPECT_EQ(form.LAB_ErrorMessages->text(), "VT100 Terminal");
  EXPECT_EQ(form.Btn_StopErrorMessages->text(), "Disconnect");
  EXPECT_TRUE(form.Gb_EnableErrors->isHidden());
  EXPECT_TRUE(panel->toPlainText().startsWith("Press F12 or CTRL-S to enter remote system menu."));

  Key(panel, Qt::Key_H, "h");
  Key(panel, Qt::Key_I, "i");
  ASSERT_TRUE(RunUntil([&] { return panel->document()->findBlockByNumber(5).text().mid(10, 7) == "ALERTOK"; }, 60000))
      << panel->toPlainText().toStdString();
  EXPECT_TRUE(panel->document()->firstBlock().text().startsWith("Remote menu")) << panel->toPlainText().toStdString();
  QTextCursor alert(panel->document()->findBlockByNumber(5));
  alert.setPosition(alert.position() + 11);
  EXPECT_EQ(alert.charFormat().foreground().color(), Colour(2));
  EXPECT_EQ(alert.charFormat().background().color(), Colour(1));
  alert.setPosition(alert.position() + 5);
  EXPECT_EQ(alert.charFormat().foreground().color(), Colour(6));
  EXPECT_EQ(panel->textCursor().blockNumber(), 5);  // the caret follows the remote cursor
  EXPECT_EQ(panel->textCursor().positionInBlock(), 17);
  EXPECT_FALSE(panel->toPlainText().contains("remote_keyboard")) << panel->toPlainText().toStdString();

  Key(panel, Qt::Key_Left, "");
  Key(panel, Qt::Key_Return, "\r");
  form.MI_Disconnect->trigger();
  const std::vector<std::string> lines = peer.Lines(60000);
  ASSERT_EQ(lines.size(), 2u);
  if (*how) {
    EXPECT_EQ(lines[0], "requests 2");  // the answer came after the tool asked again
  }
  EXPECT_EQ(lines[1], "keys 104 105 75 13 27 254 27 254 27 254");
  EXPECT_FALSE(form.RemoteTerminalActive());
  EXPECT_EQ(TransferThreadActive(), 0);
  EXPECT_EQ(form.LAB_ErrorMessages->text(), "Errors && Messages");
  EXPECT_EQ(form.Lab_ErrMsgUsage->text(), "Right-click on message to find error-location");
  EXPECT_EQ(form.Btn_DeleteErrorMessages->text(), "Delete");
  EXPECT_EQ(form.Btn_StopErrorMessages->text(), "Stop");
  EXPECT_FALSE(form.Gb_EnableErrors->isHidden());
  EXPECT_FALSE(form.Grp_FrameMonitor->isHidden());
  EXPECT_TRUE(panel->toPlainText().isEmpty());
  // The panel shows messages again.
  LogPrintf(MSG_LEVEL_INFO, "after the remote control");
  ASSERT_TRUE(RunUntil([&] { return panel->toPlainText().contains("after the remote control"); }, 60000));
}

TEST_F(RemoteTerminalWindow, OutputShowsKeysArriveAndDisconnectRestoresThePanel) { Session(""); }

// The answer is on its way when the tool asks again: it is still taken.
TEST_F(RemoteTerminalWindow, AnswerAfterTheRepeatedRequestIsTaken) { Session("late"); }

// The second answer comes while the screen runs: it is not shown as text.
TEST_F(RemoteTerminalWindow, SecondAnswerIsNotShownAsText) { Session("twice"); }

}  // namespace

// The messages panel of the main window: a right click (or a double click) on
// a message line jumps to the script line, the page line or the global event
// it names; in remote-terminal mode the panel's buttons open its menu and
// disconnect.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QLineEdit>

#include <string>

#include "base/msg_log.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "platform/clock.h"
#include "appeditors/event_tables.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "platform/message_box.h"
#include "project/page_gallery.h"
#include "runtime/appl_clear.h"
#include "runtime/appl_reset.h"
#include "scripteditor/script_ed_frame.h"
#include "shell/main_form.h"
#include "shell/main_form_state.h"
#include "shell/remote_terminal.h"
#include "shell_env.h"
#include "temp_dir.h"
#include "transfer/remote_control.h"

namespace {

// Drives the main window's message panel by calling its handlers directly with a mouse button and
// a point inside the text. A test creates its own TMainForm, appends messages or enters terminal
// mode, then checks the selected tab, the grid rows, the marked script line and the run mode.
// These results live partly in globals such as ScriptEd_MarkedLine, CurrentPageNr and RemoteTerm,
// so TearDown resets the shared state. By then the test's form is already gone, while the
// QApplication still lives.
class ErrorsPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateToolFolder(dir_);
    // Answers each box at once with the default result for its type, so no test waits for a user.
    MsgBox_SetHook([](const char*, const char*, uint32_t type, int32_t) { return MsgBox_DefaultResult(type); });
    app_ = MakeQtApplication();
  }
  void TearDown() override {
    RemoteTerm_Reset();
    APPL_SetRunMode(0);
    MainFormState_Reset();
    APPL_Clear(1);
    MsgBox_SetHook(nullptr);
    UserStore_SetPath("");
    MsgLog_ResetModule();
  }
  // The point of the panel's line n.
  static QPoint LinePoint(QPlainTextEdit* panel, int n) {
    // Blocks count from 0, so n = 1 is the second message. The rectangle is in the coordinates of
    // the panel's viewport and depends on the text layout, so take the point after the lines were
    // appended.
    return panel->cursorRect(QTextCursor(panel->document()->findBlockByNumber(n))).center();
  }
  TempDir dir_;
  std::unique_ptr<QApplication> app_;
};

TEST_F(ErrorsPanelTest, ClickedLinesJumpToTheirLocations) {
  HasAdminRights = 1;
  TMainForm form;
  // The heartbeat is called by hand to get the window through its start-up; the clear comes
  // afterwards, so that the test's own pages and events are not overwritten.
  for (int i = 0; i < 8; ++i) form.Timer1Timer();
  APPL_Clear(1);
  // Pages 0 to 2 exist, which puts page 2 just inside the range and page 7 of the last case
  // outside it.
  general_settings.nr_display_pages = 3;
  for (int p = 0; p < 3; ++p) std::snprintf(eep_pages[p].hdr.pn, sizeof eep_pages[p].hdr.pn, "page%d", p);
  // The jumps need real targets: slot 4 on page 2 here and global event 1 below, matching the
  // numbers in the messages.
  InitDefaultDisplayLine(&eep_pages[2].cmd[4]);
  GlbEvts[1].kind = CMD_EVENT_DEF;
  // The grids are filled only after the data is in place, as the rows are looked up in them later.
  form.UpdateAllTables(0x7F);
  form.show();
  QApplication::processEvents();
  QPlainTextEdit* panel = form.RichEd_ErrorsAndMessages;

  struct Case {
    const char* line;
    int32_t skill;
    QWidget* tab;
    // A -1 means no mark, page or row is expected. The row is a command slot for the page case and
    // a widget row for the global event. Only the page jump is expected to stop the running
    // application, hence its runMode of 0.
    int32_t scriptMark, page, row, runMode;
  } cases[] = {
      {"Script sourcecode, line 3", 2, form.TS_Script, 3, -1, -1, 1},
      {"INTP: (page 2, line 4) bad value", 2, form.TS_CurrentPageDefs, -1, 2, 4, 0},
      {"INTP: (global event #1) bad value", 2, form.TS_GlobalEvents, -1, -1, 1, 1},
      // Beyond the pages: the status line shows it, nothing else happens.
      {"INTP: (page 7, line 4) bad value", 2, form.TS_Errors, -1, -1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each round starts again from the messages tab, run mode 1 and no marked line, so a result of
    // the previous jump cannot pass for one of this case.
    form.PageControl1->setCurrentWidget(form.TS_Errors);
    panel->clear();
    form.AppendMessageLine(0, MSG_LEVEL_ALERT, "first message");
    // The message to click comes second, so a handler that took the first line regardless of the
    // point would fail.
    form.AppendMessageLine(0, MSG_LEVEL_ALERT, c.line);
    UserSkills = c.skill;
    APPL_SetRunMode(1);
    ScriptEd_MarkedLine = -1;
    form.RichEd_ErrorsAndMessagesMouseUp(Qt::RightButton, LinePoint(panel, 1));
    EXPECT_EQ(form.ED_StatusMessage->text().toStdString(), c.line);
    EXPECT_EQ(form.PageControl1->currentWidget(), c.tab);
    EXPECT_EQ(ScriptEd_MarkedLine, c.scriptMark);
    EXPECT_EQ(APPL_GetRunMode(), c.runMode);
    if (c.page >= 0) {
      EXPECT_EQ(CurrentPageNr, c.page);
      EXPECT_EQ(form.PC_CurrentPage->currentWidget(), form.TS_DisplayLines);
      // Checked first, so that the row comparison below cannot succeed for a line that is not
      // listed.
      EXPECT_GT(FindDisplayLineRow(c.row), 0);
      EXPECT_EQ(form.SG_DisplayLines->currentRow(), WidgetRowOf(FindDisplayLineRow(c.row)));
    }
    if (c.tab == form.TS_GlobalEvents) {
      EXPECT_EQ(WidgetRowOf(GlobalEventGridModel.currentRow), c.row);
      EXPECT_EQ(form.SG_GlobalEvents->currentRow(), WidgetRowOf(GlobalEventGridModel.currentRow));
    }
  }

  // An empty line, a single left click and a line without a location do nothing;
  // two left releases within 200 ms are a double click.
  panel->clear();
  form.AppendMessageLine(0, MSG_LEVEL_ALERT, "Script sourcecode, line 5");
  form.AppendMessageLine(0, MSG_LEVEL_ALERT, "");
  form.AppendMessageLine(0, MSG_LEVEL_ALERT, "nothing to find here");
  form.PageControl1->setCurrentWidget(form.TS_Errors);
  // A marker text: any of the following clicks that took a line would replace it.
  form.ED_StatusMessage->setText("kept");
  form.RichEd_ErrorsAndMessagesMouseUp(Qt::RightButton, LinePoint(panel, 1));
  form.RichEd_ErrorsAndMessagesMouseUp(Qt::RightButton, LinePoint(panel, 2));
  // Longer than the 200 ms limit, so the left release that follows cannot pair with an earlier
  // one.
  Clock_SleepMs(300);
  form.RichEd_ErrorsAndMessagesMouseUp(Qt::LeftButton, LinePoint(panel, 0));
  EXPECT_EQ(form.ED_StatusMessage->text(), "kept");
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TS_Errors);
  form.RichEd_ErrorsAndMessagesMouseUp(Qt::LeftButton, LinePoint(panel, 0));
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TS_Script);
  EXPECT_EQ(ScriptEd_MarkedLine, 5);
  UserSkills = 0;
}

TEST_F(ErrorsPanelTest, InTerminalModeTheButtonsOpenTheMenuAndDisconnect) {
  TMainForm form;
  // Set before entering the mode, since the title checked below is that of this emulation.
  RemoteCtl.emulation = 1;
  form.EnterRemoteTerminalMode();
  EXPECT_EQ(form.LAB_ErrorMessages->text(), "VT52 Terminal");
  EXPECT_EQ(form.Lab_ErrMsgUsage->text(), "( remote control )");
  EXPECT_EQ(form.Btn_DeleteErrorMessages->text(), "Menu");
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TS_Errors);
  // The panel now serves as the terminal screen, one text block for each of its 25 lines.
  EXPECT_EQ(form.RichEd_ErrorsAndMessages->document()->blockCount(), 25);
  form.MI_RemCtrl_Pause->trigger();
  // The handler has to return while the menu is open, otherwise the checks below would never run.
  // Pause was triggered beforehand, so the menu must show it ticked.
  form.Btn_DeleteErrorMessagesClick();
  EXPECT_TRUE(form.Pop_RemoteControlTerminal->isVisible());
  EXPECT_TRUE(form.MI_RemCtrl_Pause->isChecked());
  form.Pop_RemoteControlTerminal->hide();
  // The second trigger switches the pause off again.
  form.MI_RemCtrl_Pause->trigger();
  EXPECT_EQ(RemoteTerm.paused, 0);
  form.MI_RemCtrl_ClearScreen->trigger();
  // Trimmed, because a cleared screen line may still consist of blanks.
  EXPECT_EQ(form.RichEd_ErrorsAndMessages->document()->firstBlock().text().trimmed(), "");
  // The same button stops the messages in normal mode; here it leaves terminal mode, and the
  // captions checked below must return to their normal texts.
  form.Btn_StopErrorMessagesClick();  // reads "Disconnect"
  EXPECT_FALSE(form.RemoteTerminalActive());
  EXPECT_EQ(form.Btn_StopErrorMessages->text(), "Stop");
  EXPECT_EQ(form.Btn_DeleteErrorMessages->text(), "Delete");
  EXPECT_EQ(form.LAB_ErrorMessages->text(), "Errors && Messages");
}

}  // namespace

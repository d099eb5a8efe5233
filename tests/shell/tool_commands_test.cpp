// The tool's commands without windows: recent files, save portions, the values
// of the input dialogs and the immediate command line.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "appl_test_hooks.h"
#include "box_answers.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "project/appl_file.h"
#include "project/file_password.h"
#include "project/script_control.h"
#include "project/tool_module.h"
#include "platform/guards.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "runtime/interp/interp_state.h"
#include "base/dialog_values.h"
#include "shell/immediate_command.h"
#include "base/msg_log.h"
#include "shell/shell_helpers.h"
#include "shell/tool_commands.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "runtime/appl_clear.h"
#include "net/XUT_HttpSrv.h"
#include "temp_dir.h"

namespace {
// Puts the tool's globals into a known state before each test: no recent files, an enabled message
// queue, run mode 0 and no control filling in progress. TearDown repeats just a part of this, so a
// test that changes other globals, such as Language or HttpSrv_Port, puts them back itself.
class ToolCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolSettings_Reset();
    FileMenu_Reset();
    RecentFiles_Clear();
    MsgLog_ResetModule();
    MsgQueue_Enable(true);
    Interp_Reset();
    // A counter other than 0 makes commands return without effect, so it must be 0 for the
    // commands under test to run.
    UiUpdateCounter = 0;
    APPL_SetRunMode(0);
    EventBreakpoint.state = 0;
  }
  void TearDown() override {
    MsgLog_ResetModule();
    APPL_SetRunMode(0);
    EventBreakpoint.state = 0;
    FileMenu_Reset();
  }
  // Texts of all queued messages.
  std::string Messages() {
    // Reading takes the messages out of the queue, so a second call returns just what was logged
    // since the first.
    std::string all;
    char text[MSG_TEXT_SIZE];
    while (MsgQueue_Get(nullptr, nullptr, text, sizeof text)) all += std::string(text) + "\n";
    return all;
  }
};
}  // namespace

TEST_F(ToolCommandsTest, RecentListHasFiveSlotsTakesNewFilesAtTheFrontAndComparesExactly) {
  // Each new file goes to slot 0 and pushes the others down, so after five calls f5 is first and
  // f1 last.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(RecentFiles_Add(("/p/f" + std::to_string(i) + ".xut").c_str()), 1);
  EXPECT_STREQ(RecentFiles[0], "/p/f5.xut");
  EXPECT_STREQ(RecentFiles[4], "/p/f1.xut");
  // Already listed: the order stays.
  EXPECT_EQ(RecentFiles_Add("/p/f3.xut"), 0);
  EXPECT_STREQ(RecentFiles[0], "/p/f5.xut");
  // Another letter case is another file on Linux.
  EXPECT_EQ(RecentFiles_Add("/p/F3.xut"), 1);
  EXPECT_STREQ(RecentFiles[0], "/p/F3.xut");
  EXPECT_STREQ(RecentFiles[4], "/p/f2.xut");  // f1 dropped out
  EXPECT_EQ(RecentFiles_Caption(0), "&0  /p/F3.xut");
  // A path that does not fit a slot is refused, never cut.
  std::string longPath = "/" + std::string(600, 'x');
  // The path has 601 characters. The refusal must leave the list untouched, which the check of
  // slot 0 shows.
  EXPECT_EQ(RecentFiles_Add(longPath.c_str()), 0);
  EXPECT_STREQ(RecentFiles[0], "/p/F3.xut");
  RecentFiles_Clear();
  // A slot whose first character is 0 counts as empty.
  for (auto& slot : RecentFiles) EXPECT_EQ(slot[0], 0);
}

TEST_F(ToolCommandsTest, SavePortionsMaskFollowsTheCheckedRows) {
  bool checked[14];
  // The starting mask has bit 13 clear, so one row begins unchecked. Reading the rows out of the
  // mask and building the mask again must give the same value.
  for (int i = 0; i < 14; ++i) checked[i] = (0x7FFFDFFFu >> SavePortionRows[i].bit) & 1;
  EXPECT_EQ(SavePortionsMask(checked), 0x7FFFDFFFu);
  for (bool& c : checked) c = true;
  EXPECT_EQ(SavePortionsMask(checked), 0x7FFFFFFFu);
  for (bool& c : checked) c = false;
  uint32_t none = SavePortionsMask(checked);
  // 0x13FFE is bits 1 to 13 and bit 16, one for each of the 14 rows. With no row checked these are
  // cleared, while bits such as 0 and 14 stay set.
  EXPECT_EQ(none & 0x13FFEu, 0u);
  EXPECT_EQ(none | 0x13FFEu, 0x7FFFFFFFu);  // bits no row names stay as they were
}

TEST_F(ToolCommandsTest, NumberInputValues) {
  char text[16];
  FormatNumberInput(255, EDIT_HEX_VALUE, text, sizeof text);
  // The hexadecimal form is padded to four digits after the "$".
  EXPECT_STREQ(text, "$00FF");
  FormatNumberInput(255, 0, text, sizeof text);
  EXPECT_STREQ(text, "255");
  // "$" marks hexadecimal: 1 * 16 + 10 = 26. The second argument is the fallback, returned below
  // for empty text and for a number too large for 32 bits.
  EXPECT_EQ(ParseNumberInput("$1A", 255), 26);
  EXPECT_EQ(ParseNumberInput("26", 255), 26);
  EXPECT_EQ(ParseNumberInput("", 255), 255);
  EXPECT_EQ(ParseNumberInput("99999999999", 255), 255);
  char hint[] = "say \"hi\"";
  // Works in place, which is possible because one character replaces another and the length stays
  // the same.
  ReplaceDoubleQuotes(hint);
  EXPECT_STREQ(hint, "say 'hi'");
}

TEST_F(ToolCommandsTest, PrintLogsTheValueWithTypeNotes) {
  EXPECT_EQ(ExecuteImmediateCommand("print 3+4"), 1);
  EXPECT_NE(Messages().find("print 3+4 : #7=$7 \n"), std::string::npos);
  // The command word is accepted in capitals too. The first Messages() call has already emptied
  // the queue, so the text found next comes from this command.
  ExecuteImmediateCommand("PRINT \"abc\"");
  EXPECT_NE(Messages().find("(string)"), std::string::npos);
}

TEST_F(ToolCommandsTest, RunAndStopMatchTheWholeFirstWord) {
  // State 2 is set so that the change to 1 made by "run" can be seen.
  EventBreakpoint.state = 2;
  EXPECT_EQ(ExecuteImmediateCommand("RUN"), 1);
  EXPECT_EQ(APPL_GetRunMode(), 1);
  EXPECT_EQ(EventBreakpoint.state, 1);
  EXPECT_EQ(ExecuteImmediateCommand("stop"), 1);
  EXPECT_EQ(APPL_GetRunMode(), 0);
  // "running=1" is an assignment for the command interpreter, not "run" (run
  // mode 2 lets it assign; "run" would make it 1).
  APPL_Clear(1);
  TestAppl_DefineVariable("running", 0);
  // After APPL_Clear the variable defined here is the first, so its value is at index 0. Clearing
  // it makes the 1 found later come from the assignment.
  APPL_VarValues()[0] = VarVals{};
  APPL_SetRunMode(2);
  EXPECT_EQ(ExecuteImmediateCommand("running=1"), 1);
  EXPECT_EQ(APPL_GetRunMode(), 2);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 1) << Messages();
  APPL_SetRunMode(0);
  ExecuteImmediateCommand("stopwatch=0");
  APPL_SetRunMode(1);
  // The run mode is 1 here, so taking "stopper" for "stop" would show as 0.
  ExecuteImmediateCommand("stopper=1");
  EXPECT_EQ(APPL_GetRunMode(), 1);
  // Nothing runs while controls are being filled.
  UiUpdateCounter = 1;
  EXPECT_EQ(ExecuteImmediateCommand("stop"), 0);
  EXPECT_EQ(APPL_GetRunMode(), 1);
  UiUpdateCounter = 0;
}

TEST_F(ToolCommandsTest, SimRxWithoutSerial1IsReported) {
  ExecuteImmediateCommand("sim_rx serial2 01 02");
  EXPECT_NE(Messages().find("Error: sim_rx: Cannot simulate in this variant (TARNEL!) ."), std::string::npos);
}

TEST_F(ToolCommandsTest, VersionBoxNamesTheBuild) {
  std::string text = VersionBoxText();
  EXPECT_EQ(text.rfind("Program Information:\r\n  ", 0), 0u);
  EXPECT_NE(text.find("  Compiled   :   Jan 22 2020\r\n"), std::string::npos);
  EXPECT_NE(text.find("(major.minor.rev-build)"), std::string::npos);
  EXPECT_NE(text.find("Released version"), std::string::npos);
}

namespace {
// Stands in for the tool's windows and dialogs. Each override counts its call or notes its
// arguments and returns an answer the test has set beforehand, so a test can check which steps a
// command took and which it skipped. The defaults are a successful settings write, cancelled
// dialogs and an unedited script.
struct RecordingPort : ToolCommandPort {
  int settingsWritten = 0, stored = 0, applied = 0, windowsClosed = 0, simulatorShown = 0;
  int writeResult = 1;
  bool writeThrows = false;
  bool scriptEdited = false;
  int menuUpdates = 0, openDialogs = 0;
  void UpdateRecentFilesMenu() override { ++menuUpdates; }
  int ChooseOpenFile(const FileDialogRequest&, std::string*) override {
    ++openDialogs;
    return 0;
  }
  int WriteToolSettings() override {
    // Counted before the throw, so a failed attempt is counted as well.
    ++settingsWritten;
    if (writeThrows) throw std::runtime_error("disk full");
    return writeResult;
  }
  bool ScriptEditorModified() override { return scriptEdited; }
  // Counts nothing for an unedited script, so stored tells how often there was something to store,
  // not how often the method was called.
  void StoreScriptIfEdited() override { stored += scriptEdited ? 1 : 0; }
  void ApplyScriptAndRefresh() override { ++applied; }
  void CloseToolWindows() override { ++windowsClosed; }
  void ShowSimulatorWindow() override { ++simulatorShown; }
  // The portions dialog: what it was shown, the row it unchecks, OK or Cancel.
  std::vector<bool> portionsShown;
  int portionsUnchecked = -1, portionsAnswer = 0;
  int ChooseSavePortions(bool checked[14]) override {
    // The rows are copied before one is unchecked, so portionsShown holds what the command passed
    // in and not the user's change.
    portionsShown.assign(checked, checked + 14);
    if (portionsUnchecked >= 0) checked[portionsUnchecked] = false;
    return portionsAnswer;
  }
  std::vector<int32_t> ratesShown;
  int canBusAnswer = 0, canBusDialogs = 0, closes = 0, gridUpdates = 0;
  void ShowToolCanRate(int32_t kbit) override { ratesShown.push_back(kbit); }
  int EditTerminalCanBus() override {
    ++canBusDialogs;
    return canBusAnswer;
  }
  void CloseMainWindow() override { ++closes; }
  void UpdateTerminalSettingsGrids(int32_t) override { ++gridUpdates; }
  std::string saveAs;
  int saveDialogs = 0;
  int ChooseSaveFile(const FileDialogRequest&, std::string* chosen) override {
    ++saveDialogs;
    *chosen = saveAs;
    // An empty saveAs plays a cancelled dialog.
    return !saveAs.empty();
  }
};

// The file reader's first look: records the path and finds nothing readable.
std::vector<std::string> g_checked;
// Replaces the reader's password check, so opening a file ends here without reading it, and the
// test sees which path was asked for.
int CheckUnreadable(const char* path, char*) {
  g_checked.push_back(path);
  ProgramFileError = 0;
  return PWD_FILE_UNREADABLE;
}

int g_checkmarkCalls = 0;
// Plays the user pressing Cancel in the box with the check mark and counts how often it appeared.
int32_t CheckmarkCancel(const char*, int32_t*, const char*, int32_t) {
  ++g_checkmarkCalls;
  return 0;
}
}  // namespace

TEST_F(ToolCommandsTest, ClosingWithoutAdminRightsAsksBeforeWritingTheSettings) {
  ToolState_Reset();
  WindowState_Reset();
  HasAdminRights = 0;
  DontCareAboutAdminPrivileges = 0;
  g_checkmarkCalls = 0;
  SetCheckmarkBoxHook(CheckmarkCancel);
  RecordingPort port;
  ToolCmd_Shutdown(port);
  // Without admin rights, and with DontCareAboutAdminPrivileges at 0, the question comes before
  // the write. Cancel skips the write but the windows still close.
  EXPECT_EQ(g_checkmarkCalls, 1);
  EXPECT_EQ(port.settingsWritten, 0);  // Cancel: closed without writing
  EXPECT_EQ(port.windowsClosed, 1);
  EXPECT_FALSE(MsgQueue_IsEnabled());

  // After the start-up warning was declined, closing neither asks nor writes.
  MsgQueue_Enable(true);
  DoNotSaveConfiguration = 1;
  // Even a modified application must not hold up the close in this state.
  ApplicationModified = 1;
  EXPECT_TRUE(ToolCmd_CloseQuery(port));
  ToolCmd_Shutdown(port);
  // Hook counter and port are the same as in the first round, so unchanged totals mean that the
  // second shutdown added nothing.
  EXPECT_EQ(g_checkmarkCalls, 1);
  EXPECT_EQ(port.settingsWritten, 0);
  SetCheckmarkBoxHook(nullptr);
  ApplicationModified = 0;
  ToolState_Reset();
  WindowState_Reset();
}

TEST_F(ToolCommandsTest, AFailedSettingsSaveIsReportedOnceAndNotRetried) {
  // Both ways to fail are covered: the write returns 0, or it throws. The exception must not leave
  // ToolCmd_Shutdown.
  for (bool throws : {false, true}) {
    ToolState_Reset();
    WindowState_Reset();
    // With admin rights there is no question before the write, so the one box counted below is the
    // report of the failure.
    HasAdminRights = 1;
    g_checkmarkCalls = 0;
    SetCheckmarkBoxHook(CheckmarkCancel);
    RecordingPort port;
    port.writeResult = 0;
    port.writeThrows = throws;
    ToolCmd_Shutdown(port);
    EXPECT_EQ(port.settingsWritten, 1) << throws;
    EXPECT_EQ(g_checkmarkCalls, 1) << throws;
    // The failure sets this flag, and a later shutdown then neither asks nor writes.
    EXPECT_EQ(DoNotSaveConfiguration, 1) << throws;
  }
  EXPECT_EQ(SettingsSaveFailureText(true).rfind("Surprisingly, the programming tool\r\ncould not save", 0), 0u);
  SetCheckmarkBoxHook(nullptr);
  ToolState_Reset();
  WindowState_Reset();
}

TEST_F(ToolCommandsTest, ResetStoresAnEditedScriptAndRestartsRunning) {
  RecordingPort port;
  // Makes the port report unsaved edits, so that the reset has to store them before the script is
  // applied.
  port.scriptEdited = true;
  EventBreakpoint.state = 2;
  ToolCmd_ResetApplication(port);
  EXPECT_EQ(port.stored, 1);
  EXPECT_EQ(port.applied, 1);
  EXPECT_EQ(APPL_GetRunMode(), 1);
  EXPECT_EQ(EventBreakpoint.state, 1);
  EXPECT_EQ(port.simulatorShown, 1);
}

TEST_F(ToolCommandsTest, FileMenuCaptionsShowTheDescriptionAndThePasswordState) {
  APPL_Clear(1);
  EXPECT_EQ(FileCmd_DescriptionCaption(), "File &Description : < not set yet >");
  // The caption names the action and not the state: without a password it offers to enable one,
  // with one to disable it.
  EXPECT_EQ(FileCmd_PasswordToggleCaption(), "Enable password");
  StrCopyBounded(general_settings.description, "Crane panel", sizeof general_settings.description);
  StrCopyBounded(general_settings.password, "x", sizeof general_settings.password);
  EXPECT_EQ(FileCmd_DescriptionCaption(), "File &Description : Crane panel");
  EXPECT_EQ(FileCmd_PasswordToggleCaption(), "Disable password");
  Language = LANGUAGE_GERMAN;
  general_settings.description[0] = 0;
  EXPECT_EQ(FileCmd_DescriptionCaption(), "Datei-&Beschreibung : < noch nicht gesetzt >");
  // The language is global and would stay German for the tests that follow.
  Language = LANGUAGE_ENGLISH;
  APPL_Clear(1);
}

// A recent item opens its own slot's file without a file dialog; a slot
// outside the list opens nothing; Clear empties the list and the menu follows.
TEST_F(ToolCommandsTest, RecentItemsOpenTheirFileAndClearEmptiesTheList) {
  const std::string first = XUT_SOURCE_DIR "/data/programs/default.xut";
  const std::string second = XUT_SOURCE_DIR "/CMakeLists.txt";
  RecentFiles_Add(first.c_str());
  RecentFiles_Add(second.c_str());  // slot 0; first is in slot 1
  MessageBoxHook old = MsgBox_SetHook(AnswerBox);
  g_boxes.clear();
  g_checked.clear();
  FileIo.checkPassword = CheckUnreadable;
  RecordingPort port;
  // Slot 1 holds the older file, since the later addition took slot 0. Opening slot 0 by mistake
  // would record the other path.
  FileCmd_OpenRecent(port, 1);
  EXPECT_EQ(g_checked, std::vector<std::string>{first});
  EXPECT_EQ(port.openDialogs, 0);
  EXPECT_EQ(g_boxes.size(), 1u);  // the file could not be read
  // The valid slots are 0 to 4, so these are the nearest values outside on either side.
  for (int slot : {-1, 5}) FileCmd_OpenRecent(port, slot);
  EXPECT_EQ(g_checked.size(), 1u);
  EXPECT_EQ(port.openDialogs, 0);
  FileCmd_ClearRecent(port);
  for (auto& slot : RecentFiles) EXPECT_EQ(slot[0], 0);
  // One update in total: clearing refreshed the menu, and the failed opening before it did not.
  EXPECT_EQ(port.menuUpdates, 1);
  MsgBox_SetHook(old);
}

namespace {
uint32_t g_savedMask = 0;
std::string g_savedPath;
// Takes the place of the file writer: it notes path and mask, writes nothing and reports success
// with 1.
int RecordSave(const char* path, uint32_t mask) {
  g_savedPath = path;
  g_savedMask = mask;
  return 1;
}
}  // namespace

// The editors' changes are taken in before the dialog; Cancel saves nothing; OK
// saves with the rows the user left checked under the chosen name.
TEST_F(ToolCommandsTest, SavePortionsSavesTheCheckedRowsOnly) {
  TempDir dir;
  FileIo.save = RecordSave;
  g_savedPath.clear();
  RecordingPort port;
  port.scriptEdited = true;
  port.saveAs = dir / "part.xut";
  // portionsAnswer is still 0, so the dialog is cancelled. The edited script has been stored by
  // then, but the file dialog is not reached.
  EXPECT_EQ(FileCmd_SavePortions(port), SAVE_AS_CANCELLED);
  EXPECT_EQ(port.stored, 1);
  EXPECT_EQ(port.saveDialogs, 0);
  EXPECT_TRUE(g_savedPath.empty());
  ASSERT_EQ(port.portionsShown.size(), 14u);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(port.portionsShown[i], bool((SAVE_MASK_ALL >> SavePortionRows[i].bit) & 1)) << i;

  port.portionsAnswer = 1;
  port.portionsUnchecked = 8;  // "Display pages"
  EXPECT_EQ(FileCmd_SavePortions(port), SAVE_AS_SAVED);
  EXPECT_EQ(g_savedPath, port.saveAs);
  // Row number and bit number differ: row 8 stands for bit 9, so the mask must lose bit 9 and
  // nothing else.
  EXPECT_EQ(g_savedMask, SAVE_MASK_ALL & ~(1u << 9));
  EXPECT_STREQ(CurrentFileName, port.saveAs.c_str());
  // Saving made the chosen name the current one. It is cleared because the names are global and
  // the file belongs to this test's temporary folder.
  CurrentFileName[0] = 0;
  ToolAppFileName[0] = 0;
}

// The file menu applies pending directory edits before it shows its state.
TEST_F(ToolCommandsTest, FileMenuStateAppliesDirectoryEditsFirst) {
  APPL_Clear(1);
  RecordingPort port;
  // Marks edits as pending. The flag must be back at 0 once the state has been built.
  DirectoryTableEdited = 1;
  StrCopyBounded(general_settings.password, "x", sizeof general_settings.password);
  const FileMenuState state = FileCmd_MenuState(port);
  EXPECT_EQ(DirectoryTableEdited, 0);
  EXPECT_TRUE(state.passwordSet);
  EXPECT_EQ(state.passwordToggleCaption, "Disable password");
  EXPECT_EQ(state.canSave, FileCmd_CanSave());
  APPL_Clear(1);
  EXPECT_FALSE(FileCmd_MenuState(port).passwordSet);
}

TEST_F(ToolCommandsTest, WebServerPortOutsideTheRangeIsRefused) {
  const uint16_t before = HttpSrv_Port;
  ToolSet.EmulateHttpServer = 0;  // nothing to restart
  // 65536 must be caught while the value still has 32 bits, since it would become 0 in the 16-bit
  // HttpSrv_Port.
  for (int32_t bad : {0, -1, 65536}) {
    EXPECT_EQ(ToolCmd_SetWebServerPort(bad), 0) << bad;
    EXPECT_EQ(HttpSrv_Port, before);
  }
  EXPECT_EQ(ToolCmd_SetWebServerPort(65535), 1);
  EXPECT_EQ(HttpSrv_Port, 65535);
  // Puts the old port back, which also shows that the value found at the start lies in the
  // accepted range.
  EXPECT_EQ(ToolCmd_SetWebServerPort(before), 1);
}

// Each answer of the boxes leads on as the user expects: Cancel keeps the rate
// in use, a failed settings write skips "save and exit", Yes there saves the
// program and closes the tool.
TEST_F(ToolCommandsTest, ChangingTheToolCanRateAsksConfirmsAndMayCloseTheTool) {
  struct Case {
    const char* name;
    std::deque<int> answers;
    int32_t terminalRate;
    int writeResult;
    int32_t rate;  // ToolSet.CanBaudrate afterwards
    size_t boxes;
    int written, canBusDialogs, closes;
    bool saved;
  } cases[] = {
      {"cancelled", {mrCancel}, 250, 1, 125, 1, 0, 0, 0, false},
      {"kept running", {mrOk, mrNo}, 250, 1, 250, 2, 1, 0, 0, false},
      {"terminal too, then exit", {mrOk, mrYes, mrYes}, 500, 1, 250, 3, 2, 1, 1, true},
      {"settings not written", {mrOk, mrNo}, 500, 0, 250, 2, 1, 0, 0, false},
  };
  MessageBoxHook old = MsgBox_SetHook(AnswerBox);
  FileIo.save = RecordSave;
  EditorStartupPending = 0;
  StrCopyBounded(CurrentFileName, "/nonexistent/app.xut", sizeof CurrentFileName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolSet.CanBaudrate = 125;
    user_settings.can_bd0 = c.terminalRate;
    HasAdminRights = 1;
    // Set again for each row, because a failed write turns this flag on and would suppress the
    // writes of the next row.
    DoNotSaveConfiguration = 0;
    DontCareAboutAdminPrivileges = 0;
    ApplicationModified = 0;
    g_answers = c.answers;
    g_boxes.clear();
    g_savedPath.clear();
    // A fresh port for each row starts its counters at 0.
    RecordingPort port;
    port.writeResult = c.writeResult;
    port.canBusAnswer = 1;
    ToolCmd_ChangeToolCanRate(port, 250);
    EXPECT_EQ(ToolSet.CanBaudrate, c.rate);
    EXPECT_EQ(g_boxes.size(), c.boxes);
    EXPECT_EQ(port.settingsWritten, c.written);
    EXPECT_EQ(port.canBusDialogs, c.canBusDialogs);
    // The application counts as modified just when the terminal's dialog was accepted; the tool's
    // own rate is not part of it.
    EXPECT_EQ(ApplicationModified, c.canBusDialogs);
    EXPECT_EQ(port.closes, c.closes);
    EXPECT_EQ(!g_savedPath.empty(), c.saved);
    // After Cancel the old rate 125 is shown again, to undo the choice on display. An accepted
    // rate needs no such call.
    EXPECT_EQ(port.ratesShown, c.rate == 125 ? std::vector<int32_t>{125} : std::vector<int32_t>{});
    EXPECT_EQ(DoNotSaveConfiguration, c.writeResult ? 0 : 1);
  }
  // Not while the grids are filled.
  RecordingPort port;
  UiUpdateCounter = 1;
  g_boxes.clear();
  ToolCmd_ChangeToolCanRate(port, 500);
  UiUpdateCounter = 0;
  EXPECT_TRUE(g_boxes.empty());
  MsgBox_SetHook(old);
  CurrentFileName[0] = 0;
  ToolAppFileName[0] = 0;
  DoNotSaveConfiguration = 0;
  HasAdminRights = 0;
  WindowState_Reset();
}

TEST_F(ToolCommandsTest, TheTerminalsCanDialogMayTakeTheToolAlong) {
  MessageBoxHook old = MsgBox_SetHook(AnswerBox);
  g_boxes.clear();
  RecordingPort port;
  // The tool and the terminal start with different rates, which is what gives the command a reason
  // to ask.
  ToolSet.CanBaudrate = 250;
  user_settings.can_bd0 = 500;
  ToolCmd_EditTerminalCanSettings(port, 250);  // dialog cancelled
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(port.gridUpdates, 0);
  port.canBusAnswer = 1;
  g_answers = {mrYes};
  ToolCmd_EditTerminalCanSettings(port, 250);
  EXPECT_EQ(g_boxes.size(), 1u);
  // Yes takes over the terminal's 500 for the tool, and that rate is then shown once.
  EXPECT_EQ(ToolSet.CanBaudrate, 500);
  EXPECT_EQ(port.ratesShown, std::vector<int32_t>{500});
  EXPECT_EQ(port.gridUpdates, 2);
  g_boxes.clear();
  // The dialog is accepted again, but the tool has been at 500 since the call before, like the
  // terminal.
  ToolCmd_EditTerminalCanSettings(port, 500);  // the rates agree: nothing to ask
  EXPECT_TRUE(g_boxes.empty());
  MsgBox_SetHook(old);
}

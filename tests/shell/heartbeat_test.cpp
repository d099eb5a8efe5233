/*
 * Drives the main window's heartbeat tick by tick, mostly on a manual clock, and checks what it
 * does and in which order. A test builds a Heartbeat on a recording port, calls Tick() and
 * compares the calls the port collected, the tool's global state and the counters behind the
 * SimCalls hooks. The first six ticks are start-up steps, so several tests of the steady state run
 * these first. Other tests call the poll, the command-line parser or the text functions directly.
 * Since the tool's state is global, the fixture resets much of it around a test, and tests that
 * change more put that back themselves.
 */
#include "shell/heartbeat.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "appeditors/var_defs_table.h"
#include "can/ucan.h"
#include "devices/key_matrix.h"
#include "display/disp_coords.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "project/file_password.h"
#include "project/script_control.h"
#include "project/tool_module.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "shell/main_form_state.h"
#include "base/msg_log.h"
#include "can/can_trace.h"
#include "shell/shell_helpers.h"
#include "transfer/transfer.h"
#include <algorithm>
#include "base/please_wait.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "runtime/appl_clear.h"
#include "runtime/sim_calls.h"

namespace {
// Counted at file scope because the lambdas that SetUp installs in SimCalls capture nothing; SetUp
// sets them back to zero.
int g_ticks = 0, g_passes = 0, g_hardwareInits = 0;

// Writes the different calls into one list, so a comparison checks their order as well as their
// number. DrainMessages stays out of it: it comes with every steady tick and would drown the rest.
class RecordingPort : public MainWindowPort {
 public:
  std::vector<std::string> calls;
  int adminAnswer = 1;
  int ShowAdminWarning() override {
    calls.push_back("admin warning");
    return adminAnswer;
  }
  void CloseMainWindow() override { calls.push_back("close"); }
  void ShowModePanels(const ModePanels& p) override { calls.push_back(std::string("mode ") + p.mode); }
  void ShowProgressText(const char* text) override { calls.push_back(std::string("progress ") + text); }
  void ShowStatus4Text(const char* text) override { calls.push_back(std::string("status4 ") + text); }
  void TranslateAllForms() override { calls.push_back("translate"); }
  void UpdateAllTables(int32_t flags) override { calls.push_back("tables " + std::to_string(flags)); }
  void ShowCurrentPageTabs(int32_t) override { calls.push_back("page tabs"); }
  void DrainMessages() override {}
  void InfoBox(const char* text) override { calls.push_back(std::string("box ") + text); }
};

class HeartbeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolState_Reset();
    WindowState_Reset();
    ToolSettings_Reset();
    Translation_Reset();
    MsgLog_ResetModule();
    // Needed twice: Log() reads this queue, and PollCommunication does no tick while the queue is
    // disabled.
    MsgQueue_Enable(true);
    PleaseWait_Reset();
    // Keeps the administrator warning out of the call lists; the test of that warning sets it to 0
    // itself.
    HasAdminRights = 1;
    // Time now moves only through Clock_AdvanceMs, which makes the number of due polls exact.
    Clock_SetManual(true);
    // Forgets the schedule of an earlier test; the poll test relies on its first call ticking at
    // once.
    PollCommunication_Reset();
    g_ticks = g_passes = g_hardwareInits = 0;
    SimCalls.systemTick = [] { ++g_ticks; };
    SimCalls.mainLoop = [] { ++g_passes; };
    SimCalls.hardwareInit = [] { ++g_hardwareInits; };
    ToolModule_Init();
  }
  // Undoes what the tests leave in globals: transfer state, run mode, message box hook and the
  // counting lambdas. The clock goes back to real time.
  void TearDown() override {
    Transfer_ResetModule();
    APPL_SetRunMode(0);
    MsgBox_SetHook(nullptr);
    SimCalls_Reset();
    Clock_SetManual(false);
    MsgLog_ResetModule();
    ToolState_Reset();
    WindowState_Reset();
  }
  // Empties the queue while reading, so a call returns just the lines logged since the previous
  // one.
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    char buf[300];
    while (MsgQueue_Get(nullptr, nullptr, buf, sizeof buf)) lines.push_back(buf);
    return lines;
  }
};
}  // namespace

TEST_F(HeartbeatTest, StartupStepsRunInOrderOnePerTickThenTheSteadyState) {
  RecordingPort port;
  Heartbeat hb(port);
  std::vector<std::string> firstOfStep;
  for (int step = 0; step < 6; ++step) {
    // 20 ms is more than the 10 ms poll period, so a poll would be due in each step. That g_ticks
    // stays 0 shows that start-up holds it back, not the schedule.
    Clock_AdvanceMs(20);
    hb.Tick();
    EXPECT_EQ(g_ticks, 0) << "no poll during step " << step;
    EXPECT_EQ(g_passes, 0);
    std::vector<std::string> log = Log();
    // A step that logs nothing gives an empty entry, which keeps the index equal to the step
    // number; front() on an empty vector would be undefined.
    firstOfStep.push_back(log.empty() ? "" : log.front());
  }
  EXPECT_EQ(firstOfStep[0], "CANopen Panelwright   compiled Jan 22 2020");
  EXPECT_STREQ(PleaseWait_Snapshot(false).line2, " Version Info:  V 1.1.3-1");
  EXPECT_EQ(firstOfStep[1], "Initialising serial I/O thread ...");
  EXPECT_EQ(firstOfStep[2], "Updating CAN settings ...");
  EXPECT_EQ(firstOfStep[3], "Setting application language ...");
  EXPECT_EQ(firstOfStep[4], "Updating display pages...");
  EXPECT_EQ(firstOfStep[5], "Updating preview image...");
  // The mode appears once over six ticks, since it is shown on a change only.
  EXPECT_EQ(port.calls, (std::vector<std::string>{"mode Stopped", "translate", "tables 127", "page tabs"}));
  EXPECT_EQ(UCAN_RxHook, CanTrace_RxHook);  // installed by step 2
  EXPECT_EQ(UCAN_MsgHook, UCAN_LogMessage);
  EXPECT_EQ(EditorStartupPending, 0);
  EXPECT_FALSE(PleaseWait_Visible());
  Clock_AdvanceMs(20);
  hb.Tick();  // the seventh tick: first poll and first main-loop pass
  EXPECT_EQ(g_ticks, 1);
  EXPECT_EQ(g_passes, 1);
  // The step number goes up with the ticks: 3 after three of them in the next test, 7 here after
  // the first steady one.
  EXPECT_EQ(hb.StartupStep(), 7);
}

TEST_F(HeartbeatTest, StepThreeWaitsWhileTheMainLoopIsBusy) {
  RecordingPort port;
  Heartbeat hb(port);
  // Carries out steps 0, 1 and 2, leaving step 3, which initialises the hardware, as the next one.
  for (int i = 0; i < 3; ++i) hb.Tick();
  // While this is not 0, step 3 is put off and tried again on the next tick: two ticks pass and
  // the step number remains 3.
  MainLoopBusyCount = 1;
  hb.Tick();
  hb.Tick();
  EXPECT_EQ(hb.StartupStep(), 3);
  EXPECT_EQ(g_hardwareInits, 0);
  MainLoopBusyCount = 0;
  hb.Tick();
  EXPECT_EQ(g_hardwareInits, 1);
  EXPECT_EQ(hb.StartupStep(), 4);
  // Step 4 follows at once with the table update, so the wait delayed the sequence without losing
  // a step.
  hb.Tick();
  EXPECT_EQ(port.calls.back(), "tables 127");
}

TEST_F(HeartbeatTest, PollRunsAtMostOneTickAndReBasesAfterLag) {
  PollCommunication();
  PollCommunication();
  EXPECT_EQ(g_ticks, 1);  // the next tick is due 10 ms later
  Clock_AdvanceMs(10);
  PollCommunication();
  EXPECT_EQ(g_ticks, 2);
  Clock_AdvanceMs(50);  // behind by five ticks: one per call, and the schedule restarts from now
  PollCommunication();
  EXPECT_EQ(g_ticks, 3);
  // One of these two calls ticks and the other does not. The 50 ms gap therefore yields two ticks
  // in all, not five.
  PollCommunication();
  PollCommunication();
  EXPECT_EQ(g_ticks, 4);
  Clock_AdvanceMs(3000);  // a modal pause of 3 s: one tick, not 300
  // If the pause were caught up at one tick per call, five calls would raise the count from 4 to
  // 9; it stops at 5.
  for (int i = 0; i < 5; ++i) PollCommunication();
  EXPECT_EQ(g_ticks, 5);
  Clock_AdvanceMs(10);
  PollCommunication();
  EXPECT_EQ(g_ticks, 6);
  // A tick is due after the next 10 ms, but with the queue disabled the poll returns 0 and the
  // count stays at 6.
  MsgQueue_Enable(false);
  Clock_AdvanceMs(10);
  EXPECT_EQ(PollCommunication(), 0);
  EXPECT_EQ(g_ticks, 6);
}

TEST_F(HeartbeatTest, BreakRequestSkipsOnePassAndHeldLockSkipsToo) {
  RecordingPort port;
  Heartbeat hb(port);
  // Finishes start-up; the first main-loop pass would come with the next tick, so g_passes is
  // still 0.
  for (int i = 0; i < 6; ++i) hb.Tick();
  BreakRequest = 1;
  // The tick uses up the request: it clears BreakRequest and leaves out its pass, and the tick
  // after it runs normally.
  hb.Tick();
  EXPECT_EQ(g_passes, 0);
  EXPECT_EQ(BreakRequest, 0);
  hb.Tick();
  EXPECT_EQ(g_passes, 1);
  std::recursive_mutex* lock = GetSimulatorLock();
  std::atomic<int> stage{0};
  // The lock is recursive, so this thread could take it again and would see no conflict; another
  // thread has to hold it. The holder sets stage to 1 once it has the lock and lets go when the
  // test sets 2.
  std::thread holder([&] {
    std::lock_guard<std::recursive_mutex> g(*lock);
    stage = 1;
    while (stage != 2) std::this_thread::yield();
  });
  while (stage != 1) std::this_thread::yield();
  hb.Tick();  // another thread holds the lock: the pass is skipped, nothing blocks
  // Set only after the tick has returned, so a tick that waited for the lock would hang the test
  // here instead of passing.
  stage = 2;
  holder.join();
  EXPECT_EQ(g_passes, 1);
  // A skipped pass must leave no count behind, because a value other than 0 reads as a busy main
  // loop.
  EXPECT_EQ(MainLoopBusyCount, 0);
}

TEST_F(HeartbeatTest, CommandLineArguments) {
  char programs[] = "/opt/pw/programs";
  // The kind is 0 for an argument not understood, 1 for a file and 2 for the first run. A leading
  // slash does not rule out a file: /home/u/Demo.XUT ends in the extension, in any case of
  // letters, while /home/u.xut/file has it in the middle and is refused.
  struct { const char* arg; int kind; const char* file; } cases[] = {
      {"/FIRSTRUN", 2, "/opt/pw/programs/default.xut"},
      {"\\firstrun", 2, "/opt/pw/programs/default.xut"},
      {"/home/u/Demo.XUT", 1, "/home/u/Demo.XUT"},
      {"panel.qvr", 1, "panel.qvr"},
      {"notes.txt", 1, "notes.txt"},
      {"-x", 0, ""},
      {"/home/u.xut/file", 0, ""},
  };
  for (auto& c : cases) {
    // Cleared for each row, so the rows of kind 0 also prove that a refused argument writes no
    // name.
    CurrentFileName[0] = '\0';
    EXPECT_EQ(ParseCommandLineArgument(c.arg, programs), c.kind) << c.arg;
    EXPECT_STREQ(CurrentFileName, c.file) << c.arg;
  }
  // Removes the name that an accepted row may have left before a heartbeat goes through start-up.
  ToolAppFileName[0] = '\0';
  RecordingPort port;
  Heartbeat hb(port);
  hb.SetCommandLineArgument("-x");
  // The box is the last call after three ticks, so the argument has been dealt with by the end of
  // step 2.
  for (int i = 0; i < 3; ++i) hb.Tick();
  EXPECT_EQ(port.calls.back(), "box Don't know what to do with the argument\r\n \"-x\".");
}

// The whole command line, in any order: the file given is opened, "/firstrun"
// only opens the default application when there is none; a relative name is
// taken from the current folder.
TEST_F(HeartbeatTest, TheFileOnTheCommandLineIsOpenedWhateverTheOrder) {
  // With a null buffer glibc allocates the path itself, so it is copied into a string and then
  // released with free.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  const std::string here = cwd;
  std::free(cwd);
  struct {
    std::vector<std::string> args;
    int kind;
    std::string file;
    std::vector<std::string> unknown;
  } cases[] = {
      {{"/firstrun", "file.xut"}, 1, here + "/file.xut", {}},
      {{"file.xut", "/firstrun"}, 1, here + "/file.xut", {}},
      {{"/firstrun", "/abs/demo.XUT"}, 1, "/abs/demo.XUT", {}},
      {{"/firstrun"}, 2, "/opt/pw/programs/default.xut", {}},
      {{"-x", "/a/one.xut", "/a/two.xut"}, 1, "/a/one.xut", {"-x", "/a/two.xut"}},
      {{"-x"}, 0, "", {"-x"}},
  };
  for (const auto& c : cases) {
    CurrentFileName[0] = ToolAppFileName[0] = '\0';
    // New for each row, since the list is compared as a whole.
    std::vector<std::string> unknown;
    EXPECT_EQ(ParseCommandLine(c.args, "/opt/pw/programs", &unknown), c.kind) << c.args[0];
    EXPECT_EQ(std::string(CurrentFileName), c.file) << c.args[0];
    EXPECT_EQ(std::string(ToolAppFileName), c.file) << c.args[0];
    EXPECT_EQ(unknown, c.unknown) << c.args[0];
  }
  // Through the start-up step: the terminal's start loads the file, not the default.
  const std::string demo = XUT_SOURCE_DIR "/data/programs/default.xut";
  CurrentFileName[0] = ToolAppFileName[0] = '\0';
  RecordingPort port;
  Heartbeat hb(port);
  // The demo file follows /firstrun and must still be the one loaded; the unknown argument is
  // reported even though a file was accepted.
  hb.SetCommandLineArguments({"/firstrun", demo, "--bogus"});
  for (int i = 0; i < 3; ++i) hb.Tick();
  EXPECT_EQ(std::string(ToolAppFileName), demo);
  EXPECT_EQ(port.calls.back(), "box Don't know what to do with the argument\r\n \"--bogus\".");
  // Leaves no application file name behind for the tests that follow.
  CurrentFileName[0] = ToolAppFileName[0] = '\0';
}

TEST_F(HeartbeatTest, DeclinedAdministratorWarningClosesWithoutSaving) {
  RecordingPort port;
  port.adminAnswer = mrCancel;
  Heartbeat hb(port);
  // Set after the heartbeat is built: the first tick shows the mode, the second runs the step that
  // asks.
  HasAdminRights = 0;
  hb.Tick();
  hb.Tick();
  EXPECT_EQ(port.calls, (std::vector<std::string>{"mode Stopped", "admin warning", "close"}));
  EXPECT_EQ(BreakRequest, 1);
  EXPECT_EQ(DoNotSaveConfiguration, 1);
  // with the warning switched off nothing is asked
  RecordingPort quiet;
  // Goes through its own start-up from step 0. The rights are still missing, so only the switch
  // below keeps it from asking.
  Heartbeat hb2(quiet);
  DontCareAboutAdminPrivileges = 1;
  hb2.Tick();
  hb2.Tick();
  EXPECT_EQ(quiet.calls, (std::vector<std::string>{"mode Stopped"}));
}

TEST_F(HeartbeatTest, ModePanelsFollowTheRunMode) {
  // Supplied by the caller for modes without a text of their own: mode 9 comes out as "9" with
  // width 0. It has to live as long as the panels are read.
  char number[16];
  struct { int mode; const char* text; int width; const char* progress; } cases[] = {
      {0, "Stopped", 48, ""}, {1, "Running", 48, ""}, {2, "Editing", 48, ""},
      {3, "Transfer", 72, "0 %"}, {5, "Erasing", 72, "0 sec"}, {9, "9", 0, ""}};
  for (auto& c : cases) {
    ModePanels p = ModePanelsForRunMode(c.mode, false, number, sizeof number);
    EXPECT_STREQ(p.mode, c.text);
    EXPECT_EQ(p.modeWidth, c.width);
    EXPECT_STREQ(p.progress, c.progress);
  }
  // With the second argument true, a stopped terminal shows the breakpoint text in the progress
  // panel, which is widened to 110.
  ModePanels hit = ModePanelsForRunMode(0, true, number, sizeof number);
  EXPECT_STREQ(hit.progress, "Breakpoint Triggered");
  EXPECT_EQ(hit.progressWidth, 110);
  RecordingPort port;
  Heartbeat hb(port);
  hb.Tick();
  APPL_SetRunMode(4);  // shown like 3
  hb.Tick();
  // Going from 4 to 3 changes the run mode but not the panel, so no second "mode Transfer"
  // appears.
  APPL_SetRunMode(3);
  hb.Tick();
  EXPECT_EQ(port.calls, (std::vector<std::string>{"mode Stopped", "mode Transfer"}));
  APPL_SetRunMode(0);
}

namespace {
int g_questions = 0;
// Checks the question inside the hook, where its text and buttons are at hand, and counts itself,
// since these checks would pass unnoticed if no box came. Its No differs from the default, the
// third button.
int AnswerNo(const char* text, const char* caption, uint32_t type, int32_t) {
  ++g_questions;
  EXPECT_STREQ(text, "Overwrite?");
  EXPECT_STREQ(caption, "Transfer");
  EXPECT_EQ(type, uint32_t(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3));
  return mrNo;
}
}  // namespace

TEST_F(HeartbeatTest, TransferShowsProgressItemAndAsksItsQuestion) {
  RecordingPort port;
  Heartbeat hb(port);
  // Six start-up steps and one steady tick, so that the list cleared next holds just what the
  // transfer causes.
  for (int i = 0; i < 7; ++i) hb.Tick();
  port.calls.clear();
  APPL_SetRunMode(3);
  XutTransfer.kind = 1;
  // 50 of 200 lines gives 25 %. The item numbers 2, 7 and 0 are shown with two digits each, as
  // 02.07.00.
  XutTransfer.totalLines = 200;
  XutTransfer.currentLine = 50;
  XutTransfer.item[0] = 2;
  XutTransfer.item[1] = 7;
  // Marks the transfer thread as running, which must keep the heartbeat from both the main-loop
  // pass and the poll.
  TransferThreadCtl.running = 1;
  int passes = g_passes, ticks = g_ticks;
  hb.Tick();
  hb.Tick();  // nothing changed: nothing shown again
  EXPECT_EQ(port.calls, (std::vector<std::string>{"mode Transfer", "progress 25 %", "status4 Item 02.07.00"}));
  EXPECT_EQ(g_passes, passes);  // the thread owns the simulated terminal
  EXPECT_EQ(g_ticks, ticks);    // and the poll
  // 500 of 200 lines would be 250 %.
  XutTransfer.currentLine = 500;   // clamped to 100
  XutTransfer.state = 1;
  // Together with state 1 this turns the status text from the item to the object: index 0x5111,
  // subindex 2 as two digits.
  XutTransfer.sdoIndex = 0x5111;
  XutTransfer.sdoSubindex = 2;
  snprintf(XutTransfer.warningText, sizeof XutTransfer.warningText, "Overwrite?");
  snprintf(XutTransfer.warningCaption, sizeof XutTransfer.warningCaption, "Transfer");
  XutTransfer.warningKind = 1;
  // 1 asks the heartbeat to put the question; the answer comes back in the same field, where No is
  // 3.
  XutTransfer.warningState = 1;
  MsgBox_SetHook(AnswerNo);
  hb.Tick();
  EXPECT_EQ(g_questions, 1);
  EXPECT_EQ(XutTransfer.warningState, 3);
  EXPECT_EQ(port.calls.back(), "status4 Index 0x5111.02");
  // The progress is shown before the status text, so it is the last call but one.
  EXPECT_EQ(port.calls[port.calls.size() - 2], "progress 100 %");
}

TEST_F(HeartbeatTest, ReceivedApplicationRefreshesTheTables) {
  RecordingPort port;
  Heartbeat hb(port);
  for (int i = 0; i < 7; ++i) hb.Tick();
  port.calls.clear();
  // Cleared first, so the bits checked at the end must have been set by this one tick.
  OverviewRefreshFlags = 0;
  XutTransfer.state = 13;
  hb.Tick();
  // Moving on from 13 marks the received application as handled.
  EXPECT_EQ(XutTransfer.state, 14);
  // 119 is 127 without the bit of value 8, so this refresh covers one flag less than the one at
  // start-up.
  EXPECT_EQ(port.calls, (std::vector<std::string>{"tables 119"}));
  // The mask looks at the bits 0x80 and 0x04 alone and leaves the others open.
  EXPECT_EQ(OverviewRefreshFlags & 0x84, 0x84);
}

TEST_F(HeartbeatTest, StopButtonOutsideATransferStopsTheTerminalEveryTick) {
  RecordingPort port;
  Heartbeat hb(port);
  for (int i = 0; i < 7; ++i) hb.Tick();
  PleaseWait_Begin(1, "Working", "", "", nullptr);
  // The request outlives the window it came from: each later tick stops the terminal again until a
  // new PleaseWait_Begin clears it, even one with 0 that shows nothing.
  PleaseWait_RequestStop();
  APPL_SetRunMode(1);
  hb.Tick();
  EXPECT_EQ(APPL_GetRunMode(), 0);
  EXPECT_FALSE(PleaseWait_Visible());
  APPL_SetRunMode(1);
  hb.Tick();
  EXPECT_EQ(APPL_GetRunMode(), 0);  // the request stays until the next PleaseWait_Begin
  PleaseWait_Begin(0, nullptr, nullptr, nullptr, nullptr);
  APPL_SetRunMode(1);
  hb.Tick();
  EXPECT_EQ(APPL_GetRunMode(), 1);
}

TEST_F(HeartbeatTest, SimulatorCaptionAndNodeState) {
  char text[64];
  SimulatorCaptionText(7, "", text, sizeof text);
  EXPECT_STREQ(text, "Sim: page 7");
  // A name that starts with the byte 0xff counts as no name. The literal is split because a, b and
  // c are hex digits and would otherwise become part of the escape.
  SimulatorCaptionText(7, "\xff" "abc", text, sizeof text);
  EXPECT_STREQ(text, "Sim: page 7");
  SimulatorCaptionText(3, "Main menu", text, sizeof text);
  EXPECT_STREQ(text, "Sim: \"Main menu\"");
  // A negative page number selects the system menu text.
  SimulatorCaptionText(-2, "", text, sizeof text);
  EXPECT_STREQ(text, "Simulator: system menu");
  struct { int32_t state; const char* text; } nmt[] = {
      {0, "Bootup"}, {4, "Stopped"}, {5, "Operational"}, {127, "Pre-Operational"}, {9, "9"}};
  for (auto& c : nmt) EXPECT_STREQ(NmtStateText(c.state, text, sizeof text), c.text);

  struct CaptionPort : RecordingPort {
    void UpdateSimulatorCaption(const char* t) override { calls.push_back(t); }
  } port;
  // Static, so that the lambda can read it without a capture.
  static int32_t page = 7;
  SimCalls.currentPage = [] { return page; };
  SimCalls.pageName = [](int32_t) { return ""; };
  Heartbeat hb(port);
  hb.Tick();
  // The page has not changed, so this tick must add no second caption.
  hb.Tick();
  page = -2;
  hb.Tick();
  std::vector<std::string> captions;
  // The list also holds other calls, such as the mode, so the captions are picked out by their
  // prefix.
  for (auto& c : port.calls)
    if (c.rfind("Sim", 0) == 0) captions.push_back(c);
  EXPECT_EQ(captions, (std::vector<std::string>{"Sim: page 7", "Simulator: system menu"}));
}

// The caption takes the page's name from the application's page records.
TEST_F(HeartbeatTest, SimulatorCaptionNamesThePageByItsStoredName) {
  struct CaptionPort : RecordingPort {
    void UpdateSimulatorCaption(const char* t) override { calls.push_back(t); }
  } port;
  // Gives page 8 an empty name, so that its caption falls back to the number.
  APPL_ClearPages();
  StrCopyBounded(eep_pages[7].hdr.pn, "Main menu", sizeof eep_pages[7].hdr.pn);
  // Fills the whole field, so a reader that looked for a terminator would run past its end; the
  // name has to be bounded by the size of the field.
  std::memset(eep_pages[9].hdr.pn, 'x', sizeof eep_pages[9].hdr.pn);  // no terminator
  static int32_t page = 7;
  SimCalls.currentPage = [] { return page; };
  SimCalls.pageName = APPL_GetPageName;  // what the heartbeat installs
  Heartbeat hb(port);
  for (int32_t p : {7, 8, 9}) {
    // A different page for each tick, hence one caption per tick.
    page = p;
    hb.Tick();
  }
  std::vector<std::string> captions;
  for (auto& c : port.calls)
    if (c.rfind("Sim", 0) == 0) captions.push_back(c);
  EXPECT_EQ(captions, (std::vector<std::string>{"Sim: \"Main menu\"", "Sim: page 8", "Sim: \"xxxxxxxxxxxxxxxx\""}));
  // The page records are global, so the names made up here are removed again.
  APPL_ClearPages();
}

TEST_F(HeartbeatTest, ApplyButtonBlinksWhileVariableEditsArePending) {
  struct BlinkPort : RecordingPort {
    void ShowApplyVars(bool pending, bool red) override {
      calls.push_back(std::string(pending ? "bold" : "plain") + (red ? " red" : ""));
    }
  } port;
  Heartbeat hb(port);
  VarTableEditsPending = 1;
  // The display is refreshed at ticks 16, 32 and 48, alternating between red and normal; the
  // start-up ticks count as well.
  for (int i = 0; i < 48; ++i) hb.Tick();  // every 16th tick: red, normal, red
  VarTableEditsPending = 0;
  // Tick 64 finds no edits pending and shows the plain button once.
  for (int i = 0; i < 16; ++i) hb.Tick();
  std::vector<std::string> shown;
  for (auto& c : port.calls)
    if (c.rfind("bold", 0) == 0 || c.rfind("plain", 0) == 0) shown.push_back(c);
  EXPECT_EQ(shown, (std::vector<std::string>{"bold red", "bold", "bold red", "plain"}));
}

TEST_F(HeartbeatTest, FirstRunLoadsTheShippedDemoApplication) {
  APPL_Clear(1);
  // Returns 2 and forms the name from the folder given plus /default.xut; nothing is loaded until
  // MainInit.
  ASSERT_EQ(ParseCommandLineArgument("/firstrun", XUT_SOURCE_DIR "/data/programs"), 2);
  EXPECT_STREQ(ToolAppFileName, XUT_SOURCE_DIR "/data/programs/default.xut");
  MainInit();  // the terminal's start: the application reset loads the file
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Main");
  EXPECT_STREQ(eep_pages[1].hdr.pn, "Measure");
  EXPECT_EQ(APPL_FindVariable("Temperature"), 0);
  // The names and the loaded application are global; without this clean-up they would reach later
  // tests.
  ToolAppFileName[0] = '\0';
  CurrentFileName[0] = '\0';
  APPL_Clear(1);
}

namespace {
// Keeps the function key text in a field of its own, so that it does not push other entries from
// the end of the calls list.
class EditingPort : public RecordingPort {
 public:
  std::string keys;
  bool pageEditor = false;
  void ShowBreakpointEvent() override { calls.push_back("breakpoint"); }
  void WarnMissingUserFonts() override { calls.push_back("fonts warning"); }
  void ShowFunctionKeys(const char* text) override { keys = text; }
  bool IsPageEditorActive() override { return pageEditor; }
};
}  // namespace

TEST_F(HeartbeatTest, TriggeredEventBreakpointStopsTheRunningTerminalOnce) {
  EditingPort port;
  Heartbeat hb(port);
  hb.Tick();
  APPL_SetRunMode(1);
  // Stands for an event breakpoint that has just triggered; the tick must stop the terminal and
  // report it once, even though a second tick follows.
  EventBreakpoint = {-1, 3, 2};
  hb.Tick();
  EXPECT_EQ(APPL_GetRunMode(), 0);
  hb.Tick();
  EXPECT_EQ(std::count(port.calls.begin(), port.calls.end(), "breakpoint"), 1);
  EXPECT_EQ(port.calls.back(), "mode Stopped");  // shown again with the triggered breakpoint
  char number[16];
  // The optional last argument replaces the mode's own text: mode 1 would otherwise read
  // "Running".
  EXPECT_STREQ(ModePanelsForRunMode(1, false, number, sizeof number, "SglStep").mode, "SglStep");
  EventBreakpoint = {0, 0, 0};
}

TEST_F(HeartbeatTest, SteadyTicksHighlightTheSelectedLineAndShowTheFunctionKeys) {
  EditingPort port;
  Heartbeat hb(port);
  // Stays set through all six start-up ticks, because the warning comes only after the last step.
  FontImportErrors = 1;
  for (int i = 0; i < 6; ++i) hb.Tick();
  FontImportErrors = 0;
  EXPECT_EQ(port.calls.back(), "fonts warning");  // after the last start-up step
  // The order is x1, x2, y1, y2, as the marker checks below show: both x values come before the y
  // values.
  DISP_DrawnArea[7] = {10, 50, 20, 30, 0};
  SelectedDisplayLine = 7;
  // Keys are written from the lowest bit up, byte after byte: 0x04 is bit 2 and sets the third
  // digit, 0x80 in the next byte is bit 7 and sets the sixteenth.
  KEY_Matrix[0] = 0x04;
  KEY_Matrix[1] = 0x80;
  hb.Tick();
  EXPECT_EQ(EditedObjectMarker.shown, 1);
  EXPECT_EQ(EditedObjectMarker.x1, 10);
  EXPECT_EQ(EditedObjectMarker.x2, 50);
  EXPECT_EQ(EditedObjectMarker.y1, 20);
  EXPECT_EQ(EditedObjectMarker.y2, 30);
  EXPECT_EQ(port.keys, "F-Keys: 0010000000000001");
  // the option off: kept but not shown; the page editor active: left alone
  ToolSet.MarkEditedLine = 0;
  hb.Tick();
  EXPECT_EQ(EditedObjectMarker.shown, 0);
  SelectedDisplayLine = -1;
  port.pageEditor = true;
  // With no line selected the heartbeat would clear this mark. It survives while the page editor
  // is active and goes at the first tick after that.
  EditedObjectMarker.shown = 1;
  hb.Tick();
  EXPECT_EQ(EditedObjectMarker.shown, 1);
  port.pageEditor = false;
  hb.Tick();
  EXPECT_EQ(EditedObjectMarker.shown, 0);
  // Clears the key matrix, the drawn areas and the form state, which SetUp does not reset by these
  // calls.
  KEY_ResetModule();
  DISP_ResetCoordState();
  MainFormState_Reset();
}

namespace {
std::string g_wrongCaption;
// One digit per beep in order of sounding, so "01" means kind 0 and then kind 1.
std::string g_beeps;
void RecordBeep(int kind) { g_beeps += std::to_string(kind); }
int RecordWrongPassword(const char*, const char* caption, uint32_t, int32_t) {
  g_wrongCaption = caption ? caption : "";
  return mrOk;
}
}  // namespace

const char* g_passwordAnswer = nullptr;
// A null answer plays the cancelled dialog and returns 0. The hook is not told the size of the
// password buffer, so 41 must not exceed what the caller provides.
int AnswerPassword(const char*, int32_t*, char* password, char*) {
  if (!g_passwordAnswer) return 0;
  StrCopyBounded(password, g_passwordAnswer, 41);
  return 1;
}

TEST_F(HeartbeatTest, PasswordOfAReceivedFileIsAskedDuringTheTransfer) {
  RecordingPort port;
  Heartbeat hb(port);
  APPL_SetRunMode(4);
  // The transfer holds the key derived from the password, not its text, so the typed answer is
  // compared by way of the key.
  XutTransfer.passwordKey = PasswordToKey("right one");
  // The fixture does not restore this hook, so the test does so at its end.
  const PasswordQueryHook previous = GetPasswordQueryHook();
  SetPasswordQueryHook(AnswerPassword);
  struct { const char* answer; int32_t state; bool box; } cases[] = {
      {"right one", 2, false}, {"wrong one", 3, true}, {nullptr, 3, false}};
  Shell_SetBeepHook(RecordBeep);
  for (auto& c : cases) {
    g_wrongCaption.clear();
    g_beeps.clear();
    MsgBox_SetHook(RecordWrongPassword);
    g_passwordAnswer = c.answer;
    // Set to 1 again for each case, as the tick replaces it with the result: 2 for the right
    // password, 3 for a wrong or cancelled one. Only a wrong one brings up the box. No start-up
    // ticks come first, so requests are answered during start-up too.
    XutTransfer.passwordRequest = 1;
    hb.Tick();
    EXPECT_EQ(XutTransfer.passwordRequest, c.state) << (c.answer ? c.answer : "cancel");
    EXPECT_EQ(g_wrongCaption, c.box ? "WRONG PASSWORD !" : "");
    EXPECT_EQ(g_beeps, c.box ? "01" : "") << "the default beep, then the warning";
  }
  Shell_SetBeepHook(nullptr);
  SetPasswordQueryHook(previous);
}

TEST_F(HeartbeatTest, RemoteTerminalTakesTheMessagesAndWatchesUpdateUnderTheLock) {
  class RemotePort : public RecordingPort {
   public:
    bool remote = false;
    int drains = 0, outputs = 0, watches = 0;
    void EnterRemoteTerminalMode() override { remote = true; }
    bool RemoteTerminalActive() override { return remote; }
    void RemoteTerminalOutput() override { ++outputs; }
    void DrainMessages() override { ++drains; }
    bool WatchWindowVisible() override { return true; }
    void UpdateWatches() override {
      ++watches;
      bool freeElsewhere = false;  // another thread finds the lock held
      // The lock is recursive, so a try from the thread that holds it would succeed; only another
      // thread can tell. If it does get the lock it must release it before it ends. The join comes
      // before the result is read.
      std::thread other([&] {
        freeElsewhere = GetSimulatorLock()->try_lock();
        if (freeElsewhere) GetSimulatorLock()->unlock();
      });
      other.join();
      EXPECT_FALSE(freeElsewhere);
    }
  } port;
  Heartbeat hb(port);
  for (int i = 0; i < 6; ++i) hb.Tick();
  // Taken after start-up, so that only the later calls are counted.
  int drains = port.drains;
  for (int i = 0; i < 16; ++i) hb.Tick();
  EXPECT_EQ(port.watches, 2);  // every 8th tick
  XutTransfer.kind = TRANSFER_KIND_REMOTE;
  // One tick takes the state from 4 to 6 and switches the port to the remote terminal.
  XutTransfer.state = 4;
  hb.Tick();
  EXPECT_TRUE(port.remote);
  EXPECT_EQ(XutTransfer.state, 6);
  hb.Tick();
  // The 16 steady ticks drained once each; the two remote ticks add nothing, since the messages go
  // to the remote terminal.
  EXPECT_EQ(port.drains, drains + 16);
  // Both remote ticks produce output, including the one that made the switch.
  EXPECT_EQ(port.outputs, 2);
}

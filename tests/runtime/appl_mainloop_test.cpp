#include <string>
#include <vector>

#include "appl_fixture.h"
#include "canopen/cop_objects.h"
#include "display/disp_boxes.h"
#include "display/disp_colors.h"
#include "display/lcd/lcd_text.h"
#include "display/disp_page.h"
#include "project/project_editing.h"
#include "project/tool_module.h"
#include "runtime/interp_command_words.h"
#include "runtime/sys_values.h"
#include "base/trace.h"
#include "shell/tool_commands.h"
#include "base/msg_log.h"
#include "test_screen.h"
#include "toolbase/window_state.h"

namespace {

class MainLoopTest : public ApplTest {};

constexpr const char* kDemo = XUT_SOURCE_DIR "/data/programs/default.xut";

TEST_F(MainLoopTest, StartUpWithTheDemoApplicationShowsPageZero) {
  StrCopyBounded(ToolAppFileName, kDemo, sizeof ToolAppFileName);
  display_page.hdr.page_nr = -1;
  APPL_HardwareInit();
  EXPECT_EQ(APPL_HardwareReady, 1);
  const uint32_t before = Clock_Millis();
  MainInit();
  EXPECT_GE(Clock_Millis() - before, 1200u);  // the reset's waits ran on the test clock
  EXPECT_STREQ(APPL_LoadedFileName, kDemo);
  EXPECT_EQ(display_page.hdr.page_nr, 0);
  EXPECT_STREQ(display_page.hdr.pn, "Main");
  EXPECT_EQ(APPL_RunMode, 0);  // the reset leaves the terminal stopped
  EXPECT_EQ(Script_HostContext()->running, 1);  // its script compiled
  APPL_MainLoop();
  EXPECT_EQ(ScriptInt("loops"), 0);  // stopped: the script does not run
  APPL_SetRunMode(1);
  for (int pass = 0; pass < 25; ++pass) {
    Ticks(2);
    APPL_MainLoop();
  }
  EXPECT_EQ(ApplLoop.page_update_count, 26);
  EXPECT_EQ(display_page.hdr.page_nr, 0);
  // its lines were drawn: the picture the tool shows holds more than the background
  const uint8_t* view = GetLcdViewBuffer();
  const int pixels = LCD_GetWidth() * LCD_GetHeight();
  int differing = 0;
  for (int i = 1; i < pixels; ++i) differing += view[2 * i] != view[0] || view[2 * i + 1] != view[1];
  EXPECT_GT(differing, 100);
  // one loop every 100 ms of the test clock: the first at once, then after 100, 200, 300, 400 ms
  EXPECT_EQ(ScriptInt("loops"), 5);
  ToolAppFileName[0] = 0;
}

// The switch itself only shows the page: the loop's pass around it tells the
// CANopen node (0x5105.1).
TEST_F(MainLoopTest, PageSwitchedByThePassReachesTheNodesPageObject) {
  StrCopyBounded(ToolAppFileName, kDemo, sizeof ToolAppFileName);
  display_page.hdr.page_nr = -1;
  APPL_HardwareInit();
  MainInit();
  APPL_SetRunMode(1);
  Ticks(2);
  APPL_MainLoop();
  EXPECT_EQ(COP_CurrentPage, 0);
  ASSERT_GT(APPL_GetNrOfPages(), 1);
  DISP_Page.pending_page = 1;
  for (int pass = 0; pass < 5 && display_page.hdr.page_nr != 1; ++pass) {
    Ticks(2);
    APPL_MainLoop();
  }
  ASSERT_EQ(display_page.hdr.page_nr, 1);
  EXPECT_EQ(COP_CurrentPage, 1);
  ToolAppFileName[0] = 0;
}

TEST_F(MainLoopTest, FailedLoadLeavesNoValidPage) {
  StrCopyBounded(ToolAppFileName, XUT_SOURCE_DIR "/data/programs/missing.xut", sizeof ToolAppFileName);
  APPL_Reset(0x01);
  ToolAppFileName[0] = 0;
  EXPECT_EQ(display_page.hdr.page_nr, -1);  // page 0 is not in use
  APPL_RunMode = 0;
  APPL_MainLoop();
  EXPECT_EQ(ApplLoop.page_update_count, 0);  // the banner instead of a page
  EXPECT_EQ(ApplLoop.banner_countdown, 25);
}

TEST_F(MainLoopTest, ScriptErrorListsTheSourceAroundIt) {
  MakePage(0, "Start");
  TestAppl_SetScriptSource("a = 1\nb = 1 2\nc = 3\nd = 4\ne = 5\nf = 6\n");
  terminal_constants.bootup_display = 1;
  LogLines();
  APPL_Reset(0);
  std::vector<std::string> log = LogLines();
  bool sawError = false, sawStop = false;
  for (const std::string& l : log) {
    sawError |= l.rfind("Error #2 in script line 1", 0) == 0;
    sawStop |= l.rfind("Compiler stopped in line 1", 0) == 0;
  }
  EXPECT_TRUE(sawError);
  EXPECT_TRUE(sawStop);
  EXPECT_EQ(display_page.hdr.page_nr, 0);  // the pages stay
}

// The boot screen (which the version box draws), the status screen and the
// system screens write their text in the standard colour 7 on a 16-bit
// display, not in the raw word 7 (navy).
TEST_F(MainLoopTest, SystemScreensWriteInStandardWhite) {
  UseTestScreen();
  const uint16_t white = DISP_ColorCodeToRGB565(7), navy = 7;
  ASSERT_NE(white, navy);
  auto count = [](uint16_t colour) {
    int n = 0;
    for (int y = 0; y < LCD_GetHeight(); ++y)
      for (int x = 0; x < LCD_GetWidth(); ++x) n += *LCD_GetPixelPtr16(x, y) == colour;
    return n;
  };
  APPL_DrawBootScreen(0x01);
  const int bootWhite = count(white);
  EXPECT_GT(bootWhite, 100) << "the version lines";
  EXPECT_EQ(count(navy), 0);
  EXPECT_GT(count(DISP_ColorCodeToRGB565(6)), 100) << "the banner's yellow";
  APPL_ShowStatusScreen("Status");
  EXPECT_GT(count(white), 20);
  EXPECT_EQ(count(navy), 0);
  APPL_BeginSystemScreen();
  LCD_ClearScreen();
  LCD_PutString("Main system menu");
  EXPECT_GT(count(white), 50);
  EXPECT_EQ(count(navy), 0);
  EXPECT_EQ(count(DISP_ColorCodeToRGB565(0)), LCD_GetWidth() * LCD_GetHeight() - count(white));
  APPL_EndSystemScreen();
}

TEST_F(MainLoopTest, SecondPassInsideAPassReturnsAtOnce) {
  ApplLoop.busy = 1;
  const uint8_t passes = ApplLoop.pass_count;
  APPL_MainLoop();
  EXPECT_EQ(ApplLoop.pass_count, passes);
  EXPECT_EQ(ApplLoop.busy, 1);
}

TEST_F(MainLoopTest, BreakDuringTheConfigMenuWaitClearsTheReentryFlag) {
  display_page.hdr.page_nr = -1;
  general_settings.options1 = 0;
  KEY_Matrix[0] = 6;  // F2 and F3 held
  BreakRequest = 1;
  APPL_MainLoop();
  EXPECT_EQ(ApplLoop.busy, 0);
  BreakRequest = 0;
  KEY_Matrix[0] = 0;
  const uint8_t passes = ApplLoop.pass_count;
  APPL_MainLoop();
  EXPECT_EQ(ApplLoop.pass_count, passes + 1);  // later passes run again
}

TEST_F(MainLoopTest, TestCommandRunsOnceInStopModeInTheCommandContext) {
  MakePage(0, "Start");
  EnterPage(0);
  SetEvent(GlbEvts[0], "1", "event");
  StrCopyBounded(PendingTestCommand, "test", sizeof PendingTestCommand);
  APPL_RunMode = 0;
  APPL_MainLoop();
  ASSERT_EQ(g_ran.size(), 2u);
  EXPECT_EQ(g_ran[0].text, "test");
  EXPECT_EQ(g_ran[0].context, IC_COMMANDS);
  EXPECT_EQ(g_ran[1].text, "event");  // the event cycle ran once with it
  EXPECT_EQ(PendingTestCommand[0], 0);
  APPL_MainLoop();
  EXPECT_EQ(g_ran.size(), 2u);  // stopped: no more events
}

TEST_F(MainLoopTest, KeyLatchesAndPageKey) {
  MakePage(0, "Start");
  EnterPage(0);
  APPL_RunMode = 1;
  KEY_PutKey(60);
  APPL_MainLoop();
  // F2 is input key 1: down and pressed
  EXPECT_EQ(DISP_InputKeys.state[1], 1);
  EXPECT_EQ(DISP_InputKeys.pressed[1], 1);
  EXPECT_EQ(APPL_LastPageKey, 60);
  KEY_PutKey(67);
  APPL_MainLoop();
  EXPECT_EQ(DISP_InputKeys.pressed[8], 0);  // F9 is no input key
}

TEST_F(MainLoopTest, SystemExecWatchdogMovesOnAfterTwoSeconds) {
  APPL_SetSystemExecState(1);
  LogLines();
  Clock_AdvanceMs(2001);
  APPL_MainLoop();
  EXPECT_EQ(APPL_SystemExecState, 2);
  std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "System.exec timed out while 'loading' !");
  APPL_SetSystemExecState(5);
  APPL_MainLoop();
  APPL_MainLoop();
  EXPECT_EQ(APPL_SystemExecState, 0);
  EXPECT_EQ(APPL_RunMode, 1);
}

TEST_F(MainLoopTest, RunModeAndScriptStartRequest) {
  CompileScript();
  APPL_RunMode = 1;
  Script_HostContext()->goFlag = 0;
  Script_HostContext()->haltedFlag = 1;
  EXPECT_EQ(APPL_SetRunMode(1), 1);
  EXPECT_EQ(Script_HostContext()->goFlag, 1);  // also when the mode already was 1
  EXPECT_EQ(Script_HostContext()->haltedFlag, 0);
  EXPECT_EQ(APPL_SetRunMode(2), 1);
  EXPECT_EQ(APPL_GetRunMode(), 2);
}

TEST_F(MainLoopTest, ScriptTimerCallsItsHandlerUntilItReturnsZero) {
  CompileScript(
      "var\ntTimer t;\nint fired;\nendvar\n"
      "func OnTick(tTimer *tm)\nfired = fired + 1\nreturn fired < 3\nendfunc\n"
      "setTimer(t, 100, \"OnTick\")\n"
      "while 1\nwait_ms(1000)\nendwhile\n");
  MakePage(0, "Start");
  EnterPage(0);
  APPL_SetRunMode(1);
  APPL_MainLoop();  // the main flow starts the timer
  EXPECT_EQ(ScriptInt("fired"), 0);
  for (int pass = 0; pass < 50; ++pass) {
    Ticks(1);
    APPL_MainLoop();
    if (pass == 9) {
      EXPECT_EQ(ScriptInt("fired"), 1);  // after 100 ms
    }
  }
  EXPECT_EQ(ScriptInt("fired"), 3);  // the third call returned 0: the timer stopped
  EXPECT_EQ(Script_Host()->errorCode, 0);
}

TEST_F(MainLoopTest, WaitingHandlerFinishesInTheMainFlowsSlices) {
  CompileScript(
      "var\nint done;\nint ticks;\nendvar\n"
      "func OnKeyDown(int key)\nwait_ms(50)\ndone = key\nreturn 1\nendfunc\n"
      "while 1\nticks = ticks + 1\nwait_ms(20)\nendwhile\n");
  MakePage(0, "Start");
  EnterPage(0);
  APPL_SetRunMode(1);
  APPL_MainLoop();
  ScriptContext* ctx = Script_HostContext();
  MSG_Post(1, 261, 'K', 0);
  Ticks(1);
  APPL_MainLoop();
  EXPECT_EQ(ctx->run.handlingEvent, EVK_KEY_DOWN);  // suspended in its wait
  EXPECT_EQ(ScriptInt("done"), 0);
  EXPECT_EQ(APPL_LastPageKey, 'K');  // not consumed (the call has not returned): the page had it
  MSG_Post(1, 261, 'L', 0);  // the same kind meanwhile is refused silently
  const int ticksBefore = ScriptInt("ticks");
  for (int pass = 0; pass < 10; ++pass) {
    Ticks(1);
    APPL_MainLoop();
  }
  EXPECT_EQ(ScriptInt("done"), 'K');
  EXPECT_EQ(ctx->run.handlingEvent, 0);
  EXPECT_EQ(ctx->run.completion, nullptr);
  EXPECT_EQ(ctx->depth, 0u);  // the main flow's frame is back as it was
  EXPECT_GT(ScriptInt("ticks"), ticksBefore);  // and it runs on
  EXPECT_EQ(Script_Host()->errorCode, 0);
}

TEST_F(MainLoopTest, ScriptErrorStopsTheScriptWithItsLine) {
  CompileScript("a = 1\nb = 7 / a\na = 0\nb = 7 / a\n");
  APPL_SetRunMode(1);
  APPL_MainLoop();
  EXPECT_EQ(Script_HostContext()->goFlag, 0);
  EXPECT_EQ(Script_LineTable()[3].errorCode, 12);
  APPL_MainLoop();
  EXPECT_EQ(Script_LineTable()[3].errorCode, 12);
}

TEST_F(MainLoopTest, InterpreterRequestsReachTheRuntime) {
  MakePage(0, "Start");
  EnterPage(0);
  APPL_RunMode = 1;
  Interp_ResetRequested = 1;
  SysValues.MenuRequest = 2;
  APPL_MainLoop();
  EXPECT_EQ(Interp_ResetRequested, 0);
  EXPECT_EQ(APPL_ResetRequest, 1);  // the main window's tick answers it
  EXPECT_EQ(SysValues.MenuRequest, -1);
  SysValues.ShutdownCode = 0x20000;
  APPL_ResetRequest = 0;
  APPL_MainLoop();
  EXPECT_EQ(SysValues.ShutdownCode, 0);
  EXPECT_EQ(APPL_RunMode, 0);  // powered off: stopped
}

TEST_F(MainLoopTest, TraceFilterAndTraceLines) {
  ToolSet.TraceExcludeCanID[0] = 1024;
  ToolSet.TraceExcludeCanID[1] = 1023;
  ToolSet.TraceExcludeCanID[2] = -1;
  ToolSet.TraceExcludeCanID[3] = 2047;  // still an 11-bit identifier
  ToolSet.TraceExcludeCanID[4] = 2048;
  ToolSet.SerialBaudrate = 600;
  APPL_HardwareInit();
  EXPECT_EQ(Trace_GetBlacklistEntry(0), 1024);
  EXPECT_EQ(Trace_GetBlacklistEntry(1), 1023);
  EXPECT_EQ(Trace_GetBlacklistEntry(2), -1);
  EXPECT_EQ(Trace_GetBlacklistEntry(3), 2047);
  EXPECT_EQ(Trace_GetBlacklistEntry(4), 2048 | 0x20000000);

  LogLines();
  trace("first\r\nsecond");
  std::string longLine(300, 'x');
  trace("%s", longLine.c_str());
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "first");
  EXPECT_EQ(log[1], "second");
  EXPECT_EQ(log[2].size(), 254u);
}

TEST_F(MainLoopTest, PowerStateWritesTheMarkerOnChangesOnly) {
  RTC_Registers[18] = 0;
  APPL_SetPowerState(0);
  EXPECT_EQ(RTC_Registers[18], 0);  // not powered: nothing written
  APPL_SetPowerState(1);
  EXPECT_EQ(RTC_Registers[18], 101);
  RTC_Registers[18] = 0;
  APPL_SetPowerState(1);
  EXPECT_EQ(RTC_Registers[18], 0);  // already powered
  APPL_SetPowerState(0);
  EXPECT_EQ(RTC_Registers[18], 111);
}

TEST_F(MainLoopTest, ConfirmBoxLaysOutTheButtonsAndAnswers) {
  LCD_Screen.width = 800;
  LCD_Screen.height = 480;
  GUI_Init();
  APPL_CreateMainWindow();
  KEY_PutKey('x');
  KEY_PutKey('n');
  EXPECT_EQ(APPL_ConfirmBox("Erase ?", 0x17), 2);
  const GuiWindow* keys[3] = {&APPL_Softkeys[0].button.window, &APPL_Softkeys[1].button.window,
                              &APPL_Softkeys[2].button.window};
  EXPECT_FALSE(GUI_IsWindowVisible(keys[0]));  // hidden again
  EXPECT_EQ(keys[0]->width, 250);
  EXPECT_EQ(keys[0]->x, 9);
  EXPECT_EQ(keys[1]->x, 275);
  EXPECT_EQ(keys[2]->x, 541);
  EXPECT_EQ(keys[2]->y, 480 - 32 - 1);
  EXPECT_STREQ(keys[2]->text, "Cancel");
  EXPECT_EQ(APPL_Softkeys[2].key_code, 27);
  BreakRequest = 1;
  EXPECT_EQ(APPL_ConfirmBox("Erase ?", 0x01), 0);  // a break request ends the wait
}

std::vector<std::string> SwitchLines() {
  std::vector<std::string> lines;
  for (const std::string& line : LogLines())
    if (line.find("Switched from page") != std::string::npos) lines.push_back(line);
  return lines;
}

uint16_t ViewPixel0() { return uint16_t(GetLcdViewBuffer()[0] | GetLcdViewBuffer()[1] << 8); }

TEST_F(MainLoopTest, OnlyRealPageSwitchesAreLoggedEachWithItsOwnReason) {
  MakePage(0, "Main");
  MakePage(1, "Second").hdr.bc = 4;  // red background
  general_settings.nr_display_pages = 2;
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(SwitchLines(), std::vector<std::string>{" Switched from page -1  to page  0 (\"Main\")"});
  // Run and Stop with no page edited, then with the shown page edited.
  ToolCommandPort port;
  for (int edited : {-1, 0}) {
    CurrentPageNr = edited;
    ToolCmd_Run(port);
    ToolCmd_Stop(port);
    EXPECT_EQ(SwitchLines(), std::vector<std::string>{}) << edited;
  }
  EXPECT_EQ(display_page.hdr.page_nr, 0);
  // A requested switch: one pass takes it, logs it and shows the new page in the tool's view.
  APPL_SetRunMode(1);
  LCD_Update();
  EXPECT_EQ(ViewPixel0(), 0x0000);
  ASSERT_EQ(DISP_RequestPageSwitch(1, 0, "GOTO"), 1);
  APPL_MainLoop();
  EXPECT_EQ(display_page.hdr.page_nr, 1);
  EXPECT_EQ(SwitchLines(), std::vector<std::string>{" Switched from page  0  to page  1 (\"Second\"), reason: GOTO"});
  EXPECT_EQ(ViewPixel0(), 0xF800);
  // Stop goes back to the edited page: a switch of its own, without the request's reason.
  ToolCmd_Stop(port);
  EXPECT_EQ(display_page.hdr.page_nr, 0);
  EXPECT_EQ(SwitchLines(), std::vector<std::string>{" Switched from page  1  to page  0 (\"Main\")"});
}

TEST_F(MainLoopTest, DelayKeepsTheDisplayAliveOnTheTestClock) {
  const uint32_t start = Clock_Millis();
  APPL_DelayWithUpdates(200);
  EXPECT_EQ(Clock_Millis() - start, 200u);
}

}  // namespace

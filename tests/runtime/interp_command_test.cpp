/*
 * Runs interpreter command lines and checks what they leave behind in variables, outputs, timers,
 * pages, the LCD, windows and the log. A line is a chain of commands that ends early at an unknown
 * word, a refused call or a page switch, and the tests detect this by a later assignment that did
 * not happen. Page commands just queue a target in DISP_Page.pending_page; PerformSwitch plays the
 * main loop's part and has to run before the new page counts as current. Context, run mode and
 * flags such as EF_SYNTAX_ONLY decide whether a command may act.
 */
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "appl_test_hooks.h"
#include "test_screen.h"
#include "devices/adc_beeper.h"
#include "devices/audio_recorder.h"
#include "devices/contrast.h"
#include "devices/sys_services.h"
#include "devices/tim_timebase.h"
#include "devices/gui.h"
#include "devices/key_matrix.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_page.h"
#include "interp_fixture.h"
#include "model/appl_data.h"
#include "project/project_editing.h"
#include "model/terminal_memory.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "runtime/interp/interp_arrays.h"
#include "runtime/interp_builtins.h"
#include "runtime/interp_command.h"
#include "runtime/interp_command_words.h"
#include "runtime/page_switching.h"
#include "runtime/sys_values.h"
#include "script/script_sys.h"
#include "base/tool_state.h"
#include "runtime/appl_clear.h"

namespace {

// Provides the variables A, B, C and REX at indices 0 to 3, twelve pages P0 to P11 with page 0
// shown, run mode 1 and the event context. The modules keep global state, so it is set up again
// before a test body runs.
class CommandTest : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    APPL_SetRunMode(1);
    PageSwitch_ResetModule();
    SysValues_ResetModule();
    // -1 means that no switch is waiting; the page tests compare against it.
    DISP_Page.pending_page = -1;
    DISP_Page.switch_lock = 0;
    DigitalOutputs = 0;
    Interp_SetContext(IC_EVENTS);
    Array_Dimension(Array_InterpArray(), 100, 10, 4);
    for (int v = 0; v < 4; ++v) APPL_VarValues()[v] = VarVals{};
    TestAppl_DefineVariable("A", 0);
    TestAppl_DefineVariable("B", 1);
    TestAppl_DefineVariable("C", 2);
    TestAppl_DefineVariable("REX", 3);
    for (int p = 0; p < 12; ++p) {
      char name[8];
      std::snprintf(name, sizeof name, "P%d", p);
      TestAppl_DefinePage(name, p, 0, 0);
      eep_pages[p].hdr.page_nr = p;
    }
    general_settings.nr_display_pages = 12;
    display_page.hdr.page_nr = 0;
    for (int32_t& nv : user_settings.nv_value) nv = 0;
    user_settings.nv_changed = 0;
    APPL_ResetRequest = APPL_ProtocolRestartRequest = 0;
    APPL_TickResetModule();
    // The recorder is a hidden window of the running window system.
    GUI_ResetModule();
    AudioRec_ResetModule();
    // Order matters: both modules are reset before the window system starts, and the recorder
    // window is created last, once there is a system to hold it.
    GUI_Init();
    AudioRec_Create(&AudioRecorder, -1, -1, 0, nullptr, -1, -1);
  }
  void TearDown() override { Interp_SetContext(IC_IDLE); }
  static int32_t Var(int n) { return APPL_VarValues()[n].scaled_int; }
  // Returns the error code of the line, for example IE_SYNTAX after a literal that could not be
  // parsed.
  static int32_t Run(const char* text, uint8_t flags = 0) {
    Intp->ScanPtr = text;
    return Interp_ExecCommandLine(flags);
  }
  // The main loop's switch step takes a pending switch.
  static void PerformSwitch() { DISP_PageSwitchStep(0); }
};

TEST_F(CommandTest, CommandLinesAndTheirEffects) {
  struct Case {
    const char* line;
    int32_t a, b, c;
  } cases[] = {
      {"A=5", 5, 0, 0},
      {"A=1:B=2;C=3", 1, 2, 3},
      {"  A := 4 ; B=A*2", 4, 8, 0},
      {"A=1 // B=2", 1, 0, 0},
      {"A=1:REM B=2", 1, 0, 0},
      {"A=1:rem B=2", 1, 0, 0},
      {"@A=7:@B=A+1", 7, 8, 0},
      {"\"A\"=6", 6, 0, 0},
      {"A=1:Q=5:B=2", 1, 0, 0},   // unknown name ends the line
      {"A=1:?:B=2", 1, 0, 0},     // unrecognised character ends it too
      {"A=1\nB=2", 1, 0, 0},      // a control character ends the line
  };
  for (const Case& c : cases) {
    // Zeroed for each case, because a line that ended early is recognised by variables that are
    // still 0.
    for (int v = 0; v < 4; ++v) APPL_VarValues()[v] = VarVals{};
    Run(c.line);
    EXPECT_EQ(Var(0), c.a) << c.line;
    EXPECT_EQ(Var(1), c.b) << c.line;
    EXPECT_EQ(Var(2), c.c) << c.line;
  }
  // REX shares its first letters with the comment word REM and the command r, and must still be
  // taken as a variable.
  Run("REX=4");
  EXPECT_EQ(Var(3), 4);
}

TEST_F(CommandTest, CommandWordsAct) {
  // ou3 counts outputs from 1 and sets bit 2, value 4. The two-argument out(4,1) further down
  // counts from 0 and sets bit 4, value 16, while out with one argument replaces the whole word.
  Run("@bl=9:nv[3]=8:nv4=2:ou3(1)");
  EXPECT_EQ(Builtins.BlByte, 9);
  EXPECT_EQ(user_settings.nv_value[3], 8);
  EXPECT_EQ(user_settings.nv_value[4], 2);
  EXPECT_EQ(DigitalOutputs, uint32_t(4));
  Run("out(3)");
  EXPECT_EQ(DigitalOutputs, uint32_t(3));
  Run("out(40,1)");
  EXPECT_EQ(DigitalOutputs, uint32_t(3));
  Run("out(4,1)");
  EXPECT_EQ(DigitalOutputs, uint32_t(3 | 16));
  Run("kl 100");
  EXPECT_EQ(KEY_SecCountdown, 100);
  EXPECT_EQ(KEY_SecReload, 100);
  // The suffix t sets the countdown alone, so the reload value stays at 100. The countdown is
  // capped at 43200 seconds, which is twelve hours.
  Run("kl 50000t");
  EXPECT_EQ(KEY_SecCountdown, 43200);
  EXPECT_EQ(KEY_SecReload, 100);
  Run("led(3,15,200):led(16,1)");
  EXPECT_EQ(SIM_LedTable[3][0], 15);
  EXPECT_EQ(SIM_LedTable[3][3], 200);  // blue defaults to green, green to red
  Run("ts3 250:tr4");
  EXPECT_EQ(APPL_UserTimers[3], 250);
  EXPECT_EQ(APPL_UserTimers[4], -1);
  Run("beep(440)");
  EXPECT_EQ(Interp_BeepRequest.Volume, 100);
  EXPECT_EQ(Interp_BeepRequest.DurationTicks, 0);
  // The duration is multiplied by ten, so 5 becomes 50 ticks; left out, it is 0. A frequency of 0
  // sets the volume to 0.
  Run("beep(440,5)");
  EXPECT_EQ(Interp_BeepRequest.DurationTicks, 50);
  Run("beep(0)");
  EXPECT_EQ(Interp_BeepRequest.Volume, 0);
  DrainLog();
  Run("nv[32]=1");
  auto log = DrainLog();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Illegal array index: nv[32]."), std::string::npos);
  Run("cq");
  log = DrainLog();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Unknown interpreter command  near \"cq\"."), std::string::npos);
}

TEST_F(CommandTest, ArraysByCommand) {
  Run("arr[2][0][0]=7:arr[0][0][0..2]={1,2,3}:arr[i=0..4][1][0]=i*3");
  FloatArray3* a = Array_InterpArray();
  EXPECT_EQ(*Array_ElementPtr(a, 2, 0, 0), 7.0f);
  EXPECT_EQ(*Array_ElementPtr(a, 0, 0, 1), 2.0f);
  EXPECT_EQ(*Array_ElementPtr(a, 4, 1, 0), 12.0f);
  // An index left out keeps its size, which gives 10 x 20 x 4 = 800 elements. The 5000 tried next
  // exceeds the limit of 4000 by itself.
  Run("dim arr[10][20]");
  EXPECT_EQ(a->Size[0], 10);
  EXPECT_EQ(a->Size[1], 20);
  EXPECT_EQ(a->Size[2], 4);
  EXPECT_EQ(*Array_ElementPtr(a, 2, 0, 0), 0.0f);
  Run("dim arr[5000]");  // refused silently
  EXPECT_EQ(a->Size[0], 10);
  DrainLog();
  Run("dim");
  auto log = DrainLog();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Missing array name in \"dim\"-command."), std::string::npos);
}

TEST_F(CommandTest, AtMostAThousandCommandsPerLine) {
  // Empty commands count too: after 999 colons A=1 is the thousandth command and still runs, while
  // B=1 after 1200 colons is not reached.
  std::string line(999, ':');
  Run((line + "A=1").c_str());
  EXPECT_EQ(Var(0), 1);
  std::string longer(1200, ':');
  Run((longer + "B=1").c_str());
  EXPECT_EQ(Var(1), 0);
}

TEST_F(CommandTest, SilentContextAndStoppedTerminalAssignNothing) {
  Interp_SetContext(IC_SILENT);
  Run("A=3:bl=4");
  EXPECT_EQ(Var(0), 0);
  EXPECT_EQ(Builtins.BlByte, 0);
  Interp_SetContext(IC_EVENTS);
  APPL_SetRunMode(0);
  Run("A=3");
  EXPECT_EQ(Var(0), 0);
  // The run mode is still 0 here; IC_COMMANDS may assign in that state, the event context just
  // above may not.
  Interp_SetContext(IC_COMMANDS);
  Run("A=3");
  EXPECT_EQ(Var(0), 3);
  Run("A=4:@B=5:nv[1]=6", EF_SYNTAX_ONLY);  // a syntax check changes nothing
  EXPECT_EQ(Var(0), 3);
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(user_settings.nv_value[1], 0);
}

TEST_F(CommandTest, LinesFromFilesRunNoOutsideEffects) {
  Run("A=1:sdo(1,0x1000,0):B=2", EF_NO_OUTSIDE_EFFECT);
  EXPECT_EQ(Var(0), 1);
  EXPECT_EQ(Var(1), 0);  // the refused command ends the line
  EXPECT_EQ(Intp->ErrorCode, IE_FUNC_UNAVAILABLE);
}

TEST_F(CommandTest, AssignmentOfThePendingValue) {
  // With EF_ASSIGN a bare name takes the value waiting in PendingType and PendingInt, so the
  // caller fills both before the line runs.
  Intp->PendingType = VT_INT;
  Intp->PendingInt = 42;
  Run("B", EF_ASSIGN);
  EXPECT_EQ(Var(1), 42);
  Run("B");  // without the flag a bare name is no command
  EXPECT_EQ(Var(1), 42);
}

TEST_F(CommandTest, CallInEntries) {
  // The first argument has to be 1 for these entries; 2 and 3 are refused with 121 before the text
  // has an effect. A null text or a null result pointer gives 22.
  EXPECT_EQ(Interp_ExecCommandText(2, "A=1"), 121);
  EXPECT_EQ(Var(0), 0);
  EXPECT_EQ(Interp_ExecCommandText(1, nullptr), 22);
  const char* outer = "outer";
  Intp->ScanPtr = outer;
  EXPECT_EQ(Interp_ExecCommandText(1, "A=11"), 0);
  EXPECT_EQ(Var(0), 11);
  // This compares the pointers, not the characters: the entry must put the caller's scan position
  // back after running its own text.
  EXPECT_EQ(Intp->ScanPtr, outer);

  uint32_t value = 0;
  int32_t type = 0;
  const char* end = nullptr;
  Interp_SetContext(IC_COMMANDS);
  EXPECT_EQ(Interp_EvalExpressionText(1, "1.5*2 rest", &value, &end, &type), 0);
  EXPECT_EQ(VT_Code(type), VT_FLOAT);
  // The result arrives as 32 raw bits, so a float is copied out with memcpy, and a string result
  // below is an address that TA_ToPtr resolves.
  float f;
  std::memcpy(&f, &value, sizeof f);
  EXPECT_FLOAT_EQ(f, 3.0f);
  EXPECT_STREQ(end, "rest");
  EXPECT_EQ(Interp_Context(), IC_COMMANDS);  // the caller's context is kept
  EXPECT_EQ(Interp_EvalExpressionText(1, "\"ab\"+\"c\"", &value, nullptr, &type), 0);
  EXPECT_EQ(VT_Code(type), VT_STRING);
  EXPECT_STREQ(static_cast<const char*>(TA_ToPtr(value, 1)), "abc");
  EXPECT_EQ(Interp_EvalExpressionText(1, "7", nullptr, nullptr, &type), 22);
  EXPECT_EQ(Interp_EvalExpressionText(3, "7", &value, nullptr, &type), 121);
}

TEST_F(CommandTest, GotoByNumberAndName) {
  Run("g 3");
  EXPECT_EQ(DISP_Page.pending_page, 3);
  PerformSwitch();
  Run("goto \"P5\"");
  EXPECT_EQ(DISP_Page.pending_page, 5);
  // The switch makes page 5 the current one, so the next goto finds itself there already and
  // queues nothing.
  PerformSwitch();
  Run("goto 5");  // the current page
  EXPECT_EQ(DISP_Page.pending_page, -1);
  Run("goto 40");  // beyond the page count
  EXPECT_EQ(DISP_Page.pending_page, -1);
  APPL_SetRunMode(2);
  Run("goto 1");
  EXPECT_EQ(DISP_Page.pending_page, -1);
  APPL_SetRunMode(1);
  for (const char* line : {"goto 1", "g 1", "call 1", "c 1", "ca 1"}) {
    Run(line, EF_SYNTAX_ONLY);
    EXPECT_EQ(DISP_Page.pending_page, -1) << line;
  }
  Run("g 1:A=9");  // a page switch ends the line
  EXPECT_EQ(Var(0), 0);
}

TEST_F(CommandTest, CallNineDeepThenReturnEightTimes) {
  // Nine calls from page 0 would stack pages 0 to 8, but the stack holds eight entries and the
  // ninth, page 8, is not kept. The first return from page 9 therefore leads to page 7, and the
  // eighth to page 0.
  for (int p = 1; p <= 9; ++p) {
    char line[20];
    std::snprintf(line, sizeof line, "call %d", p);
    Run(line);
    ASSERT_EQ(DISP_Page.pending_page, p);
    PerformSwitch();
  }
  EXPECT_EQ(Interp_ReturnStack.Count, 8);
  int expected[8] = {7, 6, 5, 4, 3, 2, 1, 0};
  for (int r = 0; r < 8; ++r) {
    Run(r % 2 ? "ret" : "r");
    ASSERT_EQ(DISP_Page.pending_page, expected[r]) << r;
    PerformSwitch();
  }
  DrainLog();
  Run("return");
  EXPECT_EQ(DISP_Page.pending_page, -1);  // nothing stacked: stays on this page
  EXPECT_EQ(display_page.hdr.page_nr, 0);
  auto log = DrainLog();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Return-Command without previous Call."), std::string::npos);
}

TEST_F(CommandTest, GroupsStepWithWrap) {
  // Groups 1, 3 and 7 leave gaps, so a step has to go to the next group that exists: from 3 to 7,
  // and from 7 around to 1. ScanGroups returns the page it chose and also queues it.
  APPL_ClearPages();
  TestAppl_DefinePage("G1", 0, 1, 0);
  TestAppl_DefinePage("G3", 1, 3, 0);
  TestAppl_DefinePage("G3b", 2, 3, 1);
  TestAppl_DefinePage("G7", 3, 7, 0);
  general_settings.nr_display_pages = 4;
  // A step starts from the header of the shown page, so that header is copied in by hand for each
  // position instead of switching. pending_page goes back to -1 in between, so that the next check
  // sees its own request.
  display_page.hdr = eep_pages[1].hdr;
  display_page.hdr.page_nr = 1;
  EXPECT_EQ(ScanGroups(1), 3);
  EXPECT_EQ(DISP_Page.pending_page, 3);
  DISP_Page.pending_page = -1;
  display_page.hdr = eep_pages[3].hdr;
  display_page.hdr.page_nr = 3;
  EXPECT_EQ(ScanGroups(1), 0);  // wraps to the lowest group
  DISP_Page.pending_page = -1;
  display_page.hdr = eep_pages[1].hdr;
  display_page.hdr.page_nr = 1;
  EXPECT_EQ(ScanGroups(-1), 0);
  DISP_Page.pending_page = -1;
  display_page.hdr = eep_pages[0].hdr;
  display_page.hdr.page_nr = 0;
  Run("pscan.group.prev");
  EXPECT_EQ(DISP_Page.pending_page, 3);  // wraps to the highest group
  DISP_Page.pending_page = -1;
  display_page.hdr = eep_pages[1].hdr;
  display_page.hdr.page_nr = 1;
  Run("ps.subgrp.next");
  EXPECT_EQ(DISP_Page.pending_page, 2);
  DISP_Page.pending_page = -1;
  display_page.hdr = eep_pages[2].hdr;
  display_page.hdr.page_nr = 2;
  EXPECT_EQ(ScanSubGroups(1), 1);  // wraps to subgroup 0
  DISP_Page.pending_page = -1;
  Run("gg(7,0)");
  EXPECT_EQ(DISP_Page.pending_page, 3);
}

TEST_F(CommandTest, PageScanCommands) {
  // The interval is stored times ten, so 3 becomes 30, whereas pscan.timer stores its value as
  // given.
  Run("pscan=3");
  EXPECT_EQ(DISP_PageScanInterval, 30);
  Run("pscan.timer=7");
  EXPECT_EQ(DISP_PageScanCountdown, 7);
  Run("pscan.next");  // no page takes part in the scan
  EXPECT_EQ(DISP_Page.pending_page, -1);
  // The scan visits pages that carry this flag; until now none did, and page 4 becomes the sole
  // target.
  eep_pages[4].hdr.fl |= PG_IN_PAGE_SCAN;
  Run("pscan.next");
  EXPECT_EQ(DISP_Page.pending_page, 4);
}

TEST_F(CommandTest, SystemAndCardValues) {
  APPL_CardState = 0;  // a removed card, which the command inserts again
  struct Case {
    const char* expr;
    int32_t value;
    int error;
  } reads[] = {
      {"sys.audio_vol", 100, 0}, {"sys.lost", 0, 0}, {"sys.menu", 0, 2}, {"sys.nothing", 0, 2},
      {"sys.can2.rcnt", 0, 0},   {"card.remove", 0, 0}, {"card.insert", 0, 0},
  };
  for (const Case& c : reads) {
    EvalOutcome o = Eval(c.expr);
    EXPECT_EQ(o.value, c.value) << c.expr;
    EXPECT_EQ(o.error, c.error) << c.expr;
  }
  // Assigning the volume does not change what is read back, while the menu number is kept as a
  // request.
  Run("sys.audio_vol=20:sys.menu(4)");
  EXPECT_EQ(Eval("sys.audio_vol").value, 100);
  EXPECT_EQ(SysValues.MenuRequest, 4);
  // Light keeps the low byte of the value: 300 - 256 = 44.
  Run("sys.alight=300:card.insert");
  EXPECT_EQ(SysValues.Light, 44);
  EXPECT_EQ(Eval("card.insert").value, 1);
  EXPECT_EQ(Eval("card.state").value, 1);
  Run("card.remove:A=2");
  EXPECT_EQ(Var(0), 2);
}

}  // namespace

#include "display/lcd/lcd_driver.h"

namespace {

TEST_F(CommandTest, EditContrastRunsTheScreenUntilItIsClosed) {
  SYS_InitServices();
  CONTRAST_ResetModule();
  Run("di=1");
  ASSERT_EQ(LCD_Screen.inverseDisplay, 1);
  // The keys are queued in advance, because Eval does not return until the screen has been closed.
  KEY_PutKey(72);  // up: the point nearest the board temperature gains the step 10
  KEY_PutKey(61);  // F3 without menu mode: save and leave
  EXPECT_EQ(Eval("sys.edit_contrast").value, 1);
  EXPECT_FALSE(KEY_KeyHit()) << "both keys went to the screen";
  EXPECT_FALSE(CONTRAST_IsChanged()) << "saved";
  const int32_t point = CONTRAST_NearestPoint(ADC_BoardTemperature);
  EXPECT_EQ(CONTRAST_Table.pwm[point], CONTRAST_Defaults[point] + 10);
  EXPECT_EQ(SysValues.MenuRequest, -1) << "no menu request";
  EXPECT_EQ(LCD_Screen.inverseDisplay, 1) << "the application's inversion is back after the screen";
  EXPECT_EQ(Eval("di").value, 1);
  CONTRAST_ResetModule();
}

// Without a window the screen waits for a key, a little at a time, until the
// tool breaks it off (Stop, Close) from outside.
TEST_F(CommandTest, EditContrastWithoutAWindowReturnsOnABreakRequest) {
  SYS_InitServices();
  CONTRAST_ResetModule();
  // Cleared first, so that a label left by an earlier wait cannot trigger the break too soon.
  SYS_WaitLabel[0] = 0;
  std::thread tool([] {
    // If the label does not appear within the limit, the break is requested anyway; the label
    // check below then fails instead of the test hanging.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::strncmp(SYS_WaitLabel, "Contrast", 8) != 0 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    BreakRequest = 1;
  });
  // Blocks this thread inside the screen until the helper's break arrives, and returns 1 just as
  // after a normal close.
  EXPECT_EQ(Eval("sys.edit_contrast").value, 1);
  tool.join();
  EXPECT_STREQ(SYS_WaitLabel, "Contrast") << "it waited in the screen";
  EXPECT_FALSE(CONTRAST_IsChanged());
  BreakRequest = 0;
  CONTRAST_ResetModule();
}

}  // namespace


namespace {

TEST_F(CommandTest, DrawingWordsDrawAndCheckModeDoesNot) {
  UseTestScreen();
  LCD_SetFgColor(0xFFFF);
  auto px = [](int x, int y) { return *LCD_GetPixelPtr16(x, y); };
  // The check run comes first, while the pixel is still 0, so the same coordinates can show
  // afterwards that the real run draws.
  Run("li(0,10,20,10)", EF_SYNTAX_ONLY);
  EXPECT_EQ(px(5, 10), 0);
  Run("li(0,10,20,10):pi(100,100):fr(50,50,60,60)");
  EXPECT_NE(px(5, 10), 0);
  EXPECT_NE(px(100, 100), 0);
  EXPECT_NE(px(50, 55), 0);
  EXPECT_EQ(px(55, 55), 0);  // a frame, not a fill
  Run("fi(200,200,203,203)");
  EXPECT_NE(px(202, 202), 0);
  EXPECT_EQ(LCD_Screen.displayChanged, 1);
  LCD_ResetModule();
}

}  // namespace

namespace {

TEST_F(CommandTest, PdoCommands) {
  // dat[9] lands in Data[1], since byte numbers start at 8 as they do in expressions.
  Run("pdo[1].id=0x281:pdo[1].dat[9]=5:pd[1].c=100:pdo[1].tx");
  EXPECT_EQ(COP_Mirror.Pdo[1].CanId, 0x281u);
  EXPECT_EQ(COP_Mirror.Pdo[1].Data[1], 5);
  EXPECT_EQ(COP_Mirror.Pdo[1].Cycle, 100);
  EXPECT_EQ(COP_Mirror.Pdo[1].Transmitted, 0);  // a receive PDO has nothing to send
  DrainLog();
  // These are two separate lines, because a failing command ends its line and the second message
  // would not appear.
  Run("pdo[6].id=1");
  Run("pdo[0].zz=1");
  auto log = DrainLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("Illegal PDO-Number (6)"), std::string::npos);
  EXPECT_NE(log[1].find("Unknown pdo-component"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(CommandTest, ColoursAndClearScreen) {
  Run("co(1,1)");
  const uint16_t fg = LCD_Screen.fg, bg = LCD_Screen.bg;
  Run("co(2,3)");
  EXPECT_NE(LCD_Screen.fg, fg);
  EXPECT_NE(LCD_Screen.bg, bg);
  Run("co(2,3)", EF_SYNTAX_ONLY);
  // Had check mode acted on co(2,3) above, the colours would look the same; repeating the first
  // pair is what makes a wrong change visible.
  Run("co(1,1)", EF_SYNTAX_ONLY);
  EXPECT_NE(LCD_Screen.fg, fg);
  DISP_Page.redraw_all = 0;
  Run("cls");
  EXPECT_EQ(DISP_Page.redraw_all, 1);
}

TEST_F(CommandTest, NonVolatileSaveTimersResetAndSelection) {
  Run("nv[2]=5");
  EXPECT_EQ(user_settings.nv_changed, 1);
  Run("nvs", EF_SYNTAX_ONLY);
  EXPECT_EQ(user_settings.nv_changed, 1);
  // nvs turns the changed mark into a pending save. The check run before it leaves the mark as it
  // was.
  Run("nvs");
  EXPECT_EQ(user_settings.nv_changed, 0);
  EXPECT_TRUE(APPL_NvSavePending());

  Run("ts0 30:ts9(12):tr0");
  EXPECT_EQ(APPL_UserTimers[0], -1);
  EXPECT_EQ(APPL_UserTimers[9], 12);

  // The command just raises request flags, so the test goes on with its state intact.
  Run("reset");
  EXPECT_EQ(APPL_ResetRequest, 1);
  EXPECT_EQ(APPL_ProtocolRestartRequest, 1);

  XutCommand& menu = display_page.line[5];   // a menu line to select
  menu.cmd.kind = CMD_DISPLAY_LINE;
  menu.cmd.def.displ.fl = 0x02;
  DISP_Page.edit_mode = 2;
  Run("mm=9:mi(5)");
  EXPECT_EQ(DISP_Page.edit_mode, 1);
  EXPECT_EQ(DISP_Page.edit_line, 5);
  APPL_SetRunMode(2);
  Run("mm(0)");
  EXPECT_EQ(DISP_Page.edit_mode, 1) << "only in run mode 1";
}

TEST_F(CommandTest, CanLiteralsAreParsedAndNotSent) {
  Run("ctx(0x123,1,2,3):A=4");
  EXPECT_EQ(Var(0), 4);
  DrainLog();
  EXPECT_EQ(Run("ctx1(\"x\"):A=5"), IE_SYNTAX);
  EXPECT_EQ(Var(0), 4) << "the line ends at the failed literal";
  auto log = DrainLog();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("StringToCan() failed near \"ctx1"), std::string::npos);
}

TEST_F(CommandTest, AudioRecorderWindow) {
  Run("audio.play(\"song.wav\")", EF_SYNTAX_ONLY);
  EXPECT_STREQ(AudioRecorder.playName, "") << "a check sends nothing";
  // The name is completed before the file is looked for: a missing folder becomes audio_flash and
  // the extension becomes .wav. A name that has a folder, like ramdisk/take below, keeps it.
  Run("audio.play(\"song.mp3\"):A=1");
  EXPECT_STREQ(AudioRecorder.playName, "audio_flash/song.wav") << "PLAY took the name";
  EXPECT_EQ(AudioRecorder.playing, 0) << "no such file";
  EXPECT_EQ(Var(0), 1);
  Run("audio.record(\"ramdisk/take\"):audio.stop");
  EXPECT_STREQ(AudioRecorder.recordName, "ramdisk/take.wav") << "REC took the name";
  EXPECT_EQ(AudioRecorder.capturing, 0);
  Run("audio.move(10,20,100,50):audio.show(1)");
  GuiWindow* w = AudioRec_Window();
  EXPECT_EQ(w->x, 10);
  EXPECT_EQ(w->y, 20);
  EXPECT_EQ(w->width, 100) << "the third argument is the width";
  EXPECT_EQ(w->height, 50);
  EXPECT_TRUE(GUI_IsWindowVisible(w));
  EXPECT_EQ(GUI_GetFocus(), w);
  Run("audio.move(30,40)");
  EXPECT_EQ(w->x, 30);
  EXPECT_EQ(w->width, 100) << "no size keeps the size";
  // The unrecognised call ends the line, so A keeps 1. The bare au further down is accepted and
  // lets its line go on.
  Run("audio.play(5):A=2");
  EXPECT_EQ(Var(0), 1) << "a number is no file name: not recognised";
  Run("au:A=3");
  EXPECT_EQ(Var(0), 3);
}

TEST_F(CommandTest, GradientIconAndPrintAt) {
  UseTestScreen();
  LCD_SetFgColor(0xFFFF);
  auto px = [](int x, int y) { return *LCD_GetPixelPtr16(x, y); };
  // The corners belong to the box, so it is ten pixels wide and x = 10 is the first column
  // outside.
  Run("gf(0,0,9,99,0,0x80FFFFFF,0x80000000)");
  auto rowSum = [&](int y) {
    int sum = 0;
    for (int x = 0; x <= 9; ++x) sum += px(x, y);
    return sum;
  };
  // The factor leaves room for dithering: with a fully white top row of 10 * 65535, the bottom row
  // must total less than 65535.
  EXPECT_GT(rowSum(0), 10 * rowSum(99)) << "white at the top, black (dithered) at the bottom";
  EXPECT_EQ(px(10, 0), 0) << "nothing outside the box";
  int lit = 0;
  Run("pa(100,100,\"HI\")");
  // Counts lit pixels around the text position, so the check does not depend on the exact shape of
  // the glyphs.
  for (int y = 95; y < 130; ++y)
    for (int x = 100; x < 130; ++x) lit += px(x, y) != 0;
  EXPECT_GT(lit, 0);
  DrainLog();
  // A missing icon is reported, yet its position still ends up in DISP_LastRect.
  Run("ic(\"nosuch\",10,20)");
  auto log = DrainLog();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Warning: Icon 'nosuch' not found."), std::string::npos);
  EXPECT_EQ(DISP_LastRect.x1, 10);
  LCD_ResetModule();
}

TEST_F(CommandTest, KeysHandedToThePage) {
  // Sets up a line of the shown page whose command runs when the given key is handed to the page.
  auto menuLine = [](int n, char key, const char* command) {
    XutCommand& line = display_page.line[n];
    line.cmd.kind = CMD_DISPLAY_LINE;
    line.cmd.def.displ.fl = 0x02;
    line.cmd.def.displ.active = 1;
    line.cmd.def.displ.ar = uint8_t(key);
    StrCopyBounded(line.cmd.def.displ.vn, command, sizeof line.cmd.def.displ.vn);
  };
  menuLine(5, 'x', "A=9");
  menuLine(6, 'y', "B=B+1:hk(\"y\")");  // hands its own key on again
  Run("hk(\"x\"):C=1");
  EXPECT_EQ(Var(0), 9);
  EXPECT_EQ(Var(2), 1) << "the line goes on";
  Run("hk(\"x\")", EF_SYNTAX_ONLY);
  Run("hk(121)");
  EXPECT_EQ(Var(1), 8) << "nesting ends after eight levels";
  // display_page is global, so both lines are emptied; otherwise their keys would still react in
  // later tests.
  display_page.line[5] = XutCommand{};
  display_page.line[6] = XutCommand{};
}

}  // namespace

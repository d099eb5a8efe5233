#include <string>
#include <vector>

#include "appl_fixture.h"
#include "display/disp_state.h"

namespace {

// Handlers that count their calls, keep their arguments in globals and return
// the global "consume" (whether the event was consumed).
constexpr const char* kHandlers =
    "var\n"
    "int consume;\nint keys;\nint lastKey;\nint encDelta;\nint encPos;\nint penX;\nint penY;\n"
    "int controls;\nint shutReason;\n"
    "endvar\n"
    "func OnKeyDown(int key)\nkeys = keys + 1\nlastKey = key\nreturn consume\nendfunc\n"
    "func OnEncoderDelta(int delta, int pos)\nencDelta = delta\nencPos = pos\nreturn 1\nendfunc\n"
    "func OnPenDown(int x, int y)\npenX = x\npenY = y\nreturn consume\nendfunc\n"
    "func OnControlEvent(int msg, int id, int p1, int p2)\n"
    "controls = controls * 10 + id\nreturn msg + p1 + p2\nendfunc\n"
    "func OnSystemShutdown(int reason)\nshutReason = reason\nreturn 7\nendfunc\n";

class EventTest : public ApplTest {
 protected:
  static void SetScriptInt(const char* name, int32_t value) {
    ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, name);
    ASSERT_NE(v, nullptr) << name;
    Script_SetInt(&v->value, value);
  }
  void SetUp() override {
    ApplTest::SetUp();
    MakePage(0, "Main");
    MakePage(1, "Second");
    EnterPage(0);
  }
  static void MenuLine(int n, int x1, int y1, int x2, int y2, const char* command) {
    XutCommand& line = display_page.line[n];
    line.cmd.kind = CMD_DISPLAY_LINE;
    line.cmd.def.displ.fl = 0x02;
    line.cmd.def.displ.active = 1;
    StrCopyBounded(line.cmd.def.displ.vn, command, sizeof line.cmd.def.displ.vn);
    DISP_DrawnArea[n] = DispDrawnArea{x1, x2, y1, y2, 0};
  }
};

TEST_F(EventTest, TimerConditionSwitchesThePageAfterItsTicks) {
  SetEvent(GlbEvts[0], "t0", "goto 1");
  APPL_UserTimers[0] = 3;  // 300 ms
  APPL_RunMode = 1;
  for (int pass = 0; pass < 29; ++pass) {
    Ticks(1);
    APPL_MainLoop();
  }
  EXPECT_TRUE(g_ran.empty());
  EXPECT_EQ(display_page.hdr.page_nr, 0);
  Ticks(1);
  APPL_MainLoop();
  // the cycle runs it, and again before and after the switch while the condition holds
  ASSERT_FALSE(g_ran.empty());
  for (const RanCommand& r : g_ran) EXPECT_EQ(r.text, "goto 1");
  EXPECT_EQ(g_ran[0].context, IC_EVENTS);
  EXPECT_EQ(display_page.hdr.page_nr, 1);
}

TEST_F(EventTest, EventsAreLevelTriggeredAndRunInTheirOrder) {
  SetEvent(GlbEvts[1], "1", "G1");
  SetEvent(GlbEvts[0], "1", "G0");
  SetEvent(GlbEvts[2], "0", "never");
  for (int n : {0, 50, 99}) {
    SetEvent(display_page.line[n].cmd, "1", ("P" + std::to_string(n)).c_str());
  }
  APPL_RunEventCycle();
  EXPECT_EQ(RanTexts(), std::vector<std::string>({"G0", "G1", "P99", "P50", "P0"}));
  EXPECT_EQ(APPL_LastConditionFalse, 0);
  g_ran.clear();
  APPL_RunEventCycle();
  EXPECT_EQ(g_ran.size(), 5u);  // a true condition runs its reaction again
}

// A page switch that an event asks for, taken by the main loop's pass: the
// old page's last cycle, then the new page's cycles as it is entered and drawn.
TEST_F(EventTest, PageSwitchOfAnEventRunsThePassesCyclesInOrder) {
  SetEvent(GlbEvts[0], "1", "G");
  SetEvent(eep_pages[0].cmd[5], "1", "goto 1");
  SetEvent(eep_pages[1].cmd[5], "1", "P1");
  EnterPage(0);
  APPL_RunMode = 1;
  Ticks(1);
  APPL_MainLoop();
  ASSERT_EQ(display_page.hdr.page_nr, 1);
  std::string seen;
  for (const std::string& t : RanTexts()) seen += t + ";";
  // the pass's cycle, the cycle after the old page's quit handler, the new
  // page's cycle as it is entered, and the one that ends the switch
  EXPECT_EQ(seen, "G;goto 1;G;goto 1;G;P1;G;P1;");
}

TEST_F(EventTest, GlobalEventsAboveTheLimitAreNotEvaluated) {
  terminal_constants.max_global_events = 2;
  SetEvent(GlbEvts[1], "1", "inside");
  SetEvent(GlbEvts[2], "1", "outside");
  APPL_RunEventCycle();
  EXPECT_EQ(RanTexts(), std::vector<std::string>({"inside"}));
}

TEST_F(EventTest, ArmedBreakpointParksTheWholeReaction) {
  std::string reaction(128, 'r');
  reaction[0] = 'x';
  SetEvent(GlbEvts[3], "1", reaction.c_str());
  EventBreakpoint = EventBreakpointRec{-1, 3, 1};
  APPL_RunEventCycle();
  EXPECT_TRUE(g_ran.empty());
  EXPECT_EQ(EventBreakpoint.state, 2);
  EXPECT_EQ(std::string(PendingReaction), reaction);
}

TEST_F(EventTest, KeysReachTheHandlerOrTheKeyBuffer) {
  // without a compiled script the key goes to the key buffer
  MSG_Post(1, 261, 'A', 0);
  APPL_ProcessMessages(1);
  ASSERT_TRUE(KEY_KeyHit());
  EXPECT_EQ(KEY_GetKey(), 'A');

  CompileScript(kHandlers);
  APPL_RunMode = 1;
  SetScriptInt("consume", 1);
  MSG_Post(1, 261, 'B', 0);
  MSG_Post(1, 264, 3, 7);
  APPL_ProcessMessages(1);
  EXPECT_EQ(ScriptInt("keys"), 1);
  EXPECT_EQ(ScriptInt("lastKey"), 'B');
  EXPECT_EQ(ScriptInt("encDelta"), 3);
  EXPECT_EQ(ScriptInt("encPos"), 7);
  EXPECT_FALSE(KEY_KeyHit());  // consumed
  EXPECT_EQ(Script_HostContext()->depth, 0u);  // each call left the stack as it found it

  SetScriptInt("consume", 0);  // not consumed: on to the key buffer
  MSG_Post(1, 261, 'C', 0);
  APPL_ProcessMessages(1);
  EXPECT_EQ(ScriptInt("keys"), 2);
  EXPECT_EQ(KEY_GetKey(), 'C');

  APPL_RunMode = 2;  // no handlers outside run mode 1
  MSG_Post(1, 261, 'D', 0);
  APPL_ProcessMessages(1);
  EXPECT_EQ(ScriptInt("keys"), 2);
}

TEST_F(EventTest, HandlerSignatureIsChecked) {
  CompileScript("var\nint calls;\nendvar\nfunc OnKeyDown(int a, int b)\ncalls = calls + 1\nreturn 1\nendfunc\n");
  APPL_RunMode = 1;
  LogLines();
  MSG_Post(1, 261, 'A', 0);
  APPL_ProcessMessages(1);
  EXPECT_EQ(ScriptInt("calls"), 0);
  std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("HandleEvent: Incompatible Handler (OnKeyDown)"), std::string::npos);
  EXPECT_EQ(KEY_GetKey(), 'A');

  CompileScript("var\nint calls;\nendvar\nfunc OnKeyDown()\ncalls = calls + 1\nreturn 1\nendfunc\n");
  MSG_Post(1, 261, 'A', 0);
  APPL_ProcessMessages(1);
  EXPECT_EQ(ScriptInt("calls"), 1);  // called with none
  EXPECT_FALSE(KEY_KeyHit());
}

TEST_F(EventTest, PenReachesTheHandlerAndTheHitTest) {
  MenuLine(10, 0, 0, 100, 100, "cmd10");
  MenuLine(20, 50, 50, 150, 150, "cmd20");
  int dx = -1, dy = -1;
  EXPECT_EQ(APPL_FindLineAtPoint(60, 70, &dx, &dy), 20);  // lines 99 down to 0
  EXPECT_EQ(dx, 10);
  EXPECT_EQ(dy, 20);
  EXPECT_EQ(APPL_FindLineAtPoint(10, 10, nullptr, nullptr), 10);
  EXPECT_EQ(APPL_FindLineAtPoint(300, 300, nullptr, nullptr), -1);

  CompileScript(kHandlers);
  APPL_RunMode = 1;
  MSG_Post(1, 272, 60, 70);  // the handler looks and lets the page have it
  APPL_ProcessMessages(1);
  EXPECT_EQ(ScriptInt("penX"), 60);
  EXPECT_EQ(ScriptInt("penY"), 70);
  EXPECT_TRUE(DISP_RunState(&display_page.line[20])->button_state & 0x02);
  MSG_Post(1, 288, 60, 70);
  APPL_ProcessMessages(1);
  EXPECT_EQ(ApplPageWork.line, 20);  // clicked: runs in the next cycle
  APPL_RunEventCycle();
  EXPECT_EQ(RanTexts(), std::vector<std::string>({"cmd20"}));
}

TEST_F(EventTest, HotKeyOfAMenuLineRunsItsCommand) {
  MenuLine(5, 0, 0, 10, 10, "hot5");
  display_page.line[5].cmd.def.displ.ar = 59;
  EXPECT_EQ(APPL_HandlePageKey(59), 1);
  EXPECT_EQ(RanTexts(), std::vector<std::string>({"hot5"}));
  EXPECT_EQ(APPL_ExecLineByHotkey(0), 0);
}

TEST_F(EventTest, MenuKeysEscapeResults) {
  DISP_Page.edit_mode = 2;
  EXPECT_EQ(APPL_HandleMenuKey(27), 1);  // ESC while editing
  EXPECT_EQ(DISP_Page.edit_mode, 0);
  DISP_Page.edit_mode = 1;
  EXPECT_EQ(APPL_HandleMenuKey(27), 0);  // ESC while selecting
  XutCommand& value = display_page.line[3];   // a line with a value field to edit
  value.cmd.kind = CMD_DISPLAY_LINE;
  value.cmd.def.displ.ar = 1;
  DISP_RunState(&value)->digit_places = 4;
  DISP_RunState(&value)->var_index = VIDX_EXPRESSION;
  DISP_Page.edit_mode = 1;
  EXPECT_EQ(APPL_HandleMenuKey(13), 0);  // ENTER without a selected menu line: editing
  EXPECT_EQ(DISP_Page.edit_mode, 2);
  EXPECT_EQ(DISP_Page.edit_line, 3);
}

TEST_F(EventTest, BusyHandlerParksThreeControlEventsAndDropsTheFourth) {
  CompileScript(kHandlers);
  APPL_RunMode = 1;
  ScriptContext* ctx = Script_HostContext();
  ctx->run.handlingEvent = EVK_TIMER;  // another handler runs
  ctx->run.completion = [](ScriptContext*, int, int) {};
  for (int id = 1; id <= 4; ++id) EXPECT_EQ(APPL_HandleEventMessage(528, id, 5, 6), 0);
  EXPECT_EQ(ScriptInt("controls"), 0);
  ctx->run.handlingEvent = 0;
  ctx->run.completion = nullptr;
  APPL_RunEventCycle();
  EXPECT_EQ(ScriptInt("controls"), 1);  // one per event cycle
  for (int cycle = 0; cycle < 3; ++cycle) APPL_RunEventCycle();
  EXPECT_EQ(ScriptInt("controls"), 123);
}

TEST_F(EventTest, PenMorseSwitchesModeAndPostsKeys) {
  MSG_Post(1, 320, 'r', 0);
  APPL_ProcessMessages(1);
  EXPECT_FALSE(KEY_KeyHit());  // not in morse mode yet
  MSG_Post(1, 320, '?', 0);
  MSG_Post(1, 320, 'r', 0);
  APPL_ProcessMessages(1);
  EXPECT_EQ(APPL_PenMorseMode, 1);
  ASSERT_TRUE(KEY_KeyHit());
  EXPECT_EQ(KEY_GetKey(), 13);
}

TEST_F(EventTest, ShutdownHandlerGetsTheReasonCode) {
  CompileScript(kHandlers);
  APPL_RunMode = 1;
  EXPECT_EQ(APPL_CallOnSystemShutdown(0x50000), 7);
  EXPECT_EQ(ScriptInt("shutReason"), 3);
  CompileScript("func OnSystemShutdown(string why)\nreturn 7\nendfunc\n");
  EXPECT_EQ(APPL_CallOnSystemShutdown(0x20000), 0);  // another signature is skipped
}

}  // namespace

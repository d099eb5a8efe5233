/*
 * Drives ScriptControl and its neighbours through the process-wide script context, host and line
 * table, then checks the fields, editor flags and log messages they leave behind. These objects
 * outlive a single test, so the fixture clears them and installs a three-line script before each
 * one. Tests that need bytecode run SC_COMPILE first, then set fields by hand to stage a situation
 * such as a halted run or a moved program counter. Messages are checked by draining the shared
 * queue, which also empties it for the next check.
 */
#include "appl_test_hooks.h"
#include "project/script_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/storage.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "script/cli_script_context.h"
#include "script/cli_script_vm.h"
#include "terminal_fixture.h"
#include "script/script_disp.h"
#include "scripteditor/script_ed_frame.h"
#include "base/msg_log.h"
#include "base/please_wait.h"
#include "shell/shell_helpers.h"
#include "base/tool_settings.h"

namespace {
ScriptContext& Ctx() { return *Script_HostContext(); }
ScriptHost& Host() { return *Script_Host(); }
ScriptLineInfo* Lines() { return Script_LineTable(); }
struct Message {
  int source, level;
  std::string text;
};

// Reading removes the messages, so a call whose result is ignored serves to discard what earlier
// steps logged. The loop ends when MsgQueue_Get returns zero.
std::vector<Message> DrainLog() {
  std::vector<Message> out;
  int32_t source = 0, level = 0;
  char text[300];
  while (MsgQueue_Get(&source, &level, text, sizeof text)) out.push_back({source, level, text});
  return out;
}

class ScriptControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table, context and host are plain memory shared by all tests here; without the clearing,
    // marks, error codes or a program counter from one test would show up in the next.
    std::memset(Lines(), 0, sizeof(ScriptLineInfo) * SCRIPT_MAX_LINES);
    std::memset(&Ctx(), 0, sizeof(ScriptContext));
    std::memset(&Host(), 0, sizeof(ScriptHost));
    ScriptEd_LinkToTerminal();
    ScriptEd_Refresh = {};
    ScriptEd_DebuggerActive = 0;
    ScriptEd_RunState = 0;
    ScriptEd_SidebarRedrawNeeded = 0;
    ScriptStateChanged = 0;
    TestAppl_SetScriptSource("a = 1\nb = 2\nend_script\n");
    PleaseWait_End();
    SetDefaultTerminalConstants();
    // Comes last so that messages queued by the previous test or by the setup calls above do not
    // reach the log checks.
    DrainLog();
  }
  void TearDown() override { TestAppl_SetScriptSource(nullptr); }
};

TEST_F(ScriptControlTest, MarkScriptLine) {
  MarkScriptLine(5, 33);
  EXPECT_EQ(Lines()[5].flags & SL_BEEN_HERE, SL_BEEN_HERE);
  EXPECT_EQ(Lines()[5].errorCode, 33);
  EXPECT_EQ(ScriptEd_SidebarRedrawNeeded, 1);

  ScriptEd_SidebarRedrawNeeded = 0;
  MarkScriptLine(5, 126);
  EXPECT_EQ(Lines()[5].errorCode, 33) << "126 keeps the stored code";
  EXPECT_EQ(ScriptEd_SidebarRedrawNeeded, 0) << "nothing changed";
  MarkScriptLine(6, 126);
  EXPECT_EQ(Lines()[6].flags & SL_BEEN_HERE, SL_BEEN_HERE);
  EXPECT_EQ(Lines()[6].errorCode, 0);

  // SCRIPT_MAX_LINES is one past the last valid index. Both out-of-range calls must be ignored
  // rather than clamped, which would put 40 into this last entry.
  ScriptLineInfo before = Lines()[SCRIPT_MAX_LINES - 1];
  MarkScriptLine(SCRIPT_MAX_LINES, 40);
  MarkScriptLine(-1, 40);
  EXPECT_EQ(std::memcmp(&before, &Lines()[SCRIPT_MAX_LINES - 1], sizeof before), 0);
}

TEST_F(ScriptControlTest, ClearingMarksKeepsTheOthers) {
  // Three kinds of information share one entry. They are removed one after the other, checking
  // that each call takes away its own kind and leaves the breakpoint until last.
  Lines()[3].flags = SL_BEEN_HERE | SL_BREAKPOINT;
  Lines()[3].errorCode = 9;
  ClearScriptLineErrors();
  EXPECT_EQ(Lines()[3].errorCode, 0);
  ClearBeenHereMarkers();
  EXPECT_EQ(Lines()[3].flags, SL_BREAKPOINT);
  RemoveAllBreakpoints();
  EXPECT_EQ(Lines()[3].flags, 0u);
  EXPECT_EQ(ScriptEd_SidebarRedrawNeeded, 1);
}

// Between two slices of the debugger path: the mark of the line a slice ended on is no
// change of the table, clearing the marks is one, and the next slice marks again the
// loop's lines it passed quietly before.
TEST_F(ScriptControlTest, MarksBetweenDebuggerSlices) {
  TestScript_Reset();
  // A fatal assertion inside the helper only returns from the helper; this wrapper ends the test
  // too, so the slices below never start from a half-prepared script.
  ASSERT_NO_FATAL_FAILURE(TestScript_RunLoopQuietly());
  const ScriptLineInfo* lines = Script_LineTableView();
  const uint32_t stamp = g_scriptLineStamp;
  MarkScriptLine(2, 0);
  EXPECT_EQ(g_scriptLineStamp, stamp);
  ClearBeenHereMarkers();
  for (int line : {1, 2, 3}) ASSERT_EQ(lines[line].flags & SL_BEEN_HERE, 0u) << line;
  ASSERT_EQ(Script_RunSlice(Script_Host(), 40, 1), 0);
  for (int line : {1, 2, 3}) EXPECT_EQ(lines[line].flags & SL_BEEN_HERE, SL_BEEN_HERE) << line;
}

TEST_F(ScriptControlTest, CompileReportsSuccessOnceInTheLog) {
  char msg[256];
  int line = 99;
  EXPECT_EQ(ScriptControl(SC_COMPILE, -1, &line, msg, sizeof msg), 0);
  // The 23 bytes of source are reported as 1 kByte, so the size is rounded up to whole kBytes.
  EXPECT_STREQ(msg,
               "Compilation ok, 8 of 131072 bytecode locations, 1 kByte source, 3 lines, 0 of 16384 memory blocks in "
               "use.");
  std::vector<Message> log = DrainLog();
  // Other messages may be in the queue too, so only texts starting with "Script: " are counted;
  // rfind with position 0 matches at the start only.
  int scriptLines = 0;
  for (const Message& m : log)
    if (m.text.rfind("Script: ", 0) == 0) {
      ++scriptLines;
      EXPECT_EQ(m.level, 1);
      EXPECT_EQ(m.text, std::string("Script: ") + msg);
    }
  EXPECT_EQ(scriptLines, 1);
  EXPECT_EQ(ScriptEd_Refresh.source, 1);
  EXPECT_EQ(ScriptEd_Refresh.variables, 1);
  EXPECT_EQ(ScriptStateChanged, 1);
  EXPECT_FALSE(PleaseWait_Visible()) << "the window it opened is closed again";
  EXPECT_EQ(Ctx().running, 1);
}

TEST_F(ScriptControlTest, CompileErrorStillHandlesTheOtherBits) {
  TestAppl_SetScriptSource("a = 1\nb = 2\n)\n");
  // Cleared by hand so that the run bit in the same mask finds no compiled code and leaves goFlag
  // at 0, although the failed compile does not keep that bit from being handled.
  Ctx().run.callerCode = 0;
  char msg[256];
  int result = ScriptControl(SC_COMPILE | SC_RUN, -1, nullptr, msg, sizeof msg);
  EXPECT_EQ(result, 2);
  EXPECT_NE(std::string(msg).find(" in line 2"), std::string::npos) << msg;
  EXPECT_EQ(Ctx().goFlag, 0) << "run follows the compiled-code flag";
  for (const Message& m : DrainLog()) EXPECT_EQ(m.text.find("Compilation ok"), std::string::npos) << m.text;
}

TEST_F(ScriptControlTest, OverLongSourceIsReportedAndCompiled) {
  // One byte over the limit: 3073 bytes round up to 4 kByte against a maximum of 3. The excess
  // only produces a message, and that message comes first in the log.
  std::string big(3 * 1024 + 1, 'x');
  TestAppl_SetScriptSource(big.c_str());
  terminal_constants.steerprg_kbyte = 3;
  ScriptControl(SC_COMPILE, -1, nullptr, nullptr, 0);
  EXPECT_NE(Host().errorCode, 0) << "the source was compiled (and is no valid script)";
  std::vector<Message> log = DrainLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].text, "Max script source exceeded ! max=3, used=4 kByte");
  EXPECT_EQ(log[0].source, 6);
  EXPECT_EQ(log[0].level, 3);
}

// The low two bits pick the step kind. 0x20 alone depends on the debugger being active (5,
// otherwise 4), 0x21 gives 6 either way, and adding 0x40 to 0x20 leaves the command at 5.
TEST_F(ScriptControlTest, StepCommandsByMask) {
  struct Case {
    int mask;
    int debuggerActive;
    int command;
  } cases[] = {
      {0x20, 1, 5}, {0x20, 0, 4}, {0x21, 1, 6}, {0x21, 0, 6}, {0x22, 1, 7}, {0x23, 1, 4}, {0x60, 1, 5},
  };
  for (const Case& c : cases) {
    ScriptEd_DebuggerActive = c.debuggerActive;
    // Reset per case, so a command left by the previous case cannot pass for the expected one.
    Ctx().debugCommand = 0;
    ScriptControl(c.mask, -1, nullptr, nullptr, 0);
    EXPECT_EQ(Ctx().debugCommand, c.command) << std::hex << c.mask;
  }
}

TEST_F(ScriptControlTest, RunStopAndReset) {
  ScriptControl(SC_COMPILE, -1, nullptr, nullptr, 0);
  // 126 is the code a breakpoint leaves in the host. Running again clears it together with the
  // halt and the display pause, while a real error such as 17 survives.
  Host().errorCode = 126;
  Ctx().haltedFlag = 1;
  Script_DisplayPaused = 1;
  ScriptControl(SC_RUN, -1, nullptr, nullptr, 0);
  EXPECT_EQ(Ctx().goFlag, 1);
  EXPECT_EQ(Ctx().haltedFlag, 0);
  EXPECT_EQ(Script_DisplayPaused, 0);
  EXPECT_EQ(Host().errorCode, 0);

  Host().errorCode = 17;
  ScriptControl(SC_RUN, -1, nullptr, nullptr, 0);
  EXPECT_EQ(Host().errorCode, 17) << "other errors stay";

  ScriptEd_RunState = 1;
  // Emptied first, so the debugger flag checked below can only come from the stop.
  ScriptEd_Refresh = {};
  ScriptControl(SC_STOP, -1, nullptr, nullptr, 0);
  EXPECT_EQ(Ctx().goFlag, 0);
  EXPECT_EQ(ScriptEd_Refresh.debugger, 1);

  // Moves the program counter and depth away from their start values, so that the reset has
  // something to undo.
  Ctx().pc += 8;
  Ctx().depth = 3;
  ScriptControl(SC_RESET, -1, nullptr, nullptr, 0);
  EXPECT_EQ(Ctx().pc, Ctx().codeStart);
  EXPECT_EQ(Ctx().depth, 0u);
}

TEST_F(ScriptControlTest, RepositionToALine) {
  ScriptControl(SC_COMPILE, -1, nullptr, nullptr, 0);
  int line = -1;
  ScriptControl(SC_REPOSITION, 2, &line, nullptr, 0);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(Ctx().currentLine, 2);
  Ctx().pc += 4;
  ScriptControl(SC_REPOSITION, 0, &line, nullptr, 0);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(Ctx().pc, Ctx().codeStart);
}

TEST_F(ScriptControlTest, BreakpointReport) {
  ScriptControl(SC_COMPILE, -1, nullptr, nullptr, 0);
  DrainLog();
  Ctx().run.callerCode = 13;
  ScriptEd_RunState = 1;
  ScriptStateChanged = 0;
  ReportScriptBreakpoint(&Ctx(), 42);
  EXPECT_EQ(Host().errorCode, 126);
  EXPECT_EQ(Ctx().currentLine, 42);
  EXPECT_EQ(ScriptEd_RunState, 3);
  EXPECT_EQ(ScriptEd_LineToShow, 42);
  EXPECT_EQ(ScriptStateChanged, 1);
  std::vector<Message> log = DrainLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Script hit breakpoint in line 42 .");
  EXPECT_EQ(log[0].level, 1);

  // The breakpoint code is stored only when no error is pending, so the cause of an earlier
  // failure is not overwritten. A null context is accepted as well.
  Host().errorCode = 5;
  ReportScriptBreakpoint(&Ctx(), 7);
  EXPECT_EQ(Host().errorCode, 5) << "an earlier error stays";
  ReportScriptBreakpoint(nullptr, 7);
  DrainLog();
}

TEST_F(ScriptControlTest, EventBreakpoint) {
  EXPECT_EQ(SetEventBreakpoint(-1, 12), 1);
  EXPECT_EQ(EventBreakpoint.page, -1);
  EXPECT_EQ(EventBreakpoint.index, 12);
  EXPECT_EQ(EventBreakpoint.state, 1);
  // Clearing must work from a state other than the freshly set 1, and it resets the state only:
  // the index stays at 12.
  EventBreakpoint.state = 2;
  ClearEventBreakpoint();
  EXPECT_EQ(EventBreakpoint.state, 0);
  EXPECT_EQ(EventBreakpoint.index, 12);
}
TEST_F(ScriptControlTest, PositionIsTheProgramCounterAsLineAndOffset) {
  ScriptControl(SC_COMPILE, -1, nullptr, nullptr, 0);
  Ctx().pc = Ctx().codeStart + 5;  // inside "b = 2"
  int line = -1, offset = -1;
  GetScriptPosition(&line, &offset);
  EXPECT_EQ(offset, 5);
  EXPECT_EQ(line, 1);
  GetScriptPosition(nullptr, nullptr);
}
}  // namespace

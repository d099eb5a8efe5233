/*
 * Puts the tool's global state back to its start and drives its script host and page tables
 * directly, so that each case begins alike. TestTerminal_Reset goes through the modules one after
 * another and calls TestScript_Reset on the way; TearDown repeats part of that and gives up the
 * manual clock. Scripts go through one compile helper, then run in slices, and their results are
 * read back by variable name from the host context. All of this works on shared globals, so a
 * reset must come before a compile, and a compile before a run or a lookup.
 */
#include "terminal_fixture.h"

#include <cstdlib>
#include <cstring>

#include "appl_test_hooks.h"
#include "devices/adc_beeper.h"
#include "devices/key_matrix.h"
#include "devices/msg_queue.h"
#include "devices/sys_services.h"
#include "devices/tim_timebase.h"
#include "display/disp_coords.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/project_editing.h"
#include "project/script_control.h"
#include "platform/clock.h"
#include "runtime/appl_events.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_messages.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "runtime/interp_command_words.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "runtime/appl_clear.h"

// The context is wiped as a whole, which also clears its links, so host, codeStart and pc have to
// be set again after the wipe, with pc at the first code address.
void TestScript_Reset() {
  Script_SetPersistenceMarker(0);
  ScriptContext* c = Script_HostContext();
  c->depth = 0;
  Script_ResetRuntime();
  *c = ScriptContext{};
  c->host = Script_Host();
  c->codeStart = Script_CodeAddr();
  c->pc = c->codeStart;
  c->currentLine = 1;
  Script_ClearSymbols();
  for (int i = 0; i < SCRIPT_MAX_LINES; ++i) Script_LineTable()[i] = {0, 0, 0, -1};
  ScriptHost* h = Script_Host();
  h->errorCode = 0;
  h->errorLine = 0;
  h->source = nullptr;
  h->defaultEncoding = 2;
}

namespace {
// The go flag is set only on result 0, so a failed compile does not itself ask for a run. The
// length is passed in, which lets the std::string overload use its own size instead of strlen.
int Compile(const char* source, int length) {
  ScriptContext* ctx = Script_HostContext();
  const int r = Script_Compile(Script_Host(), ctx, source, nullptr, 2, length);
  if (r == 0) ctx->goFlag = 1;
  return r;
}
}  // namespace

int TestScript_Compile(const char* source) { return Compile(source, int(std::strlen(source))); }
int TestScript_Compile(const std::string& source) { return Compile(source.c_str(), int(source.size())); }

std::string TestScript_CompileError() {
  return std::string(Script_HostContext()->errorText) + " line " + std::to_string(Script_Host()->errorLine);
}

// A failed ASSERT leaves only this function; the calling test carries on unless it checks for a
// fatal failure.
void TestScript_RunLoopQuietly() {
  static const char* const source = "s = 0\nfor i = 1 to 300\ns = s + i % 7\nnext i\nend_script\n";
  ASSERT_EQ(TestScript_Compile(source), 0) << TestScript_CompileError();
  Script_HostContext()->debuggerActive = 1;
  ASSERT_EQ(Script_RunSlice(Script_Host(), 200, 1), 0);
  ASSERT_EQ(Script_RunSlice(Script_Host(), 40, 1), 0);
}

// With maxSlices 3 at most 1500 instructions run before -1 comes back; 0 gives -1 without running
// anything. A result of 0 also covers a set errorCode, so a caller who needs a clean end must look
// at that too.
int TestScript_Run(int maxSlices) {
  ScriptContext* ctx = Script_HostContext();
  for (int i = 0; i < maxSlices; ++i) {
    if (const int r = Script_RunSlice(Script_Host(), 500, 1)) return r;
    if (ctx->run.mainEnded || ctx->stopRequested || Script_Host()->errorCode) return 0;
  }
  return -1;
}

// A variable that holds the value of missing looks the same as an absent one; pass a value the
// script cannot produce where that matters.
int32_t TestScript_Int(const char* name, int32_t missing) {
  ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, name);
  return v ? Script_ValueToInt(&v->value) : missing;
}

double TestScript_Real(const char* name, double missing) {
  ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, name);
  return v ? Script_ValueToDouble(&v->value) : missing;
}

// An absent variable and a null text both give an empty string.
std::string TestScript_Text(const char* name) {
  ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, name);
  const char* t = v ? Script_TextOf(&v->value) : nullptr;
  return t ? t : "";
}

void TestTerminal_Reset() {
  Clock_SetManual(true);
  // The manual clock may start below the count an earlier test left.
  TIM_ResetModule();
  MsgLog_ResetModule();
  MsgQueue_Enable(true);
  ToolState_Reset();
  WindowState_Reset();
  ToolSettings_Reset();
  SetDefaultTerminalConstants();
  LCD_ResetModule();
  LCD_Init();
  APPL_Clear(1);
  Interp_Reset();
  Interp_ResetRequested = 0;  // a "reset" command of an earlier test
  SYS_ResetModule();
  MSG_ResetModule();
  KEY_ResetModule();
  ADC_ResetModule();
  BreakRequest = 0;
  TestScript_Reset();
  APPL_ResetModuleState();
  APPL_StartupResetModule();
  APPL_TickResetModule();
  APPL_MainLoopResetModule();
  APPL_MessagesResetModule();
  APPL_ClearPendingPageWork();
  DISP_ResetPageModule();
  DISP_PageScanInterval = DISP_PageScanCountdown = 0;
  for (DispDrawnArea& a : DISP_DrawnArea) a = DispDrawnArea{0, -1, 0, -1, 0};
  EventBreakpoint = EventBreakpointRec{-1, -1, 0};
  TestAppl_SetScriptSource(nullptr);
}

// Clears the script and tool state, then undoes the manual clock that the reset switched on, so
// later tests outside this fixture do not inherit it.
void TerminalTest::TearDown() {
  TestAppl_SetScriptSource(nullptr);
  TestScript_Reset();
  ToolState_Reset();
  WindowState_Reset();
  Clock_SetManual(false);
}

void TerminalTest::CompileScript(const char* source) {
  TestAppl_SetScriptSource(source);
  ASSERT_EQ(TestScript_Compile(source), 0) << TestScript_CompileError();
  Script_HostContext()->debuggerActive = 1;
}

// EXPECT does not stop the test: an absent variable is reported and 0 is returned.
int32_t TerminalTest::ScriptInt(const char* name) {
  EXPECT_NE(Script_FindVariable(Script_HostContext(), 0, name), nullptr) << name;
  return TestScript_Int(name);
}

// The slot is not checked and must be a valid index of eep_pages. Only name and number are
// written; other fields keep what they held.
EEP_PageDef& TerminalTest::MakePage(int slot, const char* name) {
  EEP_PageDef& p = eep_pages[slot];
  StrCopyBounded(p.hdr.pn, name, sizeof p.hdr.pn);
  p.hdr.page_nr = slot;
  return p;
}

void TerminalTest::EnterPage(int slot) {
  PageRecordToWorkingPage(&eep_pages[slot], &display_page);
  // Set after the conversion, so the working page carries this number even if the slot's record
  // was never given one.
  display_page.hdr.page_nr = slot;
}

void TerminalTest::SetEvent(EEP_Command& c, const char* condition, const char* reaction) {
  c.kind = CMD_EVENT_DEF;
  StrCopyBounded(c.def.event.ev, condition, sizeof c.def.event.ev);
  StrCopyBounded(c.def.event.re, reaction, sizeof c.def.event.re);
}

// The count goes up before the handler runs and the clock moves after it. In Ticks(3) the third
// call therefore sees a clock advanced by 20 ms, and 30 ms have passed at the end.
void TerminalTest::Ticks(int n) {
  for (int i = 0; i < n; ++i) {
    TIM_Ticks16.fetch_add(1);
    APPL_TimerTick();
    Clock_AdvanceMs(10);
  }
}

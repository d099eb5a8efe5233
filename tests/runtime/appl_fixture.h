// Shared fixture of the terminal runtime tests: every module of the running
// terminal back to its start, the test clock, a fresh display and message log,
// and helpers for a compiled script, pages and a recording command runner.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../log_lines.h"
#include "devices/gui.h"
#include "devices/key_matrix.h"
#include "devices/msg_queue.h"
#include "appl_test_hooks.h"
#include "devices/storage.h"
#include "devices/sys_services.h"
#include "devices/tim_timebase.h"
#include "display/disp_coords.h"
#include "display/disp_page.h"
#include "display/lcd_driver.h"
#include "model/appl_data.h"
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
#include "runtime/interp_state.h"
#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "runtime/appl_clear.h"

// Command lines the runner was given, with the interpreter context at the time.
struct RanCommand {
  std::string text;
  uint8_t context;
};
inline std::vector<RanCommand> g_ran;
// "goto N" asks for a page switch, as the command interpreter would.
inline int32_t RecordingRunner(uint8_t) {
  std::string text = Intp->ScanPtr ? Intp->ScanPtr : "";
  g_ran.push_back({text, CurrentMessageSource});
  if (text.rfind("goto ", 0) == 0) DISP_Page.pending_page = std::atoi(text.c_str() + 5);
  return 1;
}

inline std::vector<std::string> LogLines() { return DrainLog(); }

class ApplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock_SetManual(true);
    // The manual clock may start below the count an earlier test left.
    TIM_ResetModule();
    MsgLog_ResetModule();
    MsgQueue_Enable(true);
    ToolState_Reset();
    ToolSettings_Reset();
    SetDefaultTerminalConstants();
    LCD_ResetModule();
    LCD_Init();
    APPL_Clear(1);
    Interp_Reset();
    Interp_ResetRequested = 0;  // a "reset" command of an earlier test
    MSG_ResetModule();
    KEY_Init();
    ResetScript();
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
    g_ran.clear();
    APPL_ExecCommandLine = RecordingRunner;
  }
  void TearDown() override {
    APPL_ExecCommandLine = nullptr;
    TestAppl_SetScriptSource(nullptr);
    ResetScript();
    ToolState_Reset();
    Clock_SetManual(false);
  }

  // No script: an empty runtime and context.
  static void ResetScript() {
    Script_SetPersistenceMarker(0);
    Script_HostContext()->depth = 0;
    Script_ResetRuntime();
    *Script_HostContext() = ScriptContext{};
    Script_Host()->errorCode = 0;
  }
  // A compiled script whose main flow may run (the start request of run mode 1).
  static void CompileScript(const char* source = "x = 0\n") {
    TestAppl_SetScriptSource(source);
    ScriptContext* ctx = Script_HostContext();
    ASSERT_EQ(Script_Compile(Script_Host(), ctx, source, nullptr, 2, int(std::strlen(source))), 0)
        << ctx->errorText << " line " << Script_Host()->errorLine;
    ctx->goFlag = 1;
    ctx->debuggerActive = 1;
  }
  // A global integer of the compiled script.
  static int32_t ScriptInt(const char* name) {
    ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, name);
    EXPECT_NE(v, nullptr) << name;
    return v ? Script_ValueToInt(&v->value) : 0;
  }
  // A used page slot; the working page becomes it.
  static EEP_PageDef& MakePage(int slot, const char* name) {
    EEP_PageDef& p = eep_pages[slot];
    StrCopyBounded(p.hdr.pn, name, sizeof p.hdr.pn);
    p.hdr.page_nr = slot;
    return p;
  }
  // One page of the running terminal in run mode 1, with the real command
  // interpreter and the terminal's window system.
  static EEP_PageDef& OnePageWithWindows(const char* name) {
    APPL_ExecCommandLine = nullptr;
    GUI_ResetModule();
    GUI_Init();
    general_settings.nr_display_pages = 1;
    APPL_RunMode = 1;
    return MakePage(0, name);
  }
  static void EnterPage(int slot) {
    PageRecordToWorkingPage(&eep_pages[slot], &display_page);
    display_page.hdr.page_nr = slot;
  }
  static void SetEvent(EEP_Command& c, const char* condition, const char* reaction) {
    c.kind = CMD_EVENT_DEF;
    StrCopyBounded(c.def.event.ev, condition, sizeof c.def.event.ev);
    StrCopyBounded(c.def.event.re, reaction, sizeof c.def.event.re);
  }
  // Runs n 10 ms system ticks.
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      TIM_Ticks16.fetch_add(1);
      APPL_TimerTick();
      Clock_AdvanceMs(10);
    }
  }
  static std::vector<std::string> RanTexts() {
    std::vector<std::string> texts;
    for (const RanCommand& r : g_ran) texts.push_back(r.text);
    return texts;
  }
};

// Fixture of the terminal runtime tests: the terminal reset, and a recording
// command runner.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "log_lines.h"
#include "terminal_fixture.h"
#include "devices/gui.h"
#include "devices/key_matrix.h"
#include "devices/msg_queue.h"
#include "appl_test_hooks.h"
#include "devices/storage.h"
#include "devices/sys_services.h"
#include "devices/tim_timebase.h"
#include "display/disp_coords.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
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
#include "runtime/interp/interp_state.h"
#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"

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

// The terminal reset with a recording command runner in place of the
// command interpreter.
class ApplTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    g_ran.clear();
    APPL_ExecCommandLine = RecordingRunner;
  }
  void TearDown() override {
    APPL_ExecCommandLine = nullptr;
    TerminalTest::TearDown();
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
  static std::vector<std::string> RanTexts() {
    std::vector<std::string> texts;
    for (const RanCommand& r : g_ran) texts.push_back(r.text);
    return texts;
  }
};

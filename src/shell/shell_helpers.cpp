/*
 * Connects the terminal's waiting loops with the window system through one hook. Installing a hook
 * also makes MainWindowYield the tool's yield function, and a null hook removes both.
 */
#include "shell/shell_helpers.h"

#include <atomic>

#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "platform/guards.h"
#include "shell/heartbeat.h"
#include "shell/message_panel.h"
#include "transfer/transfer.h"
#include "runtime/sim_calls.h"

namespace {
std::atomic<WindowEventsHook> g_windowEvents{nullptr};
}  // namespace


void SetWindowEventsHook(WindowEventsHook hook) {
  g_windowEvents = hook;
  SetToolYieldHook(hook ? MainWindowYield : nullptr);
}

int MainWindowYield() {
  ScopedCount<int32_t> busy(MainLoopBusyCount);
  int closing = 0;
  if (!MainWindowInYield && !TransferThreadActive()) {
    ScopedValue<int32_t> inYield(MainWindowInYield, 1);
    // Loaded once, so the pointer tested is the pointer called.
    if (auto hook = g_windowEvents.load()) {
      closing = hook();
      PollCommunication();
    }
  }
  return MsgPanel.remoteTerminal || closing ? 1 : 0;
}


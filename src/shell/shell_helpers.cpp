#include "shell/shell_helpers.h"

#include <atomic>
#include <cstring>

#include "model/common_text.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "shell/message_panel.h"
#include "shell/heartbeat.h"
#include "shell/msg_log.h"
#include "shell/tool_state.h"
#include "shell/translation.h"
#include "transfer/transfer.h"

namespace {
std::atomic<void (*)()> g_dropStayOnTop{nullptr};
std::atomic<void (*)()> g_repaintMain{nullptr};
std::atomic<WindowEventsHook> g_windowEvents{nullptr};
int32_t g_scriptStatusNumber = 0;
CheckmarkBoxHook g_checkmarkBox = nullptr;
}  // namespace

void SetCheckmarkBoxHook(CheckmarkBoxHook hook) { g_checkmarkBox = hook; }

int32_t ShowMessageWithCheckmark(const char* caption, int32_t* sw, const char* text, int32_t helpTopic) {
  if (!caption) caption = TranslateText(0, "CANopen Panelwright");
  if (!text) text = "";
  if (g_checkmarkBox) return g_checkmarkBox(caption, sw, text, helpTopic);
  return MsgBox_Show(text, caption, MB_OKCANCEL | MB_ICONSTOP, helpTopic) == mrOk ? 1 : 0;
}

int ShowMessageBox(const char* text, const char* caption, uint32_t type, int32_t helpContext) {
  // Boxes always speak English (United States) on their buttons, which every
  // system here offers, so no locale check is needed.
  if (!caption) caption = TranslateText(0, "CANopen Panelwright");
  DropSimulatorStayOnTop();
  if (helpContext > 0) type |= MB_HELP;
  return MsgBox_Show(text, caption, type, helpContext > 0 ? helpContext : 0);
}

void SetDropSimulatorStayOnTopHook(void (*hook)()) { g_dropStayOnTop = hook; }
void DropSimulatorStayOnTop() {
  if (auto hook = g_dropStayOnTop.load()) hook();
}

const char* AppendPathComponent(const char* folder, const char* name, int32_t cut) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char result[4096];
  char joined[4096];
  folder = folder ? folder : "";
  name = name ? name : "";
  size_t fl = std::strlen(folder), nl = std::strlen(name);
  bool sep = fl > 0 && name[0] != '/' && name[0] != '\\' && folder[fl - 1] != '/' && folder[fl - 1] != '\\';
  if (fl + (sep ? 1 : 0) + nl >= sizeof joined) {
    LogPrintf(63, "Warning: path too long: %.200s/%.200s", folder, name);
    result[0] = '\0';
    return result;
  }
  std::memcpy(joined, folder, fl);
  size_t n = fl;
  if (sep) joined[n++] = '/';
  std::memcpy(joined + n, name, nl + 1);
  if (cut >= 0 && cut <= 511 && size_t(cut) < std::strlen(joined)) joined[cut] = '\0';
  StrCopyBounded(result, joined, sizeof result);
  return result;
}

void SetUpdateMainFormNowHook(void (*hook)()) { g_repaintMain = hook; }
int32_t UpdateMainFormNow() {
  ScopedCount<int32_t> busy(MainLoopBusyCount);
  if (auto hook = g_repaintMain.load()) hook();
  return 1;
}

int32_t MainWindowInYield = 0;

void SetWindowEventsHook(WindowEventsHook hook) { g_windowEvents = hook; }

int MainWindowYield() {
  ScopedCount<int32_t> busy(MainLoopBusyCount);
  int closing = 0;
  if (!MainWindowInYield && !TransferThreadActive()) {
    ScopedValue<int32_t> inYield(MainWindowInYield, 1);
    if (auto hook = g_windowEvents.load()) {
      closing = hook();
      PollCommunication();
    }
  }
  return MsgPanel.remoteTerminal || closing ? 1 : 0;
}

void SetScriptEditorStatusText(int32_t number, const char*) { g_scriptStatusNumber = number; }
int32_t GetScriptEditorCaretLine() { return 0; }
int32_t IntIdentity(int32_t value) { return value; }
void EmptyUiHook() {}
void WritePortByte(uint16_t, uint8_t) {}
uint8_t ReadPortByte(uint16_t) { return 0; }

namespace {
void (*g_beep)(int) = nullptr;
}

void Shell_SetBeepHook(void (*hook)(int)) { g_beep = hook; }

void Shell_Beep(int kind) {
  if (g_beep) g_beep(kind);
}

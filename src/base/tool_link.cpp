/*
 * Forwards requests to function pointers installed at run time, so that callers need no link to
 * the code behind them. Without a hook a request does nothing or gives a plain answer, such as 0
 * for the yield and the caret line. Three of the hooks are atomic; the others are plain pointers.
 */
#include "base/tool_link.h"

#include <atomic>
#include <cstring>

#include "base/common_text.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "base/translation.h"

namespace {
std::atomic<void (*)()> g_dropStayOnTop{nullptr};
std::atomic<void (*)()> g_repaintMain{nullptr};
std::atomic<int (*)()> g_toolYield{nullptr};
void (*g_scriptStatus)(int32_t, const char*) = nullptr;
int32_t (*g_scriptCaretLine)() = nullptr;
CheckmarkBoxHook g_checkmarkBox = nullptr;
}  // namespace

void SetCheckmarkBoxHook(CheckmarkBoxHook hook) { g_checkmarkBox = hook; }

int32_t ShowMessageWithCheckmark(const char* caption, int32_t* sw, const char* text, int32_t helpTopic) {
  // Caption and text are made non-null before either path is taken, so the hook need not check
  // them; sw may still be null.
  if (!caption) caption = TranslateText(0, "CANopen Panelwright");
  if (!text) text = "";
  if (g_checkmarkBox) return g_checkmarkBox(caption, sw, text, helpTopic);
  return MsgBox_Show(text, caption, MB_OKCANCEL | MB_ICONSTOP, helpTopic) == mrOk ? 1 : 0;
}

int ShowMessageBox(const char* text, const char* caption, uint32_t type, int32_t helpContext) {
  // Boxes always speak English (United States) on their buttons, which every
  // system here offers, so no locale check is needed.
  if (!caption) caption = TranslateText(0, "CANopen Panelwright");
  // Done before the box opens, so that a stay-on-top window cannot cover a box that waits for an
  // answer.
  DropSimulatorStayOnTop();
  // A topic of 0 or below means no help: no Help button is added and 0 is passed on.
  if (helpContext > 0) type |= MB_HELP;
  return MsgBox_Show(text, caption, type, helpContext > 0 ? helpContext : 0);
}

void SetDropSimulatorStayOnTopHook(void (*hook)()) { g_dropStayOnTop = hook; }
void DropSimulatorStayOnTop() {
  // One load into a local makes the pointer tested the pointer called, even if the hook is changed
  // in between.
  if (auto hook = g_dropStayOnTop.load()) hook();
}


void SetUpdateMainFormNowHook(void (*hook)()) { g_repaintMain = hook; }
int32_t UpdateMainFormNow() {
  ScopedCount<int32_t> busy(MainLoopBusyCount);
  if (auto hook = g_repaintMain.load()) hook();
  return 1;
}

void SetToolYieldHook(int (*hook)()) { g_toolYield = hook; }
int ToolYield() {
  if (auto hook = g_toolYield.load()) return hook();
  return 0;
}

void SetScriptEditorStatusHook(void (*hook)(int32_t, const char*)) { g_scriptStatus = hook; }
void SetScriptEditorCaretLineHook(int32_t (*hook)()) { g_scriptCaretLine = hook; }
void SetScriptEditorStatusText(int32_t kind, const char* text) {
  if (g_scriptStatus) g_scriptStatus(kind, text ? text : "");
}
int32_t GetScriptEditorCaretLine() { return g_scriptCaretLine ? g_scriptCaretLine() : 0; }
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

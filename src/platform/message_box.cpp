/*
 * Sends message boxes through one hook for the whole process and works out a box's buttons from
 * its type word. The default and Escape results both build on MsgBox_Buttons, so a new button set
 * is added there alone.
 */
#include "platform/message_box.h"

#include <atomic>

namespace {
std::atomic<MessageBoxHook> g_hook{nullptr};
}

MessageBoxHook MsgBox_SetHook(MessageBoxHook hook) { return g_hook.exchange(hook); }
MessageBoxHook MsgBox_GetHook() { return g_hook.load(); }

int MsgBox_Buttons(uint32_t type, int buttons[3]) {
  switch (type & MB_BUTTONMASK) {
    case MB_OKCANCEL: buttons[0] = mrOk; buttons[1] = mrCancel; return 2;
    case MB_ABORTRETRYIGNORE: buttons[0] = mrAbort; buttons[1] = mrRetry; buttons[2] = mrIgnore; return 3;
    case MB_YESNOCANCEL: buttons[0] = mrYes; buttons[1] = mrNo; buttons[2] = mrCancel; return 3;
    case MB_YESNO: buttons[0] = mrYes; buttons[1] = mrNo; return 2;
    case MB_RETRYCANCEL: buttons[0] = mrRetry; buttons[1] = mrCancel; return 2;
    default: buttons[0] = mrOk; return 1;
  }
}

int MsgBox_DefaultResult(uint32_t type) {
  int buttons[3];
  int n = MsgBox_Buttons(type, buttons);
  // MB_DEFBUTTON2 (0x100) gives index 1. An index past the set falls back to the first button:
  // MB_YESNO with MB_DEFBUTTON3 gives mrYes.
  int index = int((type & MB_DEFMASK) >> 8);
  return buttons[index < n ? index : 0];
}

int MsgBox_EscapeResult(uint32_t type) {
  int buttons[3];
  int n = MsgBox_Buttons(type, buttons);
  for (int i = 0; i < n; ++i)
    if (buttons[i] == mrCancel) return mrCancel;
  // MB_YESNO has no cancel button, so its last one, mrNo, is the answer.
  return n == 1 ? mrOk : buttons[n - 1];
}

int MsgBox_Show(const char* text, const char* caption, uint32_t type, int32_t helpContext) {
  // Loaded once, so a hook removed by another thread after the test cannot turn the call into a
  // null one.
  MessageBoxHook hook = g_hook.load();
  if (hook) return hook(text ? text : "", caption ? caption : "", type, helpContext);
  return MsgBox_DefaultResult(type);
}

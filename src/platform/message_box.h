// Message boxes and modal results. Core code asks through MsgBox_Show; the tool
// installs the window implementation at start, tests install an answering hook.
#pragma once
#include <cstdint>

// Button sets, icons and flags of a box's type word.
enum : uint32_t {
  MB_OK = 0x00,
  MB_OKCANCEL = 0x01,
  MB_ABORTRETRYIGNORE = 0x02,
  MB_YESNOCANCEL = 0x03,
  MB_YESNO = 0x04,
  MB_RETRYCANCEL = 0x05,
  MB_BUTTONMASK = 0x0F,
  MB_ICONSTOP = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
  MB_HELP = 0x4000,
};

// Modal results of boxes and dialogs.
enum ModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
};

// Shows a box and returns the modal result of the pressed button.
using MessageBoxHook = int (*)(const char* text, const char* caption, uint32_t type, int32_t helpContext);

// Installs a hook (nullptr removes it); returns the one installed before.
MessageBoxHook MsgBox_SetHook(MessageBoxHook hook);
MessageBoxHook MsgBox_GetHook();

// Through the installed hook; without one the box's default button is the answer.
int MsgBox_Show(const char* text, const char* caption, uint32_t type, int32_t helpContext = 0);

// The buttons of a type word in order, their count as result (at most 3).
int MsgBox_Buttons(uint32_t type, int buttons[3]);
// The result of the default button of a type word.
int MsgBox_DefaultResult(uint32_t type);
// The result of Escape or the close box: cancel where there is one, else no or OK.
int MsgBox_EscapeResult(uint32_t type);

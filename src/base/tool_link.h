// What the terminal and the model ask of the tool: message boxes, the yield
// of a waiting loop, the beep and small helpers, each through a hook the tool
// installs (headless: nothing, or the default answer).
#pragma once
#include <cstdint>

// Shows a box owned by the main window; a null caption becomes the translated
// product title. Returns the modal result of the pressed button.
int ShowMessageBox(const char* text, const char* caption, uint32_t type, int32_t helpContext);
// Makes a stay-on-top simulator window a normal window (installed by the window).
void DropSimulatorStayOnTop();
void SetDropSimulatorStayOnTopHook(void (*hook)());


// Repaints the main window at once with MainLoopBusyCount raised; returns 1.
int32_t UpdateMainFormNow();
void SetUpdateMainFormNowHook(void (*hook)());

// Lets the tool work from inside a waiting loop of the simulated terminal
// (MainWindowYield, installed with the window); 0 and nothing done without one.
// Non-zero when the messages panel serves as a remote terminal or the tool
// shuts down.
int ToolYield();
void SetToolYieldHook(int (*hook)());

// The script editor's status: kind and the text of its message panel; the
// caret line of its editor (0 without the editor). The editor installs both.
void SetScriptEditorStatusText(int32_t kind, const char* text);
int32_t GetScriptEditorCaretLine();
void SetScriptEditorStatusHook(void (*hook)(int32_t kind, const char* text));
void SetScriptEditorCaretLineHook(int32_t (*hook)());
// The shared box with a "don't show this message again" check box bound to a
// switch (may be null); 1 when closed with OK. A null caption becomes the
// translated product title. Without the window (tests, before start) the box
// hook answers OK or Cancel and the switch stays.
int32_t ShowMessageWithCheckmark(const char* caption, int32_t* sw, const char* text, int32_t helpTopic);
using CheckmarkBoxHook = int32_t (*)(const char* caption, int32_t* sw, const char* text, int32_t helpTopic);
void SetCheckmarkBoxHook(CheckmarkBoxHook hook);
int32_t IntIdentity(int32_t value);
void EmptyUiHook();
// The beeper's direct port access: no such ports here.
void WritePortByte(uint16_t port, uint8_t value);
uint8_t ReadPortByte(uint16_t port);

// 0 the default system beep, 1 the warning beep: the hook the tool installs
// sounds it; without one (headless runs) nothing sounds.
void Shell_Beep(int kind);
void Shell_SetBeepHook(void (*hook)(int kind));

// Stand-ins for the shell's message box, please-wait window, script editor
// status text and the DefaultHwProfile setting, used by the application model
// before the shell provides them.
#pragma once
#include <cstdint>

// Settings key DefaultHwProfile: the device the simulated terminal takes when the application names none.
extern char DefaultHwProfile[84];

// Shows a message box; returns the button pressed (1 OK, 2 cancel, 6 yes, 7 no).
int ShowMessageBox(const char* text, const char* caption, uint32_t type, int32_t helpContext);
// Answer that the stand-in gives (tests set it).
extern int ShowMessageBoxAnswer;

struct PleaseWaitRequestBlock {
  int32_t stop_request;
  int32_t visible_request;
};
extern PleaseWaitRequestBlock PleaseWaitRequest;
void PleaseWait_Begin(int32_t flags, const char* caption, const char* line1, const char* line2, const char* unused);
void PleaseWait_Pump();
void PleaseWait_End();

// Shows a text in the script editor's status bar.
void SetScriptEditorStatusText(int32_t number, const char* text);

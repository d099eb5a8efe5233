/*
 * Answers message boxes from a variable and keeps only the please-wait flags, so callers run
 * without a window.
 */
#include "shell/ph_w02b.h"

char DefaultHwProfile[84] = "XUTsim";
int ShowMessageBoxAnswer = 2;
PleaseWaitRequestBlock PleaseWaitRequest = {0, 0};

int ShowMessageBox(const char*, const char*, uint32_t, int32_t) { return ShowMessageBoxAnswer; }

void PleaseWait_Begin(int32_t, const char*, const char*, const char*, const char*) {
  PleaseWaitRequest.visible_request = 1;
  // A stop left over from an earlier wait must not end this one.
  PleaseWaitRequest.stop_request = 0;
}

void PleaseWait_Pump() {}

void PleaseWait_End() { PleaseWaitRequest.visible_request = 0; }

void SetScriptEditorStatusText(int32_t, const char*) {}

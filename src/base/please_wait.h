// The please-wait request block: any code, on any thread, asks for the window,
// updates its texts and withdraws it; the window follows the block on the
// graphical thread.
#pragma once
#include <cstdint>

constexpr int PLEASE_WAIT_TEXT = 1026;

struct PleaseWaitRequest {
  int32_t stopRequest;   // Stop pressed; cleared only by PleaseWait_Begin
  int32_t visible;       // the window is wanted
  int32_t formExists;
  int32_t flags;         // bit 0: show the Stop button
  int32_t textsChanged;
  char caption[PLEASE_WAIT_TEXT];
  char line1[PLEASE_WAIT_TEXT];
  char line2[PLEASE_WAIT_TEXT];
  char line3[PLEASE_WAIT_TEXT];
};

// Null texts keep the field's text. Line 3 is kept; the fifth text is not used.
void PleaseWait_Begin(int32_t flags, const char* caption, const char* line1, const char* line2, const char* unused);
void PleaseWait_SetLine1(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PleaseWait_SetLine2(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PleaseWait_SetLine3(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PleaseWait_End();
// Lets the window follow the block at once (the window installs the pump).
void PleaseWait_Pump();
void PleaseWait_SetPumpHook(void (*pump)());

// Stop button, window closed, window created or destroyed.
void PleaseWait_RequestStop();
void PleaseWait_FormClosed();
void PleaseWait_SetFormExists(bool exists);
bool PleaseWait_StopRequested();
// The transfer code has answered the Stop button.
void PleaseWait_ClearStop();
bool PleaseWait_Visible();

// A consistent copy of the block; texts-changed is cleared when take is true.
PleaseWaitRequest PleaseWait_Snapshot(bool take);
void PleaseWait_Reset();

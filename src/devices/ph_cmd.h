// Stand-ins for the terminal's window system calls and the audio recorder
// window that the command words use, until the window system exists.
#pragma once
#include <cstdint>

#include "devices/ph_w08.h"

// Moves a window to (x, y), clamped to the screen; height and width where not negative.
int GUI_MoveWindow(GuiWindow* window, int x, int y, int unused, int height, int width);
// Gives the window the input focus; returns the window that had it.
GuiWindow* GUI_SetFocus(GuiWindow* window);
// Sends a message to a window; the audio recorder takes 273 with 102 play, 103 record, 104 stop.
int GUI_SendMessagePtr(GuiWindow* window, int message, int code, void* pointer);
// The audio recorder window and the file names stored beside it (40 characters each).
GuiWindow* AudioRec_Window();
extern char AudioRec_PlayFileName[41];
extern char AudioRec_RecordFileName[41];
// Stand-in state that tests read: the window's position and size, the focus and the last command.
struct GuiPhState {
  int32_t X, Y, Width, Height;
  GuiWindow* Focus;
  int32_t LastMessage, LastCode;
};
extern GuiPhState GuiPh;
void GuiPh_Reset();

// The terminal's window system: window records, showing, moving, focus,
// messages, timers and the repaint of every visible window.
#pragma once
#include <cstdint>

#include "display/gfx_canvas.h"

struct SysMessage;

// Window record: its drawing canvas carries the validity marker (0 free, 29525 created).
struct GuiWindow {
  GfxCanvas canvas;
  int32_t shown;
};

// Re-initialises the window system for the display size.
void GUI_Init();
int GUI_ShowWindow(GuiWindow* window, int code);
int GUI_DestroyWindow(GuiWindow* window);
// Moves a window to (x, y), clamped to the screen; height and width where not negative.
int GUI_MoveWindow(GuiWindow* window, int x, int y, int unused, int height, int width);
// Gives the window the input focus; returns the window that had it.
GuiWindow* GUI_SetFocus(GuiWindow* window);
// Sends a message to a window.
int GUI_SendMessagePtr(GuiWindow* window, int message, int code, void* pointer);
// Offers a message to the terminal's windows; 1 when one consumed it.
int GUI_HandleMessage(const SysMessage* message);
void GUI_TimerTick(int32_t ms);
int GUI_RedrawAll();
// The desktop window, sized to the LCD, its canvas over the whole frame buffer
// with text colour 0 and background 0xFFFF.
GuiWindow* GUI_ResetDesktopCanvas();
// The window's canvas set to the whole window; null when the canvas is not valid.
GfxCanvas* GUI_GetWindowCanvas(GuiWindow* window);

// What the stand-in window system keeps: the last window position and size,
// the focus and the last message sent (tests read it).
struct GuiPhState {
  int32_t X, Y, Width, Height;
  GuiWindow* Focus;
  int32_t LastMessage, LastCode;
};
extern GuiPhState GuiPh;
void GuiPh_Reset();

// State of the window system shared by its files (gui.cpp, gui_message.cpp,
// gui_paint.cpp); not for other modules.
#pragma once
#include <cstdint>

#include "devices/gui.h"

struct GuiTimerSlot {
  GuiWindow* window;  // null: free
  int32_t interval;   // milliseconds
  int32_t remaining;
};

struct GuiModuleState {
  int32_t running;
  const GuiWindowClass* classes[GUI_MAX_CLASSES];
  GuiWindow* topLevel[GUI_MAX_TOPLEVEL];  // sorted by stacking value, empty slots last
  GuiWindow* focus;
  uint32_t keyState;
  GuiTimerSlot timers[GUI_MAX_TIMERS];
  int32_t sendDepth;
  GuiWindow desktop;
  uint32_t startTick, lastPenUpTick, lastEncoderUpTick;
};

extern GuiModuleState GuiState;

// Posts the redraw message that makes the page under a window be drawn again.
void GUI_PostRedraw();
// Border and client size from the style; the canvas is set again in its mode.
void GUI_UpdateBorder(GuiWindow* window);
// Frees every timer slot of the window.
void GUI_FreeTimers(const GuiWindow* window);
// Size of a class's icon, 16 x 16 without one.
void GUI_ClassIconSize(const GuiWindow* window, int32_t* width, int32_t* height);

/*
 * Records window calls as plain state that callers can read back. Moves, the focus and the last
 * message sent go into the shared GuiPh, while showing and destroying change the window itself. A
 * canvas is handed out just while its end marker is intact, which GUI_ResetDesktopCanvas sets for
 * the desktop and GUI_DestroyWindow clears.
 */
#include "devices/gui.h"

#include "devices/audio_recorder.h"

GuiPhState GuiPh{};

void AudioRec_ResetStandIn();

void GUI_Init() {}

int GUI_ShowWindow(GuiWindow* w, int code) {
  if (!w) return 0;
  w->shown = code == 1 || code == 4 || code == 5 || code == 8;
  return w->shown;
}

int GUI_DestroyWindow(GuiWindow* w) {
  if (!w) return 0;
  w->canvas.endMarker = 0;
  return 1;
}

// A negative position becomes 0, while a negative height or width keeps the stored one.
int GUI_MoveWindow(GuiWindow* window, int x, int y, int, int height, int width) {
  if (!window) return 0;
  GuiPh.X = x < 0 ? 0 : x;
  GuiPh.Y = y < 0 ? 0 : y;
  if (height >= 0) GuiPh.Height = height;
  if (width >= 0) GuiPh.Width = width;
  return 1;
}

GuiWindow* GUI_SetFocus(GuiWindow* window) {
  GuiWindow* old = GuiPh.Focus;
  GuiPh.Focus = window;
  return old;
}

int GUI_SendMessagePtr(GuiWindow* window, int message, int code, void*) {
  if (!window) return 0;
  GuiPh.LastMessage = message;
  GuiPh.LastCode = code;
  return 1;
}

int GUI_HandleMessage(const SysMessage*) { return 0; }
void GUI_TimerTick(int32_t) {}
int GUI_RedrawAll() { return 0; }

GuiWindow* GUI_ResetDesktopCanvas() {
  static GuiWindow desktop;
  GFX_InitScreenCanvas(&desktop.canvas);
  GFX_SetColors(&desktop.canvas, 0x0000, 0xFFFF);
  desktop.canvas.endMarker = GFX_CANVAS_MARKER;
  desktop.shown = 1;
  return &desktop;
}

GfxCanvas* GUI_GetWindowCanvas(GuiWindow* window) {
  if (!window || window->canvas.endMarker != GFX_CANVAS_MARKER) return nullptr;
  GFX_ResetClip(&window->canvas);
  return &window->canvas;
}

void GuiPh_Reset() {
  GuiPh = GuiPhState{};
  AudioRec_ResetStandIn();
}

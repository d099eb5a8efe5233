/*
 * Records window calls in GuiPh instead of drawing, so that the last position, size, focus and
 * message can be read back.
 */
#include "devices/ph_cmd.h"

GuiPhState GuiPh{};
char AudioRec_PlayFileName[41] = "";
char AudioRec_RecordFileName[41] = "";

namespace {
GuiWindow g_audioWindow{};
}

GuiWindow* AudioRec_Window() { return &g_audioWindow; }

int GUI_MoveWindow(GuiWindow* window, int x, int y, int, int height, int width) {
  if (!window) return 0;
  // Only the lower bound is applied: -5 becomes 0, a large value stays.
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

void GuiPh_Reset() {
  GuiPh = GuiPhState{};
  // Clears the contents only; pointers from AudioRec_Window stay valid.
  g_audioWindow = GuiWindow{};
  AudioRec_PlayFileName[0] = AudioRec_RecordFileName[0] = 0;
}

// The on-screen keyboard.
#pragma once
#include <cstdint>

#include "devices/gui.h"

void VKB_Show(int placement);
void VKB_ShowForGesture(int inSystemMenu);

// Completion callback of a bound text: (keyboard window, message, param1, param2).
using VkbdCallback = int32_t (*)(GuiWindow* window, int32_t message, int32_t param1, int32_t param2);

// The keyboard record: its window first.
struct VirtualKeyboard {
  GuiWindow window;
  int32_t mode;           // 0 cursor pad, 1 cursor column, 2 numeric, 3 letters, 4 symbols
  char* buffer;           // a caller's text being edited, or null
  int32_t buffer_size;
  VkbdCallback callback;
};
// The runtime's on-screen keyboard.
extern VirtualKeyboard VKBD_Keyboard;

// Switches the key layout and places the keyboard for it.
void VKBD_SetLayoutMode(VirtualKeyboard* keyboard, int mode);
// Binds the keyboard to a caller's buffer (null: no edit) with a title (null:
// "Virtual Keyboard") and a completion callback; 1.
int VKBD_EditText(VirtualKeyboard* keyboard, const char* title, char* buffer, int32_t size, VkbdCallback callback);

// What the stand-in keyboard keeps for tests: the last title and the bindings made.
struct VkbdPhState {
  char Title[81];
  int32_t EditTextCalls;
};
extern VkbdPhState VkbdPh;
void VkbdPh_Reset();

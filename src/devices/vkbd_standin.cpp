/*
 * Replaces the keyboard by a record of calls: showing does nothing, and bindings and layout modes
 * are only stored for inspection, without a window or any editing.
 */
#include "devices/vkbd.h"

#include "model/common_text.h"

VirtualKeyboard VKBD_Keyboard{};
VkbdPhState VkbdPh{};

void VKB_Show(int) {}
void VKB_ShowForGesture(int) {}

void VKBD_SetLayoutMode(VirtualKeyboard* keyboard, int mode) {
  if (keyboard) keyboard->mode = mode;
}

int VKBD_EditText(VirtualKeyboard* keyboard, const char* title, char* buffer, int32_t size, VkbdCallback callback) {
  if (!keyboard) return 0;
  StrCopyBounded(VkbdPh.Title, title ? title : "Virtual Keyboard", sizeof VkbdPh.Title);
  ++VkbdPh.EditTextCalls;
  keyboard->buffer = buffer;
  // A null buffer forces the size to 0, whatever the caller passed.
  keyboard->buffer_size = buffer ? size : 0;
  keyboard->callback = callback;
  return 1;
}

void VkbdPh_Reset() {
  VkbdPh = VkbdPhState{};
  VKBD_Keyboard = VirtualKeyboard{};
}

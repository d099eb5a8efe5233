// The push button and check box of the window system (class "Button"). A click
// (Enter, a pen tap released on the focused button, an encoder press and release)
// reports to the parent with message 273 (notification code 0, the button's id);
// a check box also toggles its check state.
#pragma once
#include <cstdint>

#include "devices/gui.h"

// Style bits of the class.
enum : uint32_t {
  GUI_BS_CHECKBOX = 0x0002,
  GUI_BS_IMAGE = 0x0080,
  GUI_BS_CENTER_IMAGE = 0x0300,  // either bit: an image without text is centred
};

struct GuiButton {
  GuiWindow window;
  GuiWindow* self;
  uint32_t reserved;
  const uint8_t* image;  // IconImage, shown with GUI_BS_IMAGE
  int32_t pressed;       // 1 between an encoder press and its release on this button
};

GuiWindow* GUI_CreateButton(GuiButton* button, const char* text, int32_t id, const uint8_t* image, uint32_t style,
                            GuiWindow* parent, int32_t x, int32_t y, int32_t width, int32_t height);
// A visible child check box, checked or not.
GuiWindow* GUI_CreateCheckBox(GuiButton* button, const char* text, int32_t id, GuiWindow* parent, int32_t x, int32_t y,
                              int32_t width, int32_t height, int32_t checked);
int32_t Button_WndProc(GuiWindow* window, uint32_t message, GuiParam param1, GuiParam param2);
void Button_Paint(GuiButton* button);
// Check-state messages 240 and 241 on state bits 0 and 1 (buttons and edit fields
// with the check-box style).
int32_t Button_CheckState(GuiWindow* window, uint32_t message, GuiParam param1);

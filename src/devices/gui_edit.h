// The one-line edit field of the window system (class "Edit"): up to 80
// characters typed in overwrite mode from the keys, changed character by
// character with the rotary encoder in edit mode, or edited on the on-screen
// keyboard through the keyboard icon. It notifies its parent with message 273:
// code 0 (click or Enter), 768 (text changed), 769 (Enter, after code 0).
#pragma once
#include <cstdint>

#include "devices/gui.h"

constexpr int EDIT_TEXT_MAX = 80;

enum : uint32_t {
  GUI_ES_CHECKSTATE = 0x0002,  // check-state messages work as for a check box
  GUI_ES_NUMERIC = 0x2000,     // encoder changes stay among digits and blank
  GUI_ES_KEYBOARD = 0x4000,    // keyboard icon at the right end
};

enum : int32_t { EDIT_NOTIFY_CLICK = 0, EDIT_NOTIFY_CHANGE = 768, EDIT_NOTIFY_ENTER = 769 };

struct GuiEdit {
  GuiWindow window;
  GuiWindow* self;
  char text[EDIT_TEXT_MAX + 1];
  int32_t editing;          // 1 in edit mode: the encoder changes the character at the caret
  int32_t caret;            // 0..length
  int32_t selectionLength;  // 0..length - caret
  int32_t charWidth;        // width of "Q" in the field's font
};

GuiWindow* Edit_Create(GuiEdit* edit, const char* text, int32_t id, uint32_t style, GuiWindow* parent, int32_t x,
                       int32_t y, int32_t width, int32_t height);
int32_t Edit_WndProc(GuiWindow* window, uint32_t message, GuiParam param1, GuiParam param2);
void Edit_SetCaret(GuiEdit* edit, int32_t position);
int32_t Edit_InsertChar(GuiEdit* edit, int32_t character);
int32_t Edit_DeleteBack(GuiEdit* edit);
int32_t Edit_KeyDown(GuiEdit* edit, int32_t key);
int32_t Edit_EncoderButton(GuiEdit* edit, uint32_t message);
int32_t Edit_EncoderTurn(GuiEdit* edit, int32_t steps, int32_t buttonState);
void Edit_CycleChar(GuiEdit* edit, int32_t steps);
void Edit_Paint(GuiEdit* edit);
// The field record of an "Edit" window, else null.
GuiEdit* Edit_FromWindow(GuiWindow* window);

// The terminal's on-screen keyboard: one top-level window of the class
// "VirtualKeyboard", created by GUI_Init and shown on demand, with five key
// layouts (cursor pad, cursor column, numeric pad, letters, symbols; the last two
// in a landscape and a portrait arrangement). Keys are pressed with the pen, the
// cursor keys or the rotary encoder. A key edits the keyboard's edit line (bound
// to a caller's buffer or to another edit field) or, without an edit line, goes
// into the terminal's key buffer.
#pragma once
#include <cstdint>

#include "devices/gui.h"
#include "devices/gui_edit.h"

// Called with 258 and the key code before a character is typed (0 swallows the
// key), and with 273 and the edit line's notification after each change.
using VkbdCallback = int32_t (*)(GuiWindow* keyboard, uint32_t message, GuiParam param1, GuiParam param2);

enum : int32_t {
  VKBD_MODE_CURSOR_PAD = 0,
  VKBD_MODE_CURSOR_COLUMN = 1,
  VKBD_MODE_NUMERIC = 2,
  VKBD_MODE_LETTERS = 3,
  VKBD_MODE_SYMBOLS = 4,
};

// Keyboard commands Cn have the code 512 + n.
enum : int32_t {
  VKBD_CMD_HIDE = 512,
  VKBD_CMD_MOVE = 513,
  VKBD_CMD_NEXT_LAYOUT = 514,
  VKBD_CMD_CAPITALS = 516,
  VKBD_CMD_REQUEST1 = 517,
  VKBD_CMD_REQUEST2 = 518,
};

constexpr int32_t VKBD_EDIT_LINE_ID = 101;

struct VirtualKeyboard {
  GuiWindow window;
  GuiWindow* self;
  int32_t placement;
  int32_t portrait;        // the key area is at least as high as wide
  int32_t enabled;         // the encoder double click may show the keyboard
  int32_t capitals;        // 1: upper-case letters, plain digits
  int32_t columns, rows;
  int32_t mode;
  int32_t pressedRow, pressedColumn;  // -1: none
  int32_t cursorRow, cursorColumn;
  int32_t cursorShown;
  int32_t dragOffsetX, dragOffsetY;
  GuiEdit editLine;
  GuiWindow* attachedEdit;
  char* buffer;
  int32_t bufferSize;
  VkbdCallback callback;
};

// A key of a layout: label (up to 4 bytes) and code (terminal key, or a command).
struct VkbdKey {
  char label[4];
  int32_t code;
};

// The key area of the current window size.
struct VkbdLayoutRect {
  int32_t top, width, height;
  int32_t keyWidth, keyHeight;
};

// The runtime's keyboard, created by GUI_Init.
extern VirtualKeyboard VKBD_Keyboard;
// 0, or 517 or 518 after the command C5 or C6; the main loop reads and clears it.
extern int32_t VKBD_PendingRequest;
// The 16 x 16 keyboard image (IconImage format 1, 8 bits per pixel, index 0 transparent).
extern const uint8_t VKBD_KeyboardIcon[];

GuiWindow* VKBD_Create(VirtualKeyboard* keyboard, const char* title, int32_t x, int32_t y, int32_t width,
                       int32_t height, GuiWindow* parent, int32_t placement);
// Mode -1 keeps the layout. Shows the keyboard and gives it the focus.
void VKBD_Show(VirtualKeyboard* keyboard, int32_t mode);
void VKBD_SetLayoutMode(VirtualKeyboard* keyboard, int32_t mode);
// Binds the keyboard to a caller's buffer (null: no edit line); returns 1.
int32_t VKBD_EditText(VirtualKeyboard* keyboard, const char* title, char* buffer, int32_t bufferSize,
                      VkbdCallback callback);
// Binds the keyboard to another edit field (null: detach); returns 1.
int32_t VKBD_AttachToEdit(VirtualKeyboard* keyboard, const char* title, GuiWindow* edit);
int32_t VKBD_WndProc(GuiWindow* window, uint32_t message, GuiParam param1, GuiParam param2);

// What a character key types with the capitals on or off.
int32_t VKBD_ShiftChar(int32_t capitals, int32_t character);
void VKBD_GetLayoutDims(int32_t portrait, int32_t mode, int32_t* columns, int32_t* rows);
// The key layout of a mode (columns x rows cells, row by row).
const VkbdKey* VKBD_GetLayout(int32_t portrait, int32_t mode);
// Key area of the keyboard; 1 when a key is at least 8 x 8 pixels.
int32_t VKBD_GetLayoutRect(VirtualKeyboard* keyboard, VkbdLayoutRect* rect);
// Default window size for a mode on a screen of width x height.
void VKBD_GetDefaultPlacement(int32_t mode, int32_t screenWidth, int32_t screenHeight, int32_t* width,
                              int32_t* height);
// The shape string of a key without label; null when it has none.
const char* VKBD_KeySymbol(int32_t code, int32_t capitals);
void VKBD_PressKey(VirtualKeyboard* keyboard);
int32_t VKBD_HandlePointer(VirtualKeyboard* keyboard, uint32_t message, int32_t x, int32_t y);
int32_t VKBD_HandleEncoderButton(VirtualKeyboard* keyboard, uint32_t message);
int32_t VKBD_MoveCursor(VirtualKeyboard* keyboard, int32_t steps, int32_t buttonState);
void VKBD_Paint(VirtualKeyboard* keyboard);
// Key cell of a client point: 1 and its row and column, else 0.
int32_t VKBD_KeyAt(VirtualKeyboard* keyboard, int32_t clientX, int32_t clientY, int32_t* row, int32_t* column);
// The keyboard record and its request back to program start (tests).
void VKBD_ResetModule();

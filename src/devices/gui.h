// The terminal's window system: window classes with window procedures, windows
// in trees of children under top-level windows, direct message sends with a
// default handling, the input focus, the stacking order of the top-level
// windows, window timers, and painting through canvases on the LCD frame
// buffer. There is no invalidation: every display update repaints every visible
// window. Messages keep the Win32 numbers.
#pragma once
#include <cstdint>

#include "display/lcd/gfx_canvas.h"

struct SysMessage;
struct GuiWindow;

// Message parameters: numbers, or addresses (texts, canvases, windows).
using GuiParam = intptr_t;
// A window procedure returns -1 for a message it leaves to the default handling.
using GuiWndProc = int32_t (*)(GuiWindow* window, uint32_t message, GuiParam param1, GuiParam param2);

constexpr int GUI_MAX_CLASSES = 20;
constexpr int GUI_MAX_TOPLEVEL = 20;
constexpr int GUI_MAX_TIMERS = 10;
constexpr int GUI_MAX_SEND_DEPTH = 11;
constexpr int GUI_TEXT_MAX = 40;       // window text at creation; 39 through the set-text message
constexpr int GUI_CLASS_NAME_MAX = 32;
constexpr uint32_t GUI_KEEP_COLOR = uint32_t(-2);  // GUI_SetWindowColors: leave this colour
constexpr int32_t GUI_NOT_HANDLED = -1;

// Style bits of every window; the low bits belong to the control classes.
enum : uint32_t {
  GUI_WS_POPUP = 0x80000000u,
  GUI_WS_CHILD = 0x40000000u,       // painted only while the parent is visible
  GUI_WS_MAINWND = 0x20000000u,
  GUI_WS_VISIBLE = 0x10000000u,
  GUI_WS_DISABLED = 0x08000000u,
  GUI_WS_BORDER = 0x00800000u,
  GUI_WS_THINFRAME = 0x00400000u,
  GUI_WS_ICON = 0x00080000u,        // class icon top left; a container for focus moves
  GUI_WS_THICKFRAME = 0x00040000u,
  GUI_WS_NOENCODERKEYS = 0x00008000u,
  GUI_WS_TOPMOST = 0x00000008u,
};

enum : uint32_t {
  GUI_WM_CREATE = 1,
  GUI_WM_DESTROY = 2,
  GUI_WM_SETFOCUS = 7,
  GUI_WM_KILLFOCUS = 8,
  GUI_WM_ENABLE = 10,
  GUI_WM_SETTEXT = 12,
  GUI_WM_GETTEXT = 13,
  GUI_WM_PAINT = 15,
  GUI_WM_CLOSE = 16,
  GUI_WM_ERASEBKGND = 20,
  GUI_WM_SHOWWINDOW = 24,
  GUI_WM_CTLCOLOR = 25,
  GUI_WM_CANCELMODE = 31,
  GUI_WM_GETCARET = 176,
  GUI_WM_SETCARET = 177,
  GUI_WM_GETCHECK = 240,
  GUI_WM_SETCHECK = 241,
  GUI_WM_KEYDOWN = 256,
  GUI_WM_KEYUP = 257,
  GUI_WM_CHAR = 258,
  GUI_WM_SYSKEYDOWN = 260,  // instead of 256/257 for windows that are not visible and enabled
  GUI_WM_SYSKEYUP = 261,
  GUI_WM_COMMAND = 273,     // param1: code << 16 | control id, param2: the control window
  GUI_WM_SYSCOMMAND = 274,
  GUI_WM_TIMER = 275,
  GUI_WM_HSCROLL = 276,
  GUI_WM_VSCROLL = 277,
  GUI_WM_BUTTONDOWN = 513,  // param1: key-state bits, param2: client y << 16 | client x
  GUI_WM_BUTTONUP = 514,
  GUI_WM_PENDOWN = 529,     // screen x, screen y
  GUI_WM_PENMOVE = 530,
  GUI_WM_PENUP = 531,
  GUI_WM_DOUBLETAP = 532,
  GUI_WM_ENCODERDOWN = 545, // 0, encoder button state
  GUI_WM_ENCODERUP = 546,
  GUI_WM_ENCODERDBLCLK = 547,
  GUI_WM_ENCODERTURN = 548, // signed steps, encoder button state
  GUI_WM_CLIENTDOUBLETAP = 560,
};
constexpr GuiParam GUI_SC_CLOSE = 0xFB01;

// Window key codes beyond the plain characters.
enum : int32_t {
  GUI_VK_BACK = 8, GUI_VK_RETURN = 13, GUI_VK_ESCAPE = 27, GUI_VK_SPACE = 32,
  GUI_VK_PRIOR = 33, GUI_VK_NEXT = 34, GUI_VK_END = 35, GUI_VK_HOME = 36,
  GUI_VK_LEFT = 37, GUI_VK_UP = 38, GUI_VK_RIGHT = 39, GUI_VK_DOWN = 40,
  GUI_VK_INSERT = 45, GUI_VK_DELETE = 46, GUI_VK_F1 = 112,
};

// A registered window class; the registering module owns the record.
struct GuiWindowClass {
  int32_t recordSize;         // 44 in every class record
  uint32_t classStyle;        // not interpreted
  GuiWndProc procedure;       // null: only the default handling
  uint32_t reserved1;
  uint32_t controlSize;       // size of the creator's window data (informational)
  const uint8_t* icon;        // IconImage drawn for windows with the icon style, or null
  uint32_t bgColor;           // RGB565, copied into each new window
  uint32_t textColor;
  uint8_t font;
  uint32_t reserved2;
  const char* name;
};

// The window record; the caller owns it, normally as the first member of a widget.
struct GuiWindow {
  uint32_t style;
  uint32_t state;             // control-defined (check bits 0 and 1 of buttons and edits)
  char text[GUI_TEXT_MAX + 1];
  int32_t x, y;               // outer top-left: on the screen, or relative to the parent's
  int32_t width, height;      // outer size, border included
  int32_t borderX, borderY;   // 0, 1 or 2
  int32_t clientWidth, clientHeight;
  int16_t id;
  uint32_t bgColor;
  uint32_t textColor;
  uint8_t font;
  int32_t fontParam;
  int32_t closeLock;          // non-zero refuses the close command
  GuiWindow* parent;
  GuiWindow* firstChild;
  GuiWindow* nextSibling;
  GuiWindow* prevSibling;
  const GuiWindowClass* windowClass;
  void* data;                 // the widget record given at creation
  uint32_t reserved1;
  int32_t stacking;           // 0 is the top
  GfxCanvas canvas;           // valid while its end marker holds GFX_CANVAS_MARKER
  int32_t canvasMode;         // 0 whole window, 1 client area
  uint8_t reserved2[16];
};

inline bool GUI_HasBorder(uint32_t style) {
  return (style & (GUI_WS_BORDER | GUI_WS_THINFRAME | GUI_WS_THICKFRAME)) != 0;
}

struct GuiRect {
  int32_t left, top, right, bottom;
};

// Life cycle and classes.
// Starts the window system, or re-sizes the desktop and re-creates the keyboard;
// returns the on-screen keyboard's window.
GuiWindow* GUI_Init();
void GUI_Exit();
// Back to program start without sending anything (tests and the terminal's start).
void GUI_ResetModule();
int32_t GUI_RegisterClass(const GuiWindowClass* windowClass);
GuiWindow* GUI_CreateWindow(GuiWindow* window, const char* className, const char* text, uint32_t style, void* data,
                            int32_t x, int32_t y, int32_t width, int32_t height, GuiWindow* parent, int32_t closeLock);
int32_t GUI_DestroyWindow(GuiWindow* window);
GuiWindow* GUI_ValidateWindow(GuiWindow* window);
int32_t GUI_IsWindow(GuiWindow* window);
int32_t GUI_IsTopLevel(const GuiWindow* window);
GuiWindow* GUI_FindTopLevelByClass(const char* className);
// 1 when the window's class has that name (32 characters compared).
int32_t GUI_IsWindowOfClass(const GuiWindow* window, const char* className);

// Attributes.
int32_t GUI_ShowWindow(GuiWindow* window, int32_t showCode);
int32_t GUI_IsWindowVisible(const GuiWindow* window);
int32_t GUI_IsWindowEnabled(const GuiWindow* window);
int32_t GUI_EnableWindow(GuiWindow* window, int32_t enable);
int32_t GUI_MoveWindow(GuiWindow* window, int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint);
uint32_t GUI_GetWindowStyle(GuiWindow* window);
uint32_t GUI_SetWindowStyle(GuiWindow* window, uint32_t style);
int32_t GUI_SetWindowText(GuiWindow* window, const char* text);
int32_t GUI_GetWindowText(GuiWindow* window, char* buffer, int32_t size);
int32_t GUI_SetWindowId(GuiWindow* window, int32_t id);
int32_t GUI_GetWindowId(GuiWindow* window);
int32_t GUI_SetFont(GuiWindow* window, int32_t font, int32_t fontParam);
int32_t GUI_SetWindowColors(GuiWindow* window, uint32_t textColor, uint32_t bgColor);
int32_t GUI_GetWindowColors(GuiWindow* window, uint32_t* textColor, uint32_t* bgColor);
void* GUI_GetWindowData(GuiWindow* window);
GuiWindow* GUI_GetParent(GuiWindow* window);
GuiWindow* GUI_GetFirstChild(GuiWindow* window);
GuiWindow* GUI_GetLastChild(GuiWindow* window);
GuiWindow* GUI_GetNextSibling(GuiWindow* window);
GuiWindow* GUI_GetPrevSibling(GuiWindow* window);
int32_t GUI_GetWindowWidth(GuiWindow* window);
int32_t GUI_GetWindowHeight(GuiWindow* window);
// For a null window: the screen's width or height.
int32_t GUI_GetClientWidth(GuiWindow* window);
int32_t GUI_GetClientHeight(GuiWindow* window);
int32_t GUI_GetClientRect(GuiWindow* window, GuiRect* rect);
int32_t GUI_GetWindowRect(GuiWindow* window, GuiRect* rect);
int32_t GUI_GetScreenOrigin(GuiWindow* window, int32_t* x, int32_t* y);
// 1 when the point lies inside the client area. Note the order of the outputs: y first.
int32_t GUI_ScreenToClient(GuiWindow* window, int32_t x, int32_t y, int32_t* clientY, int32_t* clientX);
int32_t GUI_ClientToScreen(GuiWindow* window, int32_t x, int32_t y, int32_t* screenY, int32_t* screenX);
uint32_t GUI_GetKeyState();

// Messages, focus, stacking.
int32_t GUI_SendMessage(GuiWindow* window, uint32_t message, GuiParam param1, GuiParam param2);
int32_t GUI_SendMessagePtr(GuiWindow* window, uint32_t message, GuiParam param1, const void* pointer);
int32_t GUI_DefWindowProc(GuiWindow* window, uint32_t message, GuiParam param1, GuiParam param2);
// Routes a system message (keys, encoder, pen); 1 when a window consumed it.
int32_t GUI_HandleMessage(const SysMessage* message);
// Sends a control's command notification (code << 16 | id, the control) to its parent.
int32_t GUI_NotifyParent(GuiWindow* control, int32_t code);
// Erase with a colour pair: the parent may change it (message 25), then the canvas
// is filled and, with a border, outlined. keepColors stores the pair in the window.
void GUI_EraseBackground(GuiWindow* window, GfxCanvas* canvas, uint32_t textColor, uint32_t bgColor,
                         int32_t keepColors);
// Terminal key code to window key code.
int32_t GUI_TranslateKey(int32_t terminalKey);
GuiWindow* GUI_GetFocus();
GuiWindow* GUI_SetFocus(GuiWindow* window);
int32_t GUI_NextFocus(GuiWindow* window, int32_t direction);
int32_t GUI_IsFocusWithin(const GuiWindow* window);
int32_t GUI_BringToTop(GuiWindow* window);
// Bit 0 of flags includes owned and child windows.
GuiWindow* GUI_WindowFromPoint(int32_t x, int32_t y, int32_t flags);

// Painting.
GfxCanvas* GUI_GetWindowCanvas(GuiWindow* window);
GfxCanvas* GUI_GetClientCanvas(GuiWindow* window);
GfxCanvas* GUI_BeginPaint(GuiWindow* window, GfxCanvas** canvas);
void GUI_EndPaint(GuiWindow* window, GfxCanvas* canvas);
GuiWindow* GUI_ResetDesktopCanvas();
int32_t GUI_RedrawWindow(GuiWindow* window);
int32_t GUI_RedrawAll();

// Timers: one per window.
int32_t GUI_SetTimer(GuiWindow* window, int32_t intervalMs);
int32_t GUI_KillTimer(GuiWindow* window);
void GUI_TimerTick(int32_t elapsedMs);

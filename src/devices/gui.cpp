/*
 * Manages windows whose records the caller owns, linking each into a parent's child list or the
 * top-level table in GuiState and announcing changes through GUI_SendMessage. GUI_Init sets up the
 * classes, desktop and keyboard; GUI_RegisterClass and GUI_CreateWindow start it on demand, while
 * calls guarded by GUI_ValidateWindow fail until it has run. A class must be registered before a
 * window names it. GUI_UpdateBorder derives the client area from the outer size, and the
 * coordinate conversions and hit test build on that. The top-level table stays sorted by stacking
 * value, where the lowest is topmost.
 */
#include "devices/gui.h"

#include <cstring>

#include "devices/gui_internal.h"
#include "devices/gui_scrollbar.h"
#include "devices/msg_queue.h"
#include "devices/tim_timebase.h"
#include "devices/vkbd.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_text.h"

GuiModuleState GuiState{};

namespace {

constexpr uint32_t kDesktopBackground = 0xC61A;
constexpr int32_t kUnraised = 20;  // stacking values from here on are never the top

const GuiWindowClass kDesktopClass = {44, 0, nullptr, 0, 0, nullptr, kDesktopBackground, 0, 8, 0, "Desktop"};

bool Running() { return GuiState.running != 0; }

// Only the first GUI_CLASS_NAME_MAX characters count, so longer names must differ within them.
bool SameClassName(const char* a, const char* b) { return a && b && std::strncmp(a, b, GUI_CLASS_NAME_MAX) == 0; }

const GuiWindowClass* FindClass(const char* name) {
  for (const GuiWindowClass* c : GuiState.classes)
    if (c && SameClassName(c->name, name)) return c;
  return nullptr;
}

// Taken from the desktop record, so it is valid only after CreateDesktop.
int32_t ScreenWidth() { return GuiState.desktop.width; }
int32_t ScreenHeight() { return GuiState.desktop.height; }

// The low bound is applied last and wins if the range is empty, as with a screen width of 0 and a
// high bound of -1.
void Clamp(int32_t* v, int32_t low, int32_t high) {
  if (*v > high) *v = high;
  if (*v < low) *v = low;
}

// Stable exchange sort of the top-level table by ascending stacking value, empty slots last.
void SortTopLevel() {
  GuiWindow** t = GuiState.topLevel;
  for (int pass = 0; pass < GUI_MAX_TOPLEVEL; ++pass) {
    bool swapped = false;
    for (int i = 0; i + 1 < GUI_MAX_TOPLEVEL; ++i) {
      // Stacking values 2, empty, 0 become 2, 0, empty in the first pass and 0, 2, empty in the
      // second. Equal values are not exchanged, so they keep their order.
      const bool out = !t[i] && t[i + 1];
      const bool later = t[i] && t[i + 1] && t[i]->stacking > t[i + 1]->stacking;
      if (out || later) {
        GuiWindow* w = t[i];
        t[i] = t[i + 1];
        t[i + 1] = w;
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

// The window's own children stay attached; only its links to parent and siblings are cut. A
// top-level window, which has none, passes through unharmed.
void Unlink(GuiWindow* w) {
  GuiWindow* parent = w->parent;
  if (parent && parent->firstChild == w) parent->firstChild = w->nextSibling;
  if (w->prevSibling) w->prevSibling->nextSibling = w->nextSibling;
  if (w->nextSibling) w->nextSibling->prevSibling = w->prevSibling;
  w->prevSibling = w->nextSibling = nullptr;
  w->parent = nullptr;
}

void RemoveFromTopLevel(const GuiWindow* w) {
  for (GuiWindow*& t : GuiState.topLevel)
    if (t == w) {
      t = nullptr;
      // Sorting closes the gap, so slot 0 is empty only when the whole table is. GUI_Exit relies
      // on this.
      SortTopLevel();
      return;
    }
}

// Siblings stay in order of creation. The new window must arrive with empty sibling links, as it
// does from the reset in GUI_CreateWindow.
void AppendChild(GuiWindow* parent, GuiWindow* w) {
  w->parent = parent;
  GuiWindow* last = parent->firstChild;
  if (!last) {
    parent->firstChild = w;
    return;
  }
  while (last->nextSibling) last = last->nextSibling;
  last->nextSibling = w;
  w->prevSibling = last;
}

// The focus must not stay on a window that is going away: it moves on from the
// subtree, or is cleared.
void MoveFocusOutOf(GuiWindow* w) {
  if (!GUI_IsFocusWithin(w)) return;
  const uint32_t style = w->style;
  // The window counts as invisible only while GUI_NextFocus searches. If the search fails or the
  // focus is still inside the subtree, it is cleared directly.
  w->style &= ~GUI_WS_VISIBLE;
  if (!GUI_NextFocus(w, 1) || GUI_IsFocusWithin(w)) GuiState.focus = nullptr;
  w->style = style;
}

void CreateDesktop() {
  // The size comes from the LCD because ScreenWidth and ScreenHeight read the very record being
  // created.
  GUI_CreateWindow(&GuiState.desktop, "Desktop", "", GUI_WS_DISABLED, nullptr, 0, 0, LCD_GetWidth(), LCD_GetHeight(),
                   nullptr, 0);
}

void CreateKeyboard() { VKBD_Create(&VKBD_Keyboard, "Virtual Keyboard", -1, -1, 0, 0, nullptr, 2); }

}  // namespace

// ---- life cycle and classes ----

GuiWindow* GUI_Init() {
  const uint32_t now = TIM_GetUptimeTicks();
  GuiState.sendDepth = 0;
  GuiState.startTick = GuiState.lastPenUpTick = GuiState.lastEncoderUpTick = now;
  if (!Running()) {
    for (auto& c : GuiState.classes) c = nullptr;
    for (auto& t : GuiState.topLevel) t = nullptr;
    for (auto& s : GuiState.timers) s = GuiTimerSlot{};
    GuiState.focus = nullptr;
    GuiState.keyState = 0;
    // Must be set before the calls below: GUI_RegisterClass and GUI_CreateWindow start GUI_Init
    // when it is 0, which would recurse without end.
    GuiState.running = 1;
    GUI_RegisterClass(&kDesktopClass);
    GUI_RegisterClass(&ScrollBar_Class);
    CreateDesktop();
    CreateKeyboard();
  } else {
    // A repeated call keeps classes, timers and other windows; it adapts the desktop to the
    // current LCD size and builds the keyboard anew.
    GuiWindow& d = GuiState.desktop;
    d.width = d.clientWidth = LCD_GetWidth();
    d.height = d.clientHeight = LCD_GetHeight();
    GUI_DestroyWindow(&VKBD_Keyboard.window);
    CreateKeyboard();
  }
  return VKBD_Keyboard.self;
}

void GUI_Exit() {
  if (!Running()) return;
  // Each destroyed window leaves the table and the next one moves into slot 0; the guard bounds
  // the loop in case a slot is refilled meanwhile. The running flag drops afterwards, since
  // GUI_DestroyWindow does nothing without it.
  for (int guard = 0; guard < GUI_MAX_TOPLEVEL && GuiState.topLevel[0]; ++guard) GUI_DestroyWindow(GuiState.topLevel[0]);
  GuiState.running = 0;
}

void GUI_ResetModule() {
  // The tables are simply emptied, with no GUI_WM_DESTROY sent for the windows in them.
  GuiState = GuiModuleState{};
  VKBD_ResetModule();
}

int32_t GUI_RegisterClass(const GuiWindowClass* windowClass) {
  if (!windowClass) return 0;
  if (!Running()) GUI_Init();
  // A name already registered counts as success and keeps the earlier class. The table holds the
  // pointer, not a copy, so the class object must outlive its use.
  if (FindClass(windowClass->name)) return 1;
  for (const GuiWindowClass*& slot : GuiState.classes)
    if (!slot) {
      slot = windowClass;
      break;
    }
  return 1;
}

// The record belongs to the caller and must stay in place until GUI_DestroyWindow, because the
// tree and tables point at it. Its parent link is read before the reset, so a new record has to
// come zeroed. Returns null for an unknown class or a full top-level table.
GuiWindow* GUI_CreateWindow(GuiWindow* w, const char* className, const char* text, uint32_t style, void* data,
                            int32_t x, int32_t y, int32_t width, int32_t height, GuiWindow* parent, int32_t closeLock) {
  if (!w) return nullptr;
  if (!Running()) GUI_Init();
  const GuiWindowClass* cls = FindClass(className);
  if (!cls) return nullptr;
  // A record created again while it still exists leaves no stale link behind.
  if (w->parent) Unlink(w);
  RemoveFromTopLevel(w);
  *w = GuiWindow{};
  if (!parent) {
    GuiWindow** slot = nullptr;
    for (GuiWindow*& t : GuiState.topLevel)
      if (!t) {
        slot = &t;
        break;
      }
    if (!slot) return nullptr;
    *slot = w;
    SortTopLevel();
  } else {
    AppendChild(parent, w);
  }
  StrCopyBounded(w->text, text ? text : "", GUI_TEXT_MAX + 1);
  w->windowClass = cls;
  w->style = style;
  w->x = x, w->y = y, w->width = width, w->height = height;
  w->data = data;
  w->closeLock = closeLock;
  w->clientWidth = width, w->clientHeight = height;
  // A child takes over the value its parent has now; a top-level window starts at 0, the value
  // GUI_BringToTop gives the topmost one.
  w->stacking = parent ? parent->stacking : 0;
  w->bgColor = cls->bgColor;
  w->textColor = cls->textColor;
  w->font = cls->font;
  // The last argument rounds the width up to a multiple of 4: 241 gives 244.
  GFX_InitCanvas(&w->canvas, w->clientWidth, w->clientHeight, nullptr, LCD_Screen.bitsPerPixel,
                 uint32_t((width + 3) / 4 * 4));
  w->canvas.fg = w->textColor;
  w->canvas.bg = w->bgColor;
  w->canvas.lineWidth = 1;
  w->canvas.dashPattern = 0xFFFFFFFFu;
  GFX_SetFont(&w->canvas, w->font, 0);
  w->canvasMode = 0;
  GUI_UpdateBorder(w);
  // The handler receives the address of this local variable, so it may use it only during the
  // call. The message goes out last, when the record is complete.
  GuiWindow* cell = w;
  GUI_SendMessage(w, GUI_WM_CREATE, reinterpret_cast<GuiParam>(&cell), 0);
  return w;
}

// The order matters. The focus leaves while the window is still linked to its parent, and
// GUI_WM_DESTROY arrives with the parent link gone but the children still attached. Then each
// child is destroyed in the same way, unlinking itself so that firstChild advances. Timers and the
// top-level slot go last.
int32_t GUI_DestroyWindow(GuiWindow* w) {
  if (!GUI_ValidateWindow(w)) return 0;
  MoveFocusOutOf(w);
  Unlink(w);
  w->style &= ~GUI_WS_VISIBLE;
  GUI_SendMessage(w, GUI_WM_DESTROY, 0, 0);
  // Without the marker, GUI_UpdateBorder no longer touches the canvas.
  w->canvas.endMarker = 0;
  for (int guard = 0; w->firstChild && guard < 10000; ++guard) GUI_DestroyWindow(w->firstChild);
  GUI_FreeTimers(w);
  RemoveFromTopLevel(w);
  return 1;
}

// Tests just that the GUI runs and w is not null; whether w is linked into the tree is not looked
// at.
GuiWindow* GUI_ValidateWindow(GuiWindow* w) { return Running() && w ? w : nullptr; }
int32_t GUI_IsWindow(GuiWindow* w) { return GUI_ValidateWindow(w) ? 1 : 0; }

int32_t GUI_IsTopLevel(const GuiWindow* w) {
  if (!w) return 0;
  for (const GuiWindow* t : GuiState.topLevel)
    if (t == w) return 1;
  return 0;
}

GuiWindow* GUI_FindTopLevelByClass(const char* className) {
  if (!Running()) return nullptr;
  for (GuiWindow* t : GuiState.topLevel)
    if (t && t->windowClass && SameClassName(t->windowClass->name, className)) return t;
  return nullptr;
}

int32_t GUI_IsWindowOfClass(const GuiWindow* w, const char* className) {
  return w && w->windowClass && SameClassName(w->windowClass->name, className) ? 1 : 0;
}

// ---- attributes ----

int32_t GUI_ShowWindow(GuiWindow* w, int32_t code) {
  if (!GUI_ValidateWindow(w)) return 0;
  if (code == 0 || code == 6) {
    if (!(w->style & GUI_WS_VISIBLE)) return 1;
    if (GUI_IsFocusWithin(w)) {
      const uint32_t style = w->style;
      w->style &= ~GUI_WS_VISIBLE;
      if (!GUI_NextFocus(w, 1)) GUI_SetFocus(nullptr);
      // Put back before GUI_WM_SHOWWINDOW, so the receiver still finds the window marked visible.
      // When showing, the bit is set before the message.
      w->style = style;
    }
    GUI_SendMessage(w, GUI_WM_SHOWWINDOW, 0, 0);
    GUI_PostRedraw();
  } else if (code & 0x0D) {
    if (!(w->style & GUI_WS_VISIBLE)) {
      w->style |= GUI_WS_VISIBLE;
      GUI_SendMessage(w, GUI_WM_SHOWWINDOW, 1, 0);
    }
    if (!(code & 0x0C) && GuiState.focus != w) {
      GUI_SetFocus(w);
      GUI_BringToTop(w);
    }
  }
  return 1;
}

// A window with GUI_WS_CHILD needs every ancestor visible; one that merely has a parent is judged
// by its own bit.
int32_t GUI_IsWindowVisible(const GuiWindow* w) {
  if (!w || !(w->style & GUI_WS_VISIBLE)) return 0;
  if (w->style & GUI_WS_CHILD)
    for (const GuiWindow* a = w->parent; a; a = a->parent)
      if (!(a->style & GUI_WS_VISIBLE)) return 0;
  return 1;
}

int32_t GUI_IsWindowEnabled(const GuiWindow* w) { return w && !(w->style & GUI_WS_DISABLED) ? 1 : 0; }

// Returns the former state, not success, so 0 means that the window was disabled or the call was
// not valid. GUI_WM_CANCELMODE arrives under the old state, GUI_WM_ENABLE under the new one.
int32_t GUI_EnableWindow(GuiWindow* w, int32_t enable) {
  if (!GUI_ValidateWindow(w)) return 0;
  const int32_t wasEnabled = GUI_IsWindowEnabled(w);
  if (wasEnabled == (enable ? 1 : 0)) return wasEnabled;
  GUI_SendMessage(w, GUI_WM_CANCELMODE, 0, 0);
  if (enable) w->style &= ~GUI_WS_DISABLED;
  else w->style |= GUI_WS_DISABLED;
  GUI_SendMessage(w, GUI_WM_ENABLE, enable ? 1 : 0, 0);
  return wasEnabled;
}

int32_t GUI_MoveWindow(GuiWindow* w, int32_t x, int32_t y, int32_t width, int32_t height, int32_t) {
  if (!GUI_ValidateWindow(w)) return 0;
  // The position is held on the screen but the far edge may lie beyond it: on a screen 240 wide, x
  // = 500 becomes 239. A negative width or height keeps the present one.
  Clamp(&x, 0, ScreenWidth() - 1);
  Clamp(&y, 0, ScreenHeight() - 1);
  if (width < 0) width = w->width;
  if (height < 0) height = w->height;
  if (x == w->x && y == w->y && width == w->width && height == w->height) return 1;
  w->x = x, w->y = y, w->width = width, w->height = height;
  GUI_UpdateBorder(w);
  GUI_PostRedraw();
  return GUI_IsWindow(w);
}

uint32_t GUI_GetWindowStyle(GuiWindow* w) { return GUI_ValidateWindow(w) ? w->style : 0; }

uint32_t GUI_SetWindowStyle(GuiWindow* w, uint32_t style) {
  if (!GUI_ValidateWindow(w)) return 0;
  const uint32_t old = w->style;
  // A change of visibility goes through GUI_ShowWindow first for its messages and focus handling;
  // code 5 shows without activating. The full style is stored afterwards and settles the bits.
  if ((old ^ style) & GUI_WS_VISIBLE) GUI_ShowWindow(w, (style & GUI_WS_VISIBLE) ? 5 : 0);
  w->style = style;
  if (GUI_HasBorder(old ^ style)) GUI_UpdateBorder(w);
  return old;
}

int32_t GUI_SetWindowText(GuiWindow* w, const char* text) {
  return GUI_SendMessagePtr(w, GUI_WM_SETTEXT, reinterpret_cast<GuiParam>(text), nullptr);
}

int32_t GUI_GetWindowText(GuiWindow* w, char* buffer, int32_t size) {
  return GUI_SendMessage(w, GUI_WM_GETTEXT, reinterpret_cast<GuiParam>(buffer), size);
}

int32_t GUI_SetWindowId(GuiWindow* w, int32_t id) {
  if (!GUI_ValidateWindow(w)) return 0;
  // Kept in 16 bits, so an id outside -32768 to 32767 does not read back as given.
  w->id = int16_t(id);
  return 1;
}
int32_t GUI_GetWindowId(GuiWindow* w) { return GUI_ValidateWindow(w) ? w->id : 0; }

int32_t GUI_SetFont(GuiWindow* w, int32_t font, int32_t fontParam) {
  if (!GUI_ValidateWindow(w)) return 0;
  w->font = uint8_t(font);
  w->fontParam = fontParam;
  return 1;
}

// GUI_KEEP_COLOR leaves a colour as it is. No redraw is posted, so the caller has to ask for one.
int32_t GUI_SetWindowColors(GuiWindow* w, uint32_t textColor, uint32_t bgColor) {
  if (!GUI_ValidateWindow(w)) return 0;
  if (textColor != GUI_KEEP_COLOR) w->textColor = textColor;
  if (bgColor != GUI_KEEP_COLOR) w->bgColor = bgColor;
  return 1;
}

int32_t GUI_GetWindowColors(GuiWindow* w, uint32_t* textColor, uint32_t* bgColor) {
  if (!GUI_ValidateWindow(w)) return 0;
  if (textColor) *textColor = w->textColor;
  if (bgColor) *bgColor = w->bgColor;
  return 1;
}

void* GUI_GetWindowData(GuiWindow* w) { return GUI_ValidateWindow(w) ? w->data : nullptr; }
GuiWindow* GUI_GetParent(GuiWindow* w) { return GUI_ValidateWindow(w) ? w->parent : nullptr; }
GuiWindow* GUI_GetFirstChild(GuiWindow* w) { return GUI_ValidateWindow(w) ? w->firstChild : nullptr; }
GuiWindow* GUI_GetLastChild(GuiWindow* w) {
  GuiWindow* c = GUI_GetFirstChild(w);
  while (c && c->nextSibling) c = c->nextSibling;
  return c;
}
GuiWindow* GUI_GetNextSibling(GuiWindow* w) { return GUI_ValidateWindow(w) ? w->nextSibling : nullptr; }
GuiWindow* GUI_GetPrevSibling(GuiWindow* w) { return GUI_ValidateWindow(w) ? w->prevSibling : nullptr; }
int32_t GUI_GetWindowWidth(GuiWindow* w) { return GUI_ValidateWindow(w) ? w->width : 0; }
int32_t GUI_GetWindowHeight(GuiWindow* w) { return GUI_ValidateWindow(w) ? w->height : 0; }

int32_t GUI_GetClientWidth(GuiWindow* w) {
  // Null stands for the whole screen, measured at the LCD itself while no desktop exists.
  if (!w) return Running() ? ScreenWidth() : LCD_GetWidth();
  return GUI_ValidateWindow(w) ? w->clientWidth : 0;
}
int32_t GUI_GetClientHeight(GuiWindow* w) {
  if (!w) return Running() ? ScreenHeight() : LCD_GetHeight();
  return GUI_ValidateWindow(w) ? w->clientHeight : 0;
}

// Right and bottom are inclusive: a client width of 100 gives 0 to 99.
int32_t GUI_GetClientRect(GuiWindow* w, GuiRect* r) {
  if (!GUI_ValidateWindow(w) || !r) return 0;
  *r = GuiRect{0, 0, w->clientWidth - 1, w->clientHeight - 1};
  return 1;
}

// Also inclusive, and in screen coordinates. A width of 100 with a border of 1 has 98 client
// pixels, so the rectangle runs from x to x + 99.
int32_t GUI_GetWindowRect(GuiWindow* w, GuiRect* r) {
  if (!GUI_ValidateWindow(w) || !r) return 0;
  int32_t x = 0, y = 0;
  GUI_GetScreenOrigin(w, &x, &y);
  *r = GuiRect{x, y, x + w->clientWidth + 2 * w->borderX - 1, y + w->clientHeight + 2 * w->borderY - 1};
  return 1;
}

int32_t GUI_GetScreenOrigin(GuiWindow* w, int32_t* x, int32_t* y) {
  if (!GUI_ValidateWindow(w)) return 0;
  int32_t sx = 0, sy = 0;
  // Only the x and y of the window and its ancestors are added, not their borders. A negative sum
  // is still stored, but the result is then 0.
  for (const GuiWindow* c = w; c; c = c->parent) sx += c->x, sy += c->y;
  if (x) *x = sx;
  if (y) *y = sy;
  return sx >= 0 && sy >= 0 ? 1 : 0;
}

// The outputs come as y before x, unlike the inputs. They are stored even when the point is
// outside; the result tells whether it hit the client area. With a window at x = 10 and a border
// of 1, screen x 11 becomes client x 0.
int32_t GUI_ScreenToClient(GuiWindow* w, int32_t x, int32_t y, int32_t* clientY, int32_t* clientX) {
  if (!w) {
    if (clientX) *clientX = x;
    if (clientY) *clientY = y;
    return 1;
  }
  if (!GUI_ValidateWindow(w)) return 0;
  int32_t ox = 0, oy = 0;
  GUI_GetScreenOrigin(w, &ox, &oy);
  const int32_t cx = x - ox - w->borderX, cy = y - oy - w->borderY;
  if (clientX) *clientX = cx;
  if (clientY) *clientY = cy;
  return cx >= 0 && cy >= 0 && cx < w->clientWidth && cy < w->clientHeight ? 1 : 0;
}

// The same y before x order of outputs. Without a usable window the coordinates pass through
// unchanged.
int32_t GUI_ClientToScreen(GuiWindow* w, int32_t x, int32_t y, int32_t* screenY, int32_t* screenX) {
  int32_t ox = 0, oy = 0;
  if (GUI_ValidateWindow(w)) {
    GUI_GetScreenOrigin(w, &ox, &oy);
    ox += w->borderX, oy += w->borderY;
  }
  if (screenX) *screenX = x + ox;
  if (screenY) *screenY = y + oy;
  return 1;
}

uint32_t GUI_GetKeyState() { return GuiState.keyState; }

void GUI_UpdateBorder(GuiWindow* w) {
  // A thick frame outranks a plain border. A width of 100 leaves 96 client pixels with it and 98
  // with a plain border; a window narrower than its borders gets 0, not a negative size.
  const int32_t b = (w->style & GUI_WS_THICKFRAME) ? 2 : GUI_HasBorder(w->style) ? 1 : 0;
  w->borderX = w->borderY = b;
  w->clientWidth = w->width - 2 * b > 0 ? w->width - 2 * b : 0;
  w->clientHeight = w->height - 2 * b > 0 ? w->height - 2 * b : 0;
  // Without the marker there is no canvas to refresh; otherwise it is fetched again in its present
  // mode to suit the new size.
  if (w->canvas.endMarker != GFX_CANVAS_MARKER) return;
  if (w->canvasMode == 1) GUI_GetClientCanvas(w);
  else GUI_GetWindowCanvas(w);
}

void GUI_PostRedraw() { MSG_Post(MSG_ORIGIN_GUI, MSG_REDRAW_ALL, 0, 0); }

void GUI_ClassIconSize(const GuiWindow* w, int32_t* width, int32_t* height) {
  *width = *height = 16;
  if (w->windowClass && w->windowClass->icon) GFX_GetImageSize(w->windowClass->icon, width, height);
}

// ---- stacking and hit testing ----

int32_t GUI_BringToTop(GuiWindow* w) {
  if (!GUI_ValidateWindow(w)) return 0;
  // For a direct child its top-level parent is raised instead; deeper descendants are refused.
  if (!GUI_IsTopLevel(w)) {
    w = w->parent;
    if (!w || !GUI_IsTopLevel(w)) return 0;
  }
  GuiWindow* top = nullptr;
  for (GuiWindow* t : GuiState.topLevel)
    if (t && t->stacking < kUnraised && (!top || t->stacking < top->stacking)) top = t;
  if (!top) return 0;
  if (top == w) return 1;
  // Only the windows above (or level with) the raised one move down a level, so
  // a window that is never raised keeps its place and stays within reach of the pen.
  const int32_t old = w->stacking;
  // With A, B and C at 0, 1 and 2, raising B moves A to 1 and B to 0, while C stays at 2. Values
  // from kUnraised on are left alone.
  for (GuiWindow* t : GuiState.topLevel)
    if (t && t != w && t->stacking < kUnraised && t->stacking <= old) ++t->stacking;
  w->stacking = 0;
  SortTopLevel();
  return 1;
}

// Bit 0 of flags extends the search to children. Only client areas count, so a point on a border
// misses that window, and disabled windows are found as well. Starting at kUnraised leaves out
// windows stacked at 20 or more.
GuiWindow* GUI_WindowFromPoint(int32_t x, int32_t y, int32_t flags) {
  if (!Running()) return nullptr;
  GuiWindow* best = nullptr;
  int32_t bestValue = kUnraised;
  auto consider = [&](GuiWindow* w) {
    // Strictly less, so between equals the one met first in the sorted table wins.
    if (GUI_IsWindowVisible(w) && GUI_ScreenToClient(w, x, y, nullptr, nullptr) && w->stacking < bestValue) {
      best = w;
      bestValue = w->stacking;
    }
  };
  for (GuiWindow* t : GuiState.topLevel) {
    if (!t) continue;
    consider(t);
    if (!(flags & 1)) continue;
    for (GuiWindow* c = t->firstChild; c; c = c->nextSibling)
      if (!(c->style & GUI_WS_CHILD)) consider(c);
  }
  // Goes one level down from the window found. Here equal values are accepted, so a child level
  // with its parent wins over it, and of overlapping equal siblings the one created last is
  // returned.
  if (best && (flags & 1)) {
    GuiWindow* parent = best;
    for (GuiWindow* c = parent->firstChild; c; c = c->nextSibling)
      if (GUI_IsWindowVisible(c) && GUI_ScreenToClient(c, x, y, nullptr, nullptr) && c->stacking <= bestValue) {
        best = c;
        bestValue = c->stacking;
      }
  }
  return best;
}

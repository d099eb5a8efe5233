/*
 * Runs a keyboard window whose keys come from the layout tables and act on an edit line inside the
 * window or on the terminal's key input. Pen and encoder messages reach the window procedure, mark
 * a pressed cell, and on release look up its key code and carry it out. When the edit line reports
 * a command, its text is copied back to the bound buffer or edit field. Grid size and orientation
 * are derived again from the client area before hit tests and painting. Creation clears the
 * bindings, so a text must be bound after the window exists.
 */
#include "devices/vkbd.h"

#include <algorithm>

#include "devices/key_matrix.h"
#include "base/common_text.h"

VirtualKeyboard VKBD_Keyboard{};
// VKBD_PressKey stores the code of a request key here; in this module only VKBD_ResetModule sets
// it back to 0.
int32_t VKBD_PendingRequest = 0;

namespace {

constexpr uint32_t kKeyboardStyle = 0x00880008u;  // one-pixel border, icon style, top-most
constexpr int32_t kTitleArea = 40;                // title and edit line above the keys
constexpr int32_t kEditX = 20, kEditY = 18, kEditHeight = 20;
constexpr int32_t kTextCopyMax = 80;
constexpr uint32_t kBlack = 0x0000, kWhite = 0xFFFF, kCursorFill = 0x001F;
constexpr int32_t kCharFont = 8, kLabelFont = 2;

const GuiWindowClass kKeyboardClass = {44, 0, VKBD_WndProc, 0, 0, VKBD_KeyboardIcon, 0xFFFF, 0, 8, 0,
                                       "VirtualKeyboard"};

// Relies on the order of the mode numbers: numeric, letters and symbols must stay above the two
// cursor layouts, because only they reserve the title area and may show the edit line.
bool TextMode(int32_t mode) { return mode >= VKBD_MODE_NUMERIC; }
int32_t ScreenWidth() { return GUI_GetClientWidth(nullptr); }
int32_t ScreenHeight() { return GUI_GetClientHeight(nullptr); }

VirtualKeyboard* KeyboardOf(GuiWindow* w) { return static_cast<VirtualKeyboard*>(w->data); }
GuiWindow* EditLine(VirtualKeyboard* kb) { return &kb->editLine.window; }

// Takes rows, columns and orientation from the record, so these must match the current mode;
// VKBD_GetLayoutRect sets them. The -1 left by ClearPress gives null, which makes a cancelled
// press harmless to look up.
const VkbdKey* KeyAt(const VirtualKeyboard* kb, int32_t row, int32_t column) {
  if (row < 0 || column < 0 || row >= kb->rows || column >= kb->columns) return nullptr;
  return &VKBD_GetLayout(kb->portrait, kb->mode)[row * kb->columns + column];
}

bool IsPressed(const VirtualKeyboard* kb, int32_t row, int32_t column) {
  return kb->pressedRow == row && kb->pressedColumn == column;
}

void ClearPress(VirtualKeyboard* kb) { kb->pressedRow = kb->pressedColumn = -1; }

void Hide(VirtualKeyboard* kb) { GUI_ShowWindow(kb->self, 0); }

// The edit line in the text area, as wide as the keyboard allows.
void PlaceEditLine(VirtualKeyboard* kb) {
  GUI_MoveWindow(EditLine(kb), kEditX, kEditY, kb->window.clientWidth - 24, kEditHeight, 1);
}

// Copies at most 80 characters of a text that need not be terminated within its size.
void CopyIntoEditLine(VirtualKeyboard* kb, const char* text, int32_t size) {
  // The bound covers both the source size and the 80-character limit, and the zero is written at
  // index n, so the edit line's text needs room for 81 bytes.
  const int32_t n = StrLenBounded(text, std::min(size, kTextCopyMax));
  MemCopy(kb->editLine.text, text, n);
  kb->editLine.text[n] = 0;
}

// An attached edit field takes precedence over a buffer. The field also receives the edit line's
// caret after its text, so both show the same position. A buffer gets at most its own size, or 81
// bytes including the terminator if that is smaller.
void CopyBack(VirtualKeyboard* kb) {
  if (GuiWindow* field = kb->attachedEdit) {
    if (GuiEdit* edit = Edit_FromWindow(field)) StrCopyBounded(edit->text, kb->editLine.text, EDIT_TEXT_MAX + 1);
    else GUI_SetWindowText(field, kb->editLine.text);
    GUI_SendMessage(field, GUI_WM_SETCARET, GUI_SendMessage(EditLine(kb), GUI_WM_GETCARET, 0, 0), 0);
  } else if (kb->buffer && kb->bufferSize > 0) {
    StrCopyBounded(kb->buffer, kb->editLine.text, std::min(kb->bufferSize, kTextCopyMax + 1));
  }
}

// Starts with no press, no visible cursor, no binding and capitals on. The mode is not set here:
// VKBD_Create chooses it beforehand, because the layout calculation at the end depends on it.
int32_t OnCreate(VirtualKeyboard* kb, GuiWindow* w) {
  ClearPress(kb);
  kb->cursorRow = kb->cursorColumn = 0;
  kb->cursorShown = 0;
  kb->dragOffsetX = -1;
  kb->dragOffsetY = 0;
  kb->attachedEdit = nullptr;
  kb->buffer = nullptr;
  kb->bufferSize = 0;
  kb->callback = nullptr;
  kb->enabled = 0;
  kb->capitals = 1;
  Edit_Create(&kb->editLine, "", VKBD_EDIT_LINE_ID, GUI_WS_CHILD, w, kEditX, kEditY, w->clientWidth - 24,
              kEditHeight);
  VkbdLayoutRect r;
  // Called for its side effect: it stores orientation, columns and rows in the record, and the
  // rectangle itself is not used.
  VKBD_GetLayoutRect(kb, &r);
  return 0;
}

// Only commands sent by the keyboard's own edit line count. The text is copied back first, so the
// callback and the attached field already find the new text when they are told.
int32_t OnCommand(VirtualKeyboard* kb, GuiWindow* w, GuiParam param1, GuiParam param2) {
  if (reinterpret_cast<GuiWindow*>(param2) != EditLine(kb)) return GUI_NOT_HANDLED;
  CopyBack(kb);
  if (kb->callback) kb->callback(w, GUI_WM_COMMAND, param1, param2);
  if (kb->attachedEdit) GUI_SendMessage(kb->attachedEdit, GUI_WM_COMMAND, param1, param2);
  return GUI_NOT_HANDLED;
}

// Cycles numeric, letters, symbols, cursor pad and back to numeric. The cursor column is never
// chosen here, but leaving it also leads to numeric.
void NextLayout(VirtualKeyboard* kb) {
  const int32_t next = kb->mode <= VKBD_MODE_CURSOR_COLUMN ? VKBD_MODE_NUMERIC
                       : kb->mode == VKBD_MODE_SYMBOLS    ? VKBD_MODE_CURSOR_PAD
                                                          : kb->mode + 1;
  VKBD_SetLayoutMode(kb, next);
}

// A key with an empty label is drawn as a vector symbol, and with no symbol either it stays a
// plain filled cell. Other labels are centred and cut to two characters.
void DrawKey(VirtualKeyboard* kb, GfxCanvas* c, const VkbdKey& key, int32_t left, int32_t top, int32_t right,
             int32_t bottom, uint32_t text, uint32_t fill) {
  GFX_FillRect(c, left, top, right, bottom, fill);
  const int32_t length = StrLenBounded(key.label, int32_t(sizeof key.label));
  if (length == 0) {
    const char* shape = VKBD_KeySymbol(key.code, kb->capitals);
    if (!shape) return;
    const int32_t shrink = key.code == VKBD_CMD_MOVE || key.code == VKBD_CMD_CAPITALS ? 2 : 0;
    c->fg = text;
    c->lineWidth = 2;
    GFX_DrawVectorShape(c, left, top, right - shrink, bottom - shrink, shape);
    // The canvas is shared by the keys that follow, so the line width goes back to 1.
    c->lineWidth = 1;
    return;
  }
  char shown[2];
  int32_t count = std::min(length, 2);
  const char* label = key.label;
  if (length == 1) {
    // The face shows the character for the present capitals state, through the same mapping
    // VKBD_PressKey uses for letters and digits. The one-byte copy needs no terminator because the
    // count is passed along.
    shown[0] = char(VKBD_ShiftChar(kb->capitals, uint8_t(key.label[0])));
    label = shown;
  }
  GFX_SetFont(c, length == 1 ? kCharFont : kLabelFont, 0);
  int32_t tw = 0, th = 0;
  GFX_TextExtent(c, label, count, &tw, &th);
  // Both corners belong to the key, hence the + 1: a cell from 0 to 19 is 20 wide, and a text 8
  // wide starts at 6.
  GFX_DrawText(c, left + (right - left + 1 - tw) / 2, top + (bottom - top + 1 - th) / 2, text, GFX_NO_COLOR, label,
               count);
}

}  // namespace

// ---- creation, layout and binding ----

GuiWindow* VKBD_Create(VirtualKeyboard* kb, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                       GuiWindow* parent, int32_t placement) {
  if (!kb) return nullptr;
  // The class must be registered before the window is created from it by name.
  GUI_RegisterClass(&kKeyboardClass);
  kb->placement = placement;
  kb->mode = placement == 2 ? VKBD_MODE_NUMERIC : VKBD_MODE_LETTERS;
  const int32_t W = ScreenWidth(), H = ScreenHeight();
  if (width <= 0 || height <= 0) {
    int32_t dw = 0, dh = 0;
    VKBD_GetDefaultPlacement(kb->mode, W, H, &dw, &dh);
    if (width <= 0) width = dw;
    if (height <= 0) height = dh;
  }
  width = std::clamp(width, 0, std::max(W, 0));
  height = std::clamp(height, 0, std::max(H, 0));
  // A negative coordinate asks for the default corner, 4 pixels from the right edge and 20 from
  // the bottom. On a 320 x 240 screen a 222 x 142 keyboard lands at 94, 78.
  if (x < 0) x = W - width - 4;
  if (y < 0) y = H - height - 20;
  GFX_Clamp(&x, 0, W - 1);
  GFX_Clamp(&y, 0, H - 1);
  kb->self = GUI_CreateWindow(&kb->window, "VirtualKeyboard", title, kKeyboardStyle, kb, x, y, width, height, parent, 0);
  return kb->self;
}

// Finds a square key size that suits the screen, then derives the window size from it. For letters
// on 320 x 240 the key area is 200 high, so k is min(20, 28) = 20; eleven columns give a width of
// 222, and five rows plus the title area give 20 * 5 + 2 + 40 = 142. A square screen counts as
// portrait.
void VKBD_GetDefaultPlacement(int32_t mode, int32_t W, int32_t H, int32_t* width, int32_t* height) {
  const int32_t extra = TextMode(mode) ? kTitleArea : 0;
  const int32_t area = H - extra;
  int32_t k;
  int32_t portrait;
  if (H < W) {
    k = std::min(W / 16, area / 7);
    portrait = 0;
  } else {
    k = std::min(area / 16, W / 7);
    portrait = 1;
  }
  k = std::max(k, 10);
  int32_t columns = 1, rows = 1;
  VKBD_GetLayoutDims(portrait, mode, &columns, &rows);
  k = std::clamp(k, 10, 32);
  int32_t w = std::max(std::min(k * columns + 2, W - 2), TextMode(mode) ? 150 : 64);
  // The width may have been limited or widened, so the key size is taken from it again before the
  // height. Numeric on 320 x 240 is widened from 102 to 150, which makes k 29 and the height 187.
  k = (w - 2) / columns;
  int32_t h = k * rows + 2 + extra;
  GFX_Clamp(&h, 72, H - 2);
  if (width) *width = w;
  if (height) *height = h;
}

// Recomputes the key area and stores orientation and grid size in the record, even when r is null.
// Orientation follows the key area below the title, not the screen. The result is 1 only if keys
// are at least 8 pixels in both directions.
int32_t VKBD_GetLayoutRect(VirtualKeyboard* kb, VkbdLayoutRect* r) {
  VkbdLayoutRect out{};
  out.top = TextMode(kb->mode) ? kTitleArea : 0;
  out.height = kb->window.clientHeight - out.top;
  out.width = kb->window.clientWidth;
  kb->portrait = out.height >= out.width ? 1 : 0;
  VKBD_GetLayoutDims(kb->portrait, kb->mode, &kb->columns, &kb->rows);
  out.keyWidth = out.width / kb->columns;
  out.keyHeight = out.height / kb->rows;
  if (r) *r = out;
  return out.keyWidth >= 8 && out.keyHeight >= 8 ? 1 : 0;
}

void VKBD_Show(VirtualKeyboard* kb, int32_t mode) {
  if (!kb) return;
  // A negative mode keeps the present layout.
  if (mode >= 0) VKBD_SetLayoutMode(kb, mode);
  GUI_ShowWindow(kb->self, 5);
  GUI_SetFocus(kb->self);
}

// Does nothing for the current mode, a mode out of range or a keyboard without a valid window.
void VKBD_SetLayoutMode(VirtualKeyboard* kb, int32_t mode) {
  if (!kb || !GUI_IsWindow(kb->self) || mode == kb->mode || mode < 0 || mode > VKBD_MODE_SYMBOLS) return;
  kb->mode = mode;
  const int32_t W = ScreenWidth(), H = ScreenHeight();
  int32_t width = 0, height = 0;
  VKBD_GetDefaultPlacement(mode, W, H, &width, &height);
  GuiWindow* w = kb->self;
  // Keeps the bottom right corner in place while the size changes. Going from letters at 94, 78
  // with 222 x 142 to numeric with 150 x 187 gives 166, 33, and the corner stays at 316, 220. The
  // cursor column always goes to the default corner instead.
  int32_t x = w->x + w->width - width, y = w->y + w->height - height;
  if (x > W - width - 4 || mode == VKBD_MODE_CURSOR_COLUMN) x = W - width - 4;
  if (y > H - height - 20 || mode == VKBD_MODE_CURSOR_COLUMN) y = H - height - 20;
  GFX_Clamp(&x, 0, W - 1);
  GFX_Clamp(&y, 0, H - 1);
  GUI_MoveWindow(w, x, y, width, height, 1);
  if (TextMode(mode)) {
    GUI_SetWindowStyle(w, w->style | GUI_WS_ICON);
    // Must follow the move, since the edit line's width is taken from the new client width.
    PlaceEditLine(kb);
    // Without a binding the edit line stays as it was, so changing the layout does not open one by
    // itself.
    if (kb->attachedEdit || kb->buffer) GUI_ShowWindow(EditLine(kb), 5);
  } else {
    GUI_SetWindowStyle(w, w->style & ~GUI_WS_ICON);
    GUI_ShowWindow(EditLine(kb), 0);
  }
  VKBD_GetLayoutRect(kb, nullptr);
}

// Replaces any earlier binding, including an attached field. The caller's buffer is kept by
// pointer and written on later edits, so it must outlive the binding. A null buffer hides the edit
// line, after which key codes go to the terminal.
int32_t VKBD_EditText(VirtualKeyboard* kb, const char* title, char* buffer, int32_t bufferSize, VkbdCallback callback) {
  if (!kb) return 0;
  GUI_SetWindowText(kb->self, title ? title : "Virtual Keyboard");
  kb->attachedEdit = nullptr;
  kb->buffer = buffer;
  kb->bufferSize = bufferSize;
  kb->callback = callback;
  if (buffer) {
    CopyIntoEditLine(kb, buffer, bufferSize);
    GUI_ShowWindow(EditLine(kb), 5);
    GUI_ShowWindow(kb->self, 5);
  } else {
    GUI_ShowWindow(EditLine(kb), 0);
  }
  Edit_SetCaret(&kb->editLine, 0);
  return 1;
}

// Drops any buffer and callback, then loads the field's text and caret into the edit line. A
// window that is not an edit control is read through its window text. The field pointer is kept
// for CopyBack, so the field must remain valid while attached.
int32_t VKBD_AttachToEdit(VirtualKeyboard* kb, const char* title, GuiWindow* edit) {
  if (!kb) return 0;
  GUI_SetWindowText(kb->self, title ? title : "Virtual Keyboard");
  kb->buffer = nullptr;
  kb->bufferSize = 0;
  kb->callback = nullptr;
  kb->attachedEdit = edit;
  if (edit) {
    if (GuiEdit* field = Edit_FromWindow(edit)) CopyIntoEditLine(kb, field->text, EDIT_TEXT_MAX + 1);
    else CopyIntoEditLine(kb, edit->text, GUI_TEXT_MAX + 1);
    GUI_ShowWindow(EditLine(kb), 5);
    GUI_ShowWindow(kb->self, 5);
    Edit_SetCaret(&kb->editLine, GUI_SendMessage(edit, GUI_WM_GETCARET, 0, 0));
  } else {
    GUI_ShowWindow(EditLine(kb), 0);
    Edit_SetCaret(&kb->editLine, 0);
  }
  return 1;
}

// ---- window procedure ----

int32_t VKBD_WndProc(GuiWindow* w, uint32_t message, GuiParam param1, GuiParam param2) {
  VirtualKeyboard* kb = KeyboardOf(w);
  if (!kb) return GUI_NOT_HANDLED;
  switch (message) {
    case GUI_WM_CREATE: return OnCreate(kb, w);
    case GUI_WM_SETFOCUS:
    case GUI_WM_KILLFOCUS: return 0;
    case GUI_WM_PAINT: VKBD_Paint(kb); return 0;
    // Closing only hides the window, so the binding and the layout survive until it is shown
    // again.
    case GUI_WM_CLOSE: Hide(kb); return 0;
    case GUI_WM_COMMAND: return OnCommand(kb, w, param1, param2);
    case GUI_WM_PENDOWN:
    case GUI_WM_PENMOVE:
    case GUI_WM_PENUP:
    case GUI_WM_DOUBLETAP: return VKBD_HandlePointer(kb, message, int32_t(param1), int32_t(param2));
    case GUI_WM_ENCODERDOWN:
    case GUI_WM_ENCODERUP:
    case GUI_WM_ENCODERDBLCLK: return VKBD_HandleEncoderButton(kb, message);
    case GUI_WM_ENCODERTURN: return VKBD_MoveCursor(kb, int32_t(param1), int32_t(param2));
    default: return GUI_NOT_HANDLED;
  }
}

// ---- keys ----

int32_t VKBD_KeyAt(VirtualKeyboard* kb, int32_t x, int32_t y, int32_t* row, int32_t* column) {
  VkbdLayoutRect r;
  VKBD_GetLayoutRect(kb, &r);
  for (int32_t j = 0; j < kb->rows; ++j) {
    const int32_t top = r.top + j * r.height / kb->rows;
    if (y < top || y >= top + r.keyHeight) continue;
    for (int32_t i = 0; i < kb->columns; ++i) {
      const int32_t left = i * r.width / kb->columns;
      if (x < left || x >= left + r.keyWidth) continue;
      if (row) *row = j;
      if (column) *column = i;
      return 1;
    }
  }
  return 0;
}

// Acts on the marked cell and returns at once if there is none. The code is first delivered as
// input, then checked for a keyboard command.
void VKBD_PressKey(VirtualKeyboard* kb) {
  const VkbdKey* key = KeyAt(kb, kb->pressedRow, kb->pressedColumn);
  if (!key) return;
  const int32_t code = key->code;
  int32_t character = 0, windowKey = 0;
  if (code >= 32 && code <= 47) character = code;
  else if (code == 12) character = '?';
  else if ((code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'))
    character = VKBD_ShiftChar(kb->capitals, code);
  else if (code < 256) windowKey = GUI_TranslateKey(code);
  // A callback that returns 0 has consumed the character, so neither the edit line nor the
  // terminal gets it.
  if (character && kb->callback && kb->callback(kb->self, GUI_WM_CHAR, code, 0) == 0) {
    ClearPress(kb);
    return;
  }
  if (GUI_IsWindowVisible(EditLine(kb))) {
    if (character) {
      GUI_SendMessage(EditLine(kb), GUI_WM_CHAR, character, 0);
    } else if (windowKey) {
      GUI_SendMessage(EditLine(kb), GUI_WM_KEYDOWN, windowKey, 0);
      GUI_SendMessage(EditLine(kb), GUI_WM_KEYUP, windowKey, 0);
    }
  } else if (code >= 1 && code <= 255) {
    KEY_PutKey(uint8_t(code));
  }
  switch (code) {
    case VKBD_CMD_HIDE: Hide(kb); break;
    case VKBD_CMD_NEXT_LAYOUT: NextLayout(kb); break;
    case VKBD_CMD_CAPITALS: kb->capitals = !kb->capitals; break;
    case VKBD_CMD_REQUEST1:
    case VKBD_CMD_REQUEST2:
      VKBD_PendingRequest = code;
      Hide(kb);
      VKBD_SetLayoutMode(kb, VKBD_MODE_NUMERIC);
      break;
    default: break;
  }
  ClearPress(kb);
}

int32_t VKBD_HandlePointer(VirtualKeyboard* kb, uint32_t message, int32_t x, int32_t y) {
  GuiWindow* w = kb->self;
  GUI_BringToTop(w);
  // A double tap is handled before the hit test, because it can reopen a hidden keyboard, provided
  // enabled is set.
  if (message == GUI_WM_DOUBLETAP) {
    if (!GUI_IsWindowVisible(w) && kb->enabled) {
      GUI_ShowWindow(w, 5);
      return 0;
    }
    return GUI_NOT_HANDLED;
  }
  int32_t cx = 0, cy = 0, row = -1, column = -1;
  GUI_ScreenToClient(w, x, y, &cy, &cx);
  if (!VKBD_KeyAt(kb, cx, cy, &row, &column)) return GUI_NOT_HANDLED;
  const VkbdKey* key = KeyAt(kb, row, column);
  switch (message) {
    case GUI_WM_PENDOWN:
      kb->pressedRow = kb->cursorRow = row;
      kb->pressedColumn = kb->cursorColumn = column;
      kb->cursorShown = 0;
      if (key && key->code == VKBD_CMD_MOVE) {
        // Stores the window origin relative to the pen, so the grabbed point stays under it. A
        // window at 94 grabbed at 100 gives -6, and a pen at 130 then puts the window at 124.
        kb->dragOffsetX = w->x - x;
        kb->dragOffsetY = w->y - y;
      }
      break;
    case GUI_WM_PENMOVE:
      // Sliding onto another key cancels the press for good; coming back does not mark it again.
      if (!IsPressed(kb, row, column)) ClearPress(kb);
      if (key && key->code == VKBD_CMD_MOVE) {
        int32_t nx = x + kb->dragOffsetX, ny = y + kb->dragOffsetY;
        GFX_Clamp(&nx, 0, ScreenWidth() - w->width - 1);
        GFX_Clamp(&ny, 0, ScreenHeight() - w->height - 1);
        GUI_MoveWindow(w, nx, ny, -1, -1, 1);
      }
      break;
    case GUI_WM_PENUP:
      // The top left cell holds the hide command in every layout, so a release there hides the
      // keyboard even if the press began elsewhere.
      if (row == 0 && column == 0) {
        ClearPress(kb);
        Hide(kb);
      } else if (IsPressed(kb, row, column)) {
        VKBD_PressKey(kb);
      }
      break;
    default: break;
  }
  return 0;
}

// Pressing marks the cell under the cursor and releasing carries it out. A turn in between clears
// the mark in VKBD_MoveCursor, so that release does nothing. On the top left cell the action still
// takes place, but the message is reported as not handled.
int32_t VKBD_HandleEncoderButton(VirtualKeyboard* kb, uint32_t message) {
  const bool topLeft = kb->cursorRow == 0 && kb->cursorColumn == 0;
  switch (message) {
    case GUI_WM_ENCODERDOWN:
      kb->pressedRow = kb->cursorRow;
      kb->pressedColumn = kb->cursorColumn;
      GUI_BringToTop(kb->self);
      return topLeft ? GUI_NOT_HANDLED : 0;
    case GUI_WM_ENCODERUP:
      if (!IsPressed(kb, kb->cursorRow, kb->cursorColumn)) return GUI_NOT_HANDLED;
      VKBD_PressKey(kb);
      return topLeft ? GUI_NOT_HANDLED : 0;
    default:
      if (!GUI_IsWindowVisible(kb->self) && kb->enabled) {
        GUI_ShowWindow(kb->self, 5);
        return 0;
      }
      return GUI_NOT_HANDLED;
  }
}

int32_t VKBD_MoveCursor(VirtualKeyboard* kb, int32_t steps, int32_t buttonState) {
  if (!GUI_IsWindowVisible(kb->self)) return GUI_NOT_HANDLED;
  ClearPress(kb);
  VKBD_GetLayoutRect(kb, nullptr);
  const int32_t columns = std::max(kb->columns, 1), rows = std::max(kb->rows, 1);
  // With the button bit set the cursor moves by rows and stops at the edges through the clamp
  // below. Otherwise it runs through the cells and wraps: in an 11 x 5 grid one step back from
  // cell 0 gives -1, then 54, which is row 4, column 10.
  if (buttonState & 1) {
    kb->cursorRow += steps;
  } else {
    const int32_t count = columns * rows;
    int32_t index = (kb->cursorRow * columns + kb->cursorColumn + steps) % count;
    if (index < 0) index += count;
    kb->cursorRow = index / columns;
    kb->cursorColumn = index % columns;
  }
  kb->cursorRow = std::clamp(kb->cursorRow, 0, rows - 1);
  kb->cursorColumn = std::clamp(kb->cursorColumn, 0, columns - 1);
  kb->cursorShown = 1;
  if (kb->cursorRow == 0 && kb->cursorColumn == 0) GUI_SetFocus(kb->self);
  return 0;
}

// ---- painting ----

void VKBD_Paint(VirtualKeyboard* kb) {
  GuiWindow* w = &kb->window;
  GfxCanvas* c = GUI_BeginPaint(w, nullptr);
  if (!c) return;
  if (TextMode(kb->mode) && w->text[0]) GFX_DrawTextAnsi(c, 20, 2, kBlack, GFX_NO_COLOR, w->text);
  VkbdLayoutRect r;
  VKBD_GetLayoutRect(kb, &r);
  for (int32_t i = 0; i <= kb->columns; ++i) GFX_VLine(c, i * r.width / kb->columns, r.top, r.height, kBlack);
  for (int32_t j = 0; j <= kb->rows; ++j) GFX_HLine(c, 0, r.top + j * r.height / kb->rows, r.width, kBlack);
  const VkbdKey* layout = VKBD_GetLayout(kb->portrait, kb->mode);
  for (int32_t j = 0; j < kb->rows; ++j)
    for (int32_t i = 0; i < kb->columns; ++i) {
      // The cell starts one pixel past its grid line: at key width 20 the line is at 0, the fill
      // runs from 1 to 19, and the next line is at 20.
      const int32_t left = i * r.width / kb->columns + 1, top = r.top + j * r.height / kb->rows + 1;
      uint32_t text = kBlack, fill = kWhite;
      // A pressed key takes its colours before the encoder cursor is considered.
      if (IsPressed(kb, j, i)) text = kWhite, fill = kBlack;
      else if (kb->cursorShown && kb->cursorRow == j && kb->cursorColumn == i) text = kWhite, fill = kCursorFill;
      DrawKey(kb, c, layout[j * kb->columns + i], left, top, left + r.keyWidth - 2, top + r.keyHeight - 2, text, fill);
    }
  // DrawKey selects its own fonts, so the window's font is put back.
  GFX_SetFont(c, w->font, w->fontParam);
}

void VKBD_ResetModule() {
  VKBD_Keyboard = VirtualKeyboard{};
  VKBD_PendingRequest = 0;
}

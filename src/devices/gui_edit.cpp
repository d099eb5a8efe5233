/*
 * Implements a one-line text field whose text lives in the GuiEdit record, apart from the window's
 * own shorter text. Edit_WndProc passes keys, characters, pen taps and encoder events to the
 * functions below, which change the text, the caret and the edit mode and report to the parent
 * through Notify. The caret is a character index from 0 to the text length, where the length means
 * appending. Painting and pen taps treat all characters as equally wide, so both depend on the
 * measured charWidth.
 */
#include "devices/gui_edit.h"

#include "devices/gui_button.h"
#include "devices/vkbd.h"
#include "base/common_text.h"

namespace {

constexpr uint32_t kFocusBackground = 0x7BFF;
constexpr uint32_t kEditModeBackground = 0x7FFF;
constexpr uint32_t kFocusFrame = 0x001F;
constexpr int32_t kIconArea = 20;  // the keyboard icon's strip at the right end

const GuiWindowClass kEditClass = {44, 0, Edit_WndProc, 0, 0, nullptr, 0xC61F, 0, 8, 0, "Edit"};

int32_t Length(const GuiEdit* e) { return StrLenBounded(e->text, EDIT_TEXT_MAX); }
bool HasFocus(const GuiEdit* e) { return GUI_GetFocus() == &e->window; }
void Notify(GuiEdit* e, int32_t code) { GUI_NotifyParent(&e->window, code); }

// The width of "Q" stands for every column, and the font is set first because the measurement
// depends on it.
void MeasureCharWidth(GuiEdit* e, GfxCanvas* c) {
  if (!c) return;
  GFX_SetFont(c, e->window.font, e->window.fontParam);
  e->charWidth = GFX_TextWidth(c, "Q");
}

// Key codes that insert a character, and the character.
struct KeyChar {
  int32_t key;
  char character;
};
constexpr KeyChar kInsertKeys[] = {
    {32, ' '}, {106, '*'}, {107, '+'}, {187, '+'}, {109, '-'}, {189, '-'},
    {110, '.'}, {190, '.'}, {111, '/'}, {188, ','},
};

int32_t InsertAndNotify(GuiEdit* e, int32_t character) {
  const int32_t r = Edit_InsertChar(e, character);
  if (r == 0) Notify(e, EDIT_NOTIFY_CHANGE);
  return r;
}

int32_t ButtonDown(GuiEdit* e, GuiParam point) {
  GuiWindow* w = &e->window;
  // The first tap only takes the focus; placing the caret or opening the keyboard needs another
  // tap on the focused field.
  if (!HasFocus(e)) {
    GUI_SetFocus(w);
    return GUI_NOT_HANDLED;
  }
  // The casts keep the sign of each 16-bit half. A point of 0x0014002B gives x 43 and y 20.
  const int32_t x = int16_t(point & 0xFFFF), y = int16_t((point >> 16) & 0xFFFF);
  const int32_t cw = w->clientWidth, ch = w->clientHeight;
  if ((w->style & GUI_ES_KEYBOARD) && x > cw - kIconArea && x < cw - 1 && y > 0 && y < ch - 1) {
    VKBD_AttachToEdit(&VKBD_Keyboard, nullptr, w);
    return 0;
  }
  if (e->charWidth > 0) {
    // Inverse of the caret position in Edit_Paint: x 43 with 8-pixel characters gives (43 - 3) / 8
    // = 5. A column equal to the length puts the caret behind the last character; taps further
    // right are left unhandled.
    const int32_t column = (x - 3) / e->charWidth;
    if (column >= 0 && column <= Length(e)) {
      e->editing = 1;
      e->selectionLength = 0;
      Edit_SetCaret(e, column);
      return 0;
    }
  }
  return GUI_NOT_HANDLED;
}

// Unlike a button's, the colours stay the window's: the text is drawn on its background.
void Erase(GuiEdit* e, GfxCanvas* c) {
  GuiWindow* w = &e->window;
  uint32_t bg = w->windowClass->bgColor;
  // The edit mode shows only while the field has the focus.
  if (HasFocus(e)) bg = e->editing ? kEditModeBackground : kFocusBackground;
  GUI_EraseBackground(w, c, w->windowClass->textColor, bg, 0);
}

}  // namespace

GuiEdit* Edit_FromWindow(GuiWindow* w) {
  // The class check must come before the cast, because the data of another class's window is not a
  // GuiEdit.
  return GUI_IsWindowOfClass(w, "Edit") ? static_cast<GuiEdit*>(w->data) : nullptr;
}

GuiWindow* Edit_Create(GuiEdit* e, const char* text, int32_t id, uint32_t style, GuiWindow* parent, int32_t x,
                       int32_t y, int32_t width, int32_t height) {
  // Both checks come before the record is wiped, so a failed registration leaves the caller's
  // record untouched.
  if (!e || !GUI_RegisterClass(&kEditClass)) return nullptr;
  *e = GuiEdit{};
  StrCopyBounded(e->text, text ? text : "", EDIT_TEXT_MAX + 1);
  GuiWindow* w = GUI_CreateWindow(&e->window, "Edit", text, style, e, x, y, width, height, parent, 0);
  e->self = w;
  if (w) GUI_SetWindowId(w, id);
  return w;
}

int32_t Edit_WndProc(GuiWindow* w, uint32_t message, GuiParam param1, GuiParam param2) {
  GuiEdit* e = static_cast<GuiEdit*>(w->data);
  if (!e) return GUI_NOT_HANDLED;
  const bool visible = GUI_IsWindowVisible(w) != 0;
  switch (message) {
    case GUI_WM_CREATE: MeasureCharWidth(e, GUI_GetClientCanvas(w)); return 0;
    case GUI_WM_DESTROY:
      // The keyboard must not keep writing into a field that is gone.
      if (VKBD_Keyboard.attachedEdit == w) VKBD_AttachToEdit(&VKBD_Keyboard, nullptr, nullptr);
      return GUI_NOT_HANDLED;
    case GUI_WM_SETFOCUS:
    case GUI_WM_KILLFOCUS: return 0;
    case GUI_WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(param1);
      // A text must be shorter than EDIT_TEXT_MAX to be accepted, although typing can fill the
      // field to exactly that length.
      if (!text || StrLenBounded(text, EDIT_TEXT_MAX) >= EDIT_TEXT_MAX) return 0;
      StrCopyBounded(e->text, text, EDIT_TEXT_MAX + 1);
      // The new text may be shorter, so the caret is clamped again: caret 8 with a 3-character
      // text becomes 3.
      Edit_SetCaret(e, e->caret);
      return 1;
    }
    case GUI_WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(param1);
      // param2 is the buffer size; below 2 there is no room for a character and the terminator.
      if (!buffer || param2 < 2) return 0;
      StrCopyBounded(buffer, e->text, param2 > EDIT_TEXT_MAX + 1 ? EDIT_TEXT_MAX + 1 : int32_t(param2));
      return StrLenBounded(buffer, EDIT_TEXT_MAX);
    }
    case GUI_WM_PAINT: Edit_Paint(e); return 0;
    case GUI_WM_ERASEBKGND: Erase(e, reinterpret_cast<GfxCanvas*>(param1)); return 0;
    case GUI_WM_GETCARET: return e->caret;
    case GUI_WM_SETCARET: Edit_SetCaret(e, int32_t(param1)); return 1;
    case GUI_WM_GETCHECK:
    case GUI_WM_SETCHECK: return Button_CheckState(w, message, param1);
    case GUI_WM_KEYDOWN: return visible ? Edit_KeyDown(e, int32_t(param1)) : GUI_NOT_HANDLED;
    case GUI_WM_CHAR: return visible ? InsertAndNotify(e, int32_t(param1)) : GUI_NOT_HANDLED;
    case GUI_WM_COMMAND: {
      GuiWindow* from = reinterpret_cast<GuiWindow*>(param2);
      // Passes on the notification code of another window as this field's own: param1 0x00050007
      // sends code 5. Commands from the parent or the field itself are not passed on.
      if (from != w->parent && from != w) Notify(e, int32_t((param1 >> 16) & 0xFFFF));
      return GUI_NOT_HANDLED;
    }
    case GUI_WM_BUTTONDOWN: return visible ? ButtonDown(e, param2) : GUI_NOT_HANDLED;
    case GUI_WM_BUTTONUP:
      if (!visible || !HasFocus(e)) return GUI_NOT_HANDLED;
      Notify(e, EDIT_NOTIFY_CLICK);
      return 0;
    case GUI_WM_ENCODERDOWN:
    case GUI_WM_ENCODERUP:
    case GUI_WM_ENCODERDBLCLK: return visible ? Edit_EncoderButton(e, message) : GUI_NOT_HANDLED;
    case GUI_WM_ENCODERTURN: return visible ? Edit_EncoderTurn(e, int32_t(param1), int32_t(param2)) : GUI_NOT_HANDLED;
    default: return GUI_NOT_HANDLED;
  }
}

void Edit_SetCaret(GuiEdit* e, int32_t position) {
  const int32_t length = Length(e);
  if (position > length) position = length;
  if (position < 0) position = 0;
  e->caret = position;
  // The selection may not reach past the text: length 5, caret 3 and selection 4 leave 2.
  if (e->selectionLength > length - position) e->selectionLength = length - position;
  if (e->selectionLength < 0) e->selectionLength = 0;
}

int32_t Edit_InsertChar(GuiEdit* e, int32_t character) {
  if (character < 32) return GUI_NOT_HANDLED;
  const int32_t length = Length(e);
  Edit_SetCaret(e, e->caret);
  // Typing inside the text overwrites instead of shifting: "ABC" with caret 1 and 'x' becomes
  // "AxC" with caret 2. At the end the character is appended with a new terminator, which lands at
  // index EDIT_TEXT_MAX at most. A full field ignores the character but still returns 0.
  if (e->caret < length) {
    e->text[e->caret++] = char(character);
  } else if (length < EDIT_TEXT_MAX) {
    e->text[length] = char(character);
    e->text[length + 1] = 0;
    e->caret = length + 1;
  }
  return 0;
}

int32_t Edit_DeleteBack(GuiEdit* e) {
  const int32_t length = Length(e);
  if (e->caret > length) e->caret = length;
  if (e->caret > 0) --e->caret;
  // Shifts the rest left, terminator included: "ABCD" with caret 2 becomes "ACD" with caret 1.
  if (e->caret < length)
    for (int32_t i = e->caret; i < length; ++i) e->text[i] = e->text[i + 1];
  return 0;
}

int32_t Edit_KeyDown(GuiEdit* e, int32_t key) {
  switch (key) {
    case GUI_VK_BACK:
      Edit_DeleteBack(e);
      Notify(e, EDIT_NOTIFY_CHANGE);
      return 0;
    case GUI_VK_RETURN:
      Notify(e, EDIT_NOTIFY_CLICK);
      Notify(e, EDIT_NOTIFY_ENTER);
      return 0;
    case GUI_VK_END: Edit_SetCaret(e, Length(e)); return 0;
    case GUI_VK_HOME: Edit_SetCaret(e, 0); return 0;
    case GUI_VK_LEFT:
      if (e->caret > 0) Edit_SetCaret(e, e->caret - 1);
      return 0;
    // No upper check is needed here, since Edit_SetCaret stops at the text length.
    case GUI_VK_RIGHT: Edit_SetCaret(e, e->caret + 1); return 0;
    default: break;
  }
  if (key >= '0' && key <= '9') return InsertAndNotify(e, key);
  // Letter keys arrive as capital codes and are inserted in lower case: 65 becomes 'a'.
  if (key >= 'A' && key <= 'Z') return InsertAndNotify(e, key + ('a' - 'A'));
  for (const KeyChar& k : kInsertKeys)
    if (k.key == key) return InsertAndNotify(e, k.character);
  return GUI_NOT_HANDLED;
}

int32_t Edit_EncoderButton(GuiEdit* e, uint32_t message) {
  switch (message) {
    case GUI_WM_ENCODERDOWN:
      // Each press in edit mode steps the caret right, and a press at the end leaves the mode: in
      // "AB" from caret 0, the third press ends editing.
      if (e->editing) {
        if (e->caret < Length(e)) ++e->caret;
        else e->editing = 0;
      }
      return 0;
    case GUI_WM_ENCODERUP: Notify(e, EDIT_NOTIFY_CLICK); return 0;
    default: e->editing = !e->editing; return GUI_NOT_HANDLED;
  }
}

int32_t Edit_EncoderTurn(GuiEdit* e, int32_t steps, int32_t buttonState) {
  // With bit 0 of the button state clear, a turn changes the character in edit mode and otherwise
  // moves the focus; with it set, a turn moves the caret, but only in edit mode.
  if (!(buttonState & 1)) {
    if (e->editing) {
      Edit_CycleChar(e, steps);
      Notify(e, EDIT_NOTIFY_CHANGE);
      return 0;
    }
    return GUI_NextFocus(&e->window, steps) ? 0 : GUI_NOT_HANDLED;
  }
  if (!e->editing) return GUI_NOT_HANDLED;
  Edit_SetCaret(e, e->caret + steps);
  return 0;
}

void Edit_CycleChar(GuiEdit* e, int32_t steps) {
  const bool numeric = (e->window.style & GUI_ES_NUMERIC) != 0, up = steps >= 0;
  const int32_t length = Length(e);
  // Behind the last character a turn appends a starting character, whatever the step count. The
  // caret stays on it, so the next turn cycles it: an empty field gives "A", then "B".
  if (e->caret >= length) {
    if (length < EDIT_TEXT_MAX) {
      e->text[length] = numeric ? (up ? '0' : '9') : (up ? 'A' : 'Z');
      e->text[length + 1] = 0;
    }
    return;
  }
  const int32_t c = uint8_t(e->text[e->caret]), n = c + steps;
  auto within = [n](int32_t low, int32_t high) { return n >= low && n <= high; };
  int32_t result;
  // A step beyond a group lands on a fixed entry character and drops the excess, so 'Y' plus 3
  // gives 'a'. Turning up without the numeric style runs from capitals to small letters, digits,
  // space and back to 'A'. With it, '9' stays put going up and '0' turns into a space going down.
  if (c >= '0' && c <= '9') result = within('0', '9') ? n : numeric ? (up ? '9' : ' ') : (up ? ' ' : 'z');
  else if (c >= 'A' && c <= 'Z') result = within('A', 'Z') ? n : numeric ? (up ? '0' : '9') : (up ? 'a' : '9');
  else if (c >= 'a' && c <= 'z') result = within('a', 'z') ? n : numeric ? (up ? '0' : '9') : (up ? '0' : 'Z');
  else result = numeric ? '0' : 'A';
  e->text[e->caret] = char(result);
}

void Edit_Paint(GuiEdit* e) {
  GuiWindow* w = &e->window;
  GfxCanvas* c = GUI_BeginPaint(w, nullptr);
  if (!c) return;
  const int32_t cw = w->clientWidth, ch = w->clientHeight;
  const bool focused = HasFocus(e);
  const uint32_t frame = focused ? kFocusFrame : w->windowClass->textColor;
  // Refreshed at every paint, because the caret below and the next pen tap both use it.
  e->charWidth = GFX_TextWidth(c, "Q");
  const int32_t textY = (ch - 1 - GFX_TextHeight(c, "Q")) / 2 + 1;
  if (e->text[0]) GFX_DrawText(c, 3, textY, w->textColor, w->bgColor, e->text, -1);
  // The icon starts where the strip tested in ButtonDown begins, so the two must change together.
  if ((w->style & GUI_ES_KEYBOARD) && cw - kIconArea > 0)
    GFX_DrawImage(c, cw - kIconArea, (ch - 17) / 2 + 1, 16, 16, VKBD_KeyboardIcon);
  const int32_t caretX = e->caret * e->charWidth + 3;
  if (focused) {
    // Redraws the character under the caret on another background, or a space behind the text. The
    // cell is skipped if it would reach the right frame: with a client width of 120 and 8-pixel
    // characters, caret 13 at x 107 is the last one shown.
    if (e->editing && caretX + e->charWidth < cw - 1) {
      const char under = e->caret < Length(e) ? e->text[e->caret] : ' ';
      GFX_DrawText(c, caretX, textY, w->textColor, kFocusBackground, &under, 1);
    }
    GFX_DrawRect(c, 2, 2, cw - 3, ch - 3, frame);
  }
  GFX_DrawRect(c, 1, 1, cw - 2, ch - 2, frame);
  if (caretX + e->charWidth < cw - 1) GFX_HLine(c, caretX, ch - 4, e->charWidth, frame);
}

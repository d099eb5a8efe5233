/*
 * Implements a push button that doubles as a check box, driven by the messages that reach
 * Button_WndProc. Enter, pen releases and encoder releases end in Click, which toggles the check
 * bit where the style asks for it and then notifies the parent. Erasing picks colours by focus and
 * enabled state and stores them in the window, and Button_Paint draws the text with that stored
 * pair. The GuiButton record is the window's data, so it must live as long as the window.
 */
#include "devices/gui_button.h"

#include <algorithm>

namespace {

constexpr uint32_t kFocusBackground = 0x7BFF;
constexpr uint32_t kDisabledText = 0x7BEF;
constexpr uint32_t kDisabledBackground = 0xC61A;
constexpr uint32_t kFocusFrame = 0x001F;

const GuiWindowClass kButtonClass = {44, 0, Button_WndProc, 0, 0, nullptr, 0xC61F, 0, 8, 0, "Button"};

GuiButton* ButtonOf(GuiWindow* w) { return static_cast<GuiButton*>(w->data); }
bool IsCheckBox(const GuiWindow* w) { return (w->style & GUI_BS_CHECKBOX) != 0; }
bool HasFocus(const GuiWindow* w) { return GUI_GetFocus() == w; }

// The check bit flips before the parent is told, so a parent that asks for the state inside its
// handler gets the new one. Only bit 0 changes: 2 becomes 3, then 2 again.
int32_t Click(GuiWindow* w) {
  if (IsCheckBox(w)) w->state ^= 1u;
  GUI_NotifyParent(w, 0);
  return 0;
}

void Erase(GuiWindow* w, GfxCanvas* c) {
  uint32_t fg = w->windowClass->textColor, bg = w->windowClass->bgColor;
  if (HasFocus(w)) bg = kFocusBackground;
  // Tested after the focus, so the disabled colours win when both apply.
  if (w->style & GUI_WS_DISABLED) {
    fg = kDisabledText;
    bg = kDisabledBackground;
  }
  GUI_EraseBackground(w, c, fg, bg, 1);
}

}  // namespace

GuiWindow* GUI_CreateButton(GuiButton* b, const char* text, int32_t id, const uint8_t* image, uint32_t style,
                            GuiWindow* parent, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!b || !GUI_RegisterClass(&kButtonClass)) return nullptr;
  b->image = image;
  GuiWindow* w = GUI_CreateWindow(&b->window, "Button", text, style, b, x, y, width, height, parent, 0);
  b->self = w;
  if (w) GUI_SetWindowId(w, id);
  return w;
}

GuiWindow* GUI_CreateCheckBox(GuiButton* b, const char* text, int32_t id, GuiWindow* parent, int32_t x, int32_t y,
                              int32_t width, int32_t height, int32_t checked) {
  // The style is GUI_WS_CHILD, GUI_WS_VISIBLE and GUI_BS_CHECKBOX plus 0x100, an image-centring
  // bit that Button_Paint ignores without an image.
  GuiWindow* w = GUI_CreateButton(b, text, id, nullptr, 0x50000102u, parent, x, y, width, height);
  if (w) GUI_SendMessage(w, GUI_WM_SETCHECK, checked ? 1 : 0, 0);
  return w;
}

int32_t Button_CheckState(GuiWindow* w, uint32_t message, GuiParam param1) {
  if (!IsCheckBox(w)) return 0;
  if (message == GUI_WM_GETCHECK) return int32_t(w->state & 3u);
  w->state = (w->state & ~3u) | (uint32_t(param1) & 3u);
  return 0;
}

int32_t Button_WndProc(GuiWindow* w, uint32_t message, GuiParam param1, GuiParam param2) {
  GuiButton* b = ButtonOf(w);
  if (!b) return GUI_NOT_HANDLED;
  const bool visible = GUI_IsWindowVisible(w) != 0;
  switch (message) {
    case GUI_WM_CREATE: b->pressed = 0; return 0;
    case GUI_WM_SETFOCUS:
    case GUI_WM_KILLFOCUS: return 0;
    case GUI_WM_PAINT: Button_Paint(b); return 0;
    case GUI_WM_ERASEBKGND: Erase(w, reinterpret_cast<GfxCanvas*>(param1)); return 0;
    case GUI_WM_GETCHECK:
    case GUI_WM_SETCHECK: return Button_CheckState(w, message, param1);
    case GUI_WM_KEYDOWN: return visible && param1 == GUI_VK_RETURN ? Click(w) : GUI_NOT_HANDLED;
    case GUI_WM_BUTTONDOWN:
      // The press takes the focus because the release below clicks only while the focus is within
      // the button.
      if (visible && !GUI_IsFocusWithin(w)) GUI_SetFocus(w);
      return GUI_NOT_HANDLED;
    case GUI_WM_BUTTONUP: return visible && GUI_IsFocusWithin(w) ? Click(w) : GUI_NOT_HANDLED;
    case GUI_WM_ENCODERDOWN:
      if (!visible) return GUI_NOT_HANDLED;
      b->pressed = 1;
      return 0;
    case GUI_WM_ENCODERUP:
      if (!visible) return GUI_NOT_HANDLED;
      // A release without a press on this button is consumed but does not click. The flag is
      // cleared first, so parent code run by the notification finds the press finished.
      if (b->pressed) {
        b->pressed = 0;
        Click(w);
      }
      return 0;
    case GUI_WM_ENCODERTURN:
      if (visible && !(w->style & GUI_WS_NOENCODERKEYS)) return GUI_NextFocus(w, int32_t(param1)) ? 0 : GUI_NOT_HANDLED;
      return GUI_NOT_HANDLED;
    default: (void)param2; return GUI_NOT_HANDLED;
  }
}

void Button_Paint(GuiButton* b) {
  GuiWindow* w = &b->window;
  GfxCanvas* c = GUI_BeginPaint(w, nullptr);
  if (!c) return;
  const int32_t cw = w->clientWidth, ch = w->clientHeight, W = cw - 4, H = ch - 4;
  const bool focused = HasFocus(w), checkBox = IsCheckBox(w);
  const uint32_t frame = focused ? kFocusFrame : w->windowClass->textColor;
  if (focused || !checkBox) GFX_DrawRect(c, 1, 1, cw - 2, ch - 2, frame);
  int32_t iw = 0, ih = 0;
  const bool image = (w->style & GUI_BS_IMAGE) && b->image;
  if (image) {
    GFX_GetImageSize(b->image, &iw, &ih);
    iw = std::min(iw, W), ih = std::min(ih, H);
  }
  int32_t gap = 4, tw = 0, th = 0;
  const bool hasText = w->text[0] != 0;
  if (hasText) {
    GFX_TextExtent(c, w->text, -1, &tw, &th);
    // Spare width is halved and capped at 4 pixels. With a client width of 60, W is 56: a 50-pixel
    // text on a plain button gives (56 - 50 - 4) / 2 = 1, a 30-pixel one gives 11, cut to 4.
    gap = W - tw - (image ? 12 : 4) - (checkBox ? H : 0);
    gap = std::min(gap / 2, 4);
  }
  int32_t x = 1;
  if (checkBox) {
    // For a client height of 20, H is 16 and s is 14: the box spans 2 to 15 and the mark 5 to 12,
    // three pixels in on each side.
    const int32_t s = H - 2;
    GFX_FillRect(c, 2, 2, 1 + s, 1 + s, 0xFFFF);
    GFX_DrawRect(c, 2, 2, 1 + s, 1 + s, 0x0000);
    if (w->state & 1u) GFX_FillRect(c, 5, 5, s - 2, s - 2, 0x0000);
    x += s + gap;
  }
  if (image) {
    const int32_t y = (H - ih) / 2 + 2;
    if ((w->style & GUI_BS_CENTER_IMAGE) && !hasText) x += (W - iw + 1) / 2 + 1;
    else x = std::min(gap, y);
    GFX_DrawImage(c, x, y, iw, ih, b->image);
    x += iw + gap;
  } else if (!checkBox) {
    if (W > tw) x = (W - tw) / 2;
    else x += gap;
  }
  if (hasText) {
    if (cw - tw - 2 > 0) x = std::min(x, cw - tw - 2);
    GFX_DrawText(c, x, (H - th) / 2 + 2, w->textColor, w->bgColor, w->text, -1);
  }
  // Drawn last, one pixel inside the first frame, so image and text cannot cover it.
  if (focused) GFX_DrawRect(c, 2, 2, cw - 3, ch - 3, frame);
}

// Painting of the window system: the window's canvas over the LCD frame buffer,
// set to the whole window or to its client area, and the repaint of every
// visible window on each display update.
#include "devices/gui.h"
#include "devices/gui_internal.h"
#include "display/lcd/lcd_driver.h"

namespace {

constexpr uint32_t kHighlight = 0x001F;
constexpr int32_t kMaxIconSide = 32;

// Each window has a single canvas that both modes share. Asking for one mode therefore changes the
// area behind a pointer obtained earlier for the other.
GfxCanvas* PlaceCanvas(GuiWindow* w, int32_t mode) {
  if (!GUI_ValidateWindow(w) || w->canvas.endMarker != GFX_CANVAS_MARKER) return nullptr;
  int32_t x = 0, y = 0;
  GUI_GetScreenOrigin(w, &x, &y);
  GfxCanvas& c = w->canvas;
  if (mode == 1) {
    c.originX = x + w->borderX;
    c.originY = y + w->borderY;
    c.width = w->clientWidth;
    c.height = w->clientHeight;
  } else {
    c.originX = x;
    c.originY = y;
    // The outer size is rebuilt from the client size: 98 with a border of 1 on each side gives
    // 100.
    c.width = w->clientWidth + 2 * w->borderX;
    c.height = w->clientHeight + 2 * w->borderY;
  }
  GFX_ResetClip(&c);
  w->canvasMode = mode;
  return &c;
}

// The class icon top left, with the focus frame around it.
void DrawClassIcon(GuiWindow* w) {
  GfxCanvas* c = GUI_GetWindowCanvas(w);
  if (!c) return;
  const int32_t b = w->borderX;
  int32_t iw = 16, ih = 16;
  GUI_ClassIconSize(w, &iw, &ih);
  if (const uint8_t* icon = w->windowClass->icon)
    GFX_DrawImage(c, b + 1, b + 1, kMaxIconSide, kMaxIconSide, icon);
  if (GuiState.focus == w) GFX_DrawRect(c, b, b, b + iw + 1, b + ih + 1, kHighlight);
}

}  // namespace

GfxCanvas* GUI_GetWindowCanvas(GuiWindow* w) { return PlaceCanvas(w, 0); }
GfxCanvas* GUI_GetClientCanvas(GuiWindow* w) { return PlaceCanvas(w, 1); }

GfxCanvas* GUI_BeginPaint(GuiWindow* w, GfxCanvas** out) {
  // Switches to the whole window, so a paint handler that calls this draws in outer coordinates
  // even though GUI_RedrawWindow passed it the client canvas.
  GfxCanvas* c = GUI_GetWindowCanvas(w);
  if (c) {
    c->fg = w->textColor;
    c->bg = w->bgColor;
    GFX_SetFont(c, w->font, w->fontParam);
    c->lineWidth = 1;
    c->dashPattern = 0xFFFFFFFFu;
    GFX_ResetClip(c);
  }
  if (out) *out = c;
  return c;
}

void GUI_EndPaint(GuiWindow*, GfxCanvas*) {}

GuiWindow* GUI_ResetDesktopCanvas() {
  if (!GuiState.running) GUI_Init();
  GuiWindow& d = GuiState.desktop;
  d.width = d.clientWidth = LCD_GetWidth();
  d.height = d.clientHeight = LCD_GetHeight();
  GFX_InitScreenCanvas(&d.canvas);
  d.canvas.fg = 0x0000;
  d.canvas.bg = 0xFFFF;
  d.canvasMode = 0;
  return &d;
}

int32_t GUI_RedrawWindow(GuiWindow* w) {
  if (!GUI_ValidateWindow(w)) return 0;
  const bool visible = (w->style & GUI_WS_VISIBLE) != 0;
  if (!visible && !w->firstChild) return 0;
  int32_t painted = 0;
  if (visible) {
    if (GfxCanvas* whole = GUI_GetWindowCanvas(w)) {
      // The background needs the whole-window canvas and the contents the client one. As both are
      // the same object, the client canvas may be requested only after the erase is done.
      GUI_SendMessagePtr(w, GUI_WM_ERASEBKGND, reinterpret_cast<GuiParam>(whole), nullptr);
      if (GfxCanvas* client = GUI_GetClientCanvas(w))
        GUI_SendMessagePtr(w, GUI_WM_PAINT, reinterpret_cast<GuiParam>(client), nullptr);
      painted = 1;
    }
  }
  // Under a hidden window, visible windows without the child style are still painted; true
  // children are skipped with it.
  for (GuiWindow* c = w->firstChild; c; c = c->nextSibling)
    if ((c->style & GUI_WS_VISIBLE) && (!(c->style & GUI_WS_CHILD) || visible)) painted |= GUI_RedrawWindow(c);
  // Comes after the children so that they cannot cover the icon and its focus frame.
  if (visible && (w->style & GUI_WS_ICON) && w->canvas.endMarker == GFX_CANVAS_MARKER) DrawClassIcon(w);
  return painted;
}

int32_t GUI_RedrawAll() {
  if (!GuiState.running) return 0;
  int32_t painted = 0;
  // Ordinary windows go first and topmost ones second. Within each pass the slots run from last to
  // first, so the window in the lowest slot ends up in front.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = GUI_MAX_TOPLEVEL - 1; i >= 0; --i) {
      GuiWindow* t = GuiState.topLevel[i];
      if (!t || ((t->style & GUI_WS_TOPMOST) != 0) != (pass == 1)) continue;
      painted |= GUI_RedrawWindow(t);
    }
  return painted;
}

/*
 * Draws a scroll bar and turns pen input into a position between 0 and the range. The state lives
 * in a ScrollBarInfo attached to the window as its data; without one the window procedure handles
 * nothing. Painting and pointer handling both call GUI_UpdateScrollBar first, because the thumb
 * limits they use are derived there from range, page and position. The owner's notify callback
 * sees pointer messages before the bar does and can swallow them, and it is told when the position
 * has changed.
 */
#include "devices/gui_scrollbar.h"

#include <algorithm>
#include <cstdint>

const GuiWindowClass ScrollBar_Class = {44, 0, ScrollBar_WndProc, 0, 60, nullptr, 0xFFFF, 0, 8, 0, "Scrollbar"};

namespace {

constexpr uint32_t kHighlightLine = 0x001F;
constexpr uint32_t kHighlightFill = 0x7BFF;

// Sizes along and across the bar: W and H are the outer size less the frame.
struct Geometry {
  bool horizontal;
  int32_t w, h;
  int32_t arrow;  // arrow size
  int32_t track;  // track length L
};

// A horizontal bar of 200 x 20 gives w = 198, h = 18, arrow = 18 and track = 198 - 36 - 2 = 160.
Geometry Measure(const ScrollBarInfo* info, const GuiWindow* window) {
  Geometry g{};
  g.horizontal = (info->options & SCROLLBAR_HORIZONTAL) != 0;
  g.w = window->width - 2;
  g.h = window->height - 2;
  g.arrow = g.horizontal ? g.h : g.w;
  g.track = (g.horizontal ? g.w : g.h) - 2 * g.arrow - 2;
  return g;
}

int32_t PageStep(const ScrollBarInfo* info) {
  if (info->page > 0) return info->page;
  // Without a page size a step is a tenth of the range, rounded up: 25 gives 3.
  return (info->range + 9) / 10;
}

ScrollBarInfo* InfoOf(GuiWindow* window) { return static_cast<ScrollBarInfo*>(GUI_GetWindowData(window)); }

// Drawing along and across the bar, so one routine serves both orientations.
struct BarPainter {
  GfxCanvas* c;
  bool horizontal;
  void Rect(int a1, int c1, int a2, int c2, uint32_t colour, bool fill) const {
    const int x1 = horizontal ? a1 : c1, y1 = horizontal ? c1 : a1;
    const int x2 = horizontal ? a2 : c2, y2 = horizontal ? c2 : a2;
    if (fill) GFX_FillRect(c, x1, y1, x2, y2, colour);
    else GFX_DrawRect(c, x1, y1, x2, y2, colour);
  }
  void Line(int a1, int c1, int a2, int c2) const {
    if (horizontal) GFX_DrawLine(c, a1, c1, a2, c2);
    else GFX_DrawLine(c, c1, a1, c2, a2);
  }
  void Triangle(int baseA, int tipA, int centre, int half) const {
    Line(baseA, centre - half, baseA, centre + half);
    Line(baseA, centre + half, tipA, centre);
    Line(tipA, centre, baseA, centre - half);
  }
};

}  // namespace

int32_t GUI_UpdateScrollBar(GuiWindow* window) {
  ScrollBarInfo* info = InfoOf(window);
  if (!info) return 0;
  const Geometry g = Measure(info, window);
  int32_t start = 0, end = 0;
  if (info->range > 0) {
    const int64_t range = info->range;
    // With a track of 160, range 40 and page 10 the thumb is 40 long. The 64-bit product avoids
    // overflow.
    int64_t length = info->page > 0 ? int64_t(g.track) * info->page / range : g.arrow;
    // Leaves more pixels of travel than there are positions, so that each position can show. The
    // minimum on the next line comes later and wins when the range is too large for this.
    length = std::min<int64_t>(length, g.track - range - 1);
    length = std::max<int64_t>(length, g.arrow);
    const int64_t travel = g.track - length;
    // Continuing that example, travel is 120, so position 20 puts the thumb at 60 to 99.
    int64_t s = travel * info->position / range;
    s = std::clamp<int64_t>(s, 0, std::max<int64_t>(travel, 0));
    int64_t e = s + length - 1;
    const int64_t last = std::max(g.track - 1, 0);
    start = int32_t(std::clamp<int64_t>(s, 0, last));
    end = int32_t(std::clamp<int64_t>(e, 0, last));
  }
  if (start != info->thumbStart || end != info->thumbEnd) {
    info->thumbStart = start;
    info->thumbEnd = end;
  }
  return 0;
}

int32_t ScrollBar_WndProc(GuiWindow* window, uint32_t message, GuiParam param1, GuiParam param2) {
  ScrollBarInfo* info = static_cast<ScrollBarInfo*>(window->data);
  if (!info) return GUI_NOT_HANDLED;
  // Creation sets the link that this test needs and destruction clears it, so a record serves one
  // window at a time.
  if (message != GUI_WM_CREATE && info->window != window) return GUI_NOT_HANDLED;
  switch (message) {
    case GUI_WM_CREATE: info->window = window; return 0;
    case GUI_WM_DESTROY: info->window = nullptr; return 0;
    case GUI_WM_PAINT: ScrollBar_Paint(info, window); return 0;
    // Consumed because ScrollBar_Paint fills the whole bar itself.
    case GUI_WM_ERASEBKGND: return 0;
    case GUI_WM_BUTTONDOWN:
      if (GUI_IsWindowVisible(window) && GUI_GetFocus() != window) GUI_SetFocus(window);
      // Left unhandled so that the default handling still raises the window.
      return GUI_NOT_HANDLED;
    case GUI_WM_PENDOWN:
    case GUI_WM_PENMOVE:
    case GUI_WM_PENUP:
    case GUI_WM_DOUBLETAP: {
      if (!GUI_IsWindowVisible(window)) return GUI_NOT_HANDLED;
      int32_t cx = 0, cy = 0;
      GUI_ScreenToClient(window, int32_t(param1), int32_t(param2), &cy, &cx);
      return ScrollBar_HandlePointer(info, message, cx, cy);
    }
    default: return GUI_NOT_HANDLED;
  }
}

int32_t ScrollBar_HandlePointer(ScrollBarInfo* info, uint32_t message, int32_t x, int32_t y) {
  GuiWindow* window = info->window;
  if (!window) return 0;
  // A callback result of 0 means the owner took the message, and the bar does nothing more with
  // it.
  if (info->notify && info->notify(info, window, message, x, y) == 0) return 0;
  GUI_BringToTop(window);
  GUI_UpdateScrollBar(window);
  const Geometry g = Measure(info, window);
  // Removes the one-pixel frame, matching the sizes from Measure.
  --x, --y;
  const int32_t along = g.horizontal ? x : y;
  int32_t part = SCROLLBAR_PART_NONE;
  if (g.w >= 4 && g.h >= 4 && x < g.w && y < g.h) {
    const int32_t c = along - g.arrow;
    if (c <= 0) part = SCROLLBAR_PART_FIRST_ARROW;
    else if (c <= info->thumbStart) part = SCROLLBAR_PART_TRACK_BEFORE;
    else if (c <= info->thumbEnd) part = SCROLLBAR_PART_THUMB;
    else if (c <= g.track - 1) part = SCROLLBAR_PART_TRACK_AFTER;
    else part = SCROLLBAR_PART_SECOND_ARROW;
  }
  const int32_t old = info->position;
  int32_t position = old;
  if (message == GUI_WM_PENDOWN) {
    info->pressedPart = part;
    switch (part) {
      case SCROLLBAR_PART_FIRST_ARROW: position -= 1; break;
      case SCROLLBAR_PART_SECOND_ARROW: position += 1; break;
      case SCROLLBAR_PART_TRACK_BEFORE: position -= PageStep(info); break;
      case SCROLLBAR_PART_TRACK_AFTER: position += PageStep(info); break;
      case SCROLLBAR_PART_THUMB:
        info->dragging = 1;
        // A drag is computed from where it began, not from the last move, so rounding errors do
        // not add up.
        info->dragStartCoord = along;
        info->dragStartPosition = old;
        break;
      default: break;
    }
  } else if (message == GUI_WM_PENMOVE && info->dragging) {
    const int32_t span = g.track - (info->thumbEnd - info->thumbStart + 1);
    // With span 120 and range 40, a move of 30 pixels changes the position by 10. A span of 10
    // pixels or less is too short to drag.
    if (span > 10) position = int32_t(int64_t(along - info->dragStartCoord) * info->range / span + info->dragStartPosition);
  } else if (message == GUI_WM_PENUP) {
    info->dragging = 0;
    info->pressedPart = SCROLLBAR_PART_NONE;
  }
  position = std::clamp(position, 0, std::max(info->range, 0));
  // Stored before the callback runs, so the owner finds the new value in the record.
  info->position = position;
  if (position != old && info->notify)
    info->notify(info, window, g.horizontal ? GUI_WM_HSCROLL : GUI_WM_VSCROLL, position, old);
  return 0;
}

void ScrollBar_Paint(ScrollBarInfo* info, GuiWindow* window) {
  GfxCanvas* c = GUI_BeginPaint(window, nullptr);
  if (!c) return;
  GUI_UpdateScrollBar(window);
  const uint32_t savedFg = c->fg, savedBg = c->bg, savedDash = c->dashPattern;
  const int32_t savedWidth = c->lineWidth;
  const bool horizontal = (info->options & SCROLLBAR_HORIZONTAL) != 0;
  // Corners are inclusive, so a box from a1 to a1 + e is e + 1 pixels wide, the arrow size in
  // Measure.
  const int32_t e = horizontal ? window->height - 3 : window->width - 3;
  const int32_t m = e / 4;
  const int32_t length = horizontal ? window->width : window->height;
  const BarPainter p{c, horizontal};
  GFX_FillRect(c, 0, 0, window->width - 1, window->height - 1, window->bgColor);
  GFX_DrawRect(c, 0, 0, window->width - 1, window->height - 1, window->textColor);
  // The two arrow boxes, each with a triangle pointing away from the track.
  for (int i = 0; i < 2; ++i) {
    const bool pressed = info->pressedPart == (i == 0 ? SCROLLBAR_PART_FIRST_ARROW : SCROLLBAR_PART_SECOND_ARROW);
    const uint32_t line = pressed ? kHighlightLine : window->textColor;
    const int32_t a1 = i == 0 ? 1 : length - 2 - e;
    if (pressed) p.Rect(a1, 1, a1 + e, 1 + e, kHighlightFill, true);
    c->lineWidth = 1;
    p.Rect(a1, 1, a1 + e, 1 + e, line, false);
    const int32_t centreA = a1 + e / 2, centreC = 1 + e / 2;
    c->fg = line;
    c->lineWidth = 2;
    if (i == 0) p.Triangle(centreA + m / 2, centreA + m / 2 - m, centreC, m);
    else p.Triangle(centreA - m / 2, centreA - m / 2 + m, centreC, m);
  }
  // An empty range leaves both ends at 0, and no thumb is drawn.
  if (info->thumbEnd > info->thumbStart) {
    const bool active = info->dragging || info->pressedPart == SCROLLBAR_PART_THUMB;
    const uint32_t line = active ? kHighlightLine : window->textColor;
    // Shifts track coordinates past the frame and first arrow box: for a bar 20 high e is 17, so
    // 60 to 99 becomes 80 to 119.
    const int32_t a1 = e + 3 + info->thumbStart, a2 = e + 3 + info->thumbEnd;
    if (info->dragging) p.Rect(a1, 1, a2, 1 + e, kHighlightFill, true);
    c->lineWidth = 1;
    p.Rect(a1, 1, a2, 1 + e, line, false);
    // The three grip lines are drawn only on a thumb long enough to hold them.
    if (a2 - a1 + 1 >= e) {
      c->fg = line;
      const int32_t mid = (a1 + a2) / 2;
      for (int k = -1; k <= 1; ++k) p.Line(mid + k * m, 1 + m, mid + k * m, 1 + e - m);
    }
  }
  c->fg = savedFg, c->bg = savedBg, c->lineWidth = savedWidth, c->dashPattern = savedDash;
}

// The "All Pages" overview without its widgets: every defined page drawn by the
// simulated terminal's own display engine into a thumbnail cell of one 32-bit
// picture, the cell of each page, the page under a point and where the page
// cursor goes.
#pragma once
#include <cstdint>
#include <vector>

struct OverviewRect {
  int32_t left, top, right, bottom;  // picture pixels, borders included
};
// Per page slot: its cell in the last drawn overview, all zero when not drawn.
extern OverviewRect OverviewPageRects[256];
// The highest page drawn last, -1 none.
extern int32_t OverviewLastDrawnPage;
// The overview is being drawn (no second run starts meanwhile).
extern int32_t OverviewRenderRunning;

// Thumbnail size for a display view of w x h: the width w (128 below 50, at
// most 800), the height h within 50..400; the stretch view divides both by the
// first of 2, 3, 4 that brings the width to 100 or less (else by 4).
void Overview_ThumbSize(int32_t w, int32_t h, bool stretch, int32_t* tw, int32_t* th);

struct OverviewLayout {
  int32_t thumbW, thumbH;   // the page's picture inside its cell
  int32_t cellW, cellH;     // thumbnail + 2
  int32_t columns;          // cells that fit side by side
  int32_t width, height;    // the picture
};
// The picture for pages page slots in a scroll box viewWidth wide: width from
// the columns wanted (at least 3) within 246..1280, plus 8; the columns are
// those that fit into that width, and the height holds all their rows
// (100..3200).
OverviewLayout Overview_Layout(int32_t thumbW, int32_t thumbH, int32_t viewWidth, int32_t pages);

// The picture: 0xFFRRGGBB pixels, width x height.
struct OverviewImage {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// What one overview request needs from the window.
struct OverviewRequest {
  bool stretch = false;         // "Stretch view"
  bool sideEffects = false;     // "Allow calling script"
  int32_t viewWidth = 800;      // the scroll box's width
  int32_t scrollX = 0, scrollY = 0;
};
// Where the page cursor goes.
struct OverviewCursor {
  bool placed = false;   // false: leave the cursor where it is
  bool enabled = false;  // the bar right of the last page takes clicks itself
  int32_t left = 0, top = 0, width = 0, height = 0;
};
// The text of the global search ("&Find (globally)"), kept while the program runs.
extern char GlobalSearchText[257];

// Optional: the status line's text while drawing (null text: put the old one back).
using OverviewStatusHook = void (*)(const char* text);
extern OverviewStatusHook OverviewStatus;

// Serves an overview request: with bit 7 of flags or of OverviewRefreshFlags
// all pages are drawn into image (the simulated terminal switches through
// them in preview mode and back); with bit 2 the cursor is placed. Returns 1
// when the picture was drawn again.
int Overview_Render(int32_t flags, const OverviewRequest& request, OverviewImage* image, OverviewCursor* cursor);

// The overview without a window (ports' default): a plain request into
// Overview_DefaultImage.
extern OverviewImage Overview_DefaultImage;
int Overview_RenderDefault(int32_t flags);

// The first page whose cell holds the point, borders included; -1 none.
int32_t PageAtOverviewPoint(int32_t x, int32_t y);

// Back to the start state (tests).
void Overview_Reset();

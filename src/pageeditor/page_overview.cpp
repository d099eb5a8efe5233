/*
 * Draws the used pages one after another with the terminal's display engine and shrinks each into
 * a thumbnail cell of one picture. Overview_Render picks the thumbnail size, has DrawPages fill
 * the picture, places the cursor and then returns the terminal to the page it showed before.
 * DrawPages leaves the cell rectangles and the last drawn page in globals. PlaceCursor and
 * PageAtOverviewPoint read these, so both answer for the last drawing and not for pages changed
 * since.
 */
#include "pageeditor/page_overview.h"

#include <algorithm>
#include <cstring>

#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "display/disp_colors.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "platform/guards.h"
#include "runtime/appl_events.h"

OverviewRect OverviewPageRects[256];
int32_t OverviewLastDrawnPage = -1;
int32_t OverviewRenderRunning = 0;
OverviewStatusHook OverviewStatus = nullptr;
char GlobalSearchText[257] = "";

namespace {
constexpr uint32_t kBlue = 0xFF0000FFu;

// Capped at 256, the number of entries in OverviewPageRects, so that loops over the pages stay
// inside that array.
int32_t PageCount() { return std::min<int32_t>(general_settings.nr_display_pages, 256); }

// The view of one page scaled into the thumbnail at (x, y) (nearest pixel).
void CopyPage(const std::vector<uint32_t>& page, int32_t pw, int32_t ph, OverviewImage* image, int32_t x, int32_t y,
              int32_t tw, int32_t th) {
  if (pw <= 0 || ph <= 0) return;
  static std::vector<int32_t> columns;
  columns.resize(size_t(tw));
  // The source column of each thumbnail column is worked out once per page instead of once per
  // pixel. With pw 320 and tw 128, column 10 reads source column 10 * 320 / 128 = 25. The 64-bit
  // product cannot overflow.
  for (int32_t i = 0; i < tw; ++i) columns[size_t(i)] = int32_t(int64_t(i) * pw / tw);
  for (int32_t j = 0; j < th; ++j) {
    const int32_t ty = y + j;
    if (ty < 0 || ty >= image->height) break;
    const uint32_t* src = page.data() + size_t(int64_t(j) * ph / th) * size_t(pw);
    uint32_t* dst = image->pixels.data() + size_t(ty) * size_t(image->width);
    for (int32_t i = 0; i < tw; ++i) {
      const int32_t tx = x + i;
      if (tx >= image->width) break;
      if (tx >= 0) dst[tx] = src[columns[size_t(i)]];
    }
  }
}

void DrawPages(const OverviewLayout& l, OverviewImage* image) {
  image->width = l.width;
  image->height = l.height;
  image->pixels.assign(size_t(l.width) * size_t(l.height), kBlue);
  std::memset(OverviewPageRects, 0, sizeof OverviewPageRects);
  OverviewLastDrawnPage = -1;
  static std::vector<uint32_t> page;
  int32_t x = 2, y = 2;
  // The layout limits the picture's height, so rows may run out of room. Pages whose row would
  // start below the picture are not drawn and keep an all-zero rectangle.
  for (int32_t p = 0; p < PageCount() && y < l.height - 1; ++p) {
    if (!PageSlotInUse(eep_pages[p])) continue;
    DISP_RedrawAllRequest = 1;
    DISP_SwitchPage(DISP_SWITCH_BY_EDITOR, p);
    DISP_RedrawAllRequest = 1;
    LCD_SetInverseDisplay(0);
    LCD_Screen.shownPhase = 0;
    DISP_Page.redraw_all = 1;
    UpdatePage();
    const int32_t pw = LCD_Screen.viewWidth, ph = LCD_Screen.viewHeight;
    page.resize(size_t(std::max(pw, 0)) * size_t(std::max(ph, 0)));
    if (!page.empty()) LCD_FrameBufferToRGB32(LCD_ShownBuffer(), page.data());
    CopyPage(page, pw, ph, image, x + 1, y + 1, l.thumbW, l.thumbH);
    OverviewPageRects[p] = {x, y, x + l.cellW - 1, y + l.cellH - 1};
    OverviewLastDrawnPage = p;
    x += l.cellW;
    // Wraps when the next cell would not end before the right border. With cells 130 wide and a
    // picture of 788, the sixth cell starts at 652; the next would start at 782 and end beyond
    // 787, so a new row begins. Rows are one pixel further apart than the cell height, columns are
    // not.
    if (x + l.cellW > l.width - 1) {
      x = 2;
      y += l.cellH + 1;
    }
  }
}

// Frames the current page's cell, or puts a bar behind the last page when an empty spot was
// selected or the current page has no cell. An illegal CurrentPageNr is set to 0 on the way, so
// this changes more than the cursor. Scroll offsets turn picture positions into positions in the
// scroll box.
OverviewCursor PlaceCursor(int32_t thumbH, const OverviewRequest& r) {
  OverviewCursor c;
  if (!(OverviewEmptySpotSelected && OverviewLastDrawnPage >= 0)) {
    if (CurrentPageNr < 0 || CurrentPageNr > 255 || CurrentPageNr >= general_settings.nr_display_pages)
      SetCurrentPageNr(0);
    if (CurrentPageNr >= 0 && CurrentPageNr < 256 && PageSlotInUse(eep_pages[CurrentPageNr])) {
      const OverviewRect& cell = OverviewPageRects[CurrentPageNr];
      const int32_t w = cell.right - cell.left + 1, h = cell.bottom - cell.top + 1;
      // An all-zero rectangle still gives a width and height of 1, so only the test of the right
      // border tells that the page was not drawn.
      if (cell.right > 0 && w > 0 && h > 0) {
        c.placed = true;
        c.enabled = false;
        c.left = cell.left - r.scrollX;
        c.top = cell.top - r.scrollY;
        c.width = w;
        c.height = h;
        return c;
      }
    }
  }
  // Right of the last page drawn; without any page at the first cell's place.
  const OverviewRect last =
      OverviewLastDrawnPage >= 0 ? OverviewPageRects[OverviewLastDrawnPage] : OverviewRect{-3, 2, -3, 2};
  c.placed = true;
  c.enabled = true;
  // Without a drawn page the right border is -3, and -3 + 5 gives 2, where DrawPages starts its
  // first cell.
  c.left = last.right - r.scrollX + 5;
  c.top = last.top - r.scrollY;
  c.width = 20;
  c.height = thumbH + 2;
  return c;
}
}  // namespace

void Overview_ThumbSize(int32_t w, int32_t h, bool stretch, int32_t* tw, int32_t* th) {
  int32_t width = w < 50 ? 128 : std::min<int32_t>(w, 800);
  int32_t height = std::clamp<int32_t>(h, 50, 400);
  if (stretch) {
    // A width of 320 gives 160 and 106 for the first two divisors, so 4 is taken and the thumbnail
    // is 80 wide; a height of 240 becomes 60.
    int32_t d = 4;
    for (int32_t k = 2; k <= 4; ++k)
      if (width / k <= 100) {
        d = k;
        break;
      }
    width /= d;
    height /= d;
  }
  *tw = width;
  *th = height;
}

OverviewLayout Overview_Layout(int32_t thumbW, int32_t thumbH, int32_t viewWidth, int32_t pages) {
  OverviewLayout l;
  l.thumbW = thumbW;
  l.thumbH = thumbH;
  l.cellW = thumbW + 2;
  l.cellH = thumbH + 2;
  // The extra third of a cell grants another column once about two thirds of it fit. Thumbnails
  // 128 wide in a view of 800 give 43 + 800 = 843, hence 6 columns and a width of 788.
  const int32_t available = std::clamp<int32_t>(l.cellW / 3 + viewWidth, 400, 1280);
  const int32_t wanted = std::max<int32_t>(available / l.cellW, 3);
  l.width = std::clamp<int32_t>(wanted * l.cellW, 246, 1280) + 8;
  // Cells start at x = 2 and one more follows while it ends before width - 1.
  l.columns = std::max<int32_t>((l.width - 3) / l.cellW, 1);
  const int32_t rows = (std::max<int32_t>(pages, 0) + l.columns - 1) / l.columns;
  l.height = std::clamp<int32_t>(rows * (l.cellH + 1) + 20, 100, 3200);
  return l;
}

int Overview_Render(int32_t flags, const OverviewRequest& request, OverviewImage* image, OverviewCursor* cursor) {
  if (cursor) *cursor = OverviewCursor{};
  if (OverviewRenderRunning || EditorStartupPending) return 0;
  // This and the following guards live until the function returns, so the switch back to the shown
  // page runs under them as well.
  ScopedValue<int32_t> running(OverviewRenderRunning, 1);
  UiUpdateGuard filling;
  ScopedValue<int32_t> preview(DISP_OfflineRendering, 1);
  ScopedValue<int32_t> scripts(DISP_PreviewScriptCalls, request.sideEffects ? 1 : 0);
  const int shown = DISP_GetCurrentPage();
  if (request.sideEffects) OverviewRefreshFlags |= 0x80;
  else OverviewRefreshFlags &= ~0x80;
  int32_t tw, th;
  Overview_ThumbSize(LCD_Screen.viewWidth, LCD_Screen.viewHeight, request.stretch, &tw, &th);
  int drawn = 0;
  if (((flags | OverviewRefreshFlags) & 0x80) && image) {
    if (OverviewStatus) OverviewStatus("Updating page preview, please wait");
    DrawPages(Overview_Layout(tw, th, request.viewWidth, PageCount()), image);
    drawn = 1;
  }
  // Comes after the drawing, because the cursor is placed from the rectangles DrawPages has just
  // written.
  if ((flags & 4) && cursor) *cursor = PlaceCursor(th, request);
  if (drawn && OverviewStatus) OverviewStatus(nullptr);
  if (shown >= 0 && DISP_GetCurrentPage() != shown) {
    DISP_SwitchPage(DISP_SWITCH_BY_EDITOR, shown);
    APPL_RunEventCycle();
  }
  return drawn;
}

OverviewImage Overview_DefaultImage;

int Overview_RenderDefault(int32_t flags) {
  OverviewCursor cursor;
  return Overview_Render(flags, OverviewRequest{}, &Overview_DefaultImage, &cursor);
}

int32_t PageAtOverviewPoint(int32_t x, int32_t y) {
  for (int32_t p = 0; p < PageCount(); ++p) {
    const OverviewRect& r = OverviewPageRects[p];
    // Skips pages that were not drawn; otherwise their zero rectangles would claim the point (0,
    // 0).
    if (r.right <= 0 && r.bottom <= 0) continue;
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return p;
  }
  return -1;
}

void Overview_Reset() {
  std::memset(OverviewPageRects, 0, sizeof OverviewPageRects);
  OverviewLastDrawnPage = -1;
  OverviewRenderRunning = 0;
  OverviewStatus = nullptr;
}

/*
 * Takes page switch requests, finds neighbouring pages of the page scan and reads screen
 * coordinates from the interpreter's text. A switch is only noted in DISP_Page.pending_page
 * together with its reason, and the scan countdown restarts. The coordinate parsers leave their
 * result in the shared DISP_LastRect, so it must be used before the next parse.
 */
#include "display/ph_w06.h"

#include <cstdio>
#include <cstring>

#include "display/lcd_driver.h"
#include "display/ph_w02b.h"
#include "display/ph_w03.h"
#include "model/appl_data.h"
#include "model/common_text.h"
#include "runtime/interp_eval.h"
#include "runtime/interp_scan.h"
#include "runtime/interp_state.h"
#include "runtime/ph_w02b.h"

DispPageState DISP_Page = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0};
int32_t DISP_PageScanInterval = 0;
int32_t DISP_PageScanCountdown = 0;
char DISP_PageSwitchReason[80] = "";

// The result does not tell whether a switch was noted: an invalid, current or already pending page
// is returned just like an accepted one.
int DISP_RequestPageSwitch(int page, int quiet, const char* name) {
  if (page < 0 || page >= APPL_GetNrOfPages() || page == display_page.hdr.page_nr || page == DISP_Page.pending_page)
    return page;
  if (DISP_Page.switch_lock || DISP_OfflineRendering) return DISP_Page.pending_page;
  if (APPL_RunMode != 1) return APPL_RunMode;
  DISP_Page.pending_page = page;
  char* r = DISP_PageSwitchReason;
  const int size = sizeof DISP_PageSwitchReason;
  const char* n = name ? name : "";
  // An event takes precedence over page and line as the origin; quiet leaves out only the latter.
  if (Intp->ErrEvent >= 0)
    std::snprintf(r, size, "%s in global event #%d", n, int(Intp->ErrEvent));
  else if (Intp->ErrPage >= 0 && Intp->ErrLine >= 0 && !quiet)
    std::snprintf(r, size, "%s on page %d, line %d", n, int(Intp->ErrPage), int(Intp->ErrLine));
  else
    StrCopyBounded(r, n, size);
  DISP_RestartPageScanTimer();
  return page;
}

static int StepScanPage(int page, int step) {
  const int n = APPL_GetNrOfPages();
  for (int k = 1; k <= n; ++k) {
    // The second + n wraps backward steps: from page 0 of 5, step -1 gives -1, then 4. With k = n
    // the start page itself is tried last, and with no pages the loop never divides.
    const int p = ((page + step * k) % n + n) % n;
    if (PageSlotInUse(eep_pages[p]) && (eep_pages[p].hdr.fl & PG_IN_PAGE_SCAN)) return p;
  }
  return -1;
}

int DISP_NextScanPage(int page) { return StepScanPage(page, 1); }
int DISP_PrevScanPage(int page) { return StepScanPage(page, -1); }

int DISP_RestartPageScanTimer() {
  // An interval of 10 sets the countdown to 20; an interval of 0 leaves the countdown as it was.
  if (DISP_PageScanInterval > 0) DISP_PageScanCountdown = 2 * DISP_PageScanInterval;
  return DISP_PageScanInterval;
}

void DISP_SetActiveButtonGroup(uint8_t group) { DisplayPh.ButtonGroup = group; }

int DISP_IsButtonLine(const char* text) { return text && std::strncmp(text, "\\btn", 4) == 0; }

DispRect4 DISP_LastRect{};

static void ReadCoordinate(bool isX, int origin, int32_t* out) {
  int32_t v = CalcSum(0) + origin;
  const int limit = (isX ? LCD_GetWidth() : LCD_GetHeight()) - 1;
  // Clamping keeps the point on the screen: origin 300 plus 50 on a 320 wide display becomes 319.
  if (v > limit) v = limit;
  if (v < 0) v = 0;
  *out = v;
}

int DISP_ParseXY(int originX, int originY) {
  ReadCoordinate(true, originX, &DISP_LastRect.x1);
  if (!Scan_AcceptComma()) return 0;
  ReadCoordinate(false, originY, &DISP_LastRect.y1);
  return 1;
}

// Only x1 and y1 are required. Omitted x2 or y2 keep their earlier values in DISP_LastRect, so a
// caller wanting defaults has to set them first.
int DISP_ParseRect(int originX, int originY) {
  if (!DISP_ParseXY(originX, originY)) return 0;
  if (Scan_AcceptComma()) {
    ReadCoordinate(true, originX, &DISP_LastRect.x2);
    if (Scan_AcceptComma()) ReadCoordinate(false, originY, &DISP_LastRect.y2);
  }
  return 1;
}

void DISP_ExtendDirtyRect() {}

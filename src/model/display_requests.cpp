/*
 * Holds the display state shared with lower ranks; clearing the pen trace asks for a redraw only
 * if a trace was shown, so repeated calls cause none.
 */
#include "model/display_requests.h"

DispPageState DISP_Page = {};
int32_t DISP_RedrawAllRequest = 0;
PenTraceState DISP_PenTrace = {1, 0, 0};
int (*DISP_SwitchPageHook)(int mode, int page) = nullptr;
void (*DISP_MessageBoxHook)(int32_t seconds, const char* text) = nullptr;

void DISP_ClearPenTrace() {
  DISP_PenTrace.suppressed = 1;
  if (DISP_PenTrace.shown) {
    DISP_PenTrace.shown = 0;
    DISP_Page.redraw_all = 1;
  }
}

int DISP_SwitchPageFromBelow(int mode, int page) { return DISP_SwitchPageHook ? DISP_SwitchPageHook(mode, page) : 0; }

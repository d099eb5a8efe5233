// Placeholder: the page engine's switch requests and page-scan state that the
// command interpreter uses, until the page engine's own module is merged.
#pragma once
#include <cstdint>

struct DispPageState {
  int32_t pending_page;          // -1 none
  int32_t entered;
  int32_t enter_handler;
  int32_t switch_lock;
  int32_t redraw_by_events;
  int32_t update_counter;
  int64_t entry_ms;              // page-entry stopwatch
  uint8_t edit_mode, edit_line, edit_pos, edit_type;
  int32_t touched_line;          // -1 none
  int32_t redraw_all;
  int32_t full_redraw_running;   // forces elements while set
  int32_t update_running;
};
extern DispPageState DISP_Page;

extern int32_t DISP_PageScanInterval;   // 100 ms units, 0 = off
extern int32_t DISP_PageScanCountdown;
extern char DISP_PageSwitchReason[80];

int DISP_RequestPageSwitch(int page, int quiet, const char* name);
int DISP_NextScanPage(int page);
int DISP_PrevScanPage(int page);
int DISP_RestartPageScanTimer();
void DISP_SetActiveButtonGroup(uint8_t group);
// True when a display line's format text defines a button ("\btn").
int DISP_IsButtonLine(const char* text);

// Coordinates of drawing commands: x1, y1 (and x2, y2) at the scan cursor,
// clipped to the display, into DISP_LastRect.
struct DispRect4 {
  int32_t x1, y1, x2, y2;
};
extern DispRect4 DISP_LastRect;
int DISP_ParseXY(int originX, int originY);
int DISP_ParseRect(int originX, int originY);
// Widens the current line's redraw area by DISP_LastRect.
void DISP_ExtendDirtyRect();

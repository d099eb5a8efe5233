// What the ranks below the display set and ask of it: the page state's redraw
// flags, the redraw request of a night-mode change or a transfer, the pen-trace
// overlay, and (through hooks the runtime installs at start) a page switch and
// a message box. The display's page engine reads and clears them.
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
  int32_t touched_line;          // -1 none (the line the pen holds pressed)
  int32_t pen_line;              // line with a pending pen touch for digit mapping, -1 none
  int32_t pen_x, pen_y;          // its point
  int32_t touched_digit;         // digit the pending touch hit, -1 none
  int32_t redraw_all;
  int32_t full_redraw_running;   // forces elements while set
  int32_t update_running;
};
extern DispPageState DISP_Page;

// Set by a night-mode change: the page engine redraws everything at its next update.
extern int32_t DISP_RedrawAllRequest;

// The pen-trace overlay: display on, trace shown, recording suppressed.
struct PenTraceState {
  int32_t enabled, shown, suppressed;
};
extern PenTraceState DISP_PenTrace;
// Recording suppressed; a shown trace is removed (the page is redrawn).
void DISP_ClearPenTrace();

// Modes of a page switch besides 1, a page the terminal or the tool asks for:
// a switch by the script (its timers are not polled in it), and one by the
// editors (a running terminal pauses through it; no page-switch log line).
constexpr int DISP_SWITCH_BY_SCRIPT = 16;
constexpr int DISP_SWITCH_BY_EDITOR = 17;
// The display's page switch (DISP_SwitchPage); unset, nothing is switched (0).
extern int (*DISP_SwitchPageHook)(int mode, int page);
int DISP_SwitchPageFromBelow(int mode, int page);
// The display's message box for a number of seconds (DISP_MessageBoxPrintf);
// unset, nothing is shown.
extern void (*DISP_MessageBoxHook)(int32_t seconds, const char* text);

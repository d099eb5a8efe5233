// Stand-ins for the page engine and the display elements that the terminal's
// start-up, main loop, events and tick call (least behaviour each).
#pragma once
#include <cstdint>

#include "model/appl_data.h"

struct SysMessage;

// ---- page engine state ----
struct DispPageState {
  int32_t pending_page;          // -1 none
  int32_t entered;
  int32_t enter_handler;
  int32_t switch_lock;
  int32_t redraw_by_events;
  int32_t update_counter;
  int64_t entry_ms;
  uint8_t edit_mode, edit_line, edit_pos, edit_type;
  int32_t touched_line;
  int32_t redraw_all;
  int32_t full_redraw_running;
  int32_t update_running;
};
extern DispPageState DISP_Page;
extern int32_t DISP_PageScanInterval;
extern int32_t DISP_PageScanCountdown;
extern int32_t DISP_UpdateCountdownMs;
extern char DISP_PageSwitchReason[80];

// Run-time words of a line of the working page.
struct LineRunState {
  uint8_t digit_places;
  uint8_t decimals;
  uint8_t fill_char;
  uint8_t button_state;
  int32_t kind;
  int32_t is_button;
  int32_t is_bargraph;
  int32_t is_input;
  int32_t var_index;
  int32_t panel_index;
};
static_assert(sizeof(LineRunState) == 28, "line run-time words are 28 bytes");
inline LineRunState* DISP_RunState(XutCommand* line) { return reinterpret_cast<LineRunState*>(line->run_state); }
extern XutCommand DISP_CurLine;

struct DispDrawnArea {
  int32_t x1, x2, y1, y2, spare;
};
extern DispDrawnArea DISP_DrawnArea[100];

int UpdatePage();
extern int32_t DISP_PhUpdateCount;  // page updates so far (tests read it)
int DISP_NextScanPage(int page);
int DISP_RestartPageScanTimer();
int DISP_CallPageEventHandler(int kind);
void DISP_MarkLineDirty(int line);
void DISP_SetActiveButtonGroup(uint8_t group);
void DISP_SystemTick();
void DISP_SetErrorLocation(int page, int line);
int DISP_SetNightMode(int mode);
void DISP_CloseOrphanWindows();
struct IconHeader;
IconHeader* DISP_LoadSplashBitmap();
int DISP_DrawSplashBitmap();

// ---- without a display module yet ----
void DISP_CloseTextBoxes();
void DISP_ServiceTextBoxes();
void DISP_MessageBoxPrintf(int32_t ms, const char* format, ...) __attribute__((format(printf, 2, 3)));
int DISP_MessageBoxShown();
void DISP_ShowMessageBox();
int DISP_MessageBoxTouch(const SysMessage* message);
int DISP_InfoBoxOpen();
void DISP_ShowInfoBox();
int DISP_InfoBoxTakesKey(uint8_t key);
void DISP_SetTransparentColor(uint32_t colour);
int DISP_TextWidth(const char* text, int font);
void DISP_PollInputKeys();
int DISP_CheckInputActivity();
int DISP_PageNumberBoxShown();
void DISP_ShowPageNumberBox();
int DISP_StatusIconsOn();
void DISP_DrawStatusIcons();
int DISP_PenTraceShown();
void DISP_DrawPenTrace();
int32_t DISP_RecordPenGesture(const SysMessage* message);  // recognised gesture code or 0
extern int32_t DISP_DisplayChanged;
extern int32_t DISP_PageChangeWord;
extern int32_t DISP_InputActivityMask;
extern int32_t DISP_EditedLineMark;
void DISP_RequestSecondRedraw();
void DAQ_SampleTick();
// Lines: control id, button record, bargraph and diagram touch, tables.
struct DispButtonRect {
  int32_t x, y, w, h;
};
int32_t DISP_LineControlId(int line);
int DISP_ButtonRect(int line, DispButtonRect* out);
uint8_t DISP_ButtonHotKey(int line);
const char* DISP_ButtonCommand(int line);
void DISP_SetButtonHotKeyTriggered(int line);
int DISP_BarTouchable(int line);
void BAR_SetValueFromTouch(int line, int offsetX, int offsetY);
int DISP_DiagramTouchOption(int line);
int DIA_HandleTouch(int line, const SysMessage* message);
int TABLE_TouchEvent(int line, const SysMessage* message);
// Selection and editing of the current page.
void DISP_SetSelectMode(int mode);
void DISP_SelectLine(int line);
int DISP_FindSelectableLine(int direction);
void DISP_BeginLineEdit(int line);
void DISP_EditCommitValue();
int DISP_EditKey(int key);  // 2 when the entry is finished
int DISP_EditMoveCursor(int step);
void DISP_EditDeleteChar();
void DISP_EditSetCursor(int position);  // -1: behind the text
// Picture of the simulated screen for the page preview.
void SaveLcdFrameBufferForView();

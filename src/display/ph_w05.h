// Stand-ins for the page engine and the display elements that the terminal's
// start-up, main loop, events and tick call (least behaviour each).
#pragma once

#include "model/project_editing.h"
#include <cstdint>

#include "model/appl_data.h"

struct SysMessage;

// The page engine's state, lines and drawn areas.
#include "display/disp_bitmaps.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_line.h"
#include "display/disp_page.h"
#include "display/disp_state.h"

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

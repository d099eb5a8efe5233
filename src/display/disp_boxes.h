// Boxes and status icons on the display: page-number, message, info and modal
// boxes, the popup, status icons, the pen trace, key polling and input activity.
#pragma once
#include <cstdint>

struct SysMessage;

void DISP_CloseTextBoxes();
void DISP_ServiceTextBoxes();
void DISP_MessageBoxPrintf(int32_t ms, const char* format, ...) __attribute__((format(printf, 2, 3)));
int DISP_MessageBoxShown();
void DISP_ShowMessageBox();
int DISP_MessageBoxTouch(const SysMessage* message);
int DISP_InfoBoxOpen();
void DISP_ShowInfoBox();
int DISP_InfoBoxTakesKey(uint8_t key);
void DISP_PollInputKeys();
int DISP_CheckInputActivity();
extern int32_t DISP_InputActivityMask;
int DISP_PageNumberBoxShown();
void DISP_ShowPageNumberBox();
int DISP_StatusIconsOn();
void DISP_DrawStatusIcons();
int DISP_PenTraceShown();
// Ends the pen-trace display (recording suppressed; a shown trace makes the page redraw).
void DISP_ClearPenTrace();
void DISP_DrawPenTrace();
// Removes a shown pen trace from the display.
// The display interpreter's "popup" and "vkey" objects.
int32_t DISP_PopupComponent(uint8_t flags);
int32_t DISP_VirtualKeyboardComponent(uint8_t flags);

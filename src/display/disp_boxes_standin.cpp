/*
 * Gives the display-box interface empty bodies: the drawing and closing calls do nothing, and the
 * queries answer 0, so callers see no box, icon, pen trace or input activity.
 */
#include "display/disp_boxes.h"

#include "runtime/interp_state.h"

int32_t DISP_InputActivityMask = 0;

void DISP_CloseTextBoxes() {}
void DISP_ServiceTextBoxes() {}
void DISP_MessageBoxPrintf(int32_t, const char*, ...) {}
int DISP_MessageBoxShown() { return 0; }
void DISP_ShowMessageBox() {}
int DISP_MessageBoxTouch(const SysMessage*) { return 0; }
int DISP_InfoBoxOpen() { return 0; }
void DISP_ShowInfoBox() {}
int DISP_InfoBoxTakesKey(uint8_t) { return 0; }
void DISP_PollInputKeys() {}
int DISP_CheckInputActivity() { return 0; }
int DISP_PageNumberBoxShown() { return 0; }
void DISP_ShowPageNumberBox() {}
int DISP_StatusIconsOn() { return 0; }
void DISP_DrawStatusIcons() {}
int DISP_PenTraceShown() { return 0; }
void DISP_ClearPenTrace() {}
void DISP_DrawPenTrace() {}
// Both objects still hand over an integer 0 through the interpreter, and leave the scan cursor
// where it is.
int32_t DISP_PopupComponent(uint8_t) { return Interp_IntResult(0); }
int32_t DISP_VirtualKeyboardComponent(uint8_t) { return Interp_IntResult(0); }

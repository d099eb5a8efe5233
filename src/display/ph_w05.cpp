/*
 * Answers the terminal's display calls with the idle case: no box is shown, no key or touch is
 * taken, no line has a button. Only the selection functions keep state, and they keep it in the
 * shared DISP_Page record.
 */
#include "display/ph_w05.h"

int32_t DISP_DisplayChanged = 0;
int32_t DISP_PageChangeWord = 0;
int32_t DISP_InputActivityMask = 0;
int32_t DISP_EditedLineMark = 0;

void DISP_CloseTextBoxes() {}
void DISP_ServiceTextBoxes() {}
void DISP_MessageBoxPrintf(int32_t, const char*, ...) {}
int DISP_MessageBoxShown() { return 0; }
void DISP_ShowMessageBox() {}
int DISP_MessageBoxTouch(const SysMessage*) { return 0; }
int DISP_InfoBoxOpen() { return 0; }
void DISP_ShowInfoBox() {}
int DISP_InfoBoxTakesKey(uint8_t) { return 0; }
// Assumes 8 pixels for each byte whatever the font, so "Zoom" is 32 wide; a null text is 0 wide.
int DISP_TextWidth(const char* text, int) {
  int n = 0;
  while (text && text[n]) ++n;
  return n * 8;
}
void DISP_PollInputKeys() {}
int DISP_CheckInputActivity() { return 0; }
int DISP_PageNumberBoxShown() { return 0; }
void DISP_ShowPageNumberBox() {}
int DISP_StatusIconsOn() { return 0; }
void DISP_DrawStatusIcons() {}
int DISP_PenTraceShown() { return 0; }
void DISP_DrawPenTrace() {}
int32_t DISP_RecordPenGesture(const SysMessage*) { return 0; }
void DAQ_SampleTick() {}
int32_t DISP_LineControlId(int) { return 0; }
int DISP_ButtonRect(int, DispButtonRect*) { return 0; }
uint8_t DISP_ButtonHotKey(int) { return 0; }
const char* DISP_ButtonCommand(int) { return nullptr; }
void DISP_SetButtonHotKeyTriggered(int) {}
int DISP_BarTouchable(int) { return 0; }
void BAR_SetValueFromTouch(int, int, int) {}
int DISP_DiagramTouchOption(int) { return 0; }
int DIA_HandleTouch(int, const SysMessage*) { return 0; }
int TABLE_TouchEvent(int, const SysMessage*) { return 0; }
void DISP_SetSelectMode(int mode) { DISP_Page.edit_mode = uint8_t(mode); }
// A negative line clears the selection, stored as 255 because the field is used as one byte; real
// line numbers must therefore stay below 255.
void DISP_SelectLine(int line) { DISP_Page.edit_line = uint8_t(line < 0 ? 255 : line); }
// Ignores the direction and returns the current selection, which is 255 after it was cleared.
int DISP_FindSelectableLine(int) { return DISP_Page.edit_line; }
void DISP_BeginLineEdit(int) {}
void DISP_EditCommitValue() {}
int DISP_EditKey(int) { return 0; }
int DISP_EditMoveCursor(int) { return 0; }
void DISP_EditDeleteChar() {}
void DISP_EditSetCursor(int) {}

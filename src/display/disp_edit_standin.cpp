/*
 * Holds the edit mode and edited line in DISP_Page; the other calls do nothing or report zero,
 * except the line query, which returns the stored line.
 */
#include "display/disp_edit.h"

#include "display/disp_page.h"
#include "runtime/interp_state.h"

void DISP_SetSelectMode(int mode) { DISP_Page.edit_mode = uint8_t(mode); }
// A negative line is stored as 255.
void DISP_SelectLine(int line) { DISP_Page.edit_line = uint8_t(line < 0 ? 255 : line); }
int DISP_FindSelectableLine(int) { return DISP_Page.edit_line; }
void DISP_BeginLineEdit(int) {}
void DISP_EditCommitValue() {}
int DISP_EditKey(int) { return 0; }
int DISP_EditMoveCursor(int) { return 0; }
void DISP_EditDeleteChar() {}
void DISP_EditSetCursor(int) {}
int32_t DISP_LineControlId(int) { return 0; }
double DISP_EditValueMin = 0;
double DISP_EditValueMax = 0;
int32_t DISP_ScriptLineAccess(uint8_t) { return Interp_IntResult(0); }

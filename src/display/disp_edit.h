// Line selection and value editing on a page, and scripts' access to lines.
#pragma once
#include <cstdint>

void DISP_SetSelectMode(int mode);
void DISP_SelectLine(int line);
int DISP_FindSelectableLine(int direction);
void DISP_BeginLineEdit(int line);
void DISP_EditCommitValue();
int DISP_EditKey(int key);  // 2 when the entry is finished
int DISP_EditMoveCursor(int step);
void DISP_EditDeleteChar();
void DISP_EditSetCursor(int position);  // -1: behind the text
int32_t DISP_LineControlId(int line);
// The edit limits: the bounds the value editor applies while a value is edited;
// scripts read and set them as display.EditValueMin and display.EditValueMax.
extern double DISP_EditValueMin;
extern double DISP_EditValueMax;
// The display interpreter's "disp" object.
int32_t DISP_ScriptLineAccess(uint8_t flags);

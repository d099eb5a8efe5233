// Display lines: classification, the value of a line's variable or expression,
// the value field of its picture and the drawing of one line.
#pragma once
#include <cstdint>
#include "display/disp_state.h"

// Line kinds
enum : int32_t {
  LK_TEXT = 0, LK_ICON, LK_BUTTON, LK_BARGRAPH, LK_DIAGRAM, LK_PANEL, LK_TABLE, LK_POLYGON, LK_METER, LK_CANVAS
};

extern LineValue DISP_LineValues[100];
// Set while a page is entered: table lines apply their definitions again.
extern int32_t TABLE_PageEnteredNotice;

int DISP_ClassifyLine(const char* text, int startOnly);
int DISP_FetchLineValue(int line);
void DISP_AnalyseValueField(XutCommand* line);
int DISP_PrepareLineText(int line, int setZoom, int* encoding);
void DISP_FormatLineValue(char* sign);
int DISP_DrawDisplayLine(int line);
// Element lines through a context: the table and the meter of the current line copy.
int DISP_DrawTableLine(int line, int force);
int DISP_DrawMeterLine(int line, int force, float value);
int DISP_FormatFloatField(int decimals, int width, int flags, int size, char* buffer, double value);
// The number of characters read; the value goes to *value when given.
int DISP_ParseFloatText(const char* text, int length, double* value = nullptr);
// Text of the line buffer after DISP_PrepareLineText (tests and the value editor).
const char* DISP_LineText();
const char* DISP_DigitBuffer();

void DISP_ResetLineState();

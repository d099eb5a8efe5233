// Coordinates of escapes and elements: scaling from the page's design size to
// the display, clamping, the rectangle a display line covered while drawn (its
// drawn area) and the conversion of display variables between raw and scaled.
#pragma once
#include <cstdint>

struct DispRect4 {
  int32_t x1, y1, x2, y2;
};
// Redraw rectangle in the stored order x1, x2, y1, y2.
struct DispDirtyRect {
  int32_t x1, x2, y1, y2;
};
// Drawn area of one line: x1, x2, y1, y2 and a word cleared on page entry.
struct DispDrawnArea {
  int32_t x1, x2, y1, y2, spare;
};

extern int32_t DISP_ScalingActive;
extern DispRect4 DISP_LastRect;       // R: the last parsed rectangle
extern DispDirtyRect DISP_DirtyRect;  // D: what the current line covered
extern int32_t DISP_DirtyTracking;
extern DispDrawnArea DISP_DrawnArea[100];

void DISP_ClampInt(int32_t* value, int32_t lo, int32_t hi);
void DISP_ScaleX(int32_t* value);
void DISP_ScaleY(int32_t* value);
int DISP_ParseXY(int originX, int originY);
int DISP_ParseRect(int originX, int originY);
void DISP_SetDirtyRect();
void DISP_ExtendDirtyRect();
// D widened by a rectangle (clipped to the drawing window) while tracking is on.
void DISP_ExtendDirtyRectBy(int x1, int y1, int x2, int y2);

int DISP_GetVariableRange(int variable, float* minimum, float* maximum);
int DISP_RawToScaled(int variable);
int DISP_ScaledToRaw(int variable);

void DISP_ResetCoordState();

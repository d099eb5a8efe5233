// Stand-ins for the display engine's state resets, line scaling and page
// drawing that the application files use before they exist.
#pragma once
#include <cstdint>

#include "model/appl_data.h"

// Resets the display engine's page state (0: keep the display contents).
void DISP_ResetState(int32_t flags);
// Empties the store of loaded bitmaps.
void DISP_ClearBitmapStore();
// Scales position and size of a display line from the old to the new screen size.
void DISP_ScaleDisplayLine(EEP_Command* line, int index, int oldWidth, int oldHeight, int newWidth, int newHeight);

// Scaled value of a variable from its raw input; 0 for var above 254.
int DISP_RawToScaled(int var, int unused);
// Raw output of a variable from its scaled value; 0 for var above 254.
int DISP_ScaledToRaw(int var);

// ---- page drawing used by the off-line rendering ----
void DISP_SetColors(uint32_t foreground, uint32_t background);
// Reset the bargraph and button records of a line of the working page and mark them for drawing.
void BAR_Init(int line);
void BTN_Init(int line);
void DISP_FetchLineValue(int line);
void DISP_DrawDisplayLine(int line);
// The line being drawn.
extern EEP_Command DISP_CurrentLine;
// Night-mode value: 1 at night.
extern int32_t DISP_NightMode;
// The current draw-mode setting of the command lines.
extern int32_t DISP_DrawModeSetting;
// Calls the stand-ins saw (tests read them).
struct DisplayStubCalls {
  int draw_line, fetch_line, element_resets;
  uint32_t last_foreground, last_background;
};
extern DisplayStubCalls DisplayStub;

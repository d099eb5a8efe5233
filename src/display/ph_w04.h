// Stand-ins for the LCD driver's text output and the display engine's state
// resets and line scaling that the application files use before they exist.
#pragma once
#include <cstdint>

#include "model/appl_data.h"

void LCD_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LCD_ClearToEndOfLine();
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

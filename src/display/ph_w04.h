// Stand-ins for the element resets and the command lines' draw-mode setting that
// the off-line page rendering uses before the display elements exist.
#pragma once
#include <cstdint>

#include "display/disp_bitmaps.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_line.h"
#include "display/disp_page.h"
#include "model/appl_data.h"

// Reset the bargraph and button records of a line of the working page and mark them for drawing.
void BAR_Init(int line);
void BTN_Init(int line);
// The current draw-mode setting of the command lines.
extern int32_t DISP_DrawModeSetting;
// Element resets the stand-ins saw (tests read them).
extern int32_t DisplayStubElementResets;

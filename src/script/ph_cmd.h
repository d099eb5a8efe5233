// Stand-ins for the script canvas type that the icon command draws, until the
// canvas library exists.
#pragma once

#include "display/gfx_canvas.h"

// The canvas of a global script variable of the canvas type with that name; null for now.
GfxCanvas* Canvas_FindByName(const char* name);
// Copies a script canvas into the display at the box; 0 when it cannot (always, for now).
int Canvas_BlitToDisplay(GfxCanvas* canvas, int x1, int y1, int x2, int y2);

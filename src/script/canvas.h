// The script canvas type: canvases of script variables and their display.
#pragma once

struct GfxCanvas;

// The canvas of a global script variable of the canvas type with that name; null when none.
GfxCanvas* Canvas_FindByName(const char* name);
// Copies a script canvas into the display at the box; 0 when it cannot.
int Canvas_BlitToDisplay(GfxCanvas* canvas, int x1, int y1, int x2, int y2);
void Canvas_SetVisibleSize(GfxCanvas* canvas, int width, int height);

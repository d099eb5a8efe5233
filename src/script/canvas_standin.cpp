/*
 * Does nothing: lookups find no canvas, and blits return 0.
 */
#include "script/canvas.h"

GfxCanvas* Canvas_FindByName(const char*) { return nullptr; }
int Canvas_BlitToDisplay(GfxCanvas*, int, int, int, int) { return 0; }
void Canvas_SetVisibleSize(GfxCanvas*, int, int) {}

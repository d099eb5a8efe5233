#include "display/ph_w04.h"

void LCD_Printf(const char*, ...) {}
void LCD_ClearToEndOfLine() {}
void DISP_ResetState(int32_t) {}
void DISP_ClearBitmapStore() {}

void DISP_ScaleDisplayLine(EEP_Command* line, int, int oldWidth, int oldHeight, int newWidth, int newHeight) {
  if (!line || line->kind != CMD_DISPLAY_LINE || oldWidth <= 0 || oldHeight <= 0) return;
  EEP_DisplDef& d = line->def.displ;
  d.xp = int16_t(d.xp * newWidth / oldWidth);
  d.yp = int16_t(d.yp * newHeight / oldHeight);
  d.wp = int16_t(d.wp * newWidth / oldWidth);
  d.hp = int16_t(d.hp * newHeight / oldHeight);
}

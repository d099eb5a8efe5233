#include "display/ph_w04.h"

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

int DISP_RawToScaled(int var, int) {
  if (var < 0 || var > 254) return 0;
  const EEP_VarDef& d = APPL_VarDefs()[var];
  VarVals& v = APPL_VarValues()[var];
  double x = v.raw_input;
  int64_t i = v.raw_input;
  if (d.ScaleFactor) {
    x *= d.ScaleFactor;
    i *= d.ScaleFactor;
  }
  if (d.ScaleDivisor) {
    x /= d.ScaleDivisor;
    i /= d.ScaleDivisor;
  }
  v.scaled_double = x + d.ScaleOffset;
  v.scaled_int = int32_t(i + d.ScaleOffset);
  return 1;
}

int DISP_ScaledToRaw(int var) {
  if (var < 0 || var > 254) return 0;
  const EEP_VarDef& d = APPL_VarDefs()[var];
  VarVals& v = APPL_VarValues()[var];
  double x = v.scaled_double - d.ScaleOffset;
  if (d.ScaleDivisor) x *= d.ScaleDivisor;
  if (d.ScaleFactor) x /= d.ScaleFactor;
  v.raw_output = int32_t(x);
  return 1;
}

EEP_Command DISP_CurrentLine;
int32_t DISP_NightMode = 0;
int32_t DISP_DrawModeSetting = 0;
DisplayStubCalls DisplayStub = {};

void DISP_SetColors(uint32_t foreground, uint32_t background) {
  DisplayStub.last_foreground = foreground;
  DisplayStub.last_background = background;
}
void BAR_Init(int) { DisplayStub.element_resets++; }
void BTN_Init(int) { DisplayStub.element_resets++; }
void DISP_FetchLineValue(int) { DisplayStub.fetch_line++; }
void DISP_DrawDisplayLine(int) { DisplayStub.draw_line++; }

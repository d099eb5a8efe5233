/*
 * Turns coordinates read from display text into pixels, tracks the area a line covers and converts
 * variables between raw and scaled values. The parsers leave their result in DISP_LastRect;
 * DISP_SetDirtyRect starts the dirty rectangle from it and DISP_ExtendDirtyRect widens that. The
 * variable functions take scaling from the variable's definition and write the result into its
 * value record.
 */
#include "display/disp_coords.h"

#include <algorithm>

#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_numbers.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"

int32_t DISP_ScalingActive = 0;
DispRect4 DISP_LastRect = {0, 0, 0, 0};
DispDirtyRect DISP_DirtyRect = {0, 0, 0, 0};
int32_t DISP_DirtyTracking = 0;
DispDrawnArea DISP_DrawnArea[100] = {};

void DISP_ClampInt(int32_t* value, int32_t lo, int32_t hi) {
  if (*value < lo) *value = lo;
  if (*value > hi) *value = hi;
}

namespace {
void Scale(int32_t* value, int display, int design) {
  // Without scaling or a usable design size the value stays as it is. Otherwise 160 on a page
  // designed 320 wide becomes 400 on an 800-pixel display; negative offsets are allowed.
  if (!DISP_ScalingActive || design <= 0) return;
  *value = int32_t(int64_t(display) * *value / design);
  DISP_ClampInt(value, -display, display - 1);
}

int ReadCoordinate(bool isX, int origin, int32_t* out) {
  int32_t v = CalcSum(0);
  if (isX)
    DISP_ScaleX(&v);
  else
    DISP_ScaleY(&v);
  // The origin is added after scaling, so it must already be in display pixels.
  v += origin;
  DISP_ClampInt(&v, 0, (isX ? LCD_GetWidth() : LCD_GetHeight()) - 1);
  *out = v;
  return 1;
}
}  // namespace

void DISP_ScaleX(int32_t* value) { Scale(value, LCD_GetWidth(), display_page.hdr.dw); }
void DISP_ScaleY(int32_t* value) { Scale(value, LCD_GetHeight(), display_page.hdr.dh); }

int DISP_ParseXY(int originX, int originY) {
  ReadCoordinate(true, originX, &DISP_LastRect.x1);
  // On failure x1 has already been replaced while y1 keeps its old value.
  if (!Scan_AcceptComma()) return 0;
  ReadCoordinate(false, originY, &DISP_LastRect.y1);
  return 1;
}

int DISP_ParseRect(int originX, int originY) {
  if (!DISP_ParseXY(originX, originY)) return 0;
  if (Scan_AcceptComma()) {
    ReadCoordinate(true, originX, &DISP_LastRect.x2);
    if (Scan_AcceptComma()) ReadCoordinate(false, originY, &DISP_LastRect.y2);
  }
  // Corners left out of the text keep their values from before, so they are limited here as well.
  DISP_ClampInt(&DISP_LastRect.x2, 0, LCD_GetWidth() - 1);
  DISP_ClampInt(&DISP_LastRect.y2, 0, LCD_GetHeight() - 1);
  return 1;
}

void DISP_SetDirtyRect() {
  // The two types order their fields differently, so the members are named one by one.
  DISP_DirtyRect = {DISP_LastRect.x1, DISP_LastRect.x2, DISP_LastRect.y1, DISP_LastRect.y2};
}

void DISP_ExtendDirtyRect() {
  const DisplayRect& w = LCD_Screen.window;
  DispRect4& r = DISP_LastRect;
  // Clips DISP_LastRect itself; a rectangle outside the window collapses onto its edge.
  DISP_ClampInt(&r.x1, w.x1, w.x2);
  DISP_ClampInt(&r.x2, w.x1, w.x2);
  DISP_ClampInt(&r.y1, w.y1, w.y2);
  DISP_ClampInt(&r.y2, w.y1, w.y2);
  DispDirtyRect& d = DISP_DirtyRect;
  d.x1 = std::min(d.x1, r.x1);
  d.x2 = std::max(d.x2, r.x2);
  d.y1 = std::min(d.y1, r.y1);
  d.y2 = std::max(d.y2, r.y2);
}

void DISP_ExtendDirtyRectBy(int x1, int y1, int x2, int y2) {
  if (!DISP_DirtyTracking) return;
  // DISP_ExtendDirtyRect clips DISP_LastRect in place, so the parsed rectangle is saved and put
  // back.
  const DispRect4 saved = DISP_LastRect;
  DISP_LastRect = {x1, y1, x2, y2};
  DISP_ExtendDirtyRect();
  DISP_LastRect = saved;
}

int DISP_GetVariableRange(int variable, float* minimum, float* maximum) {
  if (variable < 0 || variable >= MAX_NR_OF_VARIABLES) return 0;
  const EEP_VarDef& d = APPL_VarDefs()[variable];
  if (minimum) *minimum = d.MinValue;
  if (maximum) *maximum = d.MaxValue;
  return 1;
}

int DISP_RawToScaled(int variable) {
  if (variable < 0 || variable >= MAX_NR_OF_VARIABLES) return 0;
  const EEP_VarDef& d = APPL_VarDefs()[variable];
  VarVals& v = APPL_VarValues()[variable];
  double x = v.raw_input;
  int64_t i = v.raw_input;
  if (d.ScaleFactor) x *= d.ScaleFactor, i *= d.ScaleFactor;
  // A factor or divisor of 0 is left out. The integer result truncates: raw 7, divisor 2 and
  // offset 1 give 4.5 and 4.
  if (d.ScaleDivisor) x /= d.ScaleDivisor, i /= d.ScaleDivisor;
  v.scaled_double = x + d.ScaleOffset;
  v.scaled_int = int32_t(i + d.ScaleOffset);
  return 1;
}

int DISP_ScaledToRaw(int variable) {
  if (variable < 0 || variable >= MAX_NR_OF_VARIABLES) return 0;
  const EEP_VarDef& d = APPL_VarDefs()[variable];
  VarVals& v = APPL_VarValues()[variable];
  // Undoes the steps of DISP_RawToScaled in reverse order: 4.5 - 1 = 3.5, times 2 gives 7.
  float x = float(v.scaled_double) - float(d.ScaleOffset);
  if (d.ScaleDivisor) x *= float(d.ScaleDivisor);
  if (d.ScaleFactor) x /= float(d.ScaleFactor);
  v.raw_output = DoubleToInt32(x);
  return 1;
}

void DISP_ResetCoordState() {
  DISP_ScalingActive = 0;
  DISP_LastRect = {0, 0, 0, 0};
  DISP_DirtyRect = {0, 0, 0, 0};
  DISP_DirtyTracking = 0;
  for (DispDrawnArea& a : DISP_DrawnArea) a = {};
}

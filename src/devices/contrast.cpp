/*
 * Maps the board temperature to an LCD contrast PWM value through twelve fixed temperatures, and
 * lets the user edit those values on a curve screen. CONTRAST_Table is the working copy: loading
 * fills it from the EEPROM or the defaults, edits raise its changed flag, and a successful save
 * clears the flag. The screen runs in passes: a call to SysMenu_ContrastScreen handles one waiting
 * key or draws what g_screen marks as stale, so selection, sub-page and step live there between
 * calls.
 */
#include "devices/contrast.h"

#include "devices/adc_beeper.h"
#include "devices/key_matrix.h"
#include "devices/sys_services.h"
#include "devices/tim_timebase.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "display/lcd/lcd_text.h"
#include "base/tool_state.h"

// Must stay in rising order, because CONTRAST_PointBelow stops at the first entry above its
// argument.
const int32_t CONTRAST_Temperatures[CONTRAST_POINTS] = {-200, -180, -150, -100, 0, 100, 200, 300, 400, 500, 600, 700};
const uint16_t CONTRAST_Defaults[CONTRAST_POINTS] = {770,  840,  940,  1100, 1420, 1730,
                                                     2070, 2430, 2740, 3040, 3320, 3670};
// Starts with the same values as CONTRAST_Defaults. Two bytes a point from address 32 occupy
// EEPROM bytes 32 to 55.
ContrastTable CONTRAST_Table = {{770, 840, 940, 1100, 1420, 1730, 2070, 2430, 2740, 3040, 3320, 3670}, 0, 32};

namespace {

enum : uint8_t { kF1 = 59, kF2 = 60, kF3 = 61, kEnter = 13, kUp = 72, kDown = 80 };
constexpr uint8_t kDegree = 0xF8;

// State kept from one pass to the next. A point of -1 means none is selected yet; the next pass
// then picks the one nearest the board temperature.
struct ScreenState {
  int32_t point = -1;
  int32_t curveRedraw = 1, textRedraw = 1;
  int32_t subPage = 0;
  int32_t step = 10;
};
ScreenState g_screen;

void Font(int number) { LCD_SetFont(FONT_BuiltinBitmap[number]); }

void DrawCurve(int32_t boardTemperature, int32_t selected) {
  Font(FONT_8x8);
  LCD_SetDrawMode(0);
  LCD_FillRectRel(0, 16, 799, 604, 0, 0);
  bool boardMarked = false, selectedMarked = false;
  int i = 0;
  // A key press abandons the drawing so that input is handled at once. curveRedraw then stays set
  // and a later pass starts the curve again from the left.
  for (; i < 784 && !KEY_KeyHit(); ++i) {
    const int x = i + 8;
    // Spreads -20.0 to 70.0 degrees over 784 columns. The last one, i = 783, gives 898 - 200 =
    // 698, which is short of 700; hence the test for the last column, without which a marker at
    // 70.0 would not be drawn.
    const int32_t e = i * 900 / 784 - 200;
    // PWM 0 lands on y = 600 and 4095 on 600 - 583 = 17.
    int y = 600 - ((CONTRAST_PwmForTemperature(e) * 584) >> 12);
    y = y < 16 ? 16 : y > 600 ? 600 : y;
    LCD_SetPixel(x, y);
    const bool last = i == 783;
    if (!boardMarked && (e >= boardTemperature || last)) {
      boardMarked = true;
      LCD_SetDrawMode(0);
      LCD_FillRectRel(x, y - 5, x + 1, y + 4, 0xFF, 0xFF);
      LCD_FillRectRel(x - 4, y - 1, x + 5, y, 0xFF, 0xFF);
    }
    if (!selectedMarked && (e >= selected || last)) {
      selectedMarked = true;
      LCD_SetDrawMode(2);
      LCD_FillRectRel(x - 5, y - 1, x + 5, y + 1, 0xFF, 0xFF);
      LCD_FillRectRel(x - 1, y - 5, x + 1, y + 5, 0xFF, 0xFF);
      LCD_SetDrawMode(0);
      LCD_DrawLine(x, y + 8, x, 582, 1, 0xFFFF, 0);
      // Centres the label on the marker and keeps it within the screen's left and right limits.
      int lx = x - 40;
      lx = lx < 8 ? 8 : lx > 702 ? 702 : lx;
      LCD_GotoXY(lx, 584);
      LCD_Printf("[%d", int(e / 10));
      LCD_PutChar(kDegree);
      LCD_Printf("C,%d]", int(CONTRAST_PwmAtNearestPoint(e)));
    }
  }
  // Only a curve drawn to its last column counts as done.
  if (i == 784) g_screen.curveRedraw = 0;
}

void DrawTexts(int32_t c, int32_t flags) {
  Font(FONT_8x16);
  LCD_SetDrawMode(6);
  LCD_GotoCell(0, 0);
  LCD_Printf("LCD Contrast Curve");
  LCD_ClearToEndOfLine();
  LCD_GotoXY(0, 604);
  if (g_screen.subPage < 0 || g_screen.subPage > 2) g_screen.subPage = 0;
  switch (g_screen.subPage) {
    case 0:
      LCD_Printf("F1,F2: Select Temperature ( %d.%d ", int(c / 10), int(c % 10));
      LCD_PutChar(kDegree);
      LCD_Printf("C )");
      LCD_ClearToEndOfLine();
      LCD_Printf("\r\nUP/DOWN: PWM-value=%d ENTER:Step=%d", int(CONTRAST_PwmAtNearestPoint(c)), int(g_screen.step));
      LCD_ClearToEndOfLine();
      // Without menu mode there are no further sub-pages, so F3 saves and leaves, as HandleKey
      // does.
      LCD_Printf((flags & 4) ? "\r\nF3: next menu" : "\r\nF3: SAVE and EXIT");
      LCD_ClearToEndOfLine();
      break;
    case 1:
      LCD_Printf("F1: SAVE changes and EXIT");
      LCD_ClearToEndOfLine();
      LCD_Printf("\r\nF2: EXIT without saving");
      LCD_ClearToEndOfLine();
      LCD_Printf("\r\nF3: next menu");
      LCD_ClearToEndOfLine();
      break;
    default:
      LCD_Printf("F1: Show numeric table");
      LCD_ClearToEndOfLine();
      LCD_Printf("\r\nF2: Restore default curve");
      LCD_ClearToEndOfLine();
      LCD_Printf("\r\nF3: next menu");
      LCD_ClearToEndOfLine();
      break;
  }
  LCD_SetDrawMode(0);
  g_screen.textRedraw = 0;
}

void ShowNumericTable() {
  LCD_SetDrawMode(0);
  Font(FONT_8x16);
  LCD_ClearScreen();
  LCD_Printf("LCD contrast calibration table");
  for (int i = 0; i < CONTRAST_POINTS; ++i)
    LCD_Printf("\r\n   Temp = %+03d   PWM = %04d", int(CONTRAST_Temperatures[i] / 10),
               int(CONTRAST_PwmAtNearestPoint(CONTRAST_Temperatures[i])));
  LCD_Printf(" <p.a.k.>");
  KEY_GetKey();
}

void Redraw() { g_screen.curveRedraw = g_screen.textRedraw = 1; }

// The 0 is HandleKey's answer for leaving, so it can be returned directly.
int SaveIfChanged() {
  if (CONTRAST_Table.changed) CONTRAST_SaveTable();
  return 0;
}

// 1 to stay, 0 to leave.
int HandleKey(uint8_t key, int32_t c, int32_t flags) {
  // Sub-pages 1 and 2 give F1 and F2 their own meaning and must be tried first; the other keys
  // fall through to the common handling below.
  switch (g_screen.subPage) {
    case 1:
      if (key == kF1) return SaveIfChanged();
      if (key == kF2) return 0;
      break;
    case 2:
      if (key == kF1) {
        ShowNumericTable();
        Redraw();
        return 1;
      }
      if (key == kF2) {
        CONTRAST_SetDefaults();
        Redraw();
        return 1;
      }
      break;
    default: break;
  }
  switch (key) {
    case kF1:
      if (g_screen.subPage == 0) {
        // Selection wraps around: F1 on point 0 goes to point 11, and F2 on point 11 goes back to
        // 0.
        g_screen.point = g_screen.point <= 0 ? CONTRAST_POINTS - 1 : g_screen.point - 1;
        Redraw();
      }
      return 1;
    case kF2:
      if (g_screen.subPage == 0) {
        g_screen.point = g_screen.point >= CONTRAST_POINTS - 1 ? 0 : g_screen.point + 1;
        Redraw();
      }
      return 1;
    case kF3:
      if (!(flags & 4)) return SaveIfChanged();
      g_screen.subPage = (g_screen.subPage + 1) % 3;
      g_screen.textRedraw = 1;
      return 1;
    case kEnter:
      // On another sub-page ENTER returns to the first one; on the first it cycles the step 10,
      // 100, 1 and back to 10.
      if (g_screen.subPage != 0) g_screen.subPage = 0;
      else g_screen.step = g_screen.step < 10 ? 10 : g_screen.step < 100 ? 100 : 1;
      g_screen.textRedraw = 1;
      return 1;
    case kUp:
    case kDown: {
      if (g_screen.subPage != 0) return 1;
      int32_t v = CONTRAST_PwmAtNearestPoint(c);
      // Steps stop at the limits: 4090 with step 10 becomes 4095, and 5 going down becomes 0.
      v = key == kUp ? (v + g_screen.step > CONTRAST_MAX_PWM ? CONTRAST_MAX_PWM : v + g_screen.step)
                     : (v - g_screen.step < 0 ? 0 : v - g_screen.step);
      CONTRAST_SetPoint(c, int16_t(v));
      Redraw();
      return 1;
    }
    default: return 1;
  }
}

}  // namespace

// ---- table ----------------------------------------------------------------

void CONTRAST_SetDefaults() {
  // Raises the changed flag only where a value really differs, and does not clear it, so earlier
  // unsaved edits stay marked.
  for (int i = 0; i < CONTRAST_POINTS; ++i) {
    if (CONTRAST_Table.pwm[i] != CONTRAST_Defaults[i]) CONTRAST_Table.changed = 1;
    CONTRAST_Table.pwm[i] = CONTRAST_Defaults[i];
  }
}

void CONTRAST_LoadTable() {
  CONTRAST_Table.changed = 0;
  bool valid = false;
  if (CONTRAST_Table.address >= 0) {
    // Cleared first so that an older bus error is not taken for one of this read.
    SYS_ConfigMemStatus.bus_error = 0;
    // Collected aside, so a partly read table does not reach CONTRAST_Table.
    uint16_t values[CONTRAST_POINTS];
    valid = true;
    for (int i = 0; i < 2 * CONTRAST_POINTS && valid; ++i) {
      uint8_t b = EEP_ReadByte(uint16_t(CONTRAST_Table.address + i));
      if (SYS_ConfigMemStatus.bus_error) valid = false;
      // Low byte first: 0x8C then 0x05 gives 0x058C = 1420.
      if (i % 2 == 0) values[i / 2] = b;
      else values[i / 2] = uint16_t(values[i / 2] | b << 8);
    }
    // One value outside 1 to 4095 rejects the whole table in favour of the defaults.
    for (int i = 0; i < CONTRAST_POINTS && valid; ++i)
      if (values[i] < 1 || values[i] > CONTRAST_MAX_PWM) valid = false;
    if (valid)
      for (int i = 0; i < CONTRAST_POINTS; ++i) CONTRAST_Table.pwm[i] = values[i];
  }
  if (!valid) CONTRAST_SetDefaults();
  // CONTRAST_SetDefaults may have raised the flag; a fallback at load does not count as an edit.
  CONTRAST_Table.changed = 0;
}

int CONTRAST_SaveTable() {
  if (CONTRAST_Table.address < 0) return 0;
  SYS_ConfigMemStatus.bus_error = 0;
  for (int i = 0; i < CONTRAST_POINTS; ++i) {
    EEP_WriteByte(uint16_t(CONTRAST_Table.address + 2 * i), uint8_t(CONTRAST_Table.pwm[i] & 0xFF));
    EEP_WriteByte(uint16_t(CONTRAST_Table.address + 2 * i + 1), uint8_t(CONTRAST_Table.pwm[i] >> 8));
  }
  // The error is checked once for the whole run of writes. On failure the changed flag stays set,
  // so a later save tries again.
  if (SYS_ConfigMemStatus.bus_error) return 0;
  CONTRAST_Table.changed = 0;
  return 1;
}

// Index of the last point at or below t, limited to the table: 250 gives point 6 (20.0 degrees), a
// value under -200 gives 0, and 700 or more gives 11.
int32_t CONTRAST_PointBelow(int32_t t) {
  for (int i = 0; i < CONTRAST_POINTS; ++i)
    if (t < CONTRAST_Temperatures[i]) return i - 1 < 0 ? 0 : i - 1;
  return CONTRAST_POINTS - 1;
}

int32_t CONTRAST_NearestPoint(int32_t t) {
  int32_t i = CONTRAST_PointBelow(t);
  if (i < CONTRAST_POINTS - 1) {
    // Distances are made positive because t may lie below the first point. A tie keeps the lower
    // point: 250 gives point 6, 251 gives point 7.
    int32_t below = t - CONTRAST_Temperatures[i], above = CONTRAST_Temperatures[i + 1] - t;
    if (below < 0) below = -below;
    if (above < 0) above = -above;
    if (above < below) ++i;
  }
  return i;
}

int32_t CONTRAST_PointTemperature(int32_t index) {
  index = index < 0 ? 0 : index >= CONTRAST_POINTS ? CONTRAST_POINTS - 1 : index;
  return CONTRAST_Temperatures[index];
}

int32_t CONTRAST_PwmForTemperature(int32_t t) {
  int32_t b = CONTRAST_PointBelow(t);
  // Keeps b + 1 inside the table; above 70.0 degrees the last segment's slope is continued.
  if (b > CONTRAST_POINTS - 2) b = CONTRAST_POINTS - 2;
  const int32_t* T = CONTRAST_Temperatures;
  const uint16_t* P = CONTRAST_Table.pwm;
  // Linear interpolation: with the defaults, t = 50 gives 1420 + 310 * 50 / 100 = 1575, and t =
  // 710 gives 3320 + 350 * 110 / 100 = 3705. The result is then limited to the PWM range.
  int32_t v = T[b] == T[b + 1] ? P[b] : P[b] + (int32_t(P[b + 1]) - P[b]) * (t - T[b]) / (T[b + 1] - T[b]);
  return v < 0 ? 0 : v > CONTRAST_MAX_PWM ? CONTRAST_MAX_PWM : v;
}

int32_t CONTRAST_PwmAtNearestPoint(int32_t t) { return CONTRAST_Table.pwm[CONTRAST_NearestPoint(t)]; }

void CONTRAST_SetPoint(int32_t t, int16_t pwm) {
  // The temperature is snapped to the nearest point, so an edit changes exactly one entry.
  uint16_t& p = CONTRAST_Table.pwm[CONTRAST_NearestPoint(t)];
  if (p != uint16_t(pwm)) CONTRAST_Table.changed = 1;
  p = uint16_t(pwm);
}

int32_t CONTRAST_IsChanged() { return CONTRAST_Table.changed; }

// ---- screen ---------------------------------------------------------------

int SysMenu_ContrastScreen(int32_t flags) {
  const int32_t startTemperature = ADC_BoardTemperature;
  // Keep bits 0..1 clear on the following passes: with either set, the screen is cleared and the
  // selection dropped again.
  if (flags & 3) {
    Font(FONT_8x16);
    LCD_SetDrawMode(0);
    LCD_SetInverseDisplay(0);
    LCD_ClearScreen();
    Redraw();
    g_screen.point = -1;
  }
  if (g_screen.point < 0) g_screen.point = CONTRAST_NearestPoint(ADC_BoardTemperature);
  SYS_YieldToGui("Contrast");
  if (BreakRequest) return 0;
  const int32_t c = CONTRAST_PointTemperature(g_screen.point);
  // A key ends the pass before any drawing, since it may change what has to be drawn.
  if (KEY_KeyHit()) return HandleKey(KEY_GetKey(), c, flags);
  if (g_screen.curveRedraw) DrawCurve(ADC_BoardTemperature, c);
  if (g_screen.textRedraw && !KEY_KeyHit()) DrawTexts(c, flags);
  Font(FONT_8x16);
  int32_t moved = ADC_BoardTemperature - startTemperature;
  // A change of more than 1.0 degree since the start of this pass moves the board marker, so the
  // curve is drawn again.
  if (moved > 10 || moved < -10) g_screen.curveRedraw = 1;
  LCD_SetDrawMode(6);
  LCD_GotoCell(LCD_GetLastColumn() - 18, 0);
  LCD_Printf("%+4.1f", ADC_BoardTemperature / 10.0);
  LCD_PutChar(kDegree);
  LCD_Printf("C PWM=%d ", int(CONTRAST_PwmForTemperature(ADC_BoardTemperature)));
  LCD_SetDrawMode(0);
  LCD_Service();
  return 1;
}

void CONTRAST_ResetModule() {
  for (int i = 0; i < CONTRAST_POINTS; ++i) CONTRAST_Table.pwm[i] = CONTRAST_Defaults[i];
  CONTRAST_Table.changed = 0;
  CONTRAST_Table.address = 32;
  g_screen = ScreenState{};
}

/*
 * Reads a polygon's literal coordinate list into a PolygonRecord, draws it as a chain of straight
 * segments and scales it. Points are offsets from the record's origin, which scaling leaves alone,
 * and count tells how many entries of x and y are in use.
 */
#include "display/disp_polygon.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "display/disp_elements_standin.h"
#include "display/lcd_driver.h"

int DISP_ParsePolygonArgs(const char* text, const char** end, PolygonRecord* r, int) {
  if (!text || !r) return 0;
  const char* p = text;
  if (std::strncmp(p, "\\li", 3) == 0) p += 3;
  else if (std::strncmp(p, "li", 2) == 0) p += 2;
  if (*p != '(') {
    if (end) *end = p;
    return 0;
  }
  const char* close = StandIn_SkipArgs(p);
  ++p;
  r->count = 0;
  bool plain = true;
  // For "(10,20,30,40)" the first pass stores 10,20 and steps over the comma, the second stores
  // 30,40 and stops at the bracket.
  while (p < close && *p != ')') {
    char* after = nullptr;
    const long x = std::strtol(p, &after, 10);
    if (after == p || *after != ',') {
      plain = false;
      break;
    }
    p = after + 1;
    const long y = std::strtol(p, &after, 10);
    if (after == p) {
      plain = false;
      break;
    }
    p = after;
    // Points past the 64th are still parsed but dropped, so the arrays cannot overrun.
    if (r->count < 64) r->x[r->count] = int32_t(x), r->y[r->count] = int32_t(y), ++r->count;
    if (*p == ',') ++p;
  }
  if (!plain) r->count = 0;
  if (end) *end = close;
  return 1;
}

void DISP_DrawPolygon(const PolygonRecord* r, uint16_t lineColour, uint16_t) {
  if (!r || r->count < 2) return;
  // The foreground colour is shared screen state, so it is put back after the last segment.
  const uint16_t saved = LCD_Screen.fg;
  LCD_Screen.fg = lineColour;
  for (int i = 1; i < r->count; ++i)
    LCD_DrawLineAbs(r->origin_x + r->x[i - 1], r->origin_y + r->y[i - 1], r->origin_x + r->x[i],
                    r->origin_y + r->y[i], 1, 0xFFFF, 0);
  LCD_Screen.fg = saved;
}

void DISP_ScalePolygon(PolygonRecord* r, float fx, float fy) {
  if (!r) return;
  for (int i = 0; i < r->count; ++i) r->x[i] = int32_t(std::lround(r->x[i] * fx)), r->y[i] = int32_t(std::lround(r->y[i] * fy));
  r->box_w = int32_t(std::lround(r->box_w * fx));
  r->box_h = int32_t(std::lround(r->box_h * fy));
}

int DISP_WritePolygonDefinition(const PolygonRecord*, int, int, int, char*) { return 0; }

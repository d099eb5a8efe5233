/*
 * Gives display lines a minimal set of elements: each has an init that resets its record, a parser
 * that mostly just steps over the definition, and a draw that seldom goes beyond a box or frame.
 * Button, bargraph and diagram parsers read and advance the interpreter's shared ScanPtr, whereas
 * polygon, table and meter parsers work on a position the caller passes. Init has to come before
 * parsing, because it clears the whole record. Drawing goes to the global LCD_Screen state and
 * leaves its text cursor moved after a button.
 */
#include "display/ph_page.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "display/disp_colors.h"
#include "display/disp_state.h"
#include "display/disp_text.h"
#include "display/lcd_draw.h"
#include "display/lcd_driver.h"
#include "display/lcd_text.h"
#include "model/common_text.h"
#include "runtime/interp_state.h"

ButtonElement DISP_LineButtons[100];
BargraphElement DISP_LineBargraphs[100];
uint8_t DISP_ActiveButtonGroup = 0;
TextPanel DISP_TextPanels[4];
DiagramElement DISP_Diagram;

namespace {

// Steps over "(...)" at p (quotes respected); p unchanged without a parenthesis.
const char* SkipArgs(const char* p) {
  if (*p != '(') return p;
  int depth = 0;
  bool quoted = false;
  // Parentheses inside quotes do not count, so ("a)",1) is skipped as a whole. Without a matching
  // close the result is the end of the string.
  for (; *p; ++p) {
    if (*p == '"') quoted = !quoted;
    if (quoted) continue;
    if (*p == '(') ++depth;
    if (*p == ')' && --depth == 0) return p + 1;
  }
  return p;
}

// Both corners are inclusive, hence the - 1 in the callers' x + width - 1. A zero or negative size
// gives x2 < x1 or y2 < y1 and draws nothing.
void Frame(int x1, int y1, int x2, int y2) {
  if (x2 < x1 || y2 < y1) return;
  LCD_DrawLineAbs(x1, y1, x2, y1, 1, 0xFFFF, 0);
  LCD_DrawLineAbs(x2, y1, x2, y2, 1, 0xFFFF, 0);
  LCD_DrawLineAbs(x2, y2, x1, y2, 1, 0xFFFF, 0);
  LCD_DrawLineAbs(x1, y2, x1, y1, 1, 0xFFFF, 0);
}

// Text cursor of the interpreter over the element text behind its tag.
const char*& Cursor() { return Intp->ScanPtr; }

}  // namespace

void BTN_Init(ButtonElement* e, int16_t* geometry) {
  if (!e) return;
  *e = ButtonElement{};
  // The pointer is kept, not the values, so BTN_Draw sees later changes of the line's geometry,
  // and the array must outlive the element.
  e->geometry = geometry;
  e->style = 1;
  e->redraw = 1;
}

int BTN_ParseArgs(ButtonElement* e) {
  if (!e) return 0;
  const char* p = Cursor();
  // The longer tag is tested first; otherwise \btn would match \bt and leave its n at the start of
  // the label.
  if (std::strncmp(p, "\\btn", 4) == 0) p += 4;
  else if (std::strncmp(p, "\\bt", 3) == 0) p += 3;
  p = SkipArgs(p);
  while (*p == ' ') ++p;
  // Points into the interpreter's text rather than to a copy, so it is valid only as long as that
  // text is.
  e->arg_pos = p;
  // The label ends at the first control character or after 80 bytes, which with the terminator
  // fills text[81]. The cast keeps bytes from 0x80 up from counting as negative where char is
  // signed.
  int n = 0;
  while (uint8_t(p[n]) >= 0x20 && n < 80) ++n;
  while (n > 0 && p[n - 1] == ' ') --n;
  std::memcpy(e->text, p, size_t(n));
  e->text[n] = 0;
  while (uint8_t(*p) >= 0x20) ++p;
  // The cursor goes to the end of the whole line text, also when the label was cut at 80 bytes.
  Cursor() = p;
  return 1;
}

void BTN_Draw(int, ButtonElement* e) {
  if (!e || !e->geometry) return;
  const int x = e->geometry[0], y = e->geometry[1];
  int w = e->geometry[2], h = e->geometry[3];
  LCD_GetGlyph(' ', nullptr, nullptr);
  const int textW = DISP_TextWidthInFont(e->text, 0, LCD_Screen.textScaleX, DISP_CurrentFontNumber());
  // A size of zero or less means fit to the label: a text 40 pixels wide gives a 48 pixel box, and
  // the centring below then leaves 4 pixels on either side.
  if (w <= 0) w = textW + 8;
  if (h <= 0) h = LCD_Screen.zoomedCellHeight + 6;
  DISP_SetColors(e->text_colour, e->fill_colour);
  LCD_FillRectPattern(x, y, x + w - 1, y + h - 1, 0, 0);
  Frame(x, y, x + w - 1, y + h - 1);
  LCD_SetCursorPos(x + std::max(0, (w - textW) / 2), y + std::max(0, (h - LCD_Screen.zoomedCellHeight) / 2));
  DISP_DrawDecodedText(0, 0, e->text);
  // Leaves the cursor at the button's top right, so output that follows continues beside it.
  LCD_SetCursorPos(x + w, y);
  StrCopyBounded(e->last_text, e->text, sizeof e->last_text);
  e->redraw = 0;
}

void BAR_Init(BargraphElement* e, int16_t* geometry) {
  if (!e) return;
  *e = BargraphElement{};
  // Unlike a button, a bargraph copies its geometry here and BAR_Draw uses the copies; later
  // changes of the array need another init.
  e->x = geometry ? geometry[0] : 0;
  e->y = geometry ? geometry[1] : 0;
  e->width = geometry ? geometry[2] : 100;
  e->height = geometry ? geometry[3] : 100;
  e->maximum = 100.0f;
  e->geometry = geometry;
  e->redraw = 1;
}

int BAR_ParseArgs(BargraphElement* e) {
  if (!e) return 0;
  const char* p = Cursor();
  while (*p == '\\' || (*p >= 'a' && *p <= 'z')) ++p;
  Cursor() = SkipArgs(p);
  return 1;
}

void BAR_Draw(BargraphElement* e, const LineValue* value) {
  if (!e || e->width <= 0 || e->height <= 0) return;
  const int x1 = e->x, y1 = e->y, x2 = e->x + e->width - 1, y2 = e->y + e->height - 1;
  LCD_FillRectPattern(x1, y1, x2, y2, 0, 0);
  Frame(x1, y1, x2, y2);
  const float range = e->maximum - e->minimum;
  // An empty range would divide by zero, so only the empty frame is shown, as it is without a
  // value.
  if (!value || range == 0.0f) return;
  float f = float((value->value - e->minimum) / range);
  f = std::clamp(f, 0.0f, 1.0f);
  // The frame takes one pixel on each side. With width 100 and range 0 to 100, a value of 50 fills
  // int(0.5 * 98) = 49 columns, and 100 fills all 98 up to x2 - 1.
  const int fill = int(f * float(e->width - 2));
  if (fill > 0) LCD_FillRectPattern(x1 + 1, y1 + 1, x1 + fill, y2 - 1, 0xFF, 0xFF);
}

// Returns 1 as soon as there is an argument list, even if its points could not be read; count is
// then 0 and DISP_DrawPolygon draws nothing. From \li(0,0,10,5) it takes the points 0,0 and 10,5.
int DISP_ParsePolygonArgs(const char* text, const char** end, PolygonRecord* r, int) {
  if (!text || !r) return 0;
  const char* p = text;
  if (std::strncmp(p, "\\li", 3) == 0) p += 3;
  else if (std::strncmp(p, "li", 2) == 0) p += 2;
  if (*p != '(') {
    if (end) *end = p;
    return 0;
  }
  // The end is found before the points are read, so the caller can continue behind the list even
  // when reading stops early.
  const char* close = SkipArgs(p);
  ++p;
  r->count = 0;
  bool plain = true;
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
    // Points after the 64th are still read but not stored, which keeps the index inside x and y.
    if (r->count < 64) r->x[r->count] = int32_t(x), r->y[r->count] = int32_t(y), ++r->count;
    if (*p == ',') ++p;
  }
  if (!plain) r->count = 0;
  if (end) *end = close;
  return 1;
}

// Joins neighbouring points, so n points give n - 1 lines and the last is not linked back to the
// first. The global foreground colour is replaced for the duration and then restored for later
// drawing.
void DISP_DrawPolygon(const PolygonRecord* r, uint16_t lineColour, uint16_t) {
  if (!r || r->count < 2) return;
  const uint16_t saved = LCD_Screen.fg;
  LCD_Screen.fg = lineColour;
  for (int i = 1; i < r->count; ++i)
    LCD_DrawLineAbs(r->origin_x + r->x[i - 1], r->origin_y + r->y[i - 1], r->origin_x + r->x[i],
                    r->origin_y + r->y[i], 1, 0xFFFF, 0);
  LCD_Screen.fg = saved;
}

void DISP_ScalePolygon(PolygonRecord* r, float fx, float fy) {
  if (!r) return;
  // Scales the stored values in place, so rounding adds up over repeated calls: 5 scaled by 0.5
  // becomes 3, and by 2 again 6. The origin stays as it is.
  for (int i = 0; i < r->count; ++i) r->x[i] = int32_t(std::lround(r->x[i] * fx)), r->y[i] = int32_t(std::lround(r->y[i] * fy));
  r->box_w = int32_t(std::lround(r->box_w * fx));
  r->box_h = int32_t(std::lround(r->box_h * fy));
}

int DISP_WritePolygonDefinition(const PolygonRecord*, int, int, int, char*) { return 0; }

void DISP_DrawTextPanel(TextPanel* p) {
  if (!p || p->x2 < p->x1 || p->y2 < p->y1) return;
  LCD_FillRectPattern(p->x1, p->y1, p->x2, p->y2, 0, 0);
  p->content_changed = 0;
  p->full_redraw = 0;
}

void TABLE_Init(TableElement* t, const int16_t* g) {
  if (!t) return;
  *t = TableElement{};
  if (g) t->x = g[0], t->y = g[1], t->width = g[2], t->height = g[3];
}

// Expects the cursor behind the opening parenthesis and moves it past the closing one, or to the
// end of the string if there is none. The table is not touched, which lets METER_ParseArgs pass
// null for it.
int TABLE_ParseArgs(const char** cursor, TableElement*, int) {
  if (!cursor || !*cursor) return 0;
  const char* p = *cursor;
  while (*p && *p != ')') ++p;
  const int any = p != *cursor;
  *cursor = *p ? p + 1 : p;
  return any;
}

void TABLE_Draw(TableElement* t, int) {
  if (t) Frame(t->x, t->y, t->x + t->width - 1, t->y + t->height - 1);
}

void METER_Init(MeterElement* m, const int16_t* g) {
  if (!m) return;
  *m = MeterElement{};
  if (g) m->x = g[0], m->y = g[1], m->width = g[2], m->height = g[3];
  m->redraw = 1;
}

int METER_ParseArgs(const char** cursor, MeterElement* m) { return m ? TABLE_ParseArgs(cursor, nullptr, 0) : 0; }

void METER_Draw(MeterElement* m, float) {
  if (m) Frame(m->x, m->y, m->x + m->width - 1, m->y + m->height - 1);
}

void DIA_InitDiagram(DiagramElement* d) {
  if (d) *d = DiagramElement{};
}
void DIA_ResetChannels(DiagramElement*) {}

// Mind the argument order: height comes before width, and y is last, far from x.
int DIA_ParseDefinition(DiagramElement* d, void*, int x, int, const void*, const char*, int height, int width, int y) {
  if (!d) return 0;
  d->x1 = x, d->y1 = y;
  // The corners are inclusive and a size below 1 counts as 1, so the area never turns inside out.
  d->x2 = x + std::max(width, 1) - 1, d->y2 = y + std::max(height, 1) - 1;
  d->defined = 1;
  d->changed = 1;
  const char* p = Cursor();
  while (uint8_t(*p) >= 0x20) ++p;
  Cursor() = p;
  return 1;
}

void DIA_Draw(DiagramElement* d, void*) {
  if (!d || !d->defined) return;
  Frame(d->x1, d->y1, d->x2, d->y2);
  d->changed = 0;
  d->full_redraw = 0;
}

void Canvas_SetVisibleSize(GfxCanvas*, int, int) {}

void DISP_ResetElementStandIns() {
  // Without geometry BTN_Draw skips a button until a line initialises it again, while a bargraph
  // falls back to 100 x 100 at the origin.
  for (ButtonElement& b : DISP_LineButtons) BTN_Init(&b, nullptr);
  for (BargraphElement& b : DISP_LineBargraphs) BAR_Init(&b, nullptr);
  DISP_ActiveButtonGroup = 0;
  for (TextPanel& p : DISP_TextPanels) p = TextPanel{0, 0, 0, 0, 0, 1, 0, 0, 40, 80, 0, 0, 0, 0};
  DIA_InitDiagram(&DISP_Diagram);
}

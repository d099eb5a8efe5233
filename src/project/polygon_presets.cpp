/*
 * Builds the point lists behind new line and polygon display lines and edits single points in such
 * a list. BuildPolygonPreset sets up the line, has a definition text parsed into a scratch
 * PolygonElement, scales the points from the grid to the line's size and writes the result back as
 * its format string. Presets 9 and 10 bypass the parser and get label points from a stroke font
 * instead. The scratch list is static, so BuildPolygonPreset must not run twice at the same time.
 */
#include "project/polygon_presets.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/disp_colors.h"
#include "display/disp_polygon.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_fonts.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "project/project_editing.h"

namespace {

struct Preset {
  const char* text;
  uint32_t secondBackground;
};

// Presets 0..8 (5 is built) on a 0..99 grid; every other number gives preset 0.
// The polyline, the outline and the filled polygon of the menus start as a
// triangle, so that a new one is seen and its points can be edited.
const Preset kPresets[9] = {
    {"\\li()", 2},
    {"\\li(w=2,0,99,50,0,99,99)", 2},
    {"\\li(w=2,polygon(0,99,50,0,99,99))", 2},
    {"\\li(w=2,polyfill(0,99,50,0,99,99))", 2},
    {"\\li(w=2,polygon(0,0,99,0,99,99,0,99))", 2},
    {nullptr, 4},
    {"\\li(w=2,polyfill(10,30,50,30,50,10,90,50,50,90,50,70,10,70))", 2},
    {"\\li(w=2,polyfill(14,47,8,67,21,75,40,92,66,52,93,11,61,43,39,71,29,59))", 2},
    {"\\li(polyfill(12,90;10,88;10,85;45,14;50,10;55,14;90,85;90,88;88,90);w=4;polygon(14,86,50,14,86,86);w=6;"
     "50,38,50,66;50,76,50,78)",
     6},
};

// A circle of 36 corners around (50, 50) with radius 45, in single precision.
void BuildCircle(char* text, int size) {
  int n = std::snprintf(text, size_t(size), "\\li(w=3,polyfill(");
  constexpr float kTwoPi = 6.28318530717958647692f;
  for (int i = 0; i < 36 && n < size; ++i) {
    const float a = float(i) * kTwoPi / 36.0f;
    const int x = int(std::sin(a) * 45.0f + 50.0f), y = int(50.0f - std::cos(a) * 45.0f);
    // A corner takes at most six characters such as "95,95,", so 36 of them and the 17 in front
    // fit the caller's 400 bytes. The loop tests n < size because snprintf returns the length it
    // wanted, and size - n must not go negative.
    n += std::snprintf(text + n, size_t(size - n), "%d,%d,", x, y);
  }
  // Overwrites the last comma with "))", which closes polyfill and the line; the condition leaves
  // room for both characters and the terminator.
  if (n > 0 && n + 1 < size && text[n - 1] == ',') StrCopyBounded(text + n - 1, "))", size - n + 1);
}

// One label point per character along a line in stroke font 21 (preset 9) or 22.
int BuildTextPoints(PolygonElement* list, int preset, const char* text, int* totalAdvance) {
  const LcdFont* font = DISP_GetFontRecord(preset == 9 ? 21 : 22);
  const uint8_t flags = preset == 9 ? POLY_LABEL_FONT1 : POLY_LABEL_FONT2;
  const StrokeGlyph* blank = font ? LCD_FindGlyph(font, ' ') : nullptr;
  int advance = 0;
  list->count = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    const uint8_t code = uint8_t(*p);
    const StrokeGlyph* g = font && code >= font->firstCode && code <= font->lastCode ? LCD_FindGlyph(font, code) : nullptr;
    if (!g) g = blank;
    // A point stands at the advance summed up before its character: advances of 10 and 12 give x =
    // 0 and 10 and a total of 22. Characters beyond POLY_MAX_POINTS get no point but still widen
    // the total.
    if (list->count < POLY_MAX_POINTS) list->points[list->count++] = PolygonPoint{advance, 0, code, 1, flags};
    advance += g ? g[1] : 0;
  }
  *totalAdvance = advance;
  return list->count;
}

}  // namespace

int BuildPolygonPreset(EEP_Command* line, int preset, int x, int y, int width, int height, int parserContext,
                       const char* text) {
  const Preset& p = preset >= 0 && preset <= 8 ? kPresets[preset] : kPresets[0];
  const bool textPreset = preset == 9 || preset == 10;
  if (line) {
    InitDisplayLineWithText(line, "");
    EEP_DisplDef& d = line->def.displ;
    d.fl = 8;
    d.xp = int16_t(x), d.yp = int16_t(y), d.wp = int16_t(width), d.hp = int16_t(height);
    d.fc = 0;
    d.bc = DCOL_TRANSPARENT;
    d.b2 = textPreset ? 2 : p.secondBackground;
  }
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static PolygonElement list;
  list = PolygonElement{};
  if (textPreset) {
    int advance = 0;
    BuildTextPoints(&list, preset, text, &advance);
    if (line) {
      const LcdFont* font = DISP_GetFontRecord(preset == 9 ? 21 : 22);
      line->def.displ.hp = int16_t(font ? font->cellHeight : 0);
      line->def.displ.wp = int16_t(advance);
    }
  } else {
    char circle[400];
    const char* definition = p.text;
    if (preset == 5) BuildCircle(circle, sizeof circle), definition = circle;
    DISP_ParsePolygonArgs(definition, nullptr, &list, parserContext);
    if (line) {
      // Grid value 99 has to land on the last pixel, hence size - 1. With a width of 200, sx is
      // 199/99 and x = 50 becomes 100.5 + 0.5, cut to 101.
      const double sx = double(line->def.displ.wp - 1) / 99, sy = double(line->def.displ.hp - 1) / 99;
      for (int i = 0; i < list.count; ++i) {
        list.points[i].x = int32_t(list.points[i].x * sx + 0.5);
        list.points[i].y = int32_t(list.points[i].y * sy + 0.5);
      }
    }
  }
  if (line) DISP_WritePolygonDefinition(&list, -1, 0, MAX_FORMAT_STRING_LEN + 1, line->def.displ.fs);
  return list.count;
}

void DeletePolygonPoint(PolygonElement* list, int index) {
  if (!list || index < 0 || index >= POLY_MAX_POINTS || index >= list->count) return;
  std::memmove(&list->points[index], &list->points[index + 1], sizeof(PolygonPoint) * size_t(POLY_MAX_POINTS - 1 - index));
  --list->count;
}

PolygonPoint* InsertPolygonPoint(PolygonElement* list, int index, int x, int y) {
  if (!list || list->count >= POLY_MAX_POINTS) return nullptr;
  if (list->count < 0) list->count = 0;
  PolygonPoint* p;
  if (index < 0 || index >= list->count) {
    if (list->count < 1) {
      list->points[0] = PolygonPoint{x, y, 0xFFFF, 1, POLY_JOINED};
      list->count = 1;
      return &list->points[0];
    }
    // An appended point inherits the properties of the last one, its flags included. The old last
    // point then loses POLY_GROUP_END, so the group's end moves on to the new point.
    PolygonPoint& last = list->points[list->count - 1];
    p = &list->points[list->count];
    *p = last;
    last.flags &= uint8_t(~POLY_GROUP_END);
  } else {
    // Moves the tail up by one; the count check above guarantees the room. The slot at index keeps
    // its old contents, so the new point takes over everything but the position from the point it
    // pushes back.
    std::memmove(&list->points[index + 1], &list->points[index], sizeof(PolygonPoint) * size_t(list->count - index));
    p = &list->points[index];
  }
  p->x = x, p->y = y;
  ++list->count;
  return p;
}

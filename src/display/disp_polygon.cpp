/*
 * Turns the text of a "\li(" element into a flat list of flagged points, then draws, scales,
 * writes back and hit-tests that list. A parser object walks the text and stores a point for a
 * coordinate pair, a label character or a rotation, together with the line width then in force;
 * groups exist just as flags on their first and last points. Source texts of expressions go to a
 * side store keyed by point index, where the writer finds them again. Drawing walks the points in
 * order and keeps the current rotation in the record, so DISP_DrawPolygon resets it first and the
 * fill and rotation steps depend on what earlier points set.
 */
#include "display/disp_polygon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_bytes.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"

namespace {

// Size of the crossing array in DISP_FillPolygon, which gives at most 10 filled spans on a scan
// line.
constexpr int kMaxCrossings = 20;

// Passes over an argument that was not understood: up to the next ",", ";" or ")".
const char* SkipArgument(const char* p) {
  while (*p && *p != ',' && *p != ';' && *p != ')') ++p;
  // The delimiter itself is left in place, because Parser::Separator decides from it how the
  // definition goes on.
  return p;
}

// An integer expression at *p; when it read a variable or a function its source
// text is kept for the point index.
int32_t ReadValue(PolygonElement* r, const char** p, int pointIndex, int kind, bool* dynamicOut) {
  // The evaluator moves *p, so the start is kept to cut out the source text afterwards.
  const char* start = *p;
  int32_t dynamic = 0;
  const int32_t value = Eval_SumIntAtPtrEx(p, &dynamic);
  if (dynamic) {
    int length = int(*p - start);
    while (length > 0 && start[length - 1] == ' ') --length;
    DISP_AddPolyExprText(r, pointIndex, kind, length, start);
  }
  if (dynamicOut) *dynamicOut = dynamic != 0;
  return value;
}

// Parsing state. Width, pattern and label font stay in force until another token changes them;
// their start values match the ones DISP_WritePolygonDefinition assumes, so defaults need not
// appear in the text.
struct Parser {
  PolygonElement* r;
  bool keepWidths;
  const char* p;
  // The last pair read. Labels and rotations have no coordinates of their own and are stored at
  // this position.
  int32_t cx = 0, cy = 0;
  uint8_t width = 1;
  uint16_t pattern = 0xFFFF;
  uint8_t labelFlags = POLY_LABEL_FONT1;
  // Flags waiting for the next pair: joined after a comma, or the group opener's kind.
  uint8_t pending = 0;
  // Number of open groups, and the index of the first point of the group opened last.
  int depth = 0, groupStart = 0;
  // Largest values read, starting at 0, from which Run derives a missing box size.
  int32_t maxX = 0, maxY = 0, maxWidth = 0;
  int result = 0;
  bool ended = false;

  bool Full() const { return r->count >= POLY_MAX_POINTS; }

  void Store(int32_t x, int32_t y, uint16_t value, uint8_t flags) {
    if (Full()) return;
    r->points[r->count++] = PolygonPoint{x, y, value, width, flags};
  }

  // The closing quote is searched even when the record is full, so p ends behind the label. The
  // cast keeps character codes above 127 in 128..255 where char is signed.
  void Label() {
    ++p;
    for (; *p && *p != '"'; ++p)
      if (!Full()) Store(cx, cy, uint8_t(*p), labelFlags);
    if (*p == '"') ++p;
    pending = 0;
    result = 1;
  }

  // Whether a group is closed shows in its last separator. In "polygon(0,0,9,0,9,9,)" the comma
  // before the parenthesis has set pending to joined, and that flag is moved to the group's first
  // point; without the comma the group stays open.
  void CloseGroup() {
    ++p;
    if (depth == 0) {
      --p;   // the definition's own parenthesis, taken at the end
      ended = true;
      return;
    }
    --depth;
    if (r->count > 0) r->points[r->count - 1].flags |= POLY_GROUP_END;
    if ((pending & POLY_JOINED) && groupStart < r->count) r->points[groupStart].flags |= POLY_JOINED;
    pending = 0;
  }

  static uint8_t ClampWidth(int32_t w) { return uint8_t(std::clamp<int32_t>(w, 0, 255)); }

  // One token; true when it stored a point or a label, *opener set after a group opener.
  bool Token(bool* opener) {
    const char c = *p;
    if (c == '"') {
      Label();
      return true;
    }
    if (c == ')') {
      CloseGroup();
      return false;
    }
    if (StartsWith(p, "font=")) {
      p += 5;
      bool dynamic = false;
      // The next point to be stored does not exist yet, so the text is filed under its future
      // index r->count. Numbers other than 1 and 2 leave the font as it is.
      const int32_t n = ReadValue(r, &p, r->count, POLY_EXPR_FONT, &dynamic);
      if (n == 1) labelFlags = POLY_LABEL_FONT1;
      else if (n == 2) labelFlags = POLY_LABEL_FONT2;
      return false;
    }
    if (StartsWith(p, "p=")) {
      p += 2;
      pattern = uint16_t(Scan_PtrParseHexNumber(&p));
      result = 1;
      return false;
    }
    if (StartsWith(p, "polygon(") || StartsWith(p, "polyfill(")) {
      // The fifth letter tells the two openers apart ('f' or 'g'); their lengths are 9 and 8
      // characters.
      const bool filled = p[4] == 'f';
      p += filled ? 9 : 8;
      ++depth;
      groupStart = r->count;
      pending = filled ? POLY_FILLED : POLY_OUTLINE;
      result = 1;
      *opener = true;
      return false;
    }
    if (StartsWith(p, "rot=")) {
      p += 4;
      // The remainder keeps the sign in C++, so -90 stays -90 and becomes 270 here. The result
      // 0..359 fits the point's unsigned value.
      int32_t a = ReadValue(r, &p, r->count, POLY_EXPR_ROTATION, nullptr) % 360;
      if (a < 0) a += 360;
      Store(cx, cy, uint16_t(a), POLY_ROTATION);
      return false;
    }
    if (StartsWith(p, "w=")) {
      p += 2;
      bool dynamic = false;
      const int32_t w = ReadValue(r, &p, r->count, POLY_EXPR_WIDTH, &dynamic);
      // An expression's width becomes the marker unless the caller wants evaluated widths.
      // Constant widths are cut to 0..255.
      width = dynamic && !keepWidths ? POLY_WIDTH_EXPRESSION : ClampWidth(w);
      // Expression widths can change later, so they do not count towards the padding of the box.
      if (!dynamic) maxWidth = std::max(maxWidth, w);
      result = 1;
      return false;
    }
    // An unknown option is skipped up to its delimiter. This test must stay behind "p=", "w=",
    // "polygon(" and "polyfill(", which start with the same letters.
    if (c == 'w' || c == 'p') {
      p = SkipArgument(p);
      return false;
    }
    // Any other word starting with these letters ends the definition with p still on it, so
    // "font=" and "rot=" have to be tested earlier.
    if (c == 'f' || c == 'r') {
      ended = true;
      return false;
    }
    const char* start = p;
    const int32_t x = Eval_SumIntAtPtr(&p);
    const char* afterX = SkipBlanks(p);
    // A number without a comma behind it is no pair. When nothing was read, skipping starts one
    // character further on, which guarantees that the loop in Run advances.
    if (*afterX != ',' || p == start) {
      p = SkipArgument(p == start ? p + 1 : p);
      return false;
    }
    p = afterX + 1;
    const int32_t y = Eval_SumIntAtPtr(&p);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
    Store(x, y, pattern, pending);
    // The opener's flag belongs to the group's first pair alone.
    pending &= uint8_t(~(POLY_OUTLINE | POLY_FILLED));
    cx = x, cy = y;
    result = 1;
    return true;
  }

  // A comma after a pair or label joins the next pair, a semicolon lifts the pen. After an option
  // the comma leaves pending alone, so in "0,0,w=2,9,0" the second pair is still joined to the
  // first. Anything else ends the definition, except directly after an opener or before a group's
  // own parenthesis.
  void Separator(bool stored, bool opener) {
    p = SkipBlanks(p);
    if (*p == ',') {
      ++p;
      if (stored) pending = POLY_JOINED;
    } else if (*p == ';') {
      ++p;
      pending = 0;
    } else if (!opener && !(*p == ')' && depth > 0)) {
      ended = true;
    }
  }

  // Alternates Token and Separator until the text, the definition or the room for points ends,
  // then takes the closing parenthesis if it is there.
  void Run() {
    p = SkipBlanks(p);
    // The escape hands over the text behind its backslash.
    if (StartsWith(p, "\\li")) p += 3, result = 1;
    else if (StartsWith(p, "li(")) p += 2, result = 1;
    if (*p == '(') ++p;
    while (*p && !ended && !Full()) {
      p = SkipBlanks(p);
      if (!*p) break;
      bool opener = false;
      const bool stored = Token(&opener);
      if (ended) break;
      Separator(stored, opener);
    }
    p = SkipBlanks(p);
    if (*p == ')') ++p;
    // Leaves room for the last pixel and half the widest line: with maxX 40 and width 5 the
    // padding is 3 and the box 43 wide. A box size above 1 set by the caller is kept.
    const int32_t pad = 1 + (maxWidth >= 2 ? maxWidth / 2 : 0);
    if (r->box_w <= 1) r->box_w = maxX + pad;
    if (r->box_h <= 1) r->box_h = maxY + pad;
  }
};

}  // namespace

int DISP_ParsePolygonArgs(const char* text, const char** end, PolygonElement* record, int keepEvaluatedWidths) {
  if (!text || !record) return 0;
  record->count = 0;
  // The braces fill r, keepWidths and p in declaration order and the other members take their
  // defaults, so these three must stay first in the struct.
  Parser parser{record, keepEvaluatedWidths != 0, text};
  parser.Run();
  if (end) *end = parser.p;
  return parser.result;
}

// Appends an entry and returns 1, or returns 0 and leaves the store unchanged when it does not
// fit. A text of 2 characters takes 7 bytes.
int DISP_AddPolyExprText(PolygonElement* r, int pointIndex, int kind, int length, const char* text) {
  if (!r || !text || length <= 0) return 0;
  // An entry takes the text and five bytes: index, kind, length and the terminator.
  if (r->expr_used < 0 || r->expr_used + length + 5 > POLY_EXPR_STORE_SIZE) return 0;
  uint8_t* e = r->expr_store + r->expr_used;
  PutLE16(e, uint16_t(pointIndex));
  e[2] = uint8_t(kind);
  // The size check limits the length to 243, so length + 1 fits this byte.
  e[3] = uint8_t(length + 1);
  std::memcpy(e + 4, text, size_t(length));
  e[4 + length] = 0;
  r->expr_used += length + 5;
  return 1;
}

// Walks the entries from the start and copies the first one with this index and kind that fits the
// buffer with its terminator; returns 0 when there is none.
int DISP_FindPolyExprText(const PolygonElement* r, int pointIndex, int kind, int room, char* buffer) {
  if (!r || !buffer || room <= 0) return 0;
  const int used = std::min(r->expr_used, POLY_EXPR_STORE_SIZE);
  for (int at = 0; at + 4 < used;) {
    const uint8_t* e = r->expr_store + at;
    const int size = e[3];   // text and terminator
    // A zero size or an entry reaching past the used bytes means the chain cannot be followed, so
    // the walk stops before it reads beyond the store.
    if (size == 0 || at + 4 + size > used) return 0;
    if (GetLE16(e) == pointIndex && e[2] == kind && size <= room) {
      StrCopyBounded(buffer, reinterpret_cast<const char*>(e + 4), size);
      return 1;
    }
    at += 4 + size;
  }
  return 0;
}

// ---- drawing ----

// Half away from zero; saturates at the int32 range.
int DISP_RoundToInt(float value) {
  return DoubleToInt32(value < 0 ? double(value) - 0.5 : double(value) + 0.5);
}

// The early return relies on sine and cosine matching rot_angle, so whoever sets the angle
// directly must set all three, as DISP_DrawPolygon does.
void DISP_SetPolygonRotation(PolygonElement* r, int angle) {
  if (!r || angle == r->rot_angle) return;
  r->rot_angle = angle;
  r->rot_sin = float(GFX_SinDeg(angle));
  r->rot_cos = float(GFX_SinDeg(90 - angle));
}

// The offsets are taken before either coordinate is overwritten. An angle of 90 moves a point 10
// to the right of the centre to 10 below it, as rows count downwards.
void DISP_RotatePolygonPoint(const PolygonElement* r, float* x, float* y, float cx, float cy) {
  const float dx = *x - cx, dy = *y - cy;
  *x = cx + dx * r->rot_cos - dy * r->rot_sin;
  *y = cy + dy * r->rot_cos + dx * r->rot_sin;
}

namespace {

// A segment far outside any display is cut to coordinates a line can be stepped
// along in reasonable time; segments within that range are drawn as they are.
bool ClipToDrawableRange(int* x1, int* y1, int* x2, int* y2) {
  constexpr int kLimit = 32767;
  // Widened to 64 bits because the absolute value of the smallest int does not fit an int.
  if (std::max({std::abs(int64_t(*x1)), std::abs(int64_t(*y1)), std::abs(int64_t(*x2)), std::abs(int64_t(*y2))}) <= kLimit)
    return true;
  // Far beyond the range, differences of the ends must still fit an int.
  constexpr int kFar = 1 << 29;
  for (int* c : {x1, y1, x2, y2}) *c = std::clamp(*c, -kFar, kFar);
  ClipRect box;
  CLIP_SetRect(&box, -kLimit, -kLimit, kLimit, kLimit);
  return CLIP_Line(&box, x1, y1, x2, y2) != 0;
}

// A point relative to the origin, rotated when an angle is set.
void Relative(const PolygonElement* r, const PolygonPoint& pt, float* u, float* v) {
  *u = float(pt.x), *v = float(pt.y);
  if (r->rot_angle) DISP_RotatePolygonPoint(r, u, v, float(r->rot_cx), float(r->rot_cy));
}

}  // namespace

// Even-odd filling: a row's crossings with the edges are sorted and filled in pairs, so crossings
// at 5, 9, 14 and 20 fill 5..9 and 14..20. The corners are turned by the rotation the record holds
// at the time of the call.
void DISP_FillPolygon(const PolygonElement* r, int first, int last, int x1, int y1, int x2, int y2, uint16_t colour) {
  if (!r || first < 0 || last >= POLY_MAX_POINTS || last < first) return;
  float cornerX[POLY_MAX_POINTS], cornerY[POLY_MAX_POINTS];
  const int n = last - first + 1;
  float top = 1e30f, bottom = -1e30f;
  for (int k = 0; k < n; ++k) {
    Relative(r, r->points[first + k], &cornerX[k], &cornerY[k]);
    cornerX[k] += float(r->origin_x), cornerY[k] += float(r->origin_y);
    top = std::min(top, cornerY[k]), bottom = std::max(bottom, cornerY[k]);
  }
  // Scan lines outside the corners' rows and the screen draw nothing.
  y1 = std::max({y1, DoubleToInt32(std::floor(top)), 0});
  y2 = std::min({y2, DoubleToInt32(std::ceil(bottom)), LCD_GetHeight() - 1});
  for (int y = y1; y <= y2; ++y) {
    int crossings[kMaxCrossings];
    int count = 0;
    const float fy = float(y);
    for (int k = 0; k < n && count < kMaxCrossings; ++k) {
      // The first corner is paired with the last, so the area is closed even if the outline is
      // not.
      const int j = k == 0 ? n - 1 : k - 1;
      const float xi = cornerX[j], yi = cornerY[j], xj = cornerX[k], yj = cornerY[k];
      // One end is excluded, so a corner on the row shared by an edge from 0 to 10 and one from 10
      // to 20 counts once at row 10. A horizontal edge never matches, which also keeps the
      // division away from zero.
      if ((yi < fy && fy <= yj) || (yj < fy && fy <= yi))
        crossings[count++] = DISP_RoundToInt(xi + (fy - yi) / (yj - yi) * (xj - xi));
    }
    std::sort(crossings, crossings + count);
    for (int c = 0; c + 1 < count; c += 2) {
      int start = crossings[c], end = crossings[c + 1];
      // The crossings are sorted, so the spans that follow start at least as far right.
      if (start >= x2) break;
      if (end <= x1) continue;
      start = std::max(start, x1), end = std::min(end, x2);
      LCD_FillHRun(start, y, end - start + 1, colour);
    }
  }
}

// Walks the points with a pen position in screen coordinates. Line points move the pen to their
// place, labels move it on by the glyph's advance, and rotations turn what comes after them.
void DISP_DrawPolygon(PolygonElement* r, uint16_t lineColour, uint16_t fillColour) {
  if (!r) return;
  const int count = std::clamp(r->count, 0, POLY_MAX_POINTS);
  // Clears what an earlier drawing left behind; the three values together mean no rotation.
  r->rot_angle = 0, r->rot_sin = 0.0f, r->rot_cos = 1.0f;
  const int bx1 = r->origin_x, by1 = r->origin_y;
  const int bx2 = bx1 + r->box_w - 1, by2 = by1 + r->box_h - 1;
  float px = float(bx1), py = float(by1);
  float u = 0, v = 0;
  bool groupOpen = false, penDown = false;
  int groupStart = 0;
  uint16_t pattern = count ? r->points[0].value : 0xFFFF;
  const uint16_t savedFg = LCD_Screen.fg;
  // LCD_DrawLineAbs is given no colour, so the foreground carries it while drawing and is restored
  // at the end.
  LCD_Screen.fg = lineColour;
  auto segment = [&](float ax, float ay, float bx, float by, uint8_t width) {
    int x1 = DoubleToInt32(ax), y1 = DoubleToInt32(ay), x2 = DoubleToInt32(bx), y2 = DoubleToInt32(by);
    // Marked with the uncut ends, before clipping changes them.
    DISP_ExtendDirtyRectBy(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    if (!ClipToDrawableRange(&x1, &y1, &x2, &y2)) return;
    // The returned pattern goes into the next segment, so dashes run on round corners instead of
    // starting afresh.
    pattern = LCD_DrawLineAbs(x1, y1, x2, y2, width, pattern, penDown ? 1 : 0);
  };
  for (int i = 0; i < count; ++i) {
    const PolygonPoint& pt = r->points[i];
    if (i > 0 && pt.value != r->points[i - 1].value) pattern = pt.value;
    if (pt.flags & (POLY_OUTLINE | POLY_FILLED)) groupOpen = true, groupStart = i;
    // Outside a group u and v follow the current point, which gives a rotation point its centre.
    if (!groupOpen) Relative(r, pt, &u, &v);
    const uint8_t kind = pt.flags & POLY_KIND_MASK;
    if (kind == POLY_LABEL_FONT1 || kind == POLY_LABEL_FONT2) {
      GfxCanvas canvas;
      GFX_InitScreenCanvas(&canvas);
      GFX_SetColors(&canvas, lineColour, GFX_NO_COLOR);
      GFX_SetLineWidth(&canvas, pt.width);
      GFX_SetClip(&canvas, bx1, by1, bx2, by2);
      // The glyph is placed at the pen, not at the coordinates stored with the character, so the
      // characters of a label line up one behind the other.
      const int advance = GFX_DrawGlyph(&canvas, DoubleToInt32(px), DoubleToInt32(py), LCD_Screen.textScaleX, LCD_Screen.textScaleY,
                                        r->rot_angle, DISP_GetFontRecord(kind == POLY_LABEL_FONT1 ? 21 : 22), pt.value);
      // The pen advances along the rotated baseline: at 90 degrees it moves down and not sideways.
      // A joined pair after a label therefore starts its line at the label's end.
      px += float(advance) * r->rot_cos;
      py += float(advance) * r->rot_sin;
      LCD_Screen.displayChanged = 1;
    } else if (kind == POLY_ROTATION) {
      DISP_SetPolygonRotation(r, pt.value);
      // u and v were worked out before the new angle was set, so the centre is where the last
      // position appears under the previous rotation.
      r->rot_cx = GFX_RoundToInt(u), r->rot_cy = GFX_RoundToInt(v);
    } else {
      if (pt.flags & POLY_FILLED) {
        // Without an end flag the group reaches to the last point of the record.
        int lastCorner = i;
        while (lastCorner < count - 1 && !(r->points[lastCorner].flags & POLY_GROUP_END)) ++lastCorner;
        // Filled at the group's first point, before its segments, so that the outline lies on top.
        DISP_FillPolygon(r, i, lastCorner, bx1, by1, bx2, by2, fillColour);
      }
      const float prevX = px, prevY = py;
      Relative(r, pt, &u, &v);
      px = float(bx1) + u, py = float(by1) + v;
      // On an opener the joined flag means a closed group, not a line from the previous point,
      // hence the exclusion. Width 0 moves the pen without drawing.
      if (i > 0 && (pt.flags & POLY_JOINED) && !(pt.flags & (POLY_OUTLINE | POLY_FILLED)) && pt.width > 0) {
        segment(prevX, prevY, px, py, pt.width);
        penDown = true;
      } else {
        penDown = false;
      }
      if ((pt.flags & POLY_GROUP_END) && groupOpen) {
        const PolygonPoint& f = r->points[groupStart];
        Relative(r, f, &u, &v);
        // The closing segment takes its width from the group's first point, as the others take
        // theirs from the point they lead to.
        if ((f.flags & POLY_JOINED) && f.width > 0) segment(px, py, float(bx1) + u, float(by1) + v, f.width);
        groupOpen = false;
      }
    }
  }
  LCD_Screen.fg = savedFg;
}

void DISP_ScalePolygon(PolygonElement* r, float fx, float fy) {
  if (!r) return;
  for (PolygonPoint& pt : r->points) {
    pt.x = DoubleToInt32(double(pt.x) * fx + 0.5);
    pt.y = DoubleToInt32(double(pt.y) * fy + 0.5);
    // The marker is no width; scaled, it would pass for a constant one.
    if (pt.width != POLY_WIDTH_EXPRESSION) {
      const int32_t w = DoubleToInt32(double(pt.width) * (fx + fy) / 2 + 0.5);
      // A visible line keeps at least width 1 however small the factors are, and the upper limit
      // is what the byte holds.
      pt.width = uint8_t(std::clamp<int32_t>(w, pt.width >= 1 ? 1 : 0, 255));
    }
  }
  r->box_w = DoubleToInt32(double(r->box_w) * fx + 0.5);
  r->box_h = DoubleToInt32(double(r->box_h) * fy + 0.5);
}

// ---- writing back ----

namespace {

// Appends text to a bounded buffer. Once a piece does not fit, full stays set and later pieces are
// refused too, so a shorter one cannot follow a gap.
struct Writer {
  char* out;
  int room;
  int used = 0;
  bool full = false;

  // Keeps two bytes free for the closing parenthesis and the terminator.
  bool Put(const char* text) {
    const int n = StrLenBounded(text, room);
    // The assignment inside the negation sets full and returns false. With room 20 and 15 used, 3
    // more characters fit and 4 do not.
    if (full || used + n + 2 > room) return !(full = true);
    std::memcpy(out + used, text, size_t(n));
    used += n;
    out[used] = 0;
    return true;
  }
  bool Format(const char* format, int a, int b = 0) {
    // Just enough for "%d,%d" with two 11-character numbers, the comma and the terminator.
    char part[24];
    std::snprintf(part, sizeof part, format, a, b);
    return Put(part);
  }
};

bool IsLabel(uint8_t flags) {
  const uint8_t kind = flags & POLY_KIND_MASK;
  return kind == POLY_LABEL_FONT1 || kind == POLY_LABEL_FONT2;
}

// Whether the next line point after index (past rotation points) carries the
// joined flag, which on a group's first point means a closed group.
bool NextLinePointJoined(const PolygonElement* r, int index, int count) {
  for (int k = index + 1; k < count; ++k) {
    const uint8_t flags = r->points[k].flags;
    if ((flags & POLY_KIND_MASK) == POLY_ROTATION) continue;
    return (flags & POLY_KIND_MASK) == 0 && (flags & POLY_JOINED);
  }
  return false;
}

}  // namespace

// Writes the points back as tokens, with options only where a value differs from the one last
// written. Points (0,0) and a joined (9,0) with default width and pattern give "\li(0,0,9,0)".
int DISP_WritePolygonDefinition(const PolygonElement* r, int marked, int mode, int room, char* buffer) {
  if (!r || !buffer || room <= 0) return 0;
  buffer[0] = 0;
  Writer w{buffer, room};
  const bool rich = mode & 1, insertion = mode & 2;
  const char* startMark = rich ? "\\highlight4 " : " >>";
  const char* endMark = rich ? "\\highlight0 " : " <<";
  if (!w.Put(rich ? "\\\\li(" : "\\li(")) return 0;
  const int count = std::clamp(r->count, 0, POLY_MAX_POINTS);
  // A separator after an option, label or rotation is held back until another token follows.
  const char* pendingSeparator = nullptr;
  auto flushSeparator = [&] {
    if (pendingSeparator) w.Put(pendingSeparator);
    pendingSeparator = nullptr;
  };
  // The same start values as in Parser; both must change together, or omitted defaults would be
  // read back differently.
  int lastWidth = 1;
  uint16_t lastPattern = 0xFFFF;
  uint8_t lastLabel = POLY_LABEL_FONT1;
  bool inGroup = false, markWritten = false;
  char text[POLY_EXPR_STORE_SIZE];
  for (int i = 0; i < count && !w.full && w.used < room - 8; ++i) {
    const PolygonPoint& pt = r->points[i];
    const uint8_t kind = pt.flags & POLY_KIND_MASK;
    if (!inGroup && pt.width != lastWidth) {
      flushSeparator();
      w.Put("w=");
      // A kept source text goes before the number, so an expression survives parsing and writing.
      if (DISP_FindPolyExprText(r, i, POLY_EXPR_WIDTH, sizeof text, text)) {
        w.Put(text);
        // Following points that carry the marker compare equal and do not repeat the expression.
        lastWidth = POLY_WIDTH_EXPRESSION;
      } else {
        w.Format("%d", pt.width);
        lastWidth = pt.width;
      }
      pendingSeparator = ",";
    }
    if (IsLabel(pt.flags)) {
      if (kind != lastLabel) {
        flushSeparator();
        w.Put("font=");
        if (DISP_FindPolyExprText(r, i, POLY_EXPR_FONT, sizeof text, text)) w.Put(text);
        else w.Put(kind == POLY_LABEL_FONT1 ? "1" : "2");
        lastLabel = kind;
        pendingSeparator = ",";   // the label must follow as a token of its own
      }
      flushSeparator();
      w.Put("\"");
      // Gathers neighbouring characters of the same font into one quoted text. The inner loop
      // advances i itself and leaves it on the last character written.
      for (;; ++i) {
        const uint16_t code = r->points[i].value;
        if (code >= 32 && code <= 255) {
          const char c[2] = {char(code), 0};
          w.Put(c);
        } else {
          w.Format("\\u%04X", code);
        }
        if (i + 1 >= count || (r->points[i + 1].flags & POLY_KIND_MASK) != kind || w.full) break;
      }
      w.Put("\"");
      if (i + 1 < count) pendingSeparator = NextLinePointJoined(r, i, count) ? "," : ";";
      continue;
    }
    if (kind == POLY_ROTATION) {
      flushSeparator();
      w.Put("rot=");
      if (DISP_FindPolyExprText(r, i, POLY_EXPR_ROTATION, sizeof text, text)) w.Put(text);
      else w.Format("%d", pt.value);
      if (i + 1 < count) pendingSeparator = ",";
      continue;
    }
    if (!inGroup && pt.value != lastPattern) {
      flushSeparator();
      w.Format("p=%04X", pt.value);
      lastPattern = pt.value;
      pendingSeparator = ",";
    }
    if (pt.flags & (POLY_OUTLINE | POLY_FILLED)) {
      flushSeparator();
      w.Put((pt.flags & POLY_FILLED) ? "polyfill(" : "polygon(");
      inGroup = true;
    }
    flushSeparator();
    const bool isMarked = i == marked && !markWritten;
    if (isMarked) {
      w.Put(startMark);
      // An insertion position is an empty marked place before the point; otherwise the marks
      // enclose the point's coordinates.
      if (insertion) w.Put(endMark), markWritten = true;
    }
    w.Format("%d,%d", pt.x, pt.y);
    if (isMarked && !insertion) w.Put(endMark), markWritten = true;
    if ((pt.flags & POLY_GROUP_END) && inGroup) {
      if (insertion && marked == i + 1) w.Put(rich ? "\\highlight0 " : " >> << ");
      w.Put(")");
      inGroup = false;
    }
    if (i + 1 < count) {
      const bool joined = NextLinePointJoined(r, i, count);
      w.Put(joined ? "," : ";");
      if (marked >= 0) w.Put(" ");
    }
    pendingSeparator = nullptr;
  }
  // The two bytes kept free take the closing parenthesis.
  if (w.used + 2 <= room) {
    buffer[w.used++] = ')';
    buffer[w.used] = 0;
  }
  return w.used;
}

// ---- hit test ----

float PointToSegmentDistance(float* t, float x2, float y2, float x1, float y1, float px, float py) {
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  const double length2 = dx * dx + dy * dy;
  // The projection's position along the segment. For (0,0)-(10,0) the point (4,3) gives 0.4 and
  // distance 3, while (15,3) gives 1.5 and is measured to the end (10,0). The second end comes
  // before the first in the parameter list.
  const double position = length2 == 0 ? -1.0 : ((double(px) - x1) * dx + (double(py) - y1) * dy) / length2;
  double nx = x1, ny = y1;
  if (position > 1) nx = x2, ny = y2;
  else if (position >= 0) nx = x1 + position * dx, ny = y1 + position * dy;
  if (t) *t = float(position);
  return float(std::hypot(double(px) - nx, double(py) - ny));
}

// The result is the index at which a new point would split the nearest segment: between points 2
// and 3 it is 3, and *point is 2.
int DISP_PolygonHitTest(const PolygonElement* r, int x, int y, int* point, int* distance) {
  if (!r) return -1;
  // Larger than any int32, so without a segment *distance gets the saturated value while the
  // result stays -1.
  float best = 8999999488.0f;
  int result = -1, bestPoint = -1;
  const int count = std::clamp(r->count, 0, POLY_MAX_POINTS);
  bool groupOpen = false;
  int groupStart = 0;
  auto screenX = [&](int k) { return float(r->origin_x + r->points[k].x); };
  auto screenY = [&](int k) { return float(r->origin_y + r->points[k].y); };
  for (int s = 0; s + 1 < count; ++s) {
    const PolygonPoint& p = r->points[s];
    const PolygonPoint& n = r->points[s + 1];
    if (p.flags & (POLY_OUTLINE | POLY_FILLED)) groupOpen = true, groupStart = s;
    if ((n.flags & POLY_JOINED) || groupOpen) {
      const float d = PointToSegmentDistance(nullptr, screenX(s + 1), screenY(s + 1), screenX(s), screenY(s), float(x), float(y));
      // The strict comparison lets the earlier segment win when two are equally near.
      if (d < best) best = d, result = s + 1, bestPoint = s;
    }
    if ((n.flags & POLY_GROUP_END) && groupOpen) {
      const float d = PointToSegmentDistance(nullptr, screenX(groupStart), screenY(groupStart), screenX(s + 1),
                                             screenY(s + 1), float(x), float(y));
      // The segment from the last point back to the first is split by inserting behind the last
      // point. For a group of points 0..3 that gives 4, with *point 0.
      if (d < best) best = d, result = s + 2, bestPoint = groupStart;
      groupOpen = false;
    }
  }
  if (point) *point = bestPoint;
  if (distance) *distance = DoubleToInt32(best);
  return result;
}

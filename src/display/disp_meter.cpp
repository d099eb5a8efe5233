/*
 * Reads a meter's arguments into a MeterElement, writes them back as text and paints the element
 * as a dial with a scale, labels and up to three needles. METER_Init sets the defaults, parsing
 * overrides them, and METER_Draw then settles box, centre and radius before it draws the scale and
 * the needles. A scale value becomes an angle, its sine and cosine are stored in the element, and
 * points lying straight above the centre are rotated by them. The clip areas and the needle
 * polygon are shared by the whole file, so meters are drawn one at a time and the line helpers
 * clip to what METER_Draw set last.
 */
#include "display/disp_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/disp_button.h"
#include "display/disp_colors.h"
#include "display/disp_key_args.h"
#include "display/disp_polygon.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"

namespace {
// Marks a needle without a colour of its own: it is drawn in the text colour, and the written
// definition leaves its colour out.
constexpr uint32_t kNoColour = 0x400000FF;

// Long and short spellings share a code, and the codes drive ListOf, IntField, FloatField and the
// branches of METER_ParseKey. A new code needs a place in one of them.
constexpr KeyArgName kKeys[] = {
    {"ArrowType", 1},   {"Arrow2Type", 2},   {"Arrow3Type", 3}, {"Arrow2Value", 4}, {"Arrow3Value", 5},
    {"ArrowColor", 6},  {"Arrow2Color", 7},  {"Arrow3Color", 8}, {"StartAngle", 9}, {"EndAngle", 10},
    {"ScaleStart", 11}, {"ScaleEnd", 12},    {"ScaleFrame", 13}, {"SmallTicks", 14}, {"LargeTicks", 15},
    {"LineWidth", 16},  {"OuterShape", 17},  {"BorderStyle", 18}, {"Unit", 19},
    {"ATyp", 1},  {"A2Typ", 2}, {"A3Typ", 3}, {"A2Val", 4},  {"A3Val", 5},    {"ACol", 6},    {"A2Col", 7},
    {"A3Col", 8}, {"SAng", 9},  {"EAng", 10}, {"ScStart", 11}, {"ScEnd", 12}, {"ScFrame", 13}, {"SmTicks", 14},
    {"LgTicks", 15}, {"LWidth", 16}, {"OShape", 17}, {"BStyle", 18},
};
static_assert(sizeof kKeys / sizeof kKeys[0] == 37);

// The position of a name is the value stored in the element, so reordering a list changes what
// stored numbers mean. The counts in ListOf must follow the list lengths.
const char* const kNeedleNames[] = {"none", "thin_line", "thick_line", "short_line", "pointer", "triangle"};
const char* const kFrameNames[] = {"none", "inner", "outer", "both"};
const char* const kShapeNames[] = {"rect", "round"};
const char* const kBorderNames[] = {"none", "framed", "3D", "rounded"};

struct NameList {
  const char* const* names;
  int count;
};
NameList ListOf(int code) {
  switch (code) {
    case 1: case 2: case 3: return {kNeedleNames, 6};
    case 13: return {kFrameNames, 4};
    case 17: return {kShapeNames, 2};
    case 18: return {kBorderNames, 4};
    default: return {nullptr, 0};
  }
}

// The name of a value in its list, or the number.
const char* NameOf(int code, int value) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char number[16];
  const NameList l = ListOf(code);
  if (value >= 0 && value < l.count) return l.names[value];
  std::snprintf(number, sizeof number, "%d", value);
  return number;
}

// Where the integer of a key code is stored. Null means that the code belongs to another kind of
// value, so callers sort out those codes first.
int32_t* IntField(MeterElement* m, int code) {
  switch (code) {
    case 1: case 2: case 3: return &m->needleTypes[code - 1];
    case 9: return &m->startAngle;
    case 10: return &m->endAngle;
    case 13: return &m->scaleFrame;
    case 16: return &m->lineWidth;
    case 17: return &m->outerShape;
    case 18: return &m->borderStyle;
    default: return nullptr;
  }
}

float* FloatField(MeterElement* m, int code) {
  switch (code) {
    case 11: return &m->scaleStart;
    case 12: return &m->scaleEnd;
    case 14: return &m->smallTicks;
    case 15: return &m->largeTicks;
    default: return nullptr;
  }
}

// A quoted text, or the text of the value up to the next argument.
int ReadValueText(const char** cursor, char* out, int size) {
  if (KeyArgs_Skip(cursor) == '"') return KeyArgs_Text(cursor, out, size);
  const char* start = *cursor;
  // Skipping first finds the end of the value. Trailing blanks are then cut, so a value of "kWh"
  // followed by two blanks gives n = 3.
  KeyArgs_SkipValue(cursor);
  const char* end = *cursor;
  while (end > start && (end[-1] == ' ' || end[-1] == '\t')) --end;
  const int n = int(end - start);
  // The source runs on into the next argument, so the bound is the shorter of the value plus its
  // terminator and the caller's buffer.
  StrCopyBounded(out, start, n + 1 < size ? n + 1 : size);
  return n > 0;
}

// Sums the bytes from x through needleValues, so it depends on the declaration order of
// MeterElement. A field moved out of that range no longer marks the meter as changed.
int32_t Checksum(const MeterElement* m) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&m->x);
  const uint8_t* end = reinterpret_cast<const uint8_t*>(m->needleValues) + sizeof m->needleValues;
  uint32_t sum = 0;
  for (; p < end; ++p) sum += *p;
  return int32_t(sum);
}

// Set by METER_Draw from the visible box; arcs and ticks are cut to it.
ClipRect g_clip;
struct MeterBox {
  int x1, y1, x2, y2;
};
// The same visible box in plain numbers, for the needle fill and the label window. It keeps the
// full box even when a round meter narrows its own copy to a square.
MeterBox g_box;

void Line(int x1, int y1, int x2, int y2, int width) {
  if (!CLIP_Line(&g_clip, &x1, &y1, &x2, &y2)) return;
  // The width is clamped before the cast, as 256 would otherwise wrap to 0 in a byte.
  LCD_DrawLineAbs(x1, y1, x2, y2, uint8_t(std::clamp(width, 1, 255)), 0xFFFF, 0);
}

// The needle polygon: up to 7 corners around the centre.
PolygonElement g_needle;
}  // namespace

// Makes a complete default meter: one thin needle on a scale from 0 to 100. The geometry pointer
// is kept and read again at each drawing, so it must stay valid as long as the element is used.
// Without it the box is 100 by 100 at the origin.
void METER_Init(MeterElement* m, int16_t* geometry) {
  if (!m) return;
  std::memset(m, 0, sizeof *m);
  m->tag = METER_TAG;
  m->geometry = geometry;
  m->redraw = -1;
  if (geometry) {
    m->x = geometry[0], m->y = geometry[1], m->width = geometry[2], m->height = geometry[3];
  } else {
    m->width = m->height = 100;
  }
  m->needleTypes[0] = 1;
  for (uint32_t& c : m->needleColours) c = kNoColour;
  m->lineWidth = 1;
  m->startAngle = -135;
  m->endAngle = 135;
  m->scaleEnd = 100.0f;
  m->smallTicks = 10.0f;
  m->largeTicks = 25.0f;
  StrCopyBounded(m->unit, "%", sizeof m->unit);
}

// ---- definition ----

int METER_ParseKey(const char** cursor, MeterElement* m, int apply) {
  // Returns 1 for an argument that was read, 0 for one that was not, or an error code when the
  // equals sign is missing. With apply at 0 the text is only walked through and the element stays
  // untouched.
  if (!cursor || !*cursor) return 0;
  const int code = KeyArgs_MatchKey(cursor, kKeys, int(sizeof kKeys / sizeof kKeys[0]));
  if (code == 0) {
    // The value of an unknown key is skipped too, which leaves the cursor behind the whole
    // argument instead of in the middle of it.
    if (KeyArgs_Skip(cursor) == '=') ++*cursor, KeyArgs_SkipValue(cursor);
    return 0;
  }
  if (KeyArgs_Skip(cursor) != '=') return IE_ASSIGNMENT_EXPECTED;
  ++*cursor;
  // A null element turns the call into a mere syntax pass, so the branches below need to test
  // apply only.
  apply = apply && m;
  // Codes 4 and 5 fill needleValues 0 and 1, the expressions of the second and third needle. The
  // first needle has none, since it shows the value given to METER_Draw.
  if (code == 4 || code == 5 || code == 19) {
    char text[44];
    if (!ReadValueText(cursor, text, 41)) {
      // An empty value clears the stored text and still counts as read.
      if (apply) (code == 19 ? m->unit : m->needleValues[code - 4])[0] = 0;
      return 1;
    }
    if (apply) StrCopyBounded(code == 19 ? m->unit : m->needleValues[code - 4], text, code == 19 ? 40 : 41);
    return 1;
  }
  if (code >= 6 && code <= 8) {
    const char* before = *cursor;
    const uint32_t colour = Eval_ColourAtPtr(cursor);
    // A cursor that did not move means that no colour was found.
    if (*cursor == before) return 0;
    if (apply) m->needleColours[code - 6] = colour;
    return 1;
  }
  if (code == 11 || code == 12 || code == 14 || code == 15) {
    float v = 0;
    if (!KeyArgs_Float(cursor, &v)) return 0;
    if (apply) *FloatField(m, code) = v;
    return 1;
  }
  int32_t v = 0;
  const NameList names = ListOf(code);
  // Names are tried before numbers, so "outer" and 2 both store 2 for the scale frame. A number is
  // not checked against the list.
  const int named = names.names ? KeyArgs_NameIndex(cursor, names.names, names.count) : -1;
  if (named >= 0) v = named;
  else if (!KeyArgs_Int(cursor, &v)) return 0;
  // All codes that get this far have an integer field, so IntField does not return null here.
  if (apply) *IntField(m, code) = v;
  return 1;
}

// Arguments are applied one by one as they are read, so those ahead of a failing one have already
// changed the element.
int METER_ParseArgs(const char** cursor, MeterElement* m) {
  if (!cursor || !*cursor || !m) return 0;
  return KeyArgs_ParseList(cursor, [&](const char** c) { return METER_ParseKey(c, m, 1); });
}

// Uses the short key spellings and the names that METER_ParseKey reads back. Buffers under 80
// characters are refused before anything is written.
int METER_WriteDefinition(const MeterElement* m, char* buffer, int size) {
  if (!m || !buffer || size < 80) return 0;
  StrCopyBounded(buffer, "\\meter(", size);
  // groups while 100 characters are left (50 for the texts and colours)
  KeyArgsWriter w{buffer, size, 100};
  // NameOf may return its shared number buffer, so no Group call may take two of its results.
  w.Group("ATyp=%s", NameOf(1, m->needleTypes[0]));
  for (int n = 2; n <= 3; ++n)
    if (m->needleTypes[n - 1] != 0) w.Group(",A%dTyp=%s", n, NameOf(n, m->needleTypes[n - 1]));
  w.Group(",SAng=%d", int(m->startAngle));
  w.Group(",EAng=%d", int(m->endAngle));
  w.Group(",OShape=%s", NameOf(17, m->outerShape));
  w.Group(",ScStart=%g", double(m->scaleStart));
  w.Group(",ScEnd=%g", double(m->scaleEnd));
  w.Group(",LWidth=%d", int(m->lineWidth));
  w.Group(",ScFrame=%s", NameOf(13, m->scaleFrame));
  w.Group(",SmTicks=%g", double(m->smallTicks));
  w.Group(",LgTicks=%g", double(m->largeTicks));
  w.Group(",BStyle=%s", NameOf(18, m->borderStyle));
  w.margin = 50;
  if (m->unit[0]) w.Group(",Unit=\"%s\"", m->unit);
  for (int n = 2; n <= 3; ++n)
    if (m->needleValues[n - 2][0]) w.Group(",A%dVal=\"%s\"", n, m->needleValues[n - 2]);
  if (m->needleColours[0] != kNoColour) w.Group(",ACol=%s", Fmt_ColourValue(m->needleColours[0]));
  for (int n = 2; n <= 3; ++n)
    if (m->needleColours[n - 1] != kNoColour) w.Group(",A%dCol=%s", n, Fmt_ColourValue(m->needleColours[n - 1]));
  w.Close();
  return 1;
}

// ---- angles and rotation ----

double METER_NormalizeAngle(double a) {
  // into (0, 360] from above, into [-360, 0) from below, as repeated steps of 360 would
  if (a > 360) {
    a = std::fmod(a, 360.0);
    // A multiple of 360 ends as a full turn and not as 0: 720 leaves 0 and becomes 360, while 450
    // becomes 90. A scale from 0 to 720 thus still sweeps a circle.
    if (a <= 0) a += 360;
  } else if (a < -360) {
    a = std::fmod(a, 360.0);
    if (a >= 0) a -= 360;
  }
  return a;
}

// Linear mapping of the scale onto the sweep. With the defaults, 25 gives -135 + 270 * 0.25 =
// -67.5 degrees. Values beyond the scale stop at its ends, and a scale of zero length gives the
// start angle.
double METER_ValueToAngle(const MeterElement* m, double v) {
  const double span = double(m->scaleEnd) - double(m->scaleStart);
  double f = span != 0 ? (v - double(m->scaleStart)) / span : 0;
  f = std::clamp(f, 0.0, 1.0);
  // NaN passes through clamp unchanged, so it is caught here and put at the start of the scale.
  if (std::isnan(f)) f = 0;
  const double a1 = METER_NormalizeAngle(m->startAngle), a2 = METER_NormalizeAngle(m->endAngle);
  return a1 + (a2 - a1) * f;
}

// Stores the rotation that METER_Rotate applies until the next call. Angle 0 points up and
// positive angles turn clockwise, as y grows downwards: the point (0, -r) at 90 degrees lands at
// (r, 0).
void METER_SetAngle(MeterElement* m, double a) {
  m->sine = float(GFX_SinDeg(a));
  m->cosine = float(GFX_SinDeg(90 - a));
}

void METER_SetValueAngle(MeterElement* m, double v) { METER_SetAngle(m, METER_ValueToAngle(m, v)); }

void METER_Rotate(const MeterElement* m, int* x, int* y) {
  // Both inputs are copied first, because x is overwritten before y is worked out.
  const double px = *x, py = *y;
  *x = GFX_RoundToInt(px * m->cosine - py * m->sine);
  *y = GFX_RoundToInt(py * m->cosine + px * m->sine);
}

// Finds the largest radius at which the sweep fits the box. Eleven points on an arc of radius 1000
// give its extent; for -135 to 135 degrees that is 1976 by 1707, so a box of 200 by 200 gets a
// factor of about 0.101 and a radius of 101. The stored rotation is changed on the way.
void METER_FitScale(MeterElement* m, int x1, int y1, int x2, int y2) {
  int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
  const double a1 = METER_NormalizeAngle(m->startAngle), a2 = METER_NormalizeAngle(m->endAngle);
  for (int i = 0; i <= 10; ++i) {
    METER_SetAngle(m, a1 + (a2 - a1) * i / 10.0);
    int x = 0, y = -1000;
    METER_Rotate(m, &x, &y);
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  // Equal start and end angles give an extent of 0, so the lower limit of 2 keeps the divisions
  // below valid.
  const int aw = std::clamp(maxX - minX, 2, 4096), ah = std::clamp(maxY - minY, 2, 4096);
  const int bw = std::clamp(x2 - x1, 2, 4096), bh = std::clamp(y2 - y1, 2, 4096);
  const double fx = double(bw) / aw, fy = double(bh) / ah;
  const double f = std::min(fx, fy);
  m->centreX = x1 + GFX_RoundToInt(-minX * f);
  m->centreY = y1 + GFX_RoundToInt(-minY * f);
  m->radius = GFX_RoundToInt(f * 1000);
  // Places the centre on the axis with room to spare. A centre outside the box is set one radius
  // from the opposite edge, so a flat arc of -30 to 30 degrees in a 200 by 100 box has its centre
  // 200 below the top edge. Small dials are centred.
  auto place = [&](int32_t* c, int lo, int hi) {
    if (*c < lo) *c = hi - m->radius;
    else if (*c > hi) *c = lo + m->radius;
    else if (m->radius < (hi - lo) / 2) *c = (lo + hi) / 2;
  };
  if (fy < fx) place(&m->centreX, x1, x2);
  else place(&m->centreY, y1, y2);
}

// ---- arcs and lines ----

namespace {
// Straight segments at radius r from `from` in `segments` steps; setAngle turns
// a position (scale value or degrees) into the rotation.
void DrawArc(MeterElement* m, int r, int width, double from, double step, int segments,
             void (*setAngle)(MeterElement*, double)) {
  // Written as a negation so that NaN is turned away along with zero and negative steps.
  if (!(step > 0)) return;
  setAngle(m, from);
  int px = 0, py = -r;
  METER_Rotate(m, &px, &py);
  for (int i = 1; i <= segments; ++i) {
    setAngle(m, from + step * i);
    int x = 0, y = -r;
    METER_Rotate(m, &x, &y);
    Line(m->centreX + px, m->centreY + py, m->centreX + x, m->centreY + y, width);
    // Each segment starts at the rounded end of the one before, which leaves no gaps in the arc.
    px = x, py = y;
  }
}
}  // namespace

// The end comes before the start in the parameters. Swapped values make the step negative, and
// nothing is drawn.
void METER_DrawArcByValue(MeterElement* m, int r, int width, double to, double from) {
  DrawArc(m, r, width, from, (to - from) * 0.01, 100, METER_SetValueAngle);
}

void METER_DrawArcByAngle(MeterElement* m, int r, int width, double to, double from) {
  // steps of a degree round a full circle
  DrawArc(m, r, width, from, (to - from) / 360.0, 360, METER_SetAngle);
}

// Draws from radius r1 to r2 at scale value v. The result is 0 when the line lies wholly outside
// the clip area, which DrawTicks uses to leave out the label.
int METER_DrawRadialLine(MeterElement* m, int r1, int r2, double v) {
  METER_SetValueAngle(m, v);
  int x1 = 0, y1 = -r1, x2 = 0, y2 = -r2;
  METER_Rotate(m, &x1, &y1);
  METER_Rotate(m, &x2, &y2);
  x1 += m->centreX, y1 += m->centreY, x2 += m->centreX, y2 += m->centreY;
  if (!CLIP_Line(&g_clip, &x1, &y1, &x2, &y2)) return 0;
  LCD_DrawLineAbs(x1, y1, x2, y2, uint8_t(std::clamp<int>(m->lineWidth, 1, 255)), 0xFFFF, 0);
  return 1;
}

// How far the centre of a w by h label must move in from radius r so that its outer corner stays
// within the circle. For 40 by 10 at 90 degrees and r = 100 the inset starts at 5, the corner
// sticks out by 15, and the second round settles at 20, half the width.
int METER_LabelInset(int w, int h, int angle, int r) {
  double a = angle;
  if (a > 180) a -= 360;
  a = std::fabs(a);
  // The label box is symmetrical, so one quadrant is enough: 135 degrees is treated as 45.
  if (a > 90) a = 180 - a;
  const double s = GFX_SinDeg(a), c = GFX_SinDeg(90 - a);
  int d = std::min(w, h) / 2;
  for (int i = 0; i < 4; ++i) {
    const double x = (r - d) * s + w / 2.0, y = (r - d) * c + h / 2.0;
    const int e = GFX_RoundToInt(std::sqrt(x * x + y * y)) - r;
    if (e <= 0) break;
    d += e;
  }
  return d;
}

void METER_DrawRectFrame(MeterElement* m, int box[4]) { BTN_DrawBorder(box, m->borderStyle, 1, 1); }

// ---- drawing ----

namespace {
void DrawTicks(MeterElement* m, double step, bool large, int C, int L, int s, int cellW, int cellH) {
  if (!(step > 0)) return;
  const double start = m->scaleStart, end = m->scaleEnd;
  // Ticks lie on multiples of the step, not at distances from the scale start: a scale from 10 to
  // 100 with step 25 gets 25, 50, 75 and 100. Index 0 is tried as well and dropped by the range
  // test in the loop.
  const double first = std::trunc(large ? start / step : (start - 0.5) / step);
  const double last = std::trunc(large ? end / step : (end + 0.5) / step);
  int count = 0;
  // The count includes skipped positions, so a tiny step cannot keep the loop running. Multiplying
  // the index by the step avoids adding up rounding errors.
  for (double i = first; i <= last && count < METER_MAX_TICKS; i += 1, ++count) {
    const double v = i * step;
    if (v < start || v > end) continue;
    if (!large) {
      // With only the inner arc drawn, small ticks stand on that arc; otherwise they hang from the
      // outer radius. Both take half the ring.
      if (m->scaleFrame == 1) METER_DrawRadialLine(m, C - s, C - s / 2, v);
      else METER_DrawRadialLine(m, C - s / 2, C, v);
      continue;
    }
    // Text as tall as the inner radius leaves no room, so the large tick is dropped together with
    // its label.
    if (cellH >= L) continue;
    if (!METER_DrawRadialLine(m, L, C, v)) continue;
    char label[32];
    std::snprintf(label, sizeof label, "%g", v);
    const int w = int(std::strlen(label)) * cellW, h = cellH;
    // Radius of the label's centre: inside the inner radius by the inset, the line width and one
    // more pixel.
    const int r = L - METER_LabelInset(w, h, GFX_RoundToInt(METER_ValueToAngle(m, v)), L) - m->lineWidth - 1;
    // Too wide a label is left out, but its tick has been drawn by now.
    if (w >= r) continue;
    METER_SetValueAngle(m, v);
    int x = 0, y = -r;
    METER_Rotate(m, &x, &y);
    LCD_SetCursorPos(m->centreX + x - (w + 1) / 2, m->centreY + y - (h + 1) / 2);
    LCD_PutString(label);
  }
}

// Builds the needle pointing straight up, with negative y towards the scale, then rotates its
// corners to the value and fills it. A type without a case draws nothing.
void DrawNeedle(MeterElement* m, int type, double value, uint16_t colour, int L, int s) {
  const int M = (m->width + m->height) / 2;
  int B = L;
  // Half the needle's thickness, from the mean of width and height: at 200 by 200 it is 1 for type
  // 1, 2 for type 3 and 4 for the rest.
  int t = type == 1 ? M / 256 + 1 : type == 3 ? M / 128 + 1 : M / 80 + 2;
  t = std::clamp(t, 1, 15);
  if (type == 3) B -= B / 4;
  int px[7], py[7], n = 7;
  switch (type) {
    case 1: case 2: {
      // Some corners repeat so that these needle types all share the seven-corner form. The tip
      // narrows over the last 2 * t pixels.
      const int xs[7] = {-t, -t, -t, 0, t, t, t}, ys[7] = {0, -B + 2 * t, -B + 2 * t, -B, -B + 2 * t, -B + 2 * t, 0};
      std::copy(xs, xs + 7, px), std::copy(ys, ys + 7, py);
      break;
    }
    case 3: {
      const int tip = -B + 2 * t;
      const int xs[7] = {-t, -t, -t, 0, t, t, t}, ys[7] = {0, tip, tip, tip, tip, tip, 0};
      std::copy(xs, xs + 7, px), std::copy(ys, ys + 7, py);
      break;
    }
    case 4: {
      const int h = (t + 1) / 2, head = -B + 4 * t;
      const int xs[7] = {-h, -h, -2 * t, 0, 2 * t, h, h}, ys[7] = {0, head, head, -B, head, head, 0};
      std::copy(xs, xs + 7, px), std::copy(ys, ys + 7, py);
      break;
    }
    case 5: {
      const int C = m->radius - 1;
      const int R = m->lineWidth > 0 ? C - m->lineWidth : C;
      // This shape does not start at the centre: its base of width s lies just inside the outer
      // line, and its point reaches inwards to radius B.
      const int xs[3] = {0, -s / 2, s / 2}, ys[3] = {-B, -R, -R};
      std::copy(xs, xs + 3, px), std::copy(ys, ys + 3, py);
      n = 3;
      break;
    }
    default: return;
  }
  METER_SetValueAngle(m, value);
  PolygonElement& poly = g_needle;
  poly.count = n;
  poly.origin_x = m->centreX, poly.origin_y = m->centreY;
  // The corners are rotated already, so the polygon must not turn them again.
  poly.rot_angle = 0;
  for (int i = 0; i < n; ++i) {
    METER_Rotate(m, &px[i], &py[i]);
    poly.points[i] = PolygonPoint{px[i], py[i], 0, 1, 0};
  }
  DISP_FillPolygon(&poly, 0, n - 1, g_box.x1, g_box.y1, g_box.x2, g_box.y2, colour);
}
}  // namespace

void METER_Draw(MeterElement* m, float value) {
  if (!m) return;
  // 1. the box
  if (m->geometry) m->x = m->geometry[0], m->y = m->geometry[1], m->width = m->geometry[2], m->height = m->geometry[3];
  const int W = LCD_GetWidth(), H = LCD_GetHeight();
  // The far edges are inclusive: x = 10 with width 100 ends at 109. Clamping to the screen can
  // shrink the box to nothing, which ends the drawing before any display setting is touched.
  int box[4] = {std::clamp(m->x, 0, W), std::clamp(m->y, 0, H), std::clamp(m->x + m->width - 1, 0, W),
                std::clamp(m->y + m->height - 1, 0, H)};
  if (box[2] <= box[0] || box[3] <= box[1]) return;
  // 2.
  const int32_t sum = Checksum(m);
  // Comes after the geometry was copied, so a moved or resized line counts as a change as well.
  if (sum != m->checksum) m->checksum = sum, m->redraw = -1;
  LCD_SetDrawMode(0);
  // Put back at the end of the function; a new return in between would have to restore it too.
  const uint8_t savedFlags = LCD_Screen.textFlags;
  LCD_Screen.textFlags = 0;
  // 3. colours and font of the line
  uint32_t text = 0, back = 7;
  if (m->geometry) {
    uint32_t colours[3];
    // The geometry pointer is read as a whole display line record here, so it must point to the
    // start of one and not to four loose numbers.
    DISP_ResolveLineColors(reinterpret_cast<const EEP_DisplDef*>(m->geometry), colours);
    text = colours[0], back = colours[1];
    const EEP_DisplDef* d = reinterpret_cast<const EEP_DisplDef*>(m->geometry);
    DISP_SelectFont(d->fn);
    LCD_SetTextScale(uint8_t(d->zx ? d->zx : 16), uint8_t(d->zy ? d->zy : 16));
  }
  const uint16_t textRgb = DISP_ColorCodeToRGB565(text), backRgb = DISP_ColorCodeToRGB565(back);
  LCD_SetFgColor(textRgb);
  LCD_SetBgColor(backRgb);
  // No result is taken from this call. It belongs after the font and zoom are chosen and before
  // the cell size is read.
  LCD_GetGlyph('Q', nullptr, nullptr);
  const int cellW = LCD_Screen.zoomedCellWidth, cellH = LCD_Screen.zoomedCellHeight;
  CLIP_SetRect(&g_clip, box[0], box[1], box[2], box[3]);
  g_box = MeterBox{box[0], box[1], box[2], box[3]};
  // 4. the body
  if (m->outerShape == 1) {
    const int w = box[2] - box[0], h = box[3] - box[1];
    // Narrows the box to a centred square: 200 by 100 at the origin becomes x from 50 to 150. The
    // second assignment relies on the first one's new left edge.
    if (w > h) box[0] += (w - h) / 2, box[2] = box[0] + h;
    else box[1] += (h - w) / 2, box[3] = box[1] + w;
    m->centreX = (box[0] + box[2]) / 2;
    m->centreY = (box[1] + box[3]) / 2;
    m->radius = (box[2] - box[0]) / 2;
    int b = std::clamp<int>(m->lineWidth, 1, 10);
    // Pulls the radius in by half the border, so that the thick line drawn along it stays inside
    // the square.
    if (m->borderStyle) m->radius -= (b + 1) / 2;
    LCD_FillEllipse(m->centreX, m->centreY, m->radius, m->radius, box[0], box[1], box[2], box[3], backRgb);
    if (m->borderStyle >= 1 && m->borderStyle <= 3) {
      METER_DrawArcByAngle(m, m->radius, b, 360, 0);
      b *= 2;
      m->radius -= b;
    }
    box[0] += b, box[1] += b, box[2] -= b, box[3] -= b;
  } else {
    LCD_FillRectPattern(box[0], box[1], box[2], box[3], 0, 0);
    if (m->borderStyle >= 1 && m->borderStyle <= 3) METER_DrawRectFrame(m, box);
  }
  // 5., 6.
  const int s = std::clamp(std::min((box[2] - box[0]) / 2, (box[3] - box[1]) / 2) / 8, 8, 80);
  if (m->outerShape != 1) METER_FitScale(m, box[0], box[1], box[2], box[3]);
  // C is the outer radius of the scale, L the inner end of the large ticks, beyond which the
  // labels begin.
  const int C = m->radius - 1, L = C - s;
  m->labelRadius = L;
  // 7. the scale
  if (m->lineWidth > 0 && m->scaleEnd > m->scaleStart) {
    LCD_SetFgColor(textRgb);
    if (m->scaleFrame == 1 || m->scaleFrame == 3) METER_DrawArcByValue(m, L, m->lineWidth, m->scaleEnd, m->scaleStart);
    if (m->scaleFrame == 2 || m->scaleFrame == 3) METER_DrawArcByValue(m, C, m->lineWidth, m->scaleEnd, m->scaleStart);
    DrawTicks(m, m->smallTicks, false, C, L, s, cellW, cellH);
    const int lw = m->lineWidth;
    // Label text does not pass through g_clip as the lines do, so the display's own window
    // confines it for this one call.
    LCD_SetClipWindowXY(g_box.x1 + lw, g_box.y1 + lw, g_box.x2 - lw, g_box.y2 - lw);
    DrawTicks(m, m->largeTicks, true, C, L, s, cellW, cellH);
    LCD_SetClipWindow(nullptr, 0);
  }
  // 8. needles
  for (int n = 0; n < 3; ++n) {
    if (m->needleTypes[n] == 0) continue;
    double v = value;
    if (n > 0) {
      // A further needle without an expression points at 0, or at the nearer end of a scale that
      // does not contain 0.
      v = 0;
      if (m->needleValues[n - 1][0]) {
        // The guard is made before ScanPtr is turned to a local buffer, which is gone when this
        // block ends.
        ScanCursorGuard guard;
        char expression[44];
        StrCopyBounded(expression, m->needleValues[n - 1], sizeof expression);
        Intp->ScanPtr = expression;
        v = CalcSumAsFloat(0);
      }
    }
    const uint16_t colour = m->needleColours[n] != kNoColour ? DISP_ColorCodeToRGB565(m->needleColours[n]) : textRgb;
    DrawNeedle(m, m->needleTypes[n], v, colour, L, s);
  }
  LCD_Screen.textFlags = savedFlags;
  LCD_SetFgColor(textRgb);
  // Cleared only after a complete drawing; the early returns leave the flag as it was.
  m->redraw = 0;
}

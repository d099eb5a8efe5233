// Drawing the diagram: layout of scales and strips, automatic ranges, SI and
// time prefixes, tick steps, label formats and fonts, the scales, the grid and
// the background canvas; the curves follow in disp_diagram_curves.cpp.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "devices/tim_timebase.h"
#include "display/disp_colors.h"
#include "display/disp_diagram_internal.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "model/script_access.h"
#include "base/common_text.h"

namespace {
// Draws a diagram in full or lets a sweep add its new columns. The full path in DIA_Draw fills the
// background, divides the area among scales and plot, takes ranges and units, and then paints
// scales, canvas, grid, curves and polylines in that order. The order matters: ranges need the
// plot's width, strips copy finished scales, and the grid uses the positions that the scales'
// major ticks mark in grid_x and grid_y. At the end a hash of the layout is stored, and a later
// request for curves alone may take the short path just while it still matches.
constexpr int kMaxTicks = 250;

// Both steps carry the sign of the range; the drawing code takes their absolute value.
struct TickStep {
  double major, minor;
};

// Label format: "%g", or a width and decimals with an optional sign.
struct LabelFormat {
  bool general;
  int width, decimals;
  bool sign;
  void Print(char* out, int size, double v) const {
    if (general) std::snprintf(out, size_t(size), "%g", v);
    else if (sign) std::snprintf(out, size_t(size), "%+*.*f", width, decimals, v);
    else std::snprintf(out, size_t(size), "%*.*f", width, decimals, v);
  }
  // The general format has no fixed width, so 8 characters are reserved for it.
  int Characters() const { return general ? 8 : width; }
};

struct Font {
  int number, cw, ch;  // number 0: no labels
};

// Major and minor step for a range over a pixel length with a minimum spacing.
TickStep DIA_TickStep(int length, int spacing, double range) {
  // An empty length or range gets a fixed step, which avoids the divisions by zero below.
  if (length == 0 || range == 0.0) return {1.0, 0.5};
  // The part of the range that the minimum spacing covers. Length 300, spacing 30 and range 50
  // give 5.
  double raw = std::fabs(range) * spacing / std::abs(length);
  // The loops bring raw into 1..10 and keep the factor taken out in power, by thousands first and
  // then by tens, with steps as a common limit.
  double power = 1.0;
  int steps = 0;
  while (raw >= 1000.0 && steps < 10) raw /= 1000.0, power *= 1000.0, ++steps;
  while (raw < 1.0 && steps < 10) raw *= 1000.0, power /= 1000.0, ++steps;
  while (raw >= 10.0 && steps < 10) raw /= 10.0, power *= 10.0, ++steps;
  while (raw < 1.0 && steps < 10) raw *= 10.0, power /= 10.0, ++steps;
  // Rounded up to 1, 2, 5 or 10, so ticks do not come closer than the spacing asked for: 3.2
  // becomes 5.
  const int m = raw <= 1.0 ? 1 : raw <= 2.0 ? 2 : raw <= 5.0 ? 5 : 10;
  const double major = (range < 0 ? -1.0 : 1.0) * m * power;
  const double pixels = std::fabs(major / range) * std::abs(length);
  double minor = major / 2.0;
  // Minor ticks need room. A major step of 5 over 30 pixels is cut into fifths, 1 each; below 20
  // pixels there is a single half step.
  if (pixels >= 20.0) minor = m == 5 ? major / 5.0 : major / 4.0;
  return {major, minor};
}

LabelFormat DIA_ChooseLabelFormat(int available, double step, double last, double first) {
  // Decimals come from the step, so neighbouring labels differ: 0.05 needs 2 and 0.0005 needs 4.
  // The limits just below 1 absorb rounding errors.
  int decimals = 0;
  double s = std::fabs(step);
  if (s < 1.0) {
    while (s < 0.00099999 && decimals < 10 && s > 0.0) s *= 1000.0, decimals += 3;
    while (s < 0.99999 && decimals < 10 && s > 0.0) s *= 10.0, ++decimals;
  }
  // Digits before the point come from the larger end of the range: 250 gives 3 and 1000 gives 4.
  double m = std::fmax(std::fabs(last), std::fabs(first));
  int digits = 0;
  while (m > 999.99 && digits < 30) m /= 1000.0, digits += 3;
  while (m > 0.99999 && digits < 30) m /= 10.0, ++digits;
  if (digits < 1) digits = 1;
  const bool negative = last < 0 || first < 0;
  // Step 0.05 from -1 to 1 needs one digit, the point with two decimals and a sign, 5 characters
  // in all.
  const int total = digits + (decimals ? decimals + 1 : 0) + (negative ? 1 : 0);
  // Too wide for the space, so the labels fall back to the general format.
  if (total > available) return {true, 0, 0, false};
  return {false, total, decimals, negative};
}

Font DIA_SelectScaleFont(int labelClass) {
  const bool wide = LCD_GetWidth() > 480;
  static const int kFonts[4][2] = {{0, 0}, {1, 2}, {4, 19}, {5, 9}};
  // The label class picks the row and the screen width the column; class 0 has no font and so no
  // labels.
  const int number = kFonts[labelClass & 3][wide ? 1 : 0];
  if (!number) return {0, 0, 0};
  DISP_SelectFont(uint8_t(number));
  // Font and scale are set before the cell size is read, because the layout uses the zoomed size.
  // Both stay selected for the labels that follow.
  LCD_SetTextScale(16, 16);
  return {number, LCD_Screen.zoomedCellWidth, LCD_Screen.zoomedCellHeight};
}

// Leaves c as the LCD's foreground colour, so whatever is drawn next has to set its own.
void HLine(int x1, int x2, int y, uint16_t c) {
  LCD_SetFgColor(c);
  LCD_FillRectPattern(x1, y, x2, y, 0xFF, 0xFF);
}

void VLine(int x, int y1, int y2, uint16_t c) {
  LCD_SetFgColor(c);
  LCD_FillRectPattern(x, y1, x, y2, 0xFF, 0xFF);
}

void Text(int x, int y, const char* text, uint16_t fg, uint16_t bg) {
  LCD_SetFgColor(fg);
  LCD_SetBgColor(bg);
  LCD_SetCursorPos(x, y);
  LCD_PutString(text);
}

void Mark(uint8_t* map, int pos) {
  // One bit for each screen position: 19 is bit 3 of byte 2. Positions outside the map are
  // ignored.
  if (pos >= 0 && pos < DIA_GRID_POSITIONS) map[pos / 8] = uint8_t(map[pos / 8] | (1u << (pos % 8)));
}
bool Marked(const uint8_t* map, int pos) {
  return pos >= 0 && pos < DIA_GRID_POSITIONS && (map[pos / 8] & (1u << (pos % 8)));
}

bool Visible(const DiagramScale& s) { return (s.type & DIA_SCALE_VISIBLE) != 0; }
bool FromData(const DiagramScale& s) { return (s.type & DIA_SCALE_FROM_DATA) != 0; }
bool IsXY(const DiagramElement* d) { return (d->flags & DIAF_XY) != 0; }

uint16_t ScaleBackground(const DiagramElement* d, const DiagramScale& s) {
  // Background 255 stands for the diagram's own background.
  return DIA_Colour(s.bg == 255 ? d->bg : s.bg);
}

void ChannelRange(const DaqChannel* channels, int channel, float* min, float* max) {
  // An unknown channel leaves the range as it was; LayoutStrips relies on this for strips past the
  // last channel.
  if (channel < 0 || channel >= DIA_CHANNELS) return;
  *min = channels[channel].minimum;
  *max = channels[channel].maximum;
}

// The LCD's colours, mode, window, font, text scale, cursor and key, kept
// around the drawing.
class LcdStateGuard {
 public:
  // The members take the old values in the initializer list, before the body puts the LCD into a
  // plain state for the drawing.
  LcdStateGuard()
      : font_(DISP_CurrentFontNumber()),
        scaleX_(LCD_Screen.textScaleX),
        scaleY_(LCD_Screen.textScaleY),
        cursorX_(LCD_Screen.cursorX),
        cursorY_(LCD_Screen.cursorY),
        key_(LCD_Screen.transparentKey) {
    LCD_SaveDrawContext(&context_);
    LCD_Screen.transparentKey = LCD_NO_KEY;
    LCD_SetDrawMode(0);
    LCD_SetClipWindow(nullptr, 0);
  }
  // Runs on each way out of DIA_Draw after the guard is made, the early return of the sweep
  // included.
  ~LcdStateGuard() {
    DISP_SelectFont(uint8_t(font_));
    LCD_SetTextScale(scaleX_, scaleY_);
    LCD_RestoreDrawContext(&context_);
    LCD_Screen.cursorX = cursorX_;
    LCD_Screen.cursorY = cursorY_;
    LCD_Screen.transparentKey = key_;
  }
  // A copy would restore the LCD a second time, so copying is forbidden.
  LcdStateGuard(const LcdStateGuard&) = delete;
  LcdStateGuard& operator=(const LcdStateGuard&) = delete;

 private:
  LcdDrawContext context_;
  int font_;
  uint8_t scaleX_, scaleY_;
  int16_t cursorX_, cursorY_;
  uint32_t key_;
};

// ---- layout ----

void Layout(DiagramElement* d) {
  // The corners are inclusive, hence the -1 here and in the rectangles below.
  int x1 = d->x, y1 = d->y, x2 = d->x + d->width - 1, y2 = d->y + d->height - 1;
  DiagramScale& left = d->scales[DIA_SC_LEFT];
  DiagramScale& right = d->scales[DIA_SC_RIGHT];
  DiagramScale& top = d->scales[DIA_SC_TOP];
  DiagramScale& bottom = d->scales[DIA_SC_BOTTOM];
  // Horizontal scales end where the vertical ones begin: at x 0 with a left scale of 40, they
  // start at 40 like the plot.
  const int hx1 = x1 + (Visible(left) ? left.size : 0), hx2 = x2 - (Visible(right) ? right.size : 0);
  if (Visible(top)) {
    top.rect = {hx1, y1, hx2, y1 + top.size - 1};
    // Top and bottom are taken off first, so the vertical scales get just the height of the plot.
    y1 += top.size;
  }
  if (Visible(bottom)) {
    bottom.rect = {hx1, y2 - bottom.size + 1, hx2, y2};
    y2 -= bottom.size;
  }
  if (Visible(left)) {
    left.rect = {x1, y1, x1 + left.size - 1, y2};
    x1 += left.size;
  }
  if (Visible(right)) {
    right.rect = {x2 - right.size + 1, y1, x2, y2};
    x2 -= right.size;
  }
  const DiagramRect plot = {x1, y1, x2, y2};
  // Each strip starts as the whole plot; LayoutStrips divides it later.
  for (DiagramRect& r : d->channel_rects) r = plot;
  // The extended rectangles add the corners next to a scale, so a label at its end may stick out
  // beyond the plot.
  const int extTop = Visible(top) ? top.rect.y1 : plot.y1, extBottom = Visible(bottom) ? bottom.rect.y2 : plot.y2;
  const int extLeft = Visible(left) ? left.rect.x1 : plot.x1, extRight = Visible(right) ? right.rect.x2 : plot.x2;
  left.ext_rect = {left.rect.x1, extTop, left.rect.x2, extBottom};
  right.ext_rect = {right.rect.x1, extTop, right.rect.x2, extBottom};
  top.ext_rect = {extLeft, top.rect.y1, extRight, top.rect.y2};
  bottom.ext_rect = {extLeft, bottom.rect.y1, extRight, bottom.rect.y2};
  d->scales[DIA_SC_PLOT].rect = d->scales[DIA_SC_PLOT].ext_rect = plot;
}

// Strips of a stacked diagram, each with its copies of the vertical scales.
void LayoutStrips(DiagramElement* d, const DaqChannel* channels) {
  const int n = DIA_StripCount(d);
  const DiagramRect plot = d->channel_rects[0];
  const DiagramScale& left = d->scales[DIA_SC_LEFT];
  const DiagramScale& right = d->scales[DIA_SC_RIGHT];
  const int top = Visible(left) ? left.rect.y1 : plot.y1, bottom = Visible(left) ? left.rect.y2 : plot.y2;
  const int height = bottom - top + 1;
  // Rounded up, less one pixel for the gap. A height of 100 in 3 strips gives 33: rows 0..32,
  // 34..66 and 68..99, where the last one ends at the bottom whatever the rounding.
  int h = (height + n - 1) / n;
  if (n > 1) h -= 1;
  for (int k = 0; k < DIA_CHANNELS; ++k) {
    const bool used = k < n;
    // Unused strips keep the whole plot, so their rectangles stay valid.
    const int y1 = used ? top + k * (h + 1) : plot.y1;
    const int y2 = used ? (k == n - 1 ? bottom : y1 + h - 1) : plot.y2;
    d->channel_rects[k] = {plot.x1, y1, plot.x2, y2};
    const int channel = d->first_channel + k + (IsXY(d) ? 1 : 0);
    for (int side = 0; side < 2; ++side) {
      DiagramScale& copy = d->strip_scales[k][side];
      // A full copy of the scale, of which just the rows and perhaps the range are changed. The
      // originals must be final by now.
      copy = side == 0 ? left : right;
      copy.rect.y1 = y1, copy.rect.y2 = y2;
      copy.ext_rect = copy.rect;
      // Just the outer strips may use the corners; inner labels stay within their own strip.
      if (k == 0) copy.ext_rect.y1 = (side ? right : left).ext_rect.y1;
      if (k == n - 1) copy.ext_rect.y2 = (side ? right : left).ext_rect.y2;
      if (FromData(copy)) ChannelRange(channels, channel, &copy.view_min, &copy.view_max);
    }
  }
}

void AutoRanges(DiagramElement* d, const DaqChannel* channels) {
  const int first = d->first_channel, last = d->last_channel;
  // In XY mode the first channel is the x axis, so the Y channels start one later.
  const int firstY = IsXY(d) ? first + 1 : first;
  DiagramScale* s = d->scales;
  // The left scale follows the first Y channel and the right one the last.
  if (FromData(s[DIA_SC_LEFT])) ChannelRange(channels, firstY, &s[DIA_SC_LEFT].view_min, &s[DIA_SC_LEFT].view_max);
  if (FromData(s[DIA_SC_RIGHT])) ChannelRange(channels, last, &s[DIA_SC_RIGHT].view_min, &s[DIA_SC_RIGHT].view_max);
  for (int i : {DIA_SC_TOP, DIA_SC_BOTTOM}) {
    DiagramScale& h = s[i];
    if (!FromData(h)) {
      if (i == DIA_SC_TOP) DIA_ZoomedScaleRange(d, h, &h.view_min, &h.view_max);
    } else if (IsXY(d)) {
      ChannelRange(channels, first, &h.view_min, &h.view_max);
    } else {
      // Needs the plot's width, so Layout() has to run before.
      DIA_TimeAxisRange(d, &h.view_min, &h.view_max);
    }
  }
  ChannelRange(channels, firstY, &s[DIA_SC_PLOT].view_min, &s[DIA_SC_PLOT].view_max);
  ChannelRange(channels, firstY + 1, &s[DIA_SC_PLOT2].view_min, &s[DIA_SC_PLOT2].view_max);
  s[DIA_SC_PLOT2].rect = d->channel_rects[1];
}

// The unit with an SI or time prefix for drawing, and the range in its units.
void DisplayUnit(DiagramScale& s) {
  double factor = 1.0;
  const char* prefix = "";
  const char* unit = s.unit;
  // The larger magnitude of the two ends: -5..2 gives 5.
  const double m = s.view_min < -s.view_max ? -double(s.view_min) : double(s.view_max);
  // Long times leave seconds: up to 18000 s, 5 hours, in minutes, up to 432000 s, 5 days, in
  // hours, then in days. 900 s shows as 15 min.
  if (std::strcmp(s.unit, "s") == 0 && m > 600.0) {
    if (m <= 18000.0) factor = 1.0 / 60, unit = "min";
    else if (m <= 432000.0) factor = 1.0 / 3600, unit = "h";
    else factor = 1.0 / 86400, unit = "days";
  } else if (std::strcmp(s.unit, "min") == 0) {
    // The range is divided by 60 while the unit stays: 600 shows as 10 min.
    factor = 1.0 / 60;
  } else if (s.unit[0]) {
    // Ordered by rising limit, so the first match is the right one. A maximum of 0.05 V passes the
    // first two and shows as 50 mV.
    static const struct {
      double below;
      bool inclusive;
      double factor;
      const char* prefix;
    } kPrefixes[] = {{0.000002, false, 1e9, "n"}, {0.002, false, 1e6, "u"}, {2.0, false, 1e3, "m"},
                     {2e6, true, 1.0, ""},        {2e9, true, 1e-3, "k"},   {2e12, true, 1e-6, "M"}};
    // The prefix for values above the last limit.
    factor = 1e-9, prefix = "G";
    for (const auto& p : kPrefixes) {
      if (p.inclusive ? m <= p.below : m < p.below) {
        factor = p.factor, prefix = p.prefix;
        break;
      }
    }
  }
  std::snprintf(s.display_unit, sizeof s.display_unit, "%s%s", prefix, unit);
  s.display_min = float(s.view_min * factor);
  s.display_max = float(s.view_max * factor);
}

// ---- scales ----

struct TickRange {
  double first;  // the first tick at or above the minimum
  int count;
};

TickRange Ticks(double min, double max, double step) {
  // No ticks for an empty range, which leaves the scales with no labels either.
  if (step == 0.0 || max <= min) return {0.0, 0};
  const double a = std::fabs(step);
  // The small tolerance keeps a tick that lies on the minimum when the division comes out slightly
  // high.
  const double first = std::ceil(min / a - 1e-9) * a;
  // From 3 to 10 in steps of 2 the first tick is 4 and the count 4: 4, 6, 8 and 10.
  const int count = int(std::floor((max - first) / a + 1e-9)) + 1;
  // The upper limit bounds the drawing loops however small the step is.
  return {first, count < 0 ? 0 : count > kMaxTicks ? kMaxTicks : count};
}

// The scale's rectangle clipped to the screen, its colours, and its background
// filled unless a full drawing already filled it; false when it is empty.
bool BeginScale(const DiagramElement* d, const DiagramScale& s, bool full, DiagramRect* r, uint16_t* fg,
                uint16_t* bg) {
  *r = s.rect;
  if (r->x2 >= LCD_GetWidth()) r->x2 = LCD_GetWidth() - 1;
  if (r->y2 >= LCD_GetHeight()) r->y2 = LCD_GetHeight() - 1;
  // Nothing of the scale is on the screen, so the callers draw nothing.
  if (r->x2 < r->x1 || r->y2 < r->y1) return false;
  *bg = ScaleBackground(d, s), *fg = DIA_Colour(s.fg);
  // In a full drawing the diagram's background is already there, so just a scale with its own
  // colour needs filling.
  if (!full || s.bg != 255) DIA_FillRect(r->x1, r->y1, r->x2, r->y2, *bg);
  return true;
}

void DrawHorizontalScale(DiagramElement* d, DiagramScale& s, bool bottom, const Font& f, bool full) {
  DiagramRect r;
  uint16_t fg, bg;
  if (!BeginScale(d, s, full, &r, &fg, &bg)) return;
  // The line lies on the side facing the plot.
  const int base = bottom ? r.y1 : r.y2;
  HLine(r.x1, r.x2, base, fg);
  const double min = s.display_min, max = s.display_max;
  if (max <= min) return;
  const int width = r.x2 - r.x1;
  // Labels need 30 pixels between major ticks, bare ticks 10.
  const TickStep step = DIA_TickStep(width, f.number ? 30 : 10, max - min);
  int t1, t2;  // major tick extent
  if (!f.number) {
    t1 = r.y1, t2 = r.y2;
  } else if (bottom) {
    t1 = r.y1;
    // Ticks are at most 16 pixels long and shrink to leave room for the text: rows 200..229 with a
    // text height of 16 give 211.
    t2 = r.y1 + 16 < r.y2 - f.ch - 2 ? r.y1 + 16 : r.y2 - f.ch - 2;
    if (t2 < r.y1) t2 = r.y1;
  } else {
    t1 = r.y2 - 16 > r.y1 + f.ch ? r.y2 - 16 : r.y1 + f.ch;
    if (t1 > r.y2 - 1) t1 = r.y2 - 1;
    t2 = r.y2;
  }
  auto xOf = [&](double v) { return r.x1 + int(double(width) * (v - min) / (max - min)); };
  const TickRange minors = Ticks(min, max, step.minor);
  for (int i = 0; i < minors.count; ++i) {
    // Computed from the index and not by adding steps, so rounding errors do not pile up along the
    // scale.
    const int x = xOf(minors.first + i * std::fabs(step.minor));
    // Minor ticks have half the length and start at the line.
    if (bottom) VLine(x, t1, t1 + (t2 - t1) / 2, fg);
    else VLine(x, t2 - (t2 - t1) / 2, t2, fg);
  }
  const TickRange majors = Ticks(min, max, step.major);
  for (int i = 0; i < majors.count; ++i) {
    const int x = xOf(majors.first + i * std::fabs(step.major));
    VLine(x, t1, t2, fg);
    // DrawGrid and DIA_EraseColumn find their vertical lines through these marks.
    Mark(d->grid_x, x);
  }
  if (!f.number || majors.count == 0) return;
  const double a = std::fabs(step.major);
  // A label may take a quarter of the scale's width; a wider one makes the format general.
  const LabelFormat format = DIA_ChooseLabelFormat(width / (4 * (f.cw ? f.cw : 1)), step.major,
                                                   majors.first + (majors.count - 1) * a, majors.first);
  const int ly = bottom ? t2 + 1 : t1 - f.ch - 1;
  const DiagramRect& ext = s.ext_rect;
  // The unit goes with the first major tick from the maximum down whose label fits with it.
  int unitTick = -1, unitX1 = 0, unitX2 = -1;
  char text[64];
  for (int i = majors.count - 1; i >= 0 && s.display_unit[0]; --i) {
    char label[32];
    format.Print(label, sizeof label, majors.first + i * a);
    std::snprintf(text, sizeof text, "%s %s", label, s.display_unit);
    // Centred by the number alone, so the unit hangs out to the right and the number stays under
    // its tick.
    const int w = int(std::strlen(text)) * f.cw, x = xOf(majors.first + i * a) - int(std::strlen(label)) * f.cw / 2;
    if (x >= ext.x1 && x + w - 1 <= ext.x2) {
      unitTick = i, unitX1 = x, unitX2 = x + w - 1;
      Text(x, ly, text, fg, bg);
      break;
    }
  }
  int previousEnd = -32768;
  for (int i = 0; i < majors.count; ++i) {
    if (i == unitTick) {
      previousEnd = unitX2;
      continue;
    }
    format.Print(text, sizeof text, majors.first + i * a);
    const int w = int(std::strlen(text)) * f.cw;
    int x = xOf(majors.first + i * a) - w / 2;
    // The first label is pushed inside and not dropped, so the start of the scale stays readable.
    if (i == 0 && x < ext.x1) x = ext.x1;
    // At least one character of space is kept to the label before; one that comes too close is
    // left out, but its tick stays.
    if (x < ext.x1 || x + w - 1 > ext.x2 || x <= previousEnd + f.cw) continue;
    // The label with the unit was drawn first, so the others have to make way for it.
    if (unitTick >= 0 && x + w - 1 + f.cw >= unitX1 && x <= unitX2) continue;
    Text(x, ly, text, fg, bg);
    previousEnd = x + w - 1;
  }
}

// Repeats the step and format choice of DrawVerticalScale, so stacked strips can be measured
// before any of them is drawn. Without a font the column is 0.
int LabelColumn(const DiagramScale& s, const Font& f, LabelFormat* out) {
  const double min = s.display_min, max = s.display_max;
  const int height = s.rect.y2 - s.rect.y1;
  const TickStep step = DIA_TickStep(height, f.ch + 1, max - min);
  // As many characters as fit in the scale's width.
  const int chars = f.cw ? (s.rect.x2 - s.rect.x1 - 1) / f.cw : 0;
  const TickRange majors = Ticks(min, max, step.major);
  *out = DIA_ChooseLabelFormat(chars, step.major, majors.first + (majors.count - 1) * std::fabs(step.major),
                               majors.first);
  return f.number ? out->Characters() * f.cw : 0;
}

void DrawVerticalScale(DiagramElement* d, DiagramScale& s, bool left, const Font& f, bool full, int column) {
  DiagramRect r;
  uint16_t fg, bg;
  if (!BeginScale(d, s, full, &r, &fg, &bg)) return;
  const int base = left ? r.x2 : r.x1;
  VLine(base, r.y1, r.y2, fg);
  const double min = s.display_min, max = s.display_max;
  if (max <= min) return;
  const int height = r.y2 - r.y1;
  const TickStep step = DIA_TickStep(height, f.ch + 1, max - min);
  LabelFormat format;
  const int measured = LabelColumn(s, f, &format);
  // The given column is a minimum: strips pass a common width, and a single scale passes 0 and
  // gets its own.
  if (column < measured) column = measured;
  s.label_column = column;
  int t1, t2;  // tick extent in x
  if (!f.number) {
    t1 = r.x1, t2 = r.x2;
  } else if (left) {
    // Ticks begin behind the labels but are at most 16 pixels long: with x 0..60 and a column of
    // 32, t1 goes from 34 to 44.
    t1 = r.x1 + column + 2;
    if (t1 < r.x2 - 16) t1 = r.x2 - 16;
    if (t1 > r.x2) t1 = r.x2;
    t2 = r.x2;
  } else {
    t1 = r.x1;
    // The mirror of the left side: the ticks start at the line and end before the label column.
    t2 = r.x2 - column - 2;
    if (t2 > r.x1 + 16) t2 = r.x1 + 16;
    if (t2 < r.x1) t2 = r.x1;
  }
  auto yOf = [&](double v) { return r.y2 - int(double(height) * (v - min) / (max - min)); };
  const TickRange minors = Ticks(min, max, step.minor);
  for (int i = 0; i < minors.count; ++i) {
    const int y = yOf(minors.first + i * std::fabs(step.minor));
    if (left) HLine(t2 - (t2 - t1) / 2, t2, y, fg);
    else HLine(t1, t1 + (t2 - t1) / 2, y, fg);
  }
  const TickRange majors = Ticks(min, max, step.major);
  const double a = std::fabs(step.major);
  const DiagramRect& ext = s.ext_rect;
  int previousBottom = -32768;
  bool unitDone = !s.display_unit[0];
  char text[64];
  // From the top down, so the unit joins the uppermost label that fits.
  for (int i = majors.count - 1; i >= 0; --i) {
    const double v = majors.first + i * a;
    const int y = yOf(v);
    HLine(t1, t2, y, fg);
    // Marked before the label checks, because the grid line is wanted even where no text fits.
    Mark(d->grid_y, y);
    if (!f.number) continue;
    format.Print(text, sizeof text, v);
    int ly = y - f.ch / 2;
    if (ly < ext.y1) ly = ext.y1;
    // Labels that leave the extended rectangle or touch the one above are skipped.
    if (ly + f.ch - 1 > ext.y2 || ly <= previousBottom) continue;
    int w = int(std::strlen(text)) * f.cw;
    bool unitBelow = false;
    if (!unitDone) {
      const int withUnit = w + (1 + int(std::strlen(s.display_unit))) * f.cw;
      // The unit may exceed the column by one character; if it is longer, it goes on a line of its
      // own below.
      if (withUnit <= column + f.cw) {
        std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), " %s", s.display_unit);
        w = withUnit;
      } else {
        unitBelow = true;
      }
      // Settled with the first label drawn, even if the line below then has no room for the unit.
      unitDone = true;
    }
    // Left labels end next to the tick, right ones start there.
    const int x = left ? t1 - 1 - w : t2 + 1;
    Text(x, ly, text, fg, bg);
    previousBottom = ly + f.ch - 1;
    if (unitBelow && ly + 2 * f.ch - 1 <= ext.y2) {
      const int uw = int(std::strlen(s.display_unit)) * f.cw;
      Text(left ? t1 - 1 - uw : t2 + 1, ly + f.ch, s.display_unit, fg, bg);
      // The unit's line counts as used, so the next label cannot overwrite it.
      previousBottom += f.ch;
    }
  }
}

uint16_t GridColour(const DiagramElement* d) {
  const bool dotted = (d->grid_style & 4) != 0, mono = LCD_Screen.bitsPerPixel == 1;
  // Real dots are drawn on one-bit displays; elsewhere a dotted grid is a solid line in the
  // contrast colour.
  return DIA_Colour(dotted && !mono ? DISP_ContrastColorCode(d->fg) : d->fg);
}

// What a full drawing lays out; the same signature lets a sweep go on drawing.
uint32_t LayoutSignature(const DiagramElement* d, const DaqChannel* channels) {
  // A 32-bit FNV-1a hash, taken byte by byte.
  uint32_t h = 2166136261u;
  auto mix = [&h](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
  };
  // The fields go through plain arrays of one type, so no padding bytes with chance values enter
  // the hash.
  const int32_t geometry[] = {d->x, d->y, d->width, d->height, d->stacked, d->tpp_ticks, d->view_modified,
                              d->first_channel, d->last_channel, d->label_font, d->grid_style, d->flags,
                              d->time_label_mode, int32_t(d->fg), int32_t(d->bg), LCD_GetWidth(), LCD_GetHeight()};
  mix(geometry, sizeof geometry);
  for (int i = 0; i < DIA_SCALES; ++i) {
    const DiagramScale& s = d->scales[i];
    const float range[] = {s.view_min, s.view_max};
    const int32_t look[] = {s.type, s.size, int32_t(s.fg), int32_t(s.bg)};
    mix(range, sizeof range);
    mix(look, sizeof look);
    mix(s.unit, sizeof s.unit);
  }
  for (int i = d->first_channel; i <= d->last_channel && i < DIA_CHANNELS; ++i) {
    const DaqChannel& c = channels[i];
    const float range[] = {c.minimum, c.maximum, c.idle};
    const int32_t look[] = {c.graph_style, int32_t(c.colour)};
    mix(range, sizeof range);
    mix(look, sizeof look);
  }
  mix(&d->h_zoom, sizeof d->h_zoom);
  // Never 0, so a stored signature of 0 matches no layout and forces a full drawing.
  return h ? h : 1;
}

void DrawGrid(DiagramElement* d) {
  const bool dotted = (d->grid_style & 4) != 0, mono = LCD_Screen.bitsPerPixel == 1;
  const uint16_t c = GridColour(d);
  LCD_SetFgColor(c);
  LCD_SetBgColor(DIA_Colour(d->bg));
  for (int k = 0; k < DIA_StripCount(d); ++k) {
    const DiagramRect& r = d->channel_rects[k];
    if (d->grid_style & 1)
      for (int y = r.y1; y <= r.y2; ++y)
        if (Marked(d->grid_y, y)) {
          // The pattern changes with each row, so the dots of neighbouring lines are staggered.
          if (dotted && mono) LCD_FillRectPattern(r.x1, y, r.x2, y, (y & 1) ? 0x55 : 0xAA, (y & 1) ? 0x55 : 0xAA);
          else LCD_FillRectPattern(r.x1, y, r.x2, y, 0xFF, 0xFF);
        }
    if (d->grid_style & 2)
      for (int x = r.x1; x <= r.x2; ++x)
        if (Marked(d->grid_x, x)) {
          if (dotted && mono) LCD_FillRectPattern(x, r.y1, x, r.y2, 0x55, 0xAA);
          else LCD_FillRectPattern(x, r.y1, x, r.y2, 0xFF, 0xFF);
        }
  }
}
}  // namespace

uint16_t DIA_Colour(uint32_t displayColor) { return DISP_ColorCodeToRGB565(displayColor); }

// Restores a column in each strip to what it was before the curves: background and grid. The grid
// marks of the last full drawing must still be in place.
void DIA_EraseColumn(DiagramElement* d, int x, uint16_t background) {
  const uint16_t grid = GridColour(d);
  const bool mono = LCD_Screen.bitsPerPixel == 1, dotted = (d->grid_style & 4) != 0;
  for (int k = 0; k < DIA_StripCount(d); ++k) {
    const DiagramRect& r = d->channel_rects[k];
    if (x < r.x1 || x > r.x2) continue;
    DIA_FillRect(x, r.y1, x, r.y2, background);
    LCD_SetFgColor(grid);
    // On a major tick the vertical line covers the column, so the crossings with the horizontal
    // lines need no pixels of their own.
    if ((d->grid_style & 2) && Marked(d->grid_x, x)) {
      if (dotted && mono) LCD_FillRectPattern(x, r.y1, x, r.y2, 0x55, 0xAA);
      else LCD_FillRectPattern(x, r.y1, x, r.y2, 0xFF, 0xFF);
    } else if (d->grid_style & 1) {
      // Otherwise the horizontal lines cross here, each giving one pixel; the parity test thins
      // them out for a dotted one-bit grid.
      for (int y = r.y1; y <= r.y2; ++y)
        if (Marked(d->grid_y, y) && (!dotted || !mono || ((x ^ y) & 1))) LCD_SetPixelClipped(x, y);
    }
  }
}

void DIA_FillRect(int x1, int y1, int x2, int y2, uint16_t colour) {
  LCD_SetBgColor(colour);
  // An empty pattern paints with the background colour alone, which stays set on the LCD
  // afterwards.
  LCD_FillRectPattern(x1, y1, x2, y2, 0, 0);
}

int DIA_StripCount(const DiagramElement* d) {
  // The x channel of an XY diagram has no strip of its own.
  const int n = d->last_channel - d->first_channel + 1 - (IsXY(d) ? 1 : 0);
  if (!d->stacked || n <= 1) return 1;
  return n > DIA_CHANNELS ? DIA_CHANNELS : n;
}

int DIA_StripOfChannel(const DiagramElement* d, int channel) {
  if (DIA_StripCount(d) == 1) return 0;
  // Limited to the strips that exist, so the result can index channel_rects for any channel.
  const int k = channel - d->first_channel - (IsXY(d) ? 1 : 0);
  return k < 0 ? 0 : k >= DIA_CHANNELS ? DIA_CHANNELS - 1 : k;
}

int DIA_NeedsRedraw(const DiagramElement* d) {
  if (!d) return 0;
  if (d->redraw_all || d->grid_redraw || d->curves_redraw || d->polyline_redraw) return 1;
  for (const DiagramScale& s : d->scales)
    if (s.needs_redraw) return 1;
  return 0;
}

void DIA_ResetLinePatterns(DiagramElement* d) {
  for (int i = 0; i < DIA_CHANNELS; ++i) {
    const uint8_t b = DIA_Channels[i].graph_style;
    const int style = b & 0x0F;
    uint16_t p = 0xFFFF;
    // The thickness sits in the high four bits, so b below 16 is width 1. Wider lines get longer
    // gaps: width 1 sets every second bit, and 0x24 with width 3 every fourth.
    if (style == 4) p = b < 16 ? 0xAAAA : b < 32 ? 0x9248 : b < 64 ? 0x8888 : 0x8080;
    else if (style == 5) p = b < 16 ? 0x0F0F : b < 32 ? 0x1F1F : 0xFF00;
    d->line_patterns[i] = p;
  }
}

float DIA_GetTimePerPixel(const DiagramElement* d) {
  // Zoom shortens the time per pixel: 0.1 s at zoom 2 is 0.05 s. A zoom of 0 means none.
  return d->h_zoom > 0.0f ? d->time_per_pixel / d->h_zoom : d->time_per_pixel;
}

double DIA_BaseSeconds() { return double(TIM_BaseSeconds.load()); }

void DIA_TimeAxisRange(const DiagramElement* d, float* min, float* max) {
  const DiagramRect& plot = d->channel_rects[0];
  const double span = double(plot.x2 - plot.x1 + 1) * DIA_GetTimePerPixel(d);
  // Ticks become seconds at 40000 a second.
  const double view = double(d->view_time) / 40000.0;
  double lo = 0.0;
  switch (d->time_label_mode) {
    case 1: lo = d->h_offset; break;
    case 2: lo = view - span; break;
    // Just the left end is wrapped to one day, so the right end may pass 86400 and the range stays
    // rising.
    case 3: lo = std::fmod(DIA_BaseSeconds() + view - span, 86400.0); break;
    case 4: lo = DIA_BaseSeconds() + view - span; break;
    default:
      if (!(d->flags & DIAF_ELAPSED) && !d->view_modified) {
        lo = 0.0;
      } else {
        // The axis counts back from now. With a span of 60 s and a view 40000 ticks behind the
        // clock, it runs from -61 to -1.
        lo = -span;
        if (d->view_modified) lo += (double(d->view_time) - double(DIA_Clock)) / 40000.0;
      }
      break;
  }
  *min = float(lo);
  *max = float(lo + span);
}

void DIA_ZoomedScaleRange(const DiagramElement* d, const DiagramScale& s, float* min, float* max) {
  *min = s.def_min;
  *max = s.def_max;
  // A default range of 0..100 with offset 20 and zoom 2 shows 20..70; until the view is changed
  // the default range stands.
  if (d->view_modified && d->h_zoom != 0.0f) {
    *min = s.def_min + d->h_offset;
    *max = *min + (s.def_max - s.def_min) / d->h_zoom;
  }
}

uint64_t DIA_LeftEdgeTime(const DiagramElement* d) {
  const DiagramRect& plot = d->channel_rects[0];
  const uint64_t span = uint64_t(double(plot.x2 - plot.x1 + 1) * DIA_GetTimePerPixel(d) * 40000.0);
  return d->view_time - span;
}

void DIA_Draw(DiagramElement* d, DaqChannel* channels) {
  if (!d || d->width <= 1 || d->height <= 1) return;
  if (!channels) channels = DIA_Channels;
  // Made before anything touches the LCD, so the state it saves is the caller's.
  const LcdStateGuard lcd;
  const uint16_t bg = DIA_Colour(d->bg);
  // New samples alone: a sweep draws only the columns it reached since.
  bool scaleRequest = false;
  for (const DiagramScale& s : d->scales) scaleRequest |= s.needs_redraw != 0;
  // The short path is for new samples and nothing else. XY, polylines and a canvas need a full
  // drawing, and so do time labels that move with the clock, which are the modes above 1.
  const bool curvesOnly = d->curves_redraw && !d->redraw_all && !d->grid_redraw && !d->polyline_redraw &&
                          !scaleRequest && !d->polylines_enabled && d->background_canvas[0] <= ' ' && !IsXY(d) &&
                          d->time_label_mode <= 1 &&
                          d->drawn_signature == LayoutSignature(d, channels);
  // A result of 0 means that the sweep could not go on, and the full drawing below takes over.
  if (curvesOnly && DIA_DrawSweepIncrement(d, channels)) {
    d->curves_redraw = 0;
    return;
  }
  // Every request redraws the whole diagram: background, scales, grid, curves.
  DIA_FillRect(d->x, d->y, d->x + d->width - 1, d->y + d->height - 1, bg);
  // Old marks are cleared before the scales set new ones, or grid lines would stay at former tick
  // positions.
  std::memset(d->grid_x, 0, sizeof d->grid_x);
  std::memset(d->grid_y, 0, sizeof d->grid_y);
  Layout(d);
  AutoRanges(d, channels);
  for (int i = 0; i < 4; ++i) DisplayUnit(d->scales[i]);
  const Font font = DIA_SelectScaleFont(d->label_font);
  for (DiagramScale& s : d->scales) s.label_font = d->label_font;
  const bool stacked = DIA_StripCount(d) > 1;
  LayoutStrips(d, channels);
  // A full drawing starts all dashes afresh, so they do not shift from one redraw to the next.
  DIA_ResetLinePatterns(d);
  if (Visible(d->scales[DIA_SC_TOP])) DrawHorizontalScale(d, d->scales[DIA_SC_TOP], false, font, true);
  if (Visible(d->scales[DIA_SC_BOTTOM])) DrawHorizontalScale(d, d->scales[DIA_SC_BOTTOM], true, font, true);
  for (int side = 0; side < 2; ++side) {
    DiagramScale& whole = d->scales[side == 0 ? DIA_SC_LEFT : DIA_SC_RIGHT];
    if (!Visible(whole)) continue;
    if (!stacked) {
      DisplayUnit(whole);
      DrawVerticalScale(d, whole, side == 0, font, true, 0);
      continue;
    }
    // Stacked strips align their labels on the widest column.
    int column = 0;
    for (int k = 0; k < DIA_StripCount(d); ++k) {
      DiagramScale& copy = d->strip_scales[k][side];
      // Each strip may have its own range and so its own prefix, which has to be known before its
      // labels are measured.
      DisplayUnit(copy);
      LabelFormat f;
      const int c = LabelColumn(copy, font, &f);
      if (c > column) column = c;
    }
    for (int k = 0; k < DIA_StripCount(d); ++k)
      DrawVerticalScale(d, d->strip_scales[k][side], side == 0, font, true, column);
  }
  // A name starting with a blank or a terminator means no canvas.
  if (d->background_canvas[0] > ' ') {
    const DiagramRect& p = d->channel_rects[0];
    for (int k = 0; k < DIA_StripCount(d) && p.x2 >= p.x1 && p.y2 >= p.y1; ++k) {
      const DiagramRect& r = d->channel_rects[k];
      // Passed with the size of the whole plot but the rectangle of one strip; a negative result
      // ends the loop, since the other strips would use the same canvas.
      if (SA_DrawCanvas(d->background_canvas, p.x2 - p.x1 + 1, p.y2 - p.y1 + 1, r.x1, r.y1, r.x2, r.y2) < 0) break;
    }
  }
  // After the canvas, which would otherwise cover it.
  if (d->grid_style) DrawGrid(d);
  if (IsXY(d)) DIA_DrawXYCurves(d, channels);
  else DIA_DrawTimeCurves(d, channels);
  if (d->polylines_enabled)
    for (int k = 0; k < DIA_StripCount(d); ++k) DIA_DrawPolylines(d, channels, k);
  d->redraw_all = d->grid_redraw = d->curves_redraw = d->polyline_redraw = 0;
  for (DiagramScale& s : d->scales) s.needs_redraw = 0;
  // Taken last, because the drawing itself sets view ranges that enter the hash.
  d->drawn_signature = LayoutSignature(d, channels);
}

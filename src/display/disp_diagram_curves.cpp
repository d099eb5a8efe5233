// The diagram's curves: value mapping, ring samples by time, Y(t) curves with
// sweep and graph styles, XY curves and the script polylines.
#include <cmath>
#include <cstring>

#include "display/disp_colors.h"
#include "display/disp_diagram_internal.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "base/common_numbers.h"
#include "runtime/interp/interp_arrays.h"

namespace {
// Turns ring samples into pixels. A drawing first builds a time axis, which gives each column its
// time and its x. A reader then finds a channel's value for a column, and a pen joins the points
// in the channel's graph style. The full Y(t) drawing leaves the time of its newest column in
// swept_until. The increment reads that to draw just the later columns, and a zero there makes it
// ask for a full drawing. XY curves and polylines use the same value mapping, and all of them need
// channel_rects to be laid out before.
bool IsHorizontal(const DiagramScale& s) { return s.index == DIA_SC_BOTTOM || s.index == DIA_SC_TOP; }

// From the start of the axis (x1, or y2 going up) by the value's part of the range.
int Map(int from, int to, double value, double min, double max, bool clamp, const DiagramRect& r, bool vertical) {
  // An empty or reversed range puts the value at the start of the axis and avoids a division by
  // zero.
  if (max <= min) return from;
  double offset = double(vertical ? from - to : to - from) * (value - min) / (max - min);
  // Limited before the conversion to int, because a double outside the range of int has no defined
  // result there.
  if (offset > 32767.0) offset = 32767.0;
  if (offset < -32767.0) offset = -32767.0;
  // Going up, y falls as the value grows: from 110, to 10 and value 5 in 0..10 give offset 50 and
  // y 60.
  int p = vertical ? from - int(offset) : from + int(offset);
  if (clamp) {
    const int lo = vertical ? r.y1 : r.x1, hi = vertical ? r.y2 : r.x2;
    p = p < lo ? lo : p > hi ? hi : p;
  }
  return p;
}

// The sample at position c (0 the oldest) of a ring in its logical order.
bool RingValueAt(const DiagramChannelRing& r, int64_t c, float* value) {
  // A position outside the filled part returns false and leaves *value as it was.
  if (c < 0 || c >= r.fill_count) return false;
  // The oldest sample lies fill_count slots before write_index. With write_index 3 and fill_count
  // 5, position 0 is index -2, so the added ring lengths keep the remainder from being negative;
  // position 4 is index 2, the newest.
  const int64_t index = (int64_t(r.write_index) - r.fill_count + c + 2 * DIA_RING_SAMPLES) % DIA_RING_SAMPLES;
  *value = r.samples[index];
  return true;
}

// For an empty ring the position falls outside the filled part, so the result is false.
bool NewestValue(const DiagramChannelRing& r, float* value) { return RingValueAt(r, r.fill_count - 1, value); }

// The graph style's painting of one channel, continued from column to column.
struct Pen {
  int style, width;
  // False means that px and py hold no point to join, so the next one starts a new line.
  bool have;
  int px, py;
  // Points into the diagram's line_patterns, so a dash goes on where the last segment left it,
  // even across separate pens.
  uint16_t* pattern;
  ClipRect clip;
  int idleY;
  int keepX = -1;  // a column already drawn: its half of the first span is left as it is

  void Gap() { have = false; }
  void Span(int x, int ya, int yb) const {
    if (x == keepX) return;
    for (int y = ya < yb ? ya : yb, end = ya < yb ? yb : ya; y <= end; ++y) LCD_SetPixelClipped(x, y);
  }
  void Point(int x, int y) {
    switch (style) {
      case 1: case 4: case 5: Line(x, y); break;
      case 2: case 3: {
        // Bars run between the idle level and the value, with the smaller y first whichever side
        // of idle the value is on.
        const int a = y < idleY ? y : idleY, b = y < idleY ? idleY : y;
        if (style == 2) LCD_FillRectPattern(x, a, x, b, 0xFF, 0xFF);
        else LCD_FillRectPattern(x, a, x, b, 0xAA, 0x55), LCD_DrawThickPoint(x, y, width);
        break;
      }
      default: LCD_DrawThickPoint(x, y, width); break;
    }
    // Stored after the drawing, since Line() still needs the previous point.
    have = true, px = x, py = y;
  }
  void Line(int x, int y) {
    // The first point after a gap becomes a dot, so a single sample between two gaps still shows.
    if (!have) {
      LCD_DrawThickPoint(x, y, width);
      return;
    }
    if (style == 1 && width == 1 && x == px + 1) {
      // Adjacent columns as two vertical spans meeting at the midpoint.
      const int mid = (py + y) / 2;
      Span(px, py, mid);
      Span(x, mid, y);
      return;
    }
    // CLIP_Line changes its arguments, so it gets copies and px, py keep the true point for the
    // next segment.
    int x1 = px, y1 = py, x2 = x, y2 = y;
    if (!CLIP_Line(&clip, &x1, &y1, &x2, &y2)) return;
    const uint16_t p = LCD_DrawLineAbs(x1, y1, x2, y2, uint8_t(width), style == 1 ? 0xFFFF : *pattern, 1);
    if (style != 1) *pattern = p;
  }
};

Pen MakePen(const DaqChannel& ch, const DiagramRect& r, uint16_t* pattern) {
  Pen pen{};
  // The low four bits are the style and the high four the width less one: 0x24 is style 4 with
  // width 3. Styles above 5 are drawn as dots.
  pen.style = ch.graph_style & 0x0F;
  if (pen.style > 5) pen.style = 0;
  pen.width = (ch.graph_style >> 4) + 1;
  pen.pattern = pattern;
  CLIP_SetRect(&pen.clip, r.x1, r.y1, r.x2, r.y2);
  // Clamped, so bars start at the edge of the strip when the idle value is out of range.
  pen.idleY = DIA_ValueToY(r, ch.idle, ch.minimum, ch.maximum, true);
  // This sets the LCD's one foreground colour, so a pen has to be made after other drawing that
  // changes the colour and before its own points.
  LCD_SetFgColor(DIA_Colour(ch.colour));
  return pen;
}
}  // namespace

int DIA_ValueToX(const DiagramRect& r, float v, float min, float max, bool clamp) {
  return Map(r.x1, r.x2, v, min, max, clamp, r, false);
}

int DIA_ValueToY(const DiagramRect& r, float v, float min, float max, bool clamp) {
  return Map(r.y2, r.y1, v, min, max, clamp, r, true);
}

int DIA_ValueToScalePos(const DiagramScale& s, float value, bool* outside) {
  const bool empty = s.view_max <= s.view_min;
  // The position itself is not clamped and may lie beyond the scale; callers learn that from this
  // flag. An empty range counts as outside for any value.
  if (outside) *outside = empty || value < s.view_min || value > s.view_max;
  return IsHorizontal(s) ? DIA_ValueToX(s.rect, value, s.view_min, s.view_max, false)
                         : DIA_ValueToY(s.rect, value, s.view_min, s.view_max, false);
}

// The inverse of DIA_ValueToScalePos: on x 10..110 with a view of 0..50, position 60 gives 25.
// Positions off the scale extrapolate, and a scale of zero length gives its minimum.
float DIA_ScalePosToValue(const DiagramScale& s, int pos) {
  const DiagramRect& r = s.rect;
  if (IsHorizontal(s)) {
    if (r.x2 == r.x1) return s.view_min;
    return s.view_min + float(pos - r.x1) * (s.view_max - s.view_min) / float(r.x2 - r.x1);
  }
  if (r.y2 == r.y1) return s.view_min;
  return s.view_min + float(r.y2 - pos) * (s.view_max - s.view_min) / float(r.y2 - r.y1);
}

namespace {
// The sample for time t of a ring whose interval is p ticks.
bool ValueAtTime(const DiagramChannelRing& r, int32_t p, uint64_t t, float* value) {
  // Intervals below one tick give no value (no division by zero).
  if (r.sample_time == 0 || t > r.sample_time || p <= 0) return false;
  // Whole intervals back from the newest sample; the check above keeps the unsigned difference
  // from wrapping. With sample_time 1000, p 100 and t 750, k is 2, the second sample before the
  // newest.
  const uint64_t k = (r.sample_time - t) / uint64_t(p);
  if (k >= r.fill_count) return false;
  // Counted back from the write index, also after the plot was cleared.
  const int64_t index = (int64_t(r.write_index) - 1 - int64_t(k) + 2 * DIA_RING_SAMPLES) % DIA_RING_SAMPLES;
  *value = r.samples[index];
  return true;
}
}  // namespace

bool DIA_RingValueAtTime(const DiagramChannelRing& r, uint64_t t, float* value) {
  return ValueAtTime(r, DIA_SecondsToTicks(r.interval), t, value);
}

namespace {
// The columns of a Y(t) drawing: column c shows the time t0 + c ticks per pixel.
struct TimeAxis {
  DiagramRect plot;
  int width, n, start;
  // t0 is the time of column 0, the oldest, and tpp the ticks each column covers.
  uint64_t t0, tpp;
  bool zoomed, live, sweep;
  float zoom;
  // x of column c, wrapping past the right edge to the left one.
  int X(int c, bool* wrapped) const {
    // Zoom spreads the columns: at zoom 2.5, column 3 lands 8 pixels from the start.
    int x = plot.x1 + start + (zoomed ? int(float(c) * zoom + 0.5f) : c);
    *wrapped = false;
    // One subtraction is enough, since start and the column offset are each below the width. With
    // x1 20, width 100 and start 70, column 40 goes from 130 to 30.
    if (x > plot.x2) x -= width, *wrapped = true;
    return x;
  }
};

// Besides building the axis this moves the diagram's view_time and, in a sweep, its
// time_base_start, so it is not a plain query.
TimeAxis MakeTimeAxis(DiagramElement* d) {
  TimeAxis a{};
  a.plot = d->channel_rects[0];
  a.width = a.plot.x2 - a.plot.x1 + 1;
  a.zoomed = d->h_zoom > 0.0f;
  a.zoom = d->h_zoom;
  // Zooming in needs fewer columns: 400 pixels at zoom 2 show 200.
  a.n = a.zoomed ? int(float(a.width) / d->h_zoom + 0.5f) : a.width;
  if (a.n < 1) a.n = 1;
  a.live = d->running && !(d->flags & DIAF_FROZEN);
  if (a.live && !d->view_modified) d->view_time = DIA_Clock;
  a.tpp = uint64_t(d->tpp_ticks > 0 ? d->tpp_ticks : 1);
  // If the clock is younger than the window this wraps to a huge time, which ValueAtTime refuses
  // as later than the newest sample. Adding the columns wraps it back, so later columns are right
  // again.
  a.t0 = d->view_time - uint64_t(a.n) * a.tpp;
  // Sweeping needs a plain, unmoved and unzoomed Y(t) view with more than 1000 ticks per pixel,
  // which is 25 ms at 40000 ticks a second.
  a.sweep = !(d->flags & (DIAF_XY | DIAF_ELAPSED)) && !d->view_modified && (d->h_zoom == 0.0f || d->h_zoom == 1.0f) &&
            d->tpp_ticks > 1000 && a.width > 0;
  if (a.sweep) {
    // Rounding down to a whole column keeps each column on the same times from one drawing to the
    // next: t0 5300 with tpp 2000 becomes 4000. Without it the increment could not leave old
    // columns alone.
    a.t0 -= a.t0 % a.tpp;
    const int64_t column = (int64_t(a.t0) - int64_t(d->time_base_start)) / int64_t(a.tpp);
    // The time base restarts by whole sweeps, so every time keeps its column.
    if ((column < 0 || column >= a.width) && a.live)
      d->time_base_start += uint64_t((column - ((column % a.width) + a.width) % a.width)) * a.tpp;
    // The remainder is taken twice because % keeps the sign: column -3 with width 100 gives 97.
    a.start = int(((column % a.width) + a.width) % a.width);
  }
  return a;
}

// The value a channel shows in a column.
struct ChannelReader {
  const DiagramElement* d;
  const DaqChannel* ch;
  const DiagramChannelRing* ring;
  int strip;
  bool byTime, ownIndex;
  int32_t period;
  double tppSeconds;

  bool Value(const TimeAxis& a, int c, float* v) const {
    const uint64_t t = a.t0 + uint64_t(c) * a.tpp;
    bool have;
    if (byTime) {
      have = ValueAtTime(*ring, period, t, v);
    } else if (ownIndex) {
      // Time within the array divided by its interval: column 4 at 0.5 s per pixel, interval 0.1 s
      // and offset 2 s read position 40.
      const double index = double(c) * tppSeconds / ring->interval + double(d->h_offset) / ring->interval;
      have = index >= 0.0 && RingValueAt(*ring, DoubleToInt64(index), v);
    } else {
      have = RingValueAt(*ring, c, v);
    }
    // The newest column can be later than the last sample; showing that sample keeps a live curve
    // up to its leading edge.
    if (!have && a.live && c == a.n - 1) have = NewestValue(*ring, v);
    // In the editor a sine within the channel's range stands in for missing samples, with a period
    // that differs from strip to strip.
    if (!have && DIA_EditorFlag) {
      *v = ch->minimum + float(std::sin(double(c) / (strip + 3)) * 0.5 + 0.5) * (ch->maximum - ch->minimum);
      have = true;
    }
    return have;
  }
};

ChannelReader MakeReader(const DiagramElement* d, const DaqChannel* channels, int i) {
  const DiagramChannelRing& ring = DIA_Rings[i];
  const bool array = DIA_IsArrayChannel(channels[i]);
  return ChannelReader{d,
                       &channels[i],
                       &ring,
                       DIA_StripOfChannel(d, i),
                       array ? ring.interval > 0.0f && ring.sample_time != 0 : ring.active != 0,
                       array && ring.interval > 0.0f && ring.sample_time == 0,
                       DIA_SecondsToTicks(ring.interval),
                       double(d->tpp_ticks) / 40000.0};
}

void DrawSweepCursor(const DiagramElement* d, const TimeAxis& a) {
  // The cursor is drawn just when its flag is the one set among the bits of 0x1E. It stands on the
  // oldest column, directly right of the newest one or at the left edge after it.
  if (!a.sweep || (d->flags & 0x1E) != DIAF_SWEEP_CURSOR) return;
  LCD_SetFgColor(DIA_Colour(d->fg));
  LCD_FillRectPattern(a.plot.x1 + a.start, a.plot.y1, a.plot.x1 + a.start, a.plot.y2, 0xFF, 0xFF);
}

// Columns from..n-1 of one channel; the pen starts from column from - 1 when it has a value.
void DrawColumns(DiagramElement* d, const TimeAxis& a, const ChannelReader& reader, int channel, int from) {
  const DiagramRect& r = d->channel_rects[reader.strip];
  const DaqChannel& ch = *reader.ch;
  Pen pen = MakePen(ch, r, &d->line_patterns[channel]);
  float v = 0.0f;
  bool wrapped = false;
  if (from > 0 && reader.Value(a, from - 1, &v)) {
    const int x = a.X(from - 1, &wrapped);
    pen.have = true, pen.px = x, pen.py = DIA_ValueToY(r, v, ch.minimum, ch.maximum, true);
    // The previous column is already on the screen, so the pen joins to it without painting it
    // again.
    pen.keepX = x;
  }
  for (int c = from; c < a.n; ++c) {
    const int x = a.X(c, &wrapped);
    // Checked before the value is read, so that no line crosses the plot from the right edge back
    // to the left.
    if (wrapped && x == a.plot.x1) pen.Gap(), DIA_ResetLinePatterns(d);
    if (x < a.plot.x1 || x > a.plot.x2) continue;
    if (!reader.Value(a, c, &v)) {
      pen.Gap();
      continue;
    }
    pen.Point(x, DIA_ValueToY(r, v, ch.minimum, ch.maximum, true));
  }
}
}  // namespace

void DIA_DrawTimeCurves(DiagramElement* d, const DaqChannel* channels) {
  const TimeAxis a = MakeTimeAxis(d);
  if (a.width <= 0) return;
  // Before the curves, so they are painted over the cursor.
  DrawSweepCursor(d, a);
  for (int i = d->first_channel; i <= d->last_channel && i < DIA_CHANNELS; ++i)
    DrawColumns(d, a, MakeReader(d, channels, i), i, 0);
  d->swept_until = a.sweep ? a.t0 + uint64_t(a.n - 1) * a.tpp : 0;
}

// Returns 1 when the screen is up to date and 0 when the caller has to draw everything.
int DIA_DrawSweepIncrement(DiagramElement* d, const DaqChannel* channels) {
  const uint64_t before = d->swept_until;
  const TimeAxis a = MakeTimeAxis(d);
  if (!a.sweep || before == 0 || before < a.t0 || a.zoomed != (d->h_zoom > 0.0f)) return 0;
  // The newest column drawn before is drawn again with its neighbour, then the
  // new ones; the columns that take the new times held the oldest ones.
  const int from = int((before - a.t0) / a.tpp);
  if (from + 1 >= a.n) return 1;
  if (from < 1) return 0;
  bool wrapped = false;
  const uint16_t bg = DIA_Colour(d->bg);
  // All columns are erased before the first channel is drawn, because channels may share a strip
  // and a later erase would wipe the earlier curves.
  for (int c = from; c < a.n; ++c) DIA_EraseColumn(d, a.X(c, &wrapped), bg);
  // The oldest column is cleared too, since the cursor moves onto it.
  DIA_EraseColumn(d, a.X(0, &wrapped), bg);
  DrawSweepCursor(d, a);
  for (int i = d->first_channel; i <= d->last_channel && i < DIA_CHANNELS; ++i) {
    const ChannelReader reader = MakeReader(d, channels, i);
    DrawColumns(d, a, reader, i, from);
    // The oldest column again, over the cursor.
    const DiagramRect& r = d->channel_rects[reader.strip];
    float v = 0.0f, next = 0.0f;
    if (reader.Value(a, 0, &v)) {
      Pen pen = MakePen(*reader.ch, r, &d->line_patterns[i]);
      pen.Point(a.X(0, &wrapped), DIA_ValueToY(r, v, reader.ch->minimum, reader.ch->maximum, true));
      const int x1 = a.X(1, &wrapped);
      // No join when column 1 is the wrapped left edge, as in DrawColumns.
      if (!(wrapped && x1 == a.plot.x1) && reader.Value(a, 1, &next))
        pen.Point(x1, DIA_ValueToY(r, next, reader.ch->minimum, reader.ch->maximum, true));
    }
  }
  d->swept_until = a.t0 + uint64_t(a.n - 1) * a.tpp;
  return 1;
}

void DIA_DrawXYCurves(DiagramElement* d, const DaqChannel* channels) {
  const int first = d->first_channel;
  // The first channel gives x for all the others, so at least two are needed.
  if (d->last_channel <= first) return;
  const DiagramChannelRing& xr = DIA_Rings[first];
  const DaqChannel& xc = channels[first];
  int n = xr.fill_count;
  if (d->points > 0 && d->points < n) n = d->points;
  if (n > DIA_RING_SAMPLES) n = DIA_RING_SAMPLES;
  if (n <= 0) return;
  const bool frozen = (d->flags & DIAF_FROZEN) != 0;
  const uint64_t tpp = uint64_t(d->tpp_ticks > 0 ? d->tpp_ticks : 1);
  const uint64_t t0 = DIA_Clock - uint64_t(n) * tpp;
  const DiagramRect& plot = d->channel_rects[0];
  for (int j = first + 1; j <= d->last_channel && j < DIA_CHANNELS; ++j) {
    const DiagramRect& r = d->channel_rects[DIA_StripOfChannel(d, j)];
    const DaqChannel& yc = channels[j];
    const DiagramChannelRing& yr = DIA_Rings[j];
    Pen pen = MakePen(yc, r, &d->line_patterns[j]);
    const bool lines = pen.style == 1 || pen.style == 4 || pen.style == 5;
    // Bars and unknown styles become dots here.
    if (!lines) pen.style = 0;
    for (int p = 0; p < n; ++p) {
      float xv = 0.0f, yv = 0.0f;
      bool have;
      if (frozen) {
        // Frozen rings are paired by position; a point counts where both hold one, and otherwise
        // leaves a gap.
        const bool valid = p < xr.fill_count && p < yr.fill_count;
        RingValueAt(xr, p < xr.fill_count ? p : xr.fill_count - 1, &xv);
        RingValueAt(yr, p < yr.fill_count ? p : yr.fill_count - 1, &yv);
        have = valid;
      } else {
        const uint64_t t = t0 + uint64_t(p) * tpp;
        // Live channels are read at the same time t, so rings with different intervals still pair
        // up.
        have = DIA_RingValueAtTime(xr, t, &xv) && DIA_RingValueAtTime(yr, t, &yv);
      }
      if (!have) {
        pen.Gap();
        continue;
      }
      // Not clamped, so a segment leaving the plot keeps its slope when CLIP_Line cuts it.
      pen.Point(DIA_ValueToX(plot, xv, xc.minimum, xc.maximum, false),
                DIA_ValueToY(r, yv, yc.minimum, yc.maximum, false));
    }
  }
  if (d->running && !frozen && !d->view_modified) d->view_time = t0 + uint64_t(n) * tpp;
}

void DIA_DrawPolylines(DiagramElement* d, const DaqChannel* channels, int strip) {
  const DiagramRect& r = d->channel_rects[strip];
  FloatArray3* array = Array_InterpArray();
  if (!array) return;
  const bool xy = (d->flags & DIAF_XY) != 0;
  const int first = d->first_channel;
  // In XY mode the first channel is the x axis, so strip 0 belongs to the one after it.
  const int yChannel = first + strip + (xy ? 1 : 0);
  if (yChannel >= DIA_CHANNELS) return;
  const DaqChannel& yc = channels[yChannel];
  const DaqChannel& xc = channels[first];
  const double leftEdge = double(DIA_LeftEdgeTime(d)) / 40000.0;
  const double tppSeconds = double(d->tpp_ticks) / 40000.0;
  ClipRect clip;
  CLIP_SetRect(&clip, r.x1, r.y1, r.x2, r.y2);
  const uint8_t savedMode = LCD_Screen.drawMode;
  for (const DiagramPolyline& p : d->polylines) {
    if (p.array_number < 0) continue;
    LCD_SetFgColor(DIA_Colour(p.colour));
    LCD_SetDrawMode(p.draw_mode);
    // Reads point j of the polyline's array, index 0 for x and index 1 for y, and maps it without
    // clamping; clipping comes later.
    auto pointAt = [&](int j, int* x, int* y) {
      float vx = 0.0f, vy = 0.0f;
      Array_ElementAccess(array, 0, &vx, 0, j, p.array_number);
      Array_ElementAccess(array, 0, &vy, 1, j, p.array_number);
      if (xy) *x = DIA_ValueToX(r, vx, xc.minimum, xc.maximum, false);
      else if (p.flags & DIA_PF_NO_SCROLL) *x = r.x1 + int(vx);
      else *x = r.x1 + int((double(vx) - leftEdge) * d->h_zoom / (tppSeconds > 0 ? tppSeconds : 1.0));
      *y = DIA_ValueToY(r, vy, yc.minimum, yc.maximum, false);
    };
    int labelX = 0, labelY = 0;
    bool anyVisible = false;
    auto visible = [&](int x, int y) {
      if (x < r.x1 || x > r.x2 || y < r.y1 || y > r.y2) return;
      // The label goes to the leftmost visible point, and to the upper one when two share that x.
      if (!anyVisible || x < labelX || (x == labelX && y < labelY)) labelX = x, labelY = y;
      anyVisible = true;
    };
    // Both indexes are inclusive; a last index below the first draws nothing.
    const int count = p.last_index - p.first_index + 1;
    if (count == 1) {
      int x, y;
      pointAt(p.first_index, &x, &y);
      if (x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2) LCD_DrawThickPoint(x, y, p.width);
      visible(x, y);
    } else if (count > 1) {
      int fx = 0, fy = 0, px = 0, py = 0;
      for (int j = p.first_index; j <= p.last_index; ++j) {
        int x, y;
        pointAt(j, &x, &y);
        visible(x, y);
        if (j == p.first_index) {
          fx = x, fy = y;
        } else {
          // Clipped on copies, so the next segment still starts from the true point.
          int x1 = px, y1 = py, x2 = x, y2 = y;
          if (CLIP_Line(&clip, &x1, &y1, &x2, &y2)) LCD_DrawLineAbs(x1, y1, x2, y2, p.width, 0xFFFF, 0);
        }
        px = x, py = y;
      }
      int x1 = px, y1 = py, x2 = fx, y2 = fy;
      // The last point is joined to the first unless the polyline is marked open.
      if (!(p.flags & DIA_PF_OPEN) && CLIP_Line(&clip, &x1, &y1, &x2, &y2))
        LCD_DrawLineAbs(x1, y1, x2, y2, p.width, 0xFFFF, 0);
    }
    if (p.label[0] && anyVisible) {
      // Selected before the cell size is read, as the label is measured with it.
      DISP_SelectFont(LCD_GetWidth() > 480 ? 19 : 4);
      const int cw = LCD_Screen.zoomedCellWidth, ch = LCD_Screen.zoomedCellHeight;
      const int w = int(std::strlen(p.label)) * cw;
      int x = labelX, y = labelY - ch;
      // Moved left to fit: with x2 200 and width 48, x 170 becomes 153. A label that then passes
      // the left or top edge is left out.
      if (x + w - 1 > r.x2) x = r.x2 - w + 1;
      if (x >= r.x1 && y >= r.y1) {
        LCD_SetCursorPos(x, y);
        LCD_SetBgColor(DIA_Colour(d->bg));
        LCD_PutString(p.label);
      }
    }
  }
  LCD_SetDrawMode(savedMode);
}

// Pen input on the diagram: the hit test, the script's "OnDiagramTouchEvent",
// taps, panning and zooming of the scales and the time axis.
#include <cstring>

#include "devices/tim_timebase.h"
#include "display/disp_boxes.h"
#include "display/disp_diagram_internal.h"
#include "display/disp_page.h"
#include "model/appl_calls.h"
#include "model/script_access.h"
#include "model/terminal_script_types.h"

namespace {
constexpr int kPenDown = 272, kPenUp = 288, kPenMove = 304;

// Area is the index of the scale that was hit, -1 for none. Strip is set only for areas other than
// the four axis scales.
struct Hit {
  int area = -1, strip = -1;
  float horizontal = 0.0f, vertical = 0.0f;
};

bool StrictlyInside(const DiagramRect& r, int x, int y) { return x > r.x1 && x < r.x2 && y > r.y1 && y < r.y2; }

// The first visible scale in index order that contains the point wins. Axis scales give their
// value along the axis and a percentage across the other direction.
Hit HitTest(const DiagramElement* d, int x, int y) {
  Hit h;
  for (int i = 0; i < DIA_SCALES; ++i) {
    const DiagramScale& s = d->scales[i];
    if (!(s.type & DIA_SCALE_VISIBLE) || !StrictlyInside(s.rect, x, y)) continue;
    h.area = i;
    // 0 at the bottom and 100 at the top: y1 = 100, y2 = 300 and y = 250 give 25. The divisor
    // cannot be 0, because a point strictly inside needs y2 above y1.
    const float percent = float((s.rect.y2 - y) * 100) / float(s.rect.y2 - s.rect.y1);
    if (i == DIA_SC_LEFT || i == DIA_SC_RIGHT) {
      h.vertical = DIA_ScalePosToValue(s, y), h.horizontal = percent;
    } else if (i == DIA_SC_BOTTOM || i == DIA_SC_TOP) {
      h.horizontal = DIA_ScalePosToValue(s, x), h.vertical = percent;
    } else {
      const DiagramRect& plot = d->channel_rects[0];
      if (d->flags & DIAF_XY) {
        // In XY mode the first shown channel supplies the horizontal range.
        const DaqChannel& xc = DIA_Channels[d->first_channel];
        const int w = plot.x2 - plot.x1;
        h.horizontal = w ? xc.minimum + float(x - plot.x1) * (xc.maximum - xc.minimum) / float(w) : xc.minimum;
      } else {
        // In seconds: the left edge converted from ticks plus the pixels times the time per pixel.
        h.horizontal = float(double(x - plot.x1) * DIA_GetTimePerPixel(d) + double(DIA_LeftEdgeTime(d)) / 40000.0);
      }
      h.vertical = DIA_ScalePosToValue(s, y);
      const int strips = DIA_StripCount(d);
      for (int k = 0; k < strips && h.strip < 0; ++k) {
        const DiagramRect& r = d->channel_rects[k];
        if (x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2) h.strip = k;
      }
      // A point between the strips counts as strip 0.
      if (h.strip < 0) h.strip = 0;
    }
    break;
  }
  return h;
}

bool IsFloatParameter(uint32_t type) {
  const uint32_t t = type & ST_ATTR_CLEAR;
  return t == STC_FLOAT || t == STC_DOUBLE;
}

// Passes the quantity in the type the handler declared, double or float.
void SetQuantity(ScriptValue* v, uint32_t parameter, float q) {
  if ((parameter & ST_ATTR_CLEAR) == STC_DOUBLE) SA_SetDouble(v, double(q));
  else SA_SetFloat(v, Script_FloatToBits(q));
}

// The script's handler with the signature (int, int, float or double, float or double).
int DIA_CallTouchHandler(int event, int area, float horizontal, float vertical) {
  ScriptSymbol* h = SA_FindSymbol("OnDiagramTouchEvent");
  if (!h || !Script_SymbolIsCallable(h) || !(h->flags & SSYM_FUNCTION) || h->count != 4) return 0;
  if ((h->params[0] & ST_ATTR_CLEAR) != STC_INT || (h->params[1] & ST_ATTR_CLEAR) != STC_INT ||
      !IsFloatParameter(h->params[2]) || !IsFloatParameter(h->params[3]))
    return 0;
  ScriptValueSlot args[4] = {};
  SA_SetInt(&args[0].v, event);
  SA_SetInt(&args[1].v, area);
  SetQuantity(&args[2].v, h->params[2], horizontal);
  SetQuantity(&args[3].v, h->params[3], vertical);
  const int32_t result = HandleEvent(nullptr, h, args, 0, 31, 4);
  // The argument slots are released only after the handler has returned.
  for (ScriptValueSlot& a : args) SA_FreeValue(&a.v);
  return result;
}

// Records the view at pen down. Each drag step is computed from these values and not from the
// previous step, so rounding does not add up and moving the pen back restores the range.
void SaveState(DiagramElement* d, const Hit& hit, int x, int y) {
  DiagramTouchState& t = d->touch;
  t.held_area = hit.area;
  t.held_strip = hit.strip;
  t.down_x = x, t.down_y = y;
  for (int i = 0; i < DIA_CHANNELS; ++i) t.channel_min[i] = DIA_Channels[i].minimum, t.channel_max[i] = DIA_Channels[i].maximum;
  for (int i = 0; i < 4; ++i) t.scale_min[i] = d->scales[i].view_min, t.scale_max[i] = d->scales[i].view_max;
  t.view_time = d->view_time;
  t.zoom = d->h_zoom;
  t.offset = d->h_offset;
}

void ResetView(DiagramElement* d) {
  DiagramTouchState& t = d->touch;
  t.zoom_mode = 0;
  for (DaqChannel& c : DIA_Channels) c.flags &= uint8_t(~1u);
  d->view_modified = 0;
  t.pan = 0;
  d->h_zoom = 1.0f;
  d->h_offset = 0.0f;
  // A running diagram returns to the present, a stopped one to the moment it was stopped.
  d->view_time = d->running ? DIA_Clock : d->stop_time;
  d->redraw_all = 1;
  // With no area held, further moves of the same press do nothing.
  t.held_area = t.held_strip = -1;
  DISP_MarkAllLinesDirty();
}

// A range about the value at the pen-down point, scaled by f.
void ZoomRange(float savedMin, float savedMax, float anchor, float f, float* min, float* max) {
  *min = anchor - (anchor - savedMin) * f;
  *max = anchor + (savedMax - anchor) * f;
}

// Pans or zooms the held left or right scale and, in step with it, the ranges of all shown
// channels.
void DragVertical(DiagramElement* d, int y) {
  DiagramTouchState& t = d->touch;
  DiagramScale& s = d->scales[t.held_area];
  const float savedMin = t.scale_min[t.held_area], savedMax = t.scale_max[t.held_area];
  const float range = savedMax - savedMin;
  const int height = s.rect.y2 - s.rect.y1;
  if (range == 0.0f || height == 0) return;  // nothing to pan or zoom: no division by zero
  // Upwards is positive, and panning subtracts it so that the picture follows the pen: 20 pixels
  // up at height 200 and range 100 turn 0 to 100 into -10 to 90.
  const float delta = float(t.down_y - y) * range / float(height);
  float f = 1.0f;
  if (t.zoom_mode) {
    // Dragging up a quarter of the height gives 2, so f = 0.5 and the range halves. Down a quarter
    // gives 0, where the reciprocal fails, so f takes its upper limit of 20.
    const float denominator = 4.0f * delta / range + 1.0f;
    f = denominator > 0.0f ? 1.0f / denominator : 20.0f;
    f = f < 0.1f ? 0.1f : f > 20.0f ? 20.0f : f;
    const float anchor = savedMin + float(s.rect.y2 - t.down_y) * range / float(height);
    ZoomRange(savedMin, savedMax, anchor, f, &s.view_min, &s.view_max);
  } else {
    s.view_min = savedMin - delta, s.view_max = savedMax - delta;
  }
  for (int i = d->first_channel; i <= d->last_channel && i < DIA_CHANNELS; ++i) {
    // Each channel uses the height of its own strip and its own saved range for pan and anchor,
    // but shares f with the scale. A channel with an empty range is left alone.
    const DiagramRect& r = d->channel_rects[DIA_StripOfChannel(d, i)];
    const int h = r.y2 - r.y1;
    const float cmin = t.channel_min[i], cmax = t.channel_max[i], cr = cmax - cmin;
    if (h == 0 || cr == 0.0f) continue;
    DaqChannel& c = DIA_Channels[i];
    if (t.zoom_mode) {
      const float anchor = cmin + float(r.y2 - t.down_y) * cr / float(h);
      ZoomRange(cmin, cmax, anchor, f, &c.minimum, &c.maximum);
    } else {
      const float dc = float(t.down_y - y) * cr / float(h);
      c.minimum = cmin - dc, c.maximum = cmax - dc;
    }
  }
  d->view_modified = 1;
}

void DragHorizontal(DiagramElement* d, int x) {
  DiagramTouchState& t = d->touch;
  const DiagramScale& s = d->scales[t.held_area];
  const int width = s.rect.x2 - s.rect.x1;
  // A zoom that is not positive counts as 1, since it is a divisor below.
  const float savedZoom = t.zoom > 0.0f ? t.zoom : 1.0f;
  if (width == 0) return;
  const double savedTpp = double(d->time_per_pixel) / savedZoom;
  if (!t.zoom_mode) {
    // Dragging right shows earlier times: 50 pixels at 0.02 s are 1 s, so view_time drops by 40000
    // ticks and h_offset by 1.
    const double dt = double(x - t.down_x) * savedTpp;
    d->view_time = t.view_time - uint64_t(int64_t(dt * 40000.0));
    d->h_offset = float(double(t.offset) - dt);
  } else {
    // A quarter of the width to the right doubles the zoom; a quarter to the left gives 0 and is
    // raised to 0.01, which keeps h_zoom above zero.
    float z = 4.0f * float(x - t.down_x) / float(width) + 1.0f;
    z = z < 0.01f ? 0.01f : z > 10.0f ? 10.0f : z;
    d->h_zoom = savedZoom * z;
    const double newTpp = double(d->time_per_pixel) / d->h_zoom;
    const DiagramRect& plot = d->channel_rects[0];
    const double fromLeft = double(t.down_x - plot.x1), toRight = double(plot.x2 + 1 - t.down_x);
    // view_time belongs to the right edge, so the time under the pen-down point is found from
    // there and the edge is placed anew around it. With 100 pixels to the right, going from 0.02
    // to 0.01 s per pixel moves the edge from 2 s to 1 s behind that point.
    const double downTime = double(t.view_time) / 40000.0 - toRight * savedTpp;
    d->view_time = uint64_t(int64_t((downTime + toRight * newTpp) * 40000.0));
    d->h_offset = float(double(t.offset) + fromLeft * (savedTpp - newTpp));
  }
  t.pan = 1;
  d->view_modified = 1;
}
}  // namespace

// Offers the event to the script first, then handles taps and drags itself. Nonzero is returned
// only when the script took the event.
int DIA_HandleTouch(DiagramElement* d, int message, int x, int y) {
  if (!d || !(d->flags & DIAF_TOUCH)) return 0;
  const Hit hit = HitTest(d, x, y);
  if ((d->flags & DIAF_SCRIPT_TOUCH) && hit.area >= 0) {
    // Other messages map to 0 and are not passed to the script.
    const int event = message == kPenDown ? 528 : message == kPenUp ? 529 : message == kPenMove ? 8210 : 0;
    if (event) {
      if (const int result = DIA_CallTouchHandler(event, hit.area, hit.horizontal, hit.vertical)) {
        DISP_ClearPenTrace();
        // The handling below is skipped, so a pen down taken by the script saves no state and
        // counts no tap.
        return result;
      }
    }
  }
  DiagramTouchState& t = d->touch;
  if (message == kPenDown) {
    DISP_ClearPenTrace();
    // Must come before ResetView, which clears the held area again.
    SaveState(d, hit, x, y);
    const uint32_t now = TIM_GetUptimeTicks();
    // The unsigned difference stays right when the uptime counter wraps. A later press starts a
    // new count and leaves zoom mode.
    if (t.tap_count > 0 && now - t.last_down < 50) {
      ++t.tap_count;
    } else {
      t.tap_count = 1;
      t.zoom_mode = 0;
    }
    t.last_down = now;
    if (hit.area < 0 || hit.area > DIA_SC_TOP) return 0;
    // The second quick tap turns the drag that follows into a zoom, the third restores the view.
    if (t.tap_count == 2) t.zoom_mode = 1;
    if (t.tap_count >= 3) ResetView(d);
    return 0;
  }
  if (message == kPenUp) {
    // tap_count is kept, since the next press needs it to recognise a double tap.
    t.held_area = t.held_strip = -1;
    t.zoom_mode = 0;
    return 0;
  }
  // The area held at pen down decides, not the one now under the pen, so a drag may leave its
  // scale.
  if (message == kPenMove && t.held_area >= 0 && t.held_area <= DIA_SC_TOP) {
    if (t.held_area == DIA_SC_LEFT || t.held_area == DIA_SC_RIGHT) DragVertical(d, y);
    else DragHorizontal(d, x);
    d->redraw_all = 1;
  }
  return 0;
}

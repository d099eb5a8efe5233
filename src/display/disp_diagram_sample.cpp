// Sampling the diagram's channels on every main-loop pass, run and stop,
// clearing, loading from the DAQ rings and from script arrays, and following
// the newest sample.
#include <cstring>

#include "devices/daq.h"
#include "devices/tim_timebase.h"
#include "display/disp_diagram_internal.h"
#include "base/common_numbers.h"
#include "runtime/interp/interp_eval.h"
#include "model/terminal_script_types.h"

namespace {
// A 32-bit ring time as a 64-bit tick time near the diagram clock.
uint64_t Widen(uint32_t time) { return DIA_Clock - uint64_t(int64_t(int32_t(uint32_t(DIA_Clock) - time))); }

// Stores at write_index and wraps it at the end of the ring. Once fill_count reaches
// DIA_RING_SAMPLES it stays there, and each further value overwrites the oldest one.
void Store(DiagramChannelRing& r, float v) {
  r.samples[r.write_index] = v;
  r.write_index = uint16_t((r.write_index + 1) % DIA_RING_SAMPLES);
  if (r.fill_count < DIA_RING_SAMPLES) ++r.fill_count;
}

// Reads through value_ref while it is set and not marked released; the low four bits of value_type
// pick the C type, and an unlisted type gives 0. Otherwise the channel's source text is evaluated,
// through a local pointer so that ch.source itself stays put.
float CurrentValue(const DiagramChannelRing& r, const DaqChannel& ch) {
  if (r.value_ref && !(r.value_type & DIA_REF_RELEASED)) {
    switch (r.value_type & 0x0F) {
      case 1: return float(*static_cast<const int32_t*>(r.value_ref));
      case 2: return *static_cast<const float*>(r.value_ref);
      case 3: return float(*static_cast<const double*>(r.value_ref));
      default: return 0.0f;
    }
  }
  const char* text = ch.source;
  return float(Eval_NumberAtPtr(&text));
}

// New samples of a DAQ channel into the ring, at most n and in at most two reads.
void SampleFromDaq(DiagramChannelRing& r, const DaqChannel& ch, int32_t p, int32_t n) {
  const DaqRing* daq = ch.daq_channel >= 0 && ch.daq_channel < DAQ_CHANNELS ? &DaqRings[ch.daq_channel] : nullptr;
  if (!daq) return;
  const uint32_t newest = Daq_NewestSampleTime(daq), oldest = Daq_OldestSampleTime(daq);
  if (newest == 0) return;
  uint32_t t;
  if (r.sample_time == 0) {
    // Sample time 0 means that the ring has no time yet, so the first read reaches back one full
    // ring and a computed start of 0 becomes 1.
    uint64_t start = DIA_Clock - uint64_t(DIA_RING_SAMPLES) * uint64_t(p);
    if (start == 0) start = 1;
    r.sample_time = start;
    t = uint32_t(start);
  } else {
    t = uint32_t(r.sample_time + uint64_t(p));
  }
  // The signed difference keeps the order right when the 32-bit time wraps: t = 0xFFFFFFF0 against
  // oldest = 0x10 gives -32, so t counts as older and moves up to oldest.
  if (int32_t(t - oldest) < 0) t = oldest;
  if (int32_t(t - newest) > 0) return;
  // A read must not run past the end of samples, so it stops there and the second one goes on from
  // index 0. With 10 places left and n = 25 the reads ask for 10 and then 15.
  for (int read = 0; read < 2 && n > 0; ++read) {
    int count = DIA_RING_SAMPLES - r.write_index;
    if (count > n) count = n;
    uint32_t time = 0;
    const int got = Daq_ReadChannel(ch.daq_channel, count, t, nullptr, &time, 0, DAQ_TYPE_FLOAT,
                                    &r.samples[r.write_index], r.interval);
    if (got <= 0) break;
    r.write_index = uint16_t((r.write_index + got) % DIA_RING_SAMPLES);
    r.fill_count = uint16_t(r.fill_count + got > DIA_RING_SAMPLES ? DIA_RING_SAMPLES : r.fill_count + got);
    // The time returned lies one interval behind the last value read.
    r.sample_time = Widen(time) - uint64_t(p);
    t = time;
    n -= got;
  }
}

// Brings one ring up to DIA_Clock: n is the number of whole intervals p since sample_time. DAQ
// channels fetch that many samples, other channels store their present value.
void SampleChannel(DiagramElement* d, int i) {
  DiagramChannelRing& r = DIA_Rings[i];
  const DaqChannel& ch = DIA_Channels[i];
  const int32_t p = DIA_SecondsToTicks(r.interval);
  if (DIA_IsArrayChannel(ch)) {
    // Array channels take no samples over time; they are copied only when a reload was requested.
    if (r.reload_request) {
      DIA_LoadArrayIntoChannel(ch.script_variable, &r);
      r.reload_request = 0;
    }
    return;
  }
  // Also keeps the division by p below from a zero divisor.
  if (p <= 0) return;
  // A ring without a time yet takes one sample now, not copies back to time 0.
  if (r.sample_time == 0 && ch.daq_channel < 0) r.sample_time = DIA_Clock - uint64_t(p);
  int64_t d32 = int32_t(uint32_t(DIA_Clock) - uint32_t(r.sample_time));
  // Negative means that the ring time is ahead of the clock, or more than 2^31 ticks (about 14.9
  // hours) behind it. The ring then restarts one interval back, which makes n = 1.
  if (d32 < 0) {
    d32 = p;
    r.sample_time = DIA_Clock - uint64_t(p);
  }
  if (d32 < p && r.fill_count > 0) return;
  int64_t n = d32 / p;
  // An empty ring with a long interval need not wait it out: after 400000 ticks (10 s) one sample
  // is due, even if p is 2400000 (60 s).
  if (r.fill_count == 0 && d32 < p && d32 >= 400000) n = 1;
  if (n > DIA_RING_SAMPLES) {
    n = DIA_RING_SAMPLES;
    // Moved up so that n steps of p end exactly at DIA_Clock; the time before that would not fit
    // in the ring.
    r.sample_time = DIA_Clock - uint64_t(DIA_RING_SAMPLES) * uint64_t(p);
  }
  if (n <= 0) return;
  if (ch.daq_channel >= 0) {
    const uint16_t before = r.write_index, filled = r.fill_count;
    SampleFromDaq(r, ch, p, int32_t(n));
    if (r.write_index != before || r.fill_count != filled) d->curves_redraw = 1;
    return;
  }
  const float v = CurrentValue(r, ch);
  // The one value read now fills all missed intervals. Time advances by whole intervals only, so
  // the remainder counts later: p = 4000 and a gap of 10000 store two values and leave 2000 ticks.
  for (int64_t k = 0; k < n; ++k) {
    Store(r, v);
    r.sample_time += uint64_t(p);
  }
  d->curves_redraw = 1;
}

void SetShownActive(DiagramElement* d, int active) {
  for (int i = d->first_channel; i <= d->last_channel && i < DIA_CHANNELS; ++i) DIA_Rings[i].active = active;
}
}  // namespace

void DIA_UpdateClock(DiagramElement* d) {
  uint64_t ticks = 0;
  TIM_GetTicks64(&ticks);
  // The clock runs 2000 ticks (50 ms) behind real time and, up to one second per pixel, is rounded
  // down to a whole pixel. Ticks 1002345 with tpp_ticks 400 give 1000345, then 1000000.
  DIA_Clock = ticks - 2000;
  if (d && d->tpp_ticks >= 1 && d->tpp_ticks <= 40000) DIA_Clock -= DIA_Clock % uint64_t(d->tpp_ticks);
}

void DAQ_SampleTick() {
  DIA_FollowApplication();
  DiagramElement* d = &DISP_Diagram;
  // Set before the running test, so the clock also advances while the diagram is stopped;
  // DIA_SetRunning and DIA_ClearPlot take their times from it.
  DIA_UpdateClock(d);
  if (!d->running) return;
  for (int i = 0; i < DIA_CHANNELS; ++i)
    if (DIA_Rings[i].active) SampleChannel(d, i);
}

void DIA_SetRunning(DiagramElement* d, int run) {
  if (!d) return;
  if (!run) {
    if (d->running) {
      // Only the change from running to stopped fixes the view and reloads the rings; a repeated
      // stop leaves the view where the user has moved it.
      d->view_time = d->stop_time = DIA_Clock;
      SetShownActive(d, 0);
      DIA_LoadFromDaq(d, DIA_Clock);
    }
    d->running = 0;
    return;
  }
  d->ready = 0;
  if (!d->running) {
    d->view_time = DIA_Clock;
    DIA_LoadFromDaq(d, DIA_Clock);
    // Must follow DIA_LoadFromDaq, which clears active in all rings; the other way round nothing
    // would be sampled.
    SetShownActive(d, 1);
  }
  d->running = 1;
  d->touch.pan = 0;
  if (d->flags & DIAF_FROZEN) {
    d->time_base_start = DIA_Clock;
    d->flags &= uint8_t(~DIAF_FROZEN);
  }
}

void DIA_ClearPlot(DiagramElement* d) {
  if (!d) return;
  d->redraw_all = 1;
  DIA_ResetLinePatterns(d);
  // Only the count is reset. write_index and sample_time stay, so sampling goes on from the last
  // time instead of starting anew.
  for (int i = d->first_channel; i <= d->last_channel && i < DIA_CHANNELS; ++i) DIA_Rings[i].fill_count = 0;
  d->time_base_start = DIA_Clock;
  d->ready = 0;
}

// Refills the rings of all DAQ channels from index 0 with up to one plot width of samples, and
// returns 1 if any channel got data. As a side effect every ring becomes inactive, so a caller
// that wants sampling must switch it on again.
int DIA_LoadFromDaq(DiagramElement* d, uint64_t end) {
  if (!d) return 0;
  const DiagramRect& plot = d->channel_rects[0];
  // The rectangle includes both edges: x1 = 10 and x2 = 329 are 320 columns. The limit below also
  // keeps the read within samples.
  int columns = plot.x2 + 1 - plot.x1;
  if (columns < 1 || columns > DIA_RING_SAMPLES) columns = DIA_RING_SAMPLES;
  if (end == 0) end = DIA_Clock - 400;
  const uint64_t start = end - uint64_t(columns) * uint64_t(d->tpp_ticks);
  for (DiagramChannelRing& r : DIA_Rings) r.active = 0;
  int any = 0;
  for (int i = 0; i < DIA_CHANNELS; ++i) {
    const DaqChannel& ch = DIA_Channels[i];
    if (ch.daq_channel < 0 || ch.daq_channel >= DAQ_CHANNELS) continue;
    DiagramChannelRing& r = DIA_Rings[i];
    uint32_t time = 0;
    const int got = Daq_ReadChannel(ch.daq_channel, columns, uint32_t(start), nullptr, &time, 0, DAQ_TYPE_FLOAT,
                                    r.samples, ch.interval);
    // Without data the ring keeps its old samples and times.
    if (got <= 0) continue;
    r.sample_time = Widen(time) - uint64_t(DIA_SecondsToTicks(ch.interval));
    r.fill_count = uint16_t(got);
    r.write_index = uint16_t(got % DIA_RING_SAMPLES);
    r.interval = ch.interval;
    d->curves_redraw = 1;
    any = 1;
  }
  return any;
}

// Copies the first dimension of an int or float array to the start of the ring and makes the ring
// inactive. All checks come before the first write, so a rejected array leaves the ring as it was.
void DIA_LoadArrayIntoChannel(ScriptVariable* var, DiagramChannelRing* r) {
  if (!var || !r || !(var->value.type & ST_ARRAY_MASK)) return;
  const ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(var->value.value);
  if (!h) return;
  int n = h->len[0] < h->size[0] ? h->len[0] : h->size[0];
  if (n > DIA_RING_SAMPLES) n = DIA_RING_SAMPLES;
  if (n <= 0) return;
  const uint32_t element = var->value.type & ST_BASE_MASK;
  if (element != STC_INT && element != STC_FLOAT) return;
  // The elements lie either at an external address or 64 bytes behind the start of the header.
  const TAddr data = h->externalData ? h->externalData : TA_FromPtr(h) + 64;
  const uint8_t* p = static_cast<const uint8_t*>(TA_ToPtr(data, uint32_t(n) * 4u));
  if (!p) return;
  r->active = 0;
  r->fill_count = uint16_t(n);
  r->write_index = uint16_t(n % DIA_RING_SAMPLES);
  r->interval = h->tSample;
  if (h->unixTime == 0) {
    r->sample_time = 0;
  } else {
    int64_t ticks = 0;
    TIM_TimestampToTicks(h->unixTime, &ticks);
    // unixTime marks the start of the array, while sample_time belongs to its end, so the duration
    // is added: 100 elements at 0.01 s are 40000 ticks. An array without a time stamp gets 0.
    r->sample_time = uint64_t(ticks) + uint64_t(DoubleToInt64(double(n) * h->tSample * 40000.0));
  }
  for (int i = 0; i < n; ++i) {
    if (element == STC_INT) {
      int32_t v;
      std::memcpy(&v, p + 4 * i, 4);
      r->samples[i] = float(v);
    } else {
      std::memcpy(&r->samples[i], p + 4 * i, 4);
    }
  }
}

void DIA_LoadArrayChannels(uint32_t mask) {
  for (int i = 0; i < DIA_CHANNELS; ++i) {
    const DaqChannel& ch = DIA_Channels[i];
    // A mask of 0 selects all array channels, otherwise bit i selects channel i.
    if (!DIA_IsArrayChannel(ch) || (mask && !(mask & (1u << i)))) continue;
    DIA_Rings[i].reload_request = 1;
    DIA_LoadArrayIntoChannel(ch.script_variable, &DIA_Rings[i]);
    DIA_Rings[i].reload_request = 0;
  }
}

void DIA_RequestArrayReload() {
  // Only marks the rings; SampleChannel does the copying, for active array channels while the
  // diagram runs.
  for (DiagramChannelRing& ring : DIA_Rings) ring.reload_request = 1;
}

// Keeps view_time, the right edge of the plot, within the samples of the shown channels.
void DIA_FollowNewestSample(DiagramElement* d) {
  if (!d) return;
  bool any = false;
  uint64_t newest = 0, oldest = 0;
  for (int i = d->first_channel; i <= d->last_channel && i < DIA_CHANNELS; ++i) {
    const DiagramChannelRing& r = DIA_Rings[i];
    if (r.fill_count == 0) continue;
    const uint64_t span = uint64_t(DoubleToInt64(double(r.fill_count) * r.interval * 40000.0));
    // Stops at 0, since the unsigned subtraction would otherwise wrap to a huge time.
    const uint64_t first = span < r.sample_time ? r.sample_time - span : 0;
    if (!any || r.sample_time > newest) newest = r.sample_time;
    if (!any || first < oldest) oldest = first;
    any = true;
  }
  if (!any) return;
  const DiagramRect& plot = d->channel_rects[0];
  const uint64_t span = uint64_t(plot.x2 - plot.x1 > 0 ? plot.x2 - plot.x1 : 0) * uint64_t(d->tpp_ticks);
  if (oldest >= newest) return;
  if (d->view_time > newest) d->view_time = newest, d->redraw_all = 1;
  // Comes second, so the left edge wins when the data is shorter than the plot: with oldest
  // 100000, newest 104000 and span 8000, a view at 120000 first becomes 104000 and then 108000.
  if (d->view_time - span < oldest) d->view_time = oldest + span, d->redraw_all = 1;
}

// The diagram record of the current page, its channel descriptors and rings,
// and the "\dia" definition lines: main line, scale lines and channel lines.
#include "display/disp_diagram.h"
#include "display/disp_diagram_internal.h"

#include <cstring>

#include "devices/daq.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "model/script_access.h"
#include "model/script_strings.h"
#include "model/terminal_script_types.h"

// Turns "\dia" definition lines into the state of one diagram record, with twelve channel
// descriptors and twelve sample rings kept beside it. Each parse call takes one line at the
// interpreter's shared scan cursor, finds out whether it is a main, scale or channel line, and
// writes the values straight into the record, a descriptor or a ring. The three DIA_Last results
// remember which part that was; the hit rectangle and line colours are assigned through them, so
// those calls belong before the next parse. Locked ranges survive a re-read of the lines unless
// DIA_EditorFlag is set.
DiagramElement DISP_Diagram;
DaqChannel DIA_Channels[DIA_CHANNELS];
DiagramChannelRing DIA_Rings[DIA_CHANNELS];
int32_t DIA_EditorFlag = 0;
int32_t DIA_Rereading = 0;
int32_t DIA_LastMainResult = -1, DIA_LastScaleIndex = -1, DIA_LastChannelIndex = -1;
uint64_t DIA_Clock = 0;
void* DIA_PagePreview = nullptr;
void (*DIA_PagePreviewRelease)(void* preview) = nullptr;

namespace {
uint32_t g_ringsGeneration = 0;  // ApplicationGeneration of the channels' samples

// A reference to the interpreter's own pointer, so advancing or assigning it moves the scan
// position for the Scan and Calc calls that follow.
const char*& Cur() { return Intp->ScanPtr; }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Initial channel colours by channel number modulo 8.
constexpr uint8_t kChannelColours[8] = {4, 2, 1, 6, 3, 5, 7, 4};

bool PreviewMode() { return DISP_OfflineRendering != 0; }

// A time: a number with "ms", "s", "min" or, without a unit, hundredths of a second.
float ParseTime() {
  // "50ms" gives 0.05, "2min" gives 120 and a bare 50 gives 0.5.
  const double v = Scan_ParseFloat();
  if (Scan_AcceptText("ms")) return float(v * 0.001);
  if (Scan_AcceptText("min")) return float(v * 60.0);
  if (Scan_AcceptText("s")) return float(v);
  return float(v * 0.01);
}

// A quoted string or a word of at most size - 1 characters.
void ParseWord(char* buffer, int size) { Scan_ParseStringOrName(buffer, size - 1); }

// Skips to the end of the parenthesis the cursor is inside.
void SkipParenthesis() {
  // The opening parenthesis is already consumed, hence depth 1. A control character, including the
  // terminating zero, also ends the loop, so an unclosed parenthesis cannot run past the text.
  int depth = 1;
  const char* p = Cur();
  while (uint8_t(*p) >= 0x20 && depth > 0) {
    if (*p == '(') ++depth;
    if (*p == ')') --depth;
    ++p;
  }
  Cur() = p;
}

void RebuildChannelMap(DiagramElement* d) {
  // Maps a position to a channel number: first 2 and last 4 give 2, 3, 4 and then -1 for the
  // unused positions.
  for (int i = 0; i < DIA_CHANNELS; ++i) d->channel_map[i] = d->first_channel + i <= d->last_channel ? d->first_channel + i : -1;
}

void ComputeFactors(DiagramElement* d) {
  const int dw = display_page.hdr.dw, dh = display_page.hdr.dh;
  const int w = LCD_GetWidth(), h = LCD_GetHeight();
  // Page or screen sizes below 100 pixels give no usable ratio, so scaling is switched off; this
  // also keeps zero out of the divisions below.
  if (dw < 100 || dh < 100 || w < 100 || h < 100) {
    d->h_factor = d->v_factor = 1.0f;
    return;
  }
  d->h_factor = float(w) / float(dw);
  d->v_factor = float(h) / float(dh);
}

// Adding one half rounds positive sizes: 33 at factor 1.5 is 49.5 and becomes 50. Factor 1 skips
// the trip through float.
int32_t Scaled(int32_t v, float factor) { return factor != 1.0f ? int32_t(float(v) * factor + 0.5f) : v; }

// "l(", "b(", "r(" or "t(" behind the cursor: the scale index, -1 otherwise.
int ScaleLetter() {
  // The order of the letters is the order of DIA_SC_LEFT to DIA_SC_TOP, since the position found
  // is returned as the scale index.
  static const char kLetters[4] = {'l', 'b', 'r', 't'};
  Scan_SkipBlanks();
  for (int i = 0; i < 4; ++i) {
    if (Cur()[0] == kLetters[i] && Cur()[1] == '(') {
      Cur() += 2;
      return i;
    }
  }
  return -1;
}

// The scale definition after its "(": type, size [, u=unit] [, min, max] ")".
void ParseScaleBody(DiagramElement* d, int index) {
  DiagramScale& s = d->scales[index];
  // A locked scale keeps its type, size, unit and range. Its text must still be skipped, or the
  // scales behind it on a main line would not be found.
  if ((s.locked & 1) && !DIA_EditorFlag) return SkipParenthesis();
  s.type = uint8_t(CalcArg(0));
  if (Scan_AcceptComma()) {
    const int32_t size = CalcArg(0);
    s.size = Scaled(size, index == DIA_SC_BOTTOM || index == DIA_SC_TOP ? d->h_factor : d->v_factor);
  }
  // Without a range the scale runs from 0 to 100; a lone minimum keeps 100 as the maximum.
  float lo = 0.0f, hi = 100.0f;
  // A unit lets the loop go on, while the first number ends it, so "u=" has to stand before the
  // range.
  while (Scan_AcceptComma()) {
    if (Scan_AcceptText("u=")) {
      char raw[64];
      ParseWord(raw, sizeof raw);
      Script_CopyStringEncoded(raw, 3, s.unit, sizeof s.unit, 1);
      continue;
    }
    lo = float(CalcSumAsFloat(0));
    if (Scan_AcceptComma()) hi = float(CalcSumAsFloat(0));
    break;
  }
  Scan_AcceptCloseParen();
  s.def_min = lo;
  s.def_max = hi;
  // The defaults take the line's limits in any case. The visible range follows them only while
  // view_modified is clear, so a changed view outlives a re-read.
  if (!d->view_modified) s.view_min = lo, s.view_max = hi;
  DIA_LastScaleIndex = index;
}

// Where the channel's samples come from: a display variable, a DAQ channel, a
// script global or an expression.
void ResolveSource(DaqChannel* ch, const char* text) {
  StrCopyBounded(ch->source, text ? text : "", sizeof ch->source);
  // All three bindings are cleared first, so a channel whose source changes kind keeps no index or
  // pointer from the former one.
  ch->daq_channel = -1;
  ch->variable = -1;
  ch->script_variable = nullptr;
  const char* s = ch->source;
  if (s[0] >= 'A' && s[0] <= 'Z') {
    ch->variable = APPL_FindVariable(s);
    if (ch->variable >= 0 && ch->variable < MAX_NR_OF_VARIABLES)
      ch->daq_channel = APPL_VarDefs()[ch->variable].DAQ_Channel;
  } else if (std::strncmp(s, "daq[", 4) == 0) {
    // Parsing moves a local pointer, so the stored source text stays whole; "daq[3]" gives channel
    // 3.
    const char* p = s + 4;
    ch->daq_channel = int32_t(Scan_PtrParseDecimal(&p));
  } else if (std::strncmp(s, "script.", 7) == 0) {
    ch->script_variable = SA_FindVariable(s + 7);
  }
}

// Returns 6 + n for channel n, or 0 with the descriptor untouched when the number or "(" is
// missing or n is above 11. Values left out at the end of the line keep what the descriptor holds,
// because the locals start from it.
int ParseChannelLine(DiagramElement* d, DaqChannel* descriptors, int valueType, const void* valueRef,
                     const char* variableText) {
  if (!Scan_IsDigit(uint8_t(*Cur()))) return 0;
  int n = *Cur()++ - '0';
  if (Scan_IsDigit(uint8_t(*Cur()))) n = n * 10 + (*Cur()++ - '0');
  if (n >= DIA_CHANNELS || !Scan_AcceptChar('(')) return 0;
  DaqChannel& ch = descriptors[n];
  DiagramChannelRing& ring = DIA_Rings[n];
  const uint8_t style = uint8_t(CalcSum(0));
  uint8_t flags = ch.flags;
  float interval = ch.interval, lo = ch.minimum, hi = ch.maximum, idle = ch.idle;
  if (Scan_AcceptComma()) flags = uint8_t(CalcSum(0));
  if (Scan_AcceptComma()) interval = ParseTime();
  if (Scan_AcceptComma()) lo = float(CalcSumAsFloat(0));
  if (Scan_AcceptComma()) hi = float(CalcSumAsFloat(0));
  if (Scan_AcceptComma()) idle = float(CalcSumAsFloat(0));
  Scan_AcceptCloseParen();
  const bool drawn = !DIA_Rereading;
  // A drawn line binds its ring in every case. A re-read line does so only outside offline
  // rendering and without DIAF_NO_REREAD_BINDING.
  const bool binding = drawn || (!PreviewMode() && !(d->flags & DIAF_NO_REREAD_BINDING));
  ch.graph_style = style;
  // Outside the editors the lock bit belongs to the descriptor, not to the line: flags 3 on an
  // unlocked channel are stored as 2, on a locked one as 3.
  ch.flags = DIA_EditorFlag ? flags : uint8_t((flags & ~1u) | (ch.flags & 1u));
  ch.interval = interval;
  const bool unlocked = !(ch.flags & 1);
  // A locked channel keeps its limits. A modified view holds them against drawn lines only; a
  // re-read that binds still takes the new ones.
  if (DIA_EditorFlag || (binding && unlocked && !(drawn && d->view_modified))) {
    ch.minimum = lo;
    ch.maximum = hi;
    ch.idle = idle;
  }
  // Has to come before the sample period and the array test, which both depend on the source found
  // here.
  ResolveSource(&ch, variableText);
  if (ch.interval > 0.0f && ch.daq_channel >= 0) Daq_SetSamplePeriod(ch.daq_channel, ch.interval);
  const bool array = DIA_IsArrayChannel(ch);
  if (!array && !PreviewMode()) ring.interval = ch.interval;
  if (binding) {
    // The ring keeps the address and not the value, so the referenced variable must outlive the
    // binding; DIA_ResetChannels drops references marked for release.
    ring.value_ref = valueRef;
    ring.value_type = uint8_t(valueType);
    ring.active = 1;
    if (array) ring.reload_request = 1;
  }
  DIA_LastChannelIndex = n;
  return 6 + n;
}

// Fields are written as they are read, so an incomplete line has already changed the record when 0
// is returned. The short form takes its size from the caller and starts with the first channel.
int ParseMainLine(DiagramElement* d, int x, int height, int width, int y, bool shortForm) {
  if (!Scan_AcceptChar('(')) return 0;
  d->x = x, d->y = y;
  d->width = width, d->height = height;
  int commas = 0;
  if (!shortForm) {
    d->width = Scaled(Clamp(CalcSum(0), 1, LCD_GetWidth()), d->h_factor);
    commas += Scan_AcceptComma();
    d->height = Scaled(Clamp(CalcSum(0), 1, LCD_GetHeight()), d->v_factor);
    commas += Scan_AcceptComma();
  }
  d->first_channel = uint8_t(Clamp(CalcSum(0), 0, DIA_CHANNELS - 1));
  commas += Scan_AcceptComma();
  // Clamping against the first channel keeps the range from being empty: "5,2" becomes 5 to 5.
  d->last_channel = uint8_t(Clamp(CalcSum(0), d->first_channel, DIA_CHANNELS - 1));
  commas += Scan_AcceptComma();
  RebuildChannelMap(d);
  // Style 21, for example, splits into label font 1, stacked 1 and grid style 2.
  const int32_t style = CalcSum(0);
  d->label_font = uint8_t(style & 3);
  d->stacked = (style >> 2) & 1;
  d->grid_style = uint8_t((style >> 3) & 7);
  commas += Scan_AcceptComma();
  d->flags = uint8_t(CalcSum(0));
  // The flag stops the diagram, but its absence does not start it again, so a stopped diagram
  // stays stopped when its lines are re-read.
  if (d->flags & DIAF_FROZEN) d->running = 0;
  commas += Scan_AcceptComma();
  d->time_per_pixel = ParseTime();
  // Seconds and ticks describe the same value and have to be changed together.
  d->tpp_ticks = DIA_SecondsToTicks(d->time_per_pixel);
  int scales = 0;
  while (Scan_AcceptComma()) {
    if (Scan_AcceptText("tl=")) {
      d->time_label_mode = uint8_t(Clamp(CalcSum(0), 0, 4));
    } else if (Scan_AcceptText("ps=")) {
      d->points = CalcSum(0);
    } else if (Scan_AcceptText("bg=")) {
      ParseWord(d->background_canvas, sizeof d->background_canvas);
    } else {
      // Options and up to four scales may be mixed in any order; a fifth scale or an unknown word
      // ends the list.
      const int index = scales < 4 ? ScaleLetter() : -1;
      if (index < 0) break;
      ParseScaleBody(d, index);
      ++scales;
    }
  }
  Scan_AcceptCloseParen();
  d->bounds = {d->x, d->y, d->x + d->width, d->y + d->height};
  // The comma count shows whether all required values were there: seven values need six commas,
  // the five of the short form need four.
  if (commas < (shortForm ? 4 : 6)) return 0;
  DIA_LastMainResult = 0;
  return 1;
}
}  // namespace

bool DIA_IsArrayChannel(const DaqChannel& ch) { return ch.script_variable && ch.script_variable->kind == SVK_ARRAY; }

int32_t DIA_SecondsToTicks(float seconds) { return DoubleToInt32(double(seconds) * 40000.0 + 0.5); }

void DIA_InitDiagram(DiagramElement* d) {
  if (!d) return;
  // Every field not set below starts at zero, including view_min and def_min. This works only
  // while the record holds plain data without constructors.
  std::memset(d, 0, sizeof *d);
  const int w = LCD_GetWidth(), h = LCD_GetHeight();
  d->width = w - w / 4;
  d->height = h - h / 4;
  d->last_channel = 0;
  d->tpp_ticks = 4000;
  d->time_per_pixel = 0.1f;
  d->points = 100;
  for (int i = 0; i < DIA_SCALES; ++i) {
    DiagramScale& s = d->scales[i];
    s.index = uint8_t(i);
    s.fg = 7;
    s.bg = 255;
    s.view_max = s.def_max = 100.0f;
    // Relies on the width set above: a 480 pixel screen gives a diagram of 360 and side scales of
    // 45.
    s.size = i == DIA_SC_LEFT || i == DIA_SC_RIGHT ? d->width / 8 : 16;
    s.label_column = -1;
    if (i == DIA_SC_BOTTOM || i == DIA_SC_TOP) StrCopyBounded(s.unit, "s", sizeof s.unit);
  }
  d->scales[DIA_SC_PLOT].type = d->scales[DIA_SC_PLOT2].type = DIA_SCALE_VISIBLE;
  d->redraw_all = 1;
  d->running = 1;
  d->h_factor = d->v_factor = 1.0f;
  d->fg = 15;
  d->bg = 0;
  d->bounds = {0, 0, d->width, d->height};
  RebuildChannelMap(d);
  d->h_zoom = 1.0f;
  for (int i = 0; i < DIA_POLYLINES; ++i) {
    DiagramPolyline& p = d->polylines[i];
    p.flags = DIA_PF_CLOSED;
    p.width = 1;
    p.colour = uint32_t((i + 1) % 16);
    p.array_number = -1;
  }
  d->touch.held_area = d->touch.held_strip = -1;
  d->touch.zoom = 1.0f;
  DIA_ResetLinePatterns(d);
}

void DIA_InitChannels() {
  for (int i = 0; i < DIA_CHANNELS; ++i) {
    DaqChannel& c = DIA_Channels[i];
    c = DaqChannel{};
    c.colour = kChannelColours[i % 8];
    c.maximum = 100.0f;
    c.daq_channel = -1;
    c.variable = -1;
    std::memset(&DIA_Rings[i], 0, sizeof DIA_Rings[i]);
  }
  DIA_UpdateClock(&DISP_Diagram);
  // Marks the channels as belonging to the present application. Without it DIA_FollowApplication
  // would empty them again at every parse.
  g_ringsGeneration = ApplicationGeneration;
}

void DIA_FollowApplication() {
  if (g_ringsGeneration != ApplicationGeneration) DIA_InitChannels();
}

void DIA_ResetChannels(DiagramElement* d) {
  for (DiagramChannelRing& r : DIA_Rings) {
    // Only references with this bit are dropped; other rings stay bound, and the samples are kept
    // in both cases.
    if (r.value_type & DIA_REF_RELEASE_ON_LEAVE) {
      r.value_type = DIA_REF_RELEASED;
      r.value_ref = nullptr;
    }
  }
  // Unlocked channels take their limits from definition lines again. This happens even without a
  // record.
  for (DaqChannel& c : DIA_Channels) c.flags &= uint8_t(~1u);
  if (!d) return;
  for (DiagramScale& s : d->scales) s.locked = 0;
  // The clock is brought up to date first, because its value becomes the new time base.
  DIA_UpdateClock(d);
  d->time_base_start = DIA_Clock;
}

int DIA_ParseDefinition(DiagramElement* d, DaqChannel* descriptors, int x, int valueType, const void* valueRef,
                        const char* variableText, int height, int width, int y) {
  if (!d) return 0;
  DIA_FollowApplication();
  if (!descriptors) descriptors = DIA_Channels;
  // Cleared before anything can fail, so a rejected line cannot pass its colours to the part an
  // earlier line defined.
  DIA_LastMainResult = DIA_LastScaleIndex = DIA_LastChannelIndex = -1;
  Scan_SkipBlanks();
  if (std::strncmp(Cur(), "\\dia", 4) != 0) return 0;
  Cur() += 4;
  const bool shortForm = *Cur() == '2';
  if (shortForm) ++Cur();
  // The first line after a request does the reset. Unlocked labelled scales are hidden until a
  // line names them again, so scales dropped from the definition disappear.
  if (d->reparse_request) {
    for (int i = 0; i < 4; ++i)
      if (!(d->scales[i].locked & 1)) d->scales[i].type = 0;
    d->view_modified = 0;
    d->redraw_all = 1;
    d->reparse_request = 0;
  }
  ComputeFactors(d);
  int result = 0;
  // "\dia.sc.l(" leads to 2 and "\dia.ch3(" to 9; without a dot the line is taken as a main line.
  if (*Cur() != '.') {
    result = ParseMainLine(d, x, height, width, y, shortForm);
  } else if (std::strncmp(Cur(), ".sc.", 4) == 0) {
    Cur() += 4;
    const int index = ScaleLetter();
    if (index >= 0) {
      ParseScaleBody(d, index);
      result = 2 + index;
    }
  } else if (std::strncmp(Cur(), ".ch", 3) == 0) {
    Cur() += 3;
    result = ParseChannelLine(d, descriptors, valueType, valueRef, variableText);
  }
  if (result > 0) d->defined = 1;
  return result;
}

// The pointer leads into the record itself. A channel goes before a scale and a scale before the
// whole diagram, as in DIA_TakeLineColours.
DiagramRect* DIA_LastPartRect(DiagramElement* d) {
  if (!d) return nullptr;
  if (DIA_LastChannelIndex >= 0) return &d->channel_rects[DIA_LastChannelIndex];
  if (DIA_LastScaleIndex >= 0) return &d->scales[DIA_LastScaleIndex].rect;
  return &d->bounds;
}

void DIA_TakeLineColours(DiagramElement* d, DaqChannel* descriptors, uint32_t foreground, uint32_t background) {
  if (!d) return;
  if (!descriptors) descriptors = DIA_Channels;
  if (DIA_LastChannelIndex >= 0) {
    // Offline rendering leaves the channel's colour as it is.
    if (!PreviewMode()) descriptors[DIA_LastChannelIndex].colour = foreground;
  } else if (DIA_LastScaleIndex >= 0) {
    d->scales[DIA_LastScaleIndex].fg = foreground;
    d->scales[DIA_LastScaleIndex].bg = background;
  } else if (DIA_LastMainResult == 0) {
    d->fg = foreground;
    d->bg = background;
  }
}

void DIA_SkipNameAndComma(const char** cursor) {
  if (!cursor || !*cursor) return;
  const char* p = *cursor;
  while (Scan_IsAlnum(uint8_t(*p))) ++p;
  while (*p == ' ') ++p;
  if (*p == ',') ++p;
  while (*p == ' ') ++p;
  *cursor = p;
}

void DIA_FreePagePreview() {
  if (DIA_PagePreview && DIA_PagePreviewRelease) DIA_PagePreviewRelease(DIA_PagePreview);
  // Cleared so that a second call does not release the same preview again.
  DIA_PagePreview = nullptr;
}

int DISP_DiagramTouchOption(int) { return (DISP_Diagram.flags & DIAF_TOUCH) ? 1 : 0; }

void DIA_ResetModule() {
  DIA_EditorFlag = 0;
  DIA_Rereading = 0;
  DIA_LastMainResult = DIA_LastScaleIndex = DIA_LastChannelIndex = -1;
  DIA_Clock = 0;
  // DIA_InitChannels hands the record to the clock update, so the record is initialised after it
  // and not before.
  DIA_InitChannels();
  DIA_InitDiagram(&DISP_Diagram);
}

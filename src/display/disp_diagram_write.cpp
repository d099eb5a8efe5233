// The diagram record written back as "\dia" display lines for the page editor:
// the main line, one line per visible scale and one per shown channel.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/disp_diagram.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "base/msg_log.h"

namespace {
// A time in ticks as the definition lines write it: milliseconds below 10 ms,
// else hundredths of a second without a unit.
void FormatTime(char* out, int size, int32_t ticks) {
  // One tick is 25 microseconds: 40 ticks come out as "1ms", 4000 ticks as "10" in hundredths of a
  // second.
  const double t = ticks * 0.000025;
  if (t < 0.01) std::snprintf(out, size_t(size), "%.3lgms", t * 1000.0);
  else std::snprintf(out, size_t(size), "%d", int(t * 100.0 + 0.5));
}

// The picture "####0.###": at most three decimals, no trailing zeros.
void FormatValue(char* out, int size, float value) {
  std::snprintf(out, size_t(size), "%.3f", double(value));
  char* point = std::strchr(out, '.');
  if (point) {
    // Zeros are cut back to the point at the latest: "12.500" becomes "12.5", while "3.000"
    // becomes "3." and then loses the point below.
    char* end = out + std::strlen(out) - 1;
    while (end > point && *end == '0') *end-- = 0;
    if (end == point) *end = 0;
  }
  // A small negative value such as -0.0001 prints as "-0.000" and is trimmed to "-0"; the sign is
  // dropped here.
  if (std::strcmp(out, "-0") == 0) StrCopyBounded(out, "0", size);
}

const char kScaleLetters[4] = {'l', 'b', 'r', 't'};

void MainLine(const DiagramElement* d, EEP_DisplDef& def) {
  def.xp = int16_t(d->x);
  def.yp = int16_t(d->y);
  // The size is taken over when both sides are positive; otherwise the record keeps the wp and hp
  // it came with.
  if (d->width > 0 && d->height > 0) def.wp = int16_t(d->width), def.hp = int16_t(d->height);
  // Three settings share one number: the font in the low bits, 4 for stacked, the grid from bit 3
  // up. Font 1, stacked, grid 2 gives 1 + 4 + 16 = 21.
  const int style = d->label_font | (d->stacked ? 4 : 0) | (d->grid_style << 3);
  char text[sizeof def.fs];
  int n;
  // Without feature 4 the size has to travel inside the text; the "\dia2" form leaves it to wp and
  // hp.
  if (!FirmwareSupports(4))
    n = std::snprintf(text, sizeof text, "\\dia(%d,%d,%d,%d,%d,%d,", d->width, d->height, d->first_channel,
                      d->last_channel, style, d->flags);
  else
    n = std::snprintf(text, sizeof text, "\\dia2(%d,%d,%d,%d,", d->first_channel, d->last_channel, style, d->flags);
  char time[32];
  FormatTime(time, sizeof time, d->tpp_ticks);
  n += std::snprintf(text + n, sizeof text - size_t(n), "%s", time);
  if (d->time_label_mode) n += std::snprintf(text + n, sizeof text - size_t(n), ",tl=%d", d->time_label_mode);
  // Limited to 0..1023, so 2000 is written as ",ps=1023"; a count of 100 is written as no option
  // at all.
  const int points = d->points < 0 ? 0 : d->points > 1023 ? 1023 : d->points;
  if (points != 100) n += std::snprintf(text + n, sizeof text - size_t(n), ",ps=%d", points);
  if (d->background_canvas[0]) n += std::snprintf(text + n, sizeof text - size_t(n), ",bg=%s", d->background_canvas);
  std::snprintf(text + n, sizeof text - size_t(n), ")");
  StrCopyBounded(def.fs, text, sizeof def.fs);
}

void ScaleLine(const DiagramScale& s, EEP_DisplDef& def) {
  char text[128];
  int n = std::snprintf(text, sizeof text, "\\dia.sc.%c(%d,%d", kScaleLetters[s.index & 3], s.type, s.size);
  if (s.unit[0]) n += std::snprintf(text + n, sizeof text - size_t(n), ",u=\"%s\"", s.unit);
  if (!(s.type & DIA_SCALE_FROM_DATA))
    n += std::snprintf(text + n, sizeof text - size_t(n), ",%ld,%ld", long(s.def_min), long(s.def_max));
  std::snprintf(text + n, sizeof text - size_t(n), ")");
  StrCopyBounded(def.fs, text, sizeof def.fs);
}

void ChannelLine(const DiagramElement* d, int c, const DaqChannel& ch, EEP_DisplDef& def) {
  char time[32], lo[32], hi[32], idle[32], text[256];
  FormatTime(time, sizeof time, d->tpp_ticks);
  FormatValue(lo, sizeof lo, ch.minimum);
  FormatValue(hi, sizeof hi, ch.maximum);
  FormatValue(idle, sizeof idle, ch.idle);
  std::snprintf(text, sizeof text, "\\dia.ch%d(%d,%d,%s,%s,%s,%s)", c, ch.graph_style, ch.flags, time, lo, hi, idle);
  StrCopyBounded(def.fs, text, sizeof def.fs);
  StrCopyBounded(def.vn, ch.source, sizeof def.vn < sizeof ch.source ? sizeof def.vn : sizeof ch.source);
  def.fc = ch.colour;
}
}  // namespace

// Writes the line numbered by part and returns 1, or returns 0 with the line untouched, so a
// caller can count up until 0. With two visible scales and channels 3 to 5, part 0 is the main
// line, 1 and 2 are the scales, 3 to 5 the channels, and 6 returns 0.
int DiagramStructToXutDisplayCommands(const DiagramElement* d, const DaqChannel* descriptors, int part,
                                      EEP_Command* line) {
  if (!d || !line || part < 0) return 0;
  if (!descriptors) descriptors = DIA_Channels;
  const int first = d->first_channel > 11 ? 11 : d->first_channel;
  // The range ends at channel 11 and last is raised to first, so an inverted range still gives one
  // channel.
  const int last = d->last_channel < first ? first : d->last_channel > 11 ? 11 : d->last_channel;
  int visible[4], scales = 0;
  for (int i = 0; i < 4; ++i)
    if (d->scales[i].type & DIA_SCALE_VISIBLE) visible[scales++] = i;
  EEP_DisplDef& def = line->def.displ;
  if (part == 0) {
    line->kind = CMD_DISPLAY_LINE;
    MainLine(d, def);
    return 1;
  }
  if (part <= scales) {
    line->kind = CMD_DISPLAY_LINE;
    ScaleLine(d->scales[visible[part - 1]], def);
    return 1;
  }
  const int c = first + (part - 1 - scales);
  // A negative first_channel gets this far, since first is limited upwards only, and would index
  // in front of the descriptors.
  if (c < 0) {
    LogPrintf(MSG_LEVEL_ERROR, "Internal Error: DiagramStructToXutDisplayCommands() failed, illegal channel index !");
    return 0;
  }
  if (c > last) return 0;
  line->kind = CMD_DISPLAY_LINE;
  ChannelLine(d, c, descriptors[c], def);
  return 1;
}

// The CAN log player: file reading, pacing and hand-over of due frames.
#include "can/can_replay.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "can/can_intf_settings.h"
#include "can/ucan.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "model/can_signal.h"
#include "platform/clock.h"

CanReplayPlayer CanReplay;
void (*CanReplay_ShowNameHook)(const char* name) = nullptr;
int (*CanReplay_ShowWindowHook)() = nullptr;

namespace {

constexpr double kRebaseSeconds = 0.2;
constexpr int kFramesPerStep = 30;
constexpr int kLine = 255;
// Larger times are no log's: a day has 86,400 s, the epoch is at 1.7e9 s.
constexpr double kMaxSeconds = 1e10;

CanReplayPlayer& P() { return CanReplay; }

bool IsSet(double t) { return t != CANREPLAY_UNSET; }

bool Match(const char*& p, const char* word) {
  size_t n = std::strlen(word);
  if (std::strncmp(p, word, n) != 0) return false;
  p += n;
  return true;
}

void ResetPacing() {
  P().firstFileTime = P().refFileTime = P().pcStartTime = P().dueTime = P().lateness = CANREPLAY_UNSET;
  P().frame.time = CANREPLAY_UNSET;
}

int32_t FilePos() { return P().fileOpen ? BFILE_Seek(&P().file, 0, 1) : 0; }

// One line of at most kLine characters, -1 at the end of the file. The rest of
// a longer line is read past (never taken for lines of its own) and the line
// is marked overlong.
int32_t ReadLine(char* line, bool* overlong) {
  *overlong = false;
  const int32_t n = BFILE_ReadLine(&P().file, line, kLine);
  if (n < kLine) return n;
  char rest[kLine + 1];
  for (;;) {
    const int32_t m = BFILE_ReadLine(&P().file, rest, kLine);
    if (m <= 0) break;
    *overlong = true;
    if (m < kLine) break;
  }
  return n;
}

// A number with optional sign and fraction, in plain digits only (no
// exponent, "nan" or "inf"); false when no digit was read or it is absurdly
// large.
bool ParseDecimal(const char*& p, double* value) {
  p = SkipBlanks(p);
  const char* s = p;
  char text[48];
  int n = 0, digits = 0;
  bool point = false;
  if (*s == '-' || *s == '+') text[n++] = *s++;
  for (; n < int(sizeof text) - 1; ++s) {
    if (std::isdigit(static_cast<unsigned char>(*s))) ++digits;
    else if (*s == '.' && !point) point = true;
    else break;
    text[n++] = *s;
  }
  if (!digits || n >= int(sizeof text) - 1) return false;
  text[n] = 0;
  const double v = std::strtod(text, nullptr);
  if (!std::isfinite(v) || std::fabs(v) > kMaxSeconds * 1000.0) return false;
  p = s;
  *value = v;
  return true;
}

// False when no digit was read or the value does not fit 32 bits.
bool ParseUnsigned(const char*& p, int base, uint32_t* value) {
  p = SkipBlanks(p);
  uint64_t v = 0;
  int digits = 0;
  for (;; ++p) {
    const int d = HexDigitValue(*p);
    if (d < 0 || d >= base) break;
    if (v <= 0xFFFFFFFFu) v = v * uint64_t(base) + uint64_t(d);
    ++digits;
  }
  *value = uint32_t(v);
  return digits > 0 && v <= 0xFFFFFFFFu;
}

// A data byte; false for a value above 0xFF (never cut to its low bits).
bool ParseByte(const char*& p, int base, uint8_t* byte) {
  uint32_t v;
  if (!ParseUnsigned(p, base, &v) || v > 0xFF) return false;
  *byte = uint8_t(v);
  return true;
}

// A symbolic message name (up to 39 characters, starting with a letter)
// looked up in the CAN database; false when it names nothing.
bool LookupName(const char*& p, uint32_t* id) {
  if (!std::isalpha(static_cast<unsigned char>(*p))) return false;
  char name[40];
  int n = 0;
  while (*p && *p != ' ' && *p != '\t' && n < 39) name[n++] = *p++;
  name[n] = 0;
  int found = LookupCanMessageByName(name);
  if (found < 0) return false;
  *id = uint32_t(found);
  return true;
}

// Identifier with an optional "x" (ASC) or "h" (trace) mark, else a symbolic name.
bool ParseIdentifier(const char*& p, int base, char mark, uint32_t* id, bool* extended) {
  p = SkipBlanks(p);
  const char* start = p;
  *extended = false;
  bool digits = ParseUnsigned(p, base, id);
  if (digits && *p == mark) {
    if (mark == 'x') *extended = true;
    ++p;
  }
  if (digits && (*p == ' ' || *p == '\t')) return *id <= CAN_ID_MASK_29;
  p = start;
  if (!LookupName(p, id) || *id > CAN_ID_MASK_29) return false;
  *extended = *id > 0x7FF;
  return true;
}

bool ReadAscFrame(const char* line) {
  const char* p = line;
  double t;
  if (!ParseDecimal(p, &t)) return false;
  uint32_t channel;
  if (!ParseUnsigned(p, 10, &channel) || channel < 1 || channel > 16) return false;
  p = SkipBlanks(p);
  if (Match(p, "Statistic") || Match(p, "Start") || Match(p, "CAN")) return false;
  CanReplayFrame f{};
  if (!ParseIdentifier(p, P().base, 'x', &f.id, &f.extended)) return false;
  // A standard identifier has 11 bits: a larger one without "x" is no frame.
  if (!f.extended && f.id > 0x7FF) return false;
  p = SkipBlanks(p);
  if (Match(p, "Rx ")) f.tx = false;
  else if (Match(p, "Tx ")) f.tx = true;
  else return false;
  p = SkipBlanks(p);
  if (*p == 'd' && (p[1] == ' ' || p[1] == '\t')) ++p;
  uint32_t length;
  if (!ParseUnsigned(p, 10, &length) || length > 8) return false;
  for (uint32_t i = 0; i < length; ++i)
    if (!ParseByte(p, P().base, &f.data[i])) return false;
  f.length = int(length);
  f.channel = int(channel);
  if (P().relative) {
    if (t < 0) t = 0;
    if (IsSet(P().frame.time)) t += P().frame.time;
  }
  if (std::fabs(t) > kMaxSeconds) return false;
  f.time = t;
  P().frame = f;
  P().pending = 1;
  return true;
}

bool ReadTraceFrame(const char* line) {
  const char* p = line;
  if (*p == ';') return false;
  double first;
  if (!ParseDecimal(p, &first)) return false;
  if (*p == ')') ++p;
  double ms = first, second;
  const char* q = p;
  if (ParseDecimal(q, &second)) {
    ms = second;
    p = q;
  }
  p = SkipBlanks(p);
  CanReplayFrame f{};
  if (Match(p, "Rx") || Match(p, "Receive")) f.tx = false;
  else if (Match(p, "Tx") || Match(p, "Send")) f.tx = true;
  else return false;
  if (*p != ' ' && *p != '\t') return false;
  if (!ParseIdentifier(p, 16, 'h', &f.id, &f.extended)) return false;
  if (f.id > 0x7FF) f.extended = true;
  p = SkipBlanks(p);
  int length = -1;
  if (*p >= '1' && *p <= '8' && (p[1] == ' ' || p[1] == '\t' || p[1] == 0)) {
    length = *p - '0';
    ++p;
  }
  int n = 0;
  for (const char* q = p; n < (length < 0 ? 8 : length); p = q) {
    q = SkipBlanks(q);
    if (!std::isxdigit(static_cast<unsigned char>(*q))) break;
    if (!ParseByte(q, 16, &f.data[n])) return false;
    ++n;
  }
  // The stated length must be carried: no byte is made up (a remote frame
  // stating its length without data is not played as a data frame).
  if (length >= 0 && n < length) return false;
  f.length = length < 0 ? n : length;
  if (std::fabs(ms * 0.001) > kMaxSeconds) return false;
  f.time = ms * 0.001;
  // The trace has no channel: its frames play on channel 1.
  f.channel = 1;
  P().frame = f;
  P().pending = 1;
  return true;
}

// Hands a due frame on: into the receive queue of the CAN layer, and to the
// real bus when asked (frames of "Bus 1" only; the layer drives one bus).
void Deliver(const CanReplayFrame& f) {
  const CanReplayOptions& o = P().options;
  if (CanReplay_Rejected(o.reject, f.id, f.tx)) return;
  int bus = -1;
  for (int i = 0; i < 4 && bus < 0; ++i)
    if (o.bus1[i] && o.bus1[i] == f.channel) bus = 0;
  for (int i = 0; i < 4 && bus < 0; ++i)
    if (o.bus2[i] && o.bus2[i] == f.channel) bus = 1;
  if (bus < 0) return;
  CanMessage m{};
  m.id = (f.id & CAN_ID_MASK_29) | (f.extended ? CAN_ID_EXTENDED : 0u) | (uint32_t(bus) << CAN_ID_BUS_SHIFT);
  m.length = uint8_t(f.length);
  std::memcpy(m.data, f.data, 8);
  m.flags = CAN_FLAG_FRAME;
  UCAN_InjectFrame(&m);
  if (o.sendToCan && bus == 0) {
    void (*txHook)(const CanMessage*) = UCAN_TxHook;
    if (o.dontShow) UCAN_TxHook = nullptr;
    UCAN_Transmit(0, &m);
    UCAN_TxHook = txHook;
  }
}

double Now() { return double(Clock_Micros()) / 1e6; }

void EndOfFile() {
  P().firstFileTime = CANREPLAY_UNSET;
  P().frame.time = CANREPLAY_UNSET;
  P().pcStartTime = CANREPLAY_UNSET;
  BFILE_Seek(&P().file, P().firstFramePos, 0);
  if (!P().options.loopMode) P().state = CANREPLAY_PAUSED;
}

void FormatSeconds(double v, char* out, int size, const char* suffix) {
  std::snprintf(out, size_t(size), "%.1f%s", v, suffix);
}

}  // namespace

uint32_t ASC_ParseHex(const char** cursor) {
  const char* p = *cursor;
  p = SkipBlanks(p);
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint32_t v = 0;
  ParseUnsigned(p, 16, &v);
  *cursor = p;
  return v;
}

void CanReplay_CloseFile() {
  if (P().fileOpen) BFILE_Close(&P().file);
  P().fileOpen = 0;
}

int CanReplay_OpenLogFile(const char* name) {
  if (!name) return 0;
  if (CanReplay_ShowNameHook) CanReplay_ShowNameHook(name);
  StrCopyBounded(P().fileName, name, sizeof P().fileName);
  CanReplay_CloseFile();
  P().format = 0;
  P().base = 16;
  P().relative = 0;
  P().pending = 0;
  P().error[0] = 0;
  ResetPacing();
  if (!BFILE_Open(&P().file, name, BFILE_O_RDONLY)) {
    LogOpenError(name, int(P().file.last_error));
    std::snprintf(P().error, sizeof P().error, "Cannot open \"%s\" .", name);
    return 0;
  }
  P().fileOpen = 1;
  P().fileSize = BFILE_Seek(&P().file, 0, 2);
  BFILE_Seek(&P().file, 0, 0);
  P().firstFramePos = -1;
  char line[kLine + 1];
  bool ended = false, overlong;
  for (;;) {
    int32_t lineStart = FilePos();
    if (ReadLine(line, &overlong) < 0) break;
    const char* p = line;
    if (line[0] == ';') {
      if (!P().format) P().format = 'p';
      if (P().format == 'p') P().firstFramePos = FilePos();
      continue;
    }
    if (P().format == 'p') {
      P().relative = 0;
      P().firstFramePos = lineStart;
      ended = true;
      break;
    }
    bool keyword = false;
    for (;;) {
      p = SkipBlanks(p);
      if (Match(p, "date ")) {
        if (!P().format) P().format = 'v';
        keyword = true;
        break;
      }
      if (Match(p, "base ")) {
        p = SkipBlanks(p);
        if (Match(p, "hex")) P().base = 16;
        else if (Match(p, "dec")) P().base = 10;
        P().format = 'v';
        keyword = true;
        continue;
      }
      if (Match(p, "timestamps ")) {
        if (!P().format) P().format = 'v';
        p = SkipBlanks(p);
        if (Match(p, "relative")) P().relative = 1;
        else if (Match(p, "absolute")) P().relative = 0;
        keyword = true;
        continue;
      }
      break;
    }
    if (keyword || P().format != 'v') continue;
    // Writers indent the time of a frame line: blanks are skipped first.
    p = line;
    p = SkipBlanks(p);
    if (Match(p, "Begin ")) {
      P().firstFramePos = FilePos();
      ended = true;
      break;
    }
    if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-') {
      P().firstFramePos = lineStart;
      ended = true;
      break;
    }
  }
  // A file without one frame line (no frame section, random bytes) would play
  // nothing without a word: it is refused.
  bool anyFrame = false;
  if (ended) {
    BFILE_Seek(&P().file, P().firstFramePos, 0);
    anyFrame = CanReplay_ReadNextFrame() != 0;
    P().pending = 0;
    ResetPacing();
  }
  if (!anyFrame) {
    std::snprintf(P().error, sizeof P().error, "No CAN frame found in \"%s\" .", name);
    CanReplay_CloseFile();
    return 0;
  }
  BFILE_Seek(&P().file, P().firstFramePos, 0);
  if (CanReplay_ShowWindowHook && !CanReplay_ShowWindowHook()) {
    CanReplay_CloseFile();
    return 0;
  }
  return 1;
}

int CanReplay_ReadNextFrame() {
  if (!P().fileOpen) return 0;
  char line[kLine + 1];
  bool overlong;
  while (ReadLine(line, &overlong) >= 0) {
    if (overlong) continue;
    if (P().format == 'v' && ReadAscFrame(line)) return 1;
    if (P().format == 'p' && ReadTraceFrame(line)) return 1;
  }
  return 0;
}

bool CanReplay_TimerTick() {
  P().timerTicks.fetch_add(1);
  bool expected = true;
  return P().mayPost.compare_exchange_strong(expected, false);
}

// Every due frame goes out in the step, up to kFramesPerStep: a log faster
// than the 5 ms steps plays at its own pace, and frames of one time stamp go
// out together. A frame not yet due stays read and waits for a later step.
int CanReplay_Step() {
  P().stepCounter = (P().stepCounter + 1) & 0x7FFF;
  ++P().postedSteps;
  if (P().fileOpen && P().state == CANREPLAY_PLAYING) {
    double now = Now();
    if (!IsSet(P().pcStartTime)) P().pcStartTime = now;
    for (int played = 0; played < kFramesPerStep;) {
      if (!P().pending) {
        if (!CanReplay_ReadNextFrame()) {
          EndOfFile();
          break;
        }
        if (!IsSet(P().firstFileTime)) {
          P().firstFileTime = P().frame.time;
          P().pcStartTime = now;
        }
        if (!IsSet(P().refFileTime)) P().refFileTime = P().frame.time;
        // The frame is due its file-time distance after the previous one.
        if (IsSet(P().dueTime)) P().dueTime += P().frame.time - P().refFileTime;
        P().refFileTime = P().frame.time;
      }
      if (IsSet(P().firstFileTime) && IsSet(P().frame.time))
        P().lateness = (P().frame.time - P().firstFileTime) - (now - P().pcStartTime);
      if (!IsSet(P().dueTime)) P().dueTime = now;
      // More than 0.2 s behind: the schedule is re-based instead of caught up.
      if (P().dueTime < now - kRebaseSeconds) P().dueTime = now;
      // The clock counts microseconds: a due time within one is reached.
      if (P().dueTime > now + 1e-6) break;
      Deliver(P().frame);
      if (P().frame.channel >= 1 && P().frame.channel <= 4) ++P().played[P().frame.channel];
      P().pending = 0;
      ++played;
      now = Now();
    }
  }
  P().mayPost.store(true);
  return (P().stepCounter % 32) == 0;
}

void CanReplay_View(int trackMax, CanReplayView* v) {
  int32_t pos = P().fileOpen ? FilePos() : 0;
  int32_t size = P().fileSize;
  double frac = size > 0 ? double(pos) / double(size) : 0.0;
  int track = int(double(trackMax) * frac);
  v->trackPos = track > trackMax ? trackMax : (track < 0 ? 0 : track);
  std::snprintf(v->pos, sizeof v->pos, "%d kB", int(pos / 1024));
  if (IsSet(P().lateness) && P().lateness < -1.0)
    FormatSeconds(-P().lateness, v->time, sizeof v->time, " sec TOO LATE");
  else
    FormatSeconds(IsSet(P().frame.time) ? P().frame.time : 0.0, v->time, sizeof v->time, " sec");
  static const char* const kCaptions[] = {"Logfile Player STOPPED", "Logfile PLAYING", "Logfile REWINDING",
                                          "Logfile PAUSED"};
  int s = P().state >= 0 && P().state <= 3 ? P().state : 0;
  StrCopyBounded(v->caption, kCaptions[s], sizeof v->caption);
  v->captionChanged = P().shownState != P().state;
  P().shownState = P().state;
}

int CanReplay_Play() {
  // The frames go to the simulator through the CAN layer: without a usable
  // interface nothing would arrive.
  if (!CanIntf_RequireUsable("Logfile Replay")) return 0;
  P().state = CANREPLAY_PLAYING;
  if (!P().fileOpen && static_cast<unsigned char>(P().fileName[0]) > ' ') {
    char name[512];
    StrCopyBounded(name, P().fileName, sizeof name);
    CanReplay_OpenLogFile(name);
  }
  return 1;
}

void CanReplay_Stop() {
  P().state = CANREPLAY_STOPPED;
  P().pending = 0;
}

void CanReplay_Rewind() {
  if (!P().fileOpen) return;
  BFILE_Seek(&P().file, P().firstFramePos, 0);
  P().pending = 0;  // a frame read before the rewind is not played after it
  P().frame.time = CANREPLAY_UNSET;
  P().pcStartTime = CANREPLAY_UNSET;
  P().dueTime = CANREPLAY_UNSET;
}

void CanReplay_ParseChannels(const char* text, int channels[4], int firstDefault) {
  char buf[81];
  StrCopyBounded(buf, text ? text : "", sizeof buf);
  const char* p = buf;
  for (int i = 0; i < 4; ++i) {
    p = SkipBlanks(p);
    uint32_t v = 0;
    bool got;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      p += 2;
      got = ParseUnsigned(p, 16, &v);
    } else {
      got = ParseUnsigned(p, 10, &v);
    }
    channels[i] = got ? int(v) : (i == 0 ? firstDefault : 0);
    p = SkipBlanks(p);
    if (*p == ',') ++p;
  }
}

void CanReplay_FormatChannels(const int channels[4], char* out, int size) {
  out[0] = 0;
  for (int i = 0; i < 4; ++i) {
    if (!channels[i]) continue;
    char item[16];
    std::snprintf(item, sizeof item, "%s%d", out[0] ? "," : "", channels[i]);
    std::strncat(out, item, size_t(size) - std::strlen(out) - 1);
  }
}

bool CanReplay_Rejected(const char* list, uint32_t id, bool tx) {
  const char* p = list ? list : "";
  for (;;) {
    p = SkipBlanks(p);
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      p += 2;
      uint32_t v;
      if (!ParseUnsigned(p, 16, &v)) return false;
      if (v == id) return true;
    } else if (Match(p, "Rx")) {
      if (!tx) return true;
    } else if (Match(p, "Tx")) {
      if (tx) return true;
    } else {
      return false;
    }
    p = SkipBlanks(p);
    if (*p != ',') return false;
    ++p;
  }
}

void CanReplay_ResetModule() {
  CanReplay_CloseFile();
  CanReplay_ShowNameHook = nullptr;
  CanReplay_ShowWindowHook = nullptr;
  CanReplayPlayer& p = P();
  p.fileName[0] = 0;
  p.error[0] = 0;
  p.fileSize = 0;
  p.firstFramePos = -1;
  p.format = 0;
  p.base = 16;
  p.relative = 0;
  p.state = CANREPLAY_STOPPED;
  p.frame = CanReplayFrame{};
  p.pending = 0;
  ResetPacing();
  for (auto& n : p.played) n = 0;
  p.options = CanReplayOptions{};
  p.options.loopMode = 1;
  p.options.bus1[0] = 1;
  p.options.bus2[0] = 2;
  p.mayPost.store(true);
  p.timerTicks.store(0);
  p.postedSteps = 0;
  p.stepCounter = 0;
  p.shownState = -1;
}

namespace {
struct InitPlayer {
  InitPlayer() { CanReplay_ResetModule(); }
} g_initPlayer;
}  // namespace

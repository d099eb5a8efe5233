// The CAN message generator without its window.
#include "can/can_sim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/appl_data.h"
#include "base/buffered_file.h"
#include "model/can_signal.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "platform/regular_file.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "can/can_intf_settings.h"
#include "can/can_trace.h"

// Shared by the functions below through S(). Signals 0 to count - 1 are live; the message slots
// are derived from them, so adding, removing or loading signals also clears the slots.
CanSimState CanSim;
int (*CanSim_ShowWindowHook)() = nullptr;
void (*CanSim_CloseWindowHook)() = nullptr;

namespace {

constexpr const char* kDefaultFile = "CANsimulatorConfig.csv";
constexpr int kLine = 1023;
constexpr int kColumns = 13;
constexpr uint8_t kSimulatedRx = 132;  // trace kind: a simulated received frame

CanSimState& S() { return CanSim; }

// The zeros matter: a cycle of 0 keeps the signal from being sent, and equal minimum and maximum
// switch the limits off.
void DefaultSignal(CanSimSignal* s) {
  std::memset(s, 0, sizeof *s);
  s->numBits = 8;
  s->byteOrder = 'I';
  s->dataType = 'U';
  s->factor = 1.0;
}

void Field(std::string& out, const char* text) {
  // Commas, quotes, line breaks and outer blanks need quoting. The text a,"b is written as
  // "a,""b".
  bool quote = std::strpbrk(text, ",\"\r\n") != nullptr || (text[0] == ' ') ||
               (text[0] && text[std::strlen(text) - 1] == ' ');
  if (!out.empty()) out += ',';
  if (!quote) {
    out += text;
    return;
  }
  out += '"';
  for (const char* p = text; *p; ++p) {
    if (*p == '"') out += '"';
    // A line break becomes a blank because CanSim_Load reads one signal per line, even inside
    // quotes.
    out += (*p == '\r' || *p == '\n') ? ' ' : *p;
  }
  out += '"';
}

// 17 significant digits bring a double back unchanged when the text is read again.
std::string Number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Splits an RFC 4180 line into at most max fields; the number of fields.
int SplitCsv(const char* line, std::string fields[], int max) {
  int n = 0;
  const char* p = line;
  for (;;) {
    std::string f;
    if (*p == '"') {
      ++p;
      for (; *p; ++p) {
        if (*p == '"') {
          if (p[1] == '"') {
            f += '"';
            ++p;
          } else {
            // The closing quote ends the field; stray text between it and the next comma is
            // dropped.
            ++p;
            break;
          }
        } else {
          f += *p;
        }
      }
      while (*p && *p != ',') ++p;
    } else {
      while (*p && *p != ',') f += *p++;
    }
    // Fields beyond max are counted but not stored, so the result can exceed max.
    if (n < max) fields[n] = f;
    ++n;
    if (*p != ',') break;
    ++p;
  }
  return n;
}

double ToDouble(const std::string& s) { return std::strtod(s.c_str(), nullptr); }
// Base 0 lets a prefix choose the base: "0x10" gives 16. Text without a number gives 0.
long long ToInt(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 0); }

// The slot of a message identifier, made when missing; -1 when all 64 are taken.
int SlotOf(uint32_t id) {
  // The whole table is searched before a free slot is taken, so an identifier never gets a second
  // slot.
  for (int i = 0; i < CANSIM_MAX_MESSAGES; ++i)
    if (S().slot[i].used && S().slot[i].msg.id == id) return i;
  for (int i = 0; i < CANSIM_MAX_MESSAGES; ++i)
    if (!S().slot[i].used) {
      CanSimMessageSlot& s = S().slot[i];
      s = CanSimMessageSlot{};
      s.used = 1;
      s.msg.id = id;
      return i;
    }
  return -1;
}

}  // namespace

// Puts the configuration beside the settings file: "/a/b/x.ini" gives
// "/a/b/CANsimulatorConfig.csv". Without a slash the bare name is used, relative to the working
// directory.
void CanSim_DefaultFilePath(char* out, int size) {
  const char* settings = SettingsFilePath;
  const char* slash = std::strrchr(settings, '/');
  if (!slash) {
    StrCopyBounded(out, kDefaultFile, size);
    return;
  }
  std::snprintf(out, size_t(size), "%.*s/%s", int(slash - settings), settings, kDefaultFile);
}

// Also forgets payloads, lengths and send times. The next CanSim_SendStep rebuilds the slots it
// needs and treats their messages as due at once.
void CanSim_ClearMessages() {
  for (auto& s : S().slot) s = CanSimMessageSlot{};
}

void CanSim_Init() {
  S().count = 0;
  for (auto& s : S().signal) DefaultSignal(&s);
  CanSim_ClearMessages();
  char path[512];
  CanSim_DefaultFilePath(path, sizeof path);
  StrCopyBounded(S().fileName, path, sizeof S().fileName);
  // Only a regular file: a FIFO in its place must not hold up the start.
  const int fd = OpenRegularFile(path, O_RDONLY);
  // The descriptor only serves as the test; CanSim_Load opens the file again by name. If the test
  // fails, the table stays empty.
  if (fd >= 0) {
    ::close(fd);
    CanSim_Load(path);
  }
  S().initialised = 1;
}

int CanSim_ShowWindow() { return CanSim_ShowWindowHook ? CanSim_ShowWindowHook() : 0; }

void CanSim_CloseWindow() {
  if (CanSim_CloseWindowHook) CanSim_CloseWindowHook();
}

// Recomputes the signals that have an expression, except the one at index skip; the others keep
// their value. Results are stored one by one in table order, and 1 is returned when at least one
// differs from before.
int CanSim_Evaluate(int skip) {
  int changed = 0;
  // Remembered before the switch to the silent context and handed back after the loop.
  uint8_t previous = CurrentMessageSource;
  Interp_SetContext(IC_SILENT);
  for (int i = 0; i < S().count; ++i) {
    if (i == skip || !S().signal[i].expression[0]) continue;
    // The evaluator gets a local pointer to move, so the stored expression stays as it is.
    const char* p = S().signal[i].expression;
    double v = Eval_NumberAtPtr(&p);
    if (v != S().signal[i].value) {
      S().signal[i].value = v;
      changed = 1;
    }
  }
  Interp_SetContext(previous);
  return changed;
}

// Turns the physical value into field bits: limit, remove offset and factor, round, clamp to the
// field, mask. With value 25.3, offset -40 and factor 0.5 the quotient is 130.6, so the raw value
// is 131.
uint64_t CanSim_RawValue(const CanSimSignal& s) {
  double v = s.value;
  if (s.minValue < s.maxValue) {
    if (v < s.minValue) v = s.minValue;
    if (v > s.maxValue) v = s.maxValue;
  }
  // A factor of 0 counts as 1, which avoids a division by zero.
  double factor = s.factor != 0.0 ? s.factor : 1.0;
  double scaled = std::nearbyint((v - s.offset) / factor);
  int bits = s.numBits < 1 ? 1 : (s.numBits > 64 ? 64 : s.numBits);
  // Shifting a 64-bit value by 64 is undefined, so the full width has its own case.
  uint64_t mask = bits == 64 ? ~0ull : ((1ull << bits) - 1);
  // Clamp to the field's range so a value never wraps into another one.
  if (s.dataType == 'S') {
    // Eight bits allow -128 to 127; the mask below then turns -1 into 0xFF.
    double lo = -std::ldexp(1.0, bits - 1), hi = std::ldexp(1.0, bits - 1) - 1;
    if (scaled < lo) scaled = lo;
    if (scaled > hi) scaled = hi;
    return uint64_t(int64_t(scaled)) & mask;
  }
  double hi = std::ldexp(1.0, bits) - 1;
  if (scaled < 0) scaled = 0;
  if (scaled > hi) scaled = hi;
  // For 64 bits the upper bound rounds to 2^64 as a double, which no uint64_t can hold; that case
  // returns all ones without a conversion.
  return bits == 64 && scaled >= 1.8446744073709552e19 ? ~0ull : uint64_t(scaled) & mask;
}

void CanSim_PlaceSignal(uint8_t payload[8], const CanSimSignal& s, uint64_t raw) {
  int bits = s.numBits < 1 ? 1 : (s.numBits > 64 ? 64 : s.numBits);
  // A start bit outside the eight bytes leaves the payload untouched.
  if (s.lsbPos < 0 || s.lsbPos > 63) return;
  if (s.byteOrder != 'M') {
    CanSignalInsert(payload, 'U', 'I', int16_t(bits), int16_t(s.lsbPos), raw);
    return;
  }
  // Motorola: from the least significant bit upwards inside a byte, then on
  // into the byte before it.
  int byte = s.lsbPos / 8, bit = s.lsbPos % 8;
  // With lsbPos 8, 12 bits and raw 0xABC, byte 1 receives 0xBC and the low half of byte 0 receives
  // 0xA. Zero bits are cleared explicitly because the slot still holds the previous step's
  // payload. Bits that would run past byte 0 are dropped.
  for (int i = 0; i < bits; ++i) {
    if (byte < 0) break;
    uint8_t m = uint8_t(1u << bit);
    if ((raw >> i) & 1u) payload[byte] |= m;
    else payload[byte] &= uint8_t(~m);
    if (++bit == 8) {
      bit = 0;
      --byte;
    }
  }
}

int CanSim_Run() {
  // Simulated or sent, the messages travel through the CAN layer.
  if (!CanIntf_RequireUsable("CAN Message Generator / Bus Simulator")) return 0;
  // This only raises the flag; CanSim_SendStep does the sending and does not look at it.
  S().running = 1;
  return 1;
}

void CanSim_Stop() { S().running = 0; }

// Works in two passes: signals are packed into their message slots, then each message whose cycle
// has elapsed goes out. Cycle times are first set to 0, so a message whose signals have all
// stopped keeps its slot but is not sent. Returns the number of messages that were due.
int CanSim_SendStep(int simulate, int transmit) {
  // Pack every signal into the slot of its message.
  for (auto& slot : S().slot)
    if (slot.used) slot.cycleMs = 0;
  for (int i = 0; i < S().count; ++i) {
    const CanSimSignal& s = S().signal[i];
    if (s.txCycleMs <= 0) continue;
    int k = SlotOf(s.messageId);
    // With all 64 slots taken, signals of further identifiers are left out.
    if (k < 0) continue;
    CanSimMessageSlot& slot = S().slot[k];
    CanSim_PlaceSignal(slot.msg.data, s, CanSim_RawValue(s));
    // Bytes needed to carry the signal. Intel with lsbPos 4 and 12 bits gives 23 / 8 = 2; for
    // Motorola the least significant bit lies in the last byte. The message takes the largest need
    // of its signals.
    int end = (s.byteOrder == 'M') ? s.lsbPos / 8 + 1 : (s.lsbPos + s.numBits + 7) / 8;
    if (end > 8) end = 8;
    if (slot.msg.length < end) slot.msg.length = uint8_t(end);
    // The shortest cycle wins: signals at 100 ms and 20 ms send the whole message every 20 ms.
    if (!slot.cycleMs || s.txCycleMs < slot.cycleMs) slot.cycleMs = s.txCycleMs;
  }
  uint64_t now = Clock_Micros();
  int handled = 0;
  for (auto& slot : S().slot) {
    if (!slot.used || slot.cycleMs <= 0) continue;
    // A message not sent before is due at once.
    if (slot.sent && now - slot.lastMicros < uint64_t(slot.cycleMs) * 1000u) continue;
    slot.sent = 1;
    // The next cycle counts from this step, not from the planned time, so a late step causes no
    // burst of catch-up frames.
    slot.lastMicros = now;
    CanMessage m = slot.msg;
    if (simulate) {
      // The counter advances even when the trace is off, and trace and injected frame belong to
      // the same count.
      int32_t count = ++RxFrameCounter;
      if (MsgLogSwitch.showRxFrames) FormatCanFrameTrace(kSimulatedRx, &m, count);
      UCAN_InjectCountedFrame(&m);
    }
    if (transmit) {
      CanMessage t = m;
      UCAN_Transmit(UCAN_BusIndex(t), &t);
    }
    // Counted even when simulate and transmit are both 0; the cycle has restarted then too.
    ++handled;
  }
  return handled;
}

// Returns the new index, or -1 when the table is full. The signal is not sent until it gets a
// positive cycle time.
int CanSim_AddSignal(const char* name, const char* expression) {
  if (S().count >= CANSIM_MAX_SIGNALS) return -1;
  CanSimSignal& s = S().signal[S().count];
  DefaultSignal(&s);
  StrCopyBounded(s.name, name ? name : "", sizeof s.name);
  StrCopyBounded(s.expression, expression ? expression : "", sizeof s.expression);
  CanSim_ClearMessages();
  return S().count++;
}

// Later signals move down one place, so their indices change: removing 1 of 4 moves 2 and 3 to 1
// and 2, and entry 3 returns to defaults.
void CanSim_RemoveSignal(int index) {
  if (index < 0 || index >= S().count) return;
  for (int i = index; i + 1 < S().count; ++i) S().signal[i] = S().signal[i + 1];
  --S().count;
  DefaultSignal(&S().signal[S().count]);
  CanSim_ClearMessages();
}

void CanSim_RemoveAll() {
  S().count = 0;
  for (auto& s : S().signal) DefaultSignal(&s);
  CanSim_ClearMessages();
}

int CanSim_CopyVariable(const char* name) {
  if (!name || !name[0]) return -1;
  const EEP_VarDef* vars = APPL_VarDefs();
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i) {
    if (!VarSlotInUse(vars[i])) continue;
    char varName[sizeof vars[i].Name + 1];
    StrCopyBounded(varName, vars[i].Name, sizeof varName);
    if (std::strcmp(varName, name) != 0) continue;
    // The variable's name doubles as the expression, so CanSim_Evaluate follows the variable.
    int k = CanSim_AddSignal(varName, varName);
    // Only a real range is copied; otherwise the signal stays unlimited.
    if (k >= 0 && vars[i].MinValue < vars[i].MaxValue) {
      S().signal[k].minValue = vars[i].MinValue;
      S().signal[k].maxValue = vars[i].MaxValue;
    }
    return k;
  }
  return -1;
}

// Names already in the table are skipped, so a repeated call adds only what is new.
int CanSim_CopyAllVariables() {
  const EEP_VarDef* vars = APPL_VarDefs();
  int added = 0;
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i) {
    if (!VarSlotInUse(vars[i])) continue;
    char varName[sizeof vars[i].Name + 1];
    StrCopyBounded(varName, vars[i].Name, sizeof varName);
    bool present = false;
    for (int k = 0; k < S().count && !present; ++k) present = std::strcmp(S().signal[k].name, varName) == 0;
    if (!present && CanSim_CopyVariable(varName) >= 0) ++added;
  }
  return added;
}

// A value of 0 or less stops the sending of all current signals.
void CanSim_SetAllCycles(int32_t ms) {
  for (int i = 0; i < S().count; ++i) S().signal[i].txCycleMs = ms;
  CanSim_ClearMessages();
}

// The column order must match CanSim_ParseLine, which reads fields by position.
void CanSim_FormatLine(const CanSimSignal& s, char* out, int size) {
  std::string line;
  char id[24];
  std::snprintf(id, sizeof id, "0x%X", unsigned(s.messageId));
  Field(line, s.name);
  Field(line, Number(s.value).c_str());
  Field(line, s.expression);
  Field(line, std::to_string(s.txCycleMs).c_str());
  Field(line, id);
  Field(line, std::to_string(s.lsbPos).c_str());
  Field(line, std::to_string(s.numBits).c_str());
  Field(line, s.byteOrder == 'M' ? "Motorola" : "Intel");
  Field(line, s.dataType == 'S' ? "signed" : "unsigned");
  Field(line, Number(s.factor).c_str());
  Field(line, Number(s.offset).c_str());
  Field(line, Number(s.minValue).c_str());
  Field(line, Number(s.maxValue).c_str());
  StrCopyBounded(out, line.c_str(), size);
}

int CanSim_ParseLine(const char* line, CanSimSignal* s) {
  std::string f[kColumns];
  int n = SplitCsv(line, f, kColumns);
  // A short line is refused before the signal is touched; columns after the thirteenth are
  // ignored.
  if (n < kColumns) return 0;
  DefaultSignal(s);
  StrCopyBounded(s->name, f[0].c_str(), sizeof s->name);
  s->value = ToDouble(f[1]);
  StrCopyBounded(s->expression, f[2].c_str(), sizeof s->expression);
  s->txCycleMs = int32_t(ToInt(f[3]));
  s->messageId = uint32_t(std::strtoul(f[4].c_str(), nullptr, 0));
  s->lsbPos = int32_t(ToInt(f[5]));
  s->numBits = int32_t(ToInt(f[6]));
  // The first letter decides, and an empty field means Intel.
  s->byteOrder = (f[7][0] == 'M' || f[7][0] == 'm') ? 'M' : 'I';
  s->dataType = (f[8][0] == 's' || f[8][0] == 'S') ? 'S' : 'U';
  s->factor = ToDouble(f[9]);
  s->offset = ToDouble(f[10]);
  s->minValue = ToDouble(f[11]);
  s->maxValue = ToDouble(f[12]);
  return 1;
}

// Replaces the whole table. A refused line does not advance the index, so the next line reuses its
// entry. If the file cannot be opened, the table ends up empty and the result is 0.
int CanSim_Load(const char* fileName) {
  BufferedFile* file = new BufferedFile{};
  int taken = 0;
  if (fileName && BFILE_Open(file, fileName, BFILE_O_RDONLY)) {
    char line[kLine + 1];
    while (taken < CANSIM_MAX_SIGNALS && BFILE_ReadLine(file, line, kLine) >= 0)
      if (CanSim_ParseLine(line, &S().signal[taken])) ++taken;
    BFILE_Close(file);
  }
  delete file;
  CanSim_ClearMessages();
  S().count = taken;
  for (int i = taken; i < CANSIM_MAX_SIGNALS; ++i) DefaultSignal(&S().signal[i]);
  return taken > 0;
}

int CanSim_Save(const char* fileName) {
  if (!fileName) return 0;
  BufferedFile* file = new BufferedFile{};
  int ok = BFILE_Create(file, fileName, BFILE_CREATE_REPLACE);
  if (ok) {
    char line[kLine + 1];
    for (int i = 0; i < S().count && i < CANSIM_MAX_SIGNALS; ++i) {
      CanSim_FormatLine(S().signal[i], line, sizeof line);
      // A failed write turns the result to 0, but the remaining lines are still attempted; the
      // close counts as well.
      ok &= BFILE_Write(file, line, int32_t(std::strlen(line)));
      ok &= BFILE_Write(file, "\r\n", 2);
    }
    ok &= BFILE_Close(file);
  }
  delete file;
  return ok;
}

// Leaves the bare file name and loads nothing; CanSim_Init sets the full path and reads the
// configuration.
void CanSim_ResetModule() {
  CanSim_RemoveAll();
  S().running = 0;
  StrCopyBounded(S().fileName, kDefaultFile, sizeof S().fileName);
  S().tableUpdate = 0;
  S().initialised = 0;
  CanSim_ShowWindowHook = nullptr;
  CanSim_CloseWindowHook = nullptr;
}

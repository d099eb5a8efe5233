#include "runtime/ph_w04.h"

#include <cstdio>
#include <cstring>

#include "model/common_text.h"

EvalResult InterpPrimaryResult = {0, 0.0};
EvalResult InterpSumResult = {0, 0.0};
char InterpStringBuffer[129] = "";

namespace {
bool StartsWithPrefix(const char* p) {
  return *p == '$' || *p == '#' || *p == '%' || (p[0] == '0' && p[1] == 'x');
}

// A quoted string at p: moves behind it, copies at most capacity characters.
const char* ReadQuoted(const char* p, char* buffer, int capacity) {
  int n = 0;
  p++;
  while (uint8_t(*p) >= ' ' && *p != '"') {
    char c = *p++;
    if (c == '\\' && (*p == '"' || *p == '\\')) c = *p++;
    if (buffer && n < capacity) buffer[n++] = c;
  }
  if (*p == '"') p++;
  if (buffer && capacity >= 0) buffer[n] = 0;
  return p;
}
}  // namespace

int Scan_SkipBlanks() {
  if (!Interp.scan_cursor) return 0;
  while (*Interp.scan_cursor == ' ') Interp.scan_cursor++;
  return uint8_t(*Interp.scan_cursor);
}

int32_t CalcSum(uint8_t flags) {
  if (!Interp.scan_cursor) return 0;
  Scan_SkipBlanks();
  if (*Interp.scan_cursor == '"') {
    Interp.scan_cursor = ReadQuoted(Interp.scan_cursor, InterpStringBuffer, 128);
    InterpSumResult.type = 3;
    return 0;
  }
  const char* before = Interp.scan_cursor;
  int32_t v = Scan_ParseInteger(flags & 0x03);
  InterpSumResult.type = Interp.scan_cursor == before ? 0 : 1;
  InterpSumResult.value = v;
  return v;
}

double CalcSumAsFloat(uint8_t flags) {
  if (!Interp.scan_cursor) return 0.0;
  Scan_SkipBlanks();
  const char* p = Interp.scan_cursor;
  if (*p == '-' || *p == '+') p++;
  if (StartsWithPrefix(p) || *p == '"') return double(CalcSum(flags));
  return Scan_ParseFloat();
}

uint32_t CalcColour(uint8_t flags) {
  static const char* const names[] = {"black", "blue", "green", "cyan", "red", "magenta", "yellow", "white"};
  if (!Interp.scan_cursor) return 0;
  Scan_SkipBlanks();
  const char* p = Interp.scan_cursor;
  for (uint32_t i = 0; i < 8; i++) {
    size_t n = std::strlen(names[i]);
    if (std::strncmp(p, names[i], n) == 0) {
      Interp.scan_cursor = p + n;
      return i;
    }
  }
  if (std::strncmp(p, "rgb(", 4) == 0) {
    Interp.scan_cursor = p + 4;
    uint32_t c[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++) {
      c[i] = uint32_t(CalcSum(flags));
      Scan_SkipBlanks();
      if (*Interp.scan_cursor == (i < 2 ? ',' : ')')) Interp.scan_cursor++;
    }
    return c[0] | (c[1] << 8) | (c[2] << 16) | 0x80000000u;
  }
  if (*p == '#' && p[1] >= '0' && p[1] <= '9') {
    p++;
    uint32_t d[3] = {0, 0, 0};
    for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; i++, p++) d[i] = uint32_t(*p - '0') > 7 ? 7 : uint32_t(*p - '0');
    Interp.scan_cursor = p;
    return d[0] | (d[1] << 3) | (((3 * d[2] + 3) / 7) << 6) | 0x10000u;
  }
  int32_t v = CalcSum(flags);
  if (v == -2) return 0x400000FEu;
  if (v == -1) return 0x400000FFu;
  return uint32_t(v);
}

const char* Fmt_ColourValue(uint32_t code) {
  static char text[16];
  if (code == 0x400000FFu) return "-1";
  if (code == 0x400000FEu) return "-2";
  if (code & 0x10000u) {
    static const int blue[4] = {0, 2, 4, 7};
    std::snprintf(text, sizeof text, "#%u%u%d", code & 7u, (code >> 3) & 7u, blue[(code >> 6) & 3u]);
    return text;
  }
  std::snprintf(text, sizeof text, "%u", code & 0xFFu);
  return text;
}

int Scan_ParseStringOrName(char* buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  if (!Interp.scan_cursor) return 0;
  Scan_SkipBlanks();
  const char* p = Interp.scan_cursor;
  if (*p == '"') {
    Interp.scan_cursor = ReadQuoted(p, buffer, capacity);
    return 1;
  }
  int n = 0;
  for (;;) {
    uint8_t c = uint8_t(*p);
    bool word = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '%' ||
                c == 176 || c == 248;
    if (!word) break;
    if (buffer && n < capacity) buffer[n++] = char(c);
    p++;
  }
  if (buffer && capacity > 0) buffer[n] = 0;
  bool any = p != Interp.scan_cursor;
  Interp.scan_cursor = p;
  return any ? 1 : 0;
}

uint32_t Scan_ParseUnsigned(int radix) {
  if (!Interp.scan_cursor) return 0;
  Scan_SkipBlanks();
  if (*Interp.scan_cursor == '-' || *Interp.scan_cursor == '+') return 0;
  return uint32_t(Scan_ParseInteger(radix == 16 ? 0x01 : radix == 2 ? 0x02 : 0));
}

int Scan_ParseDateTime(RtcDate* date, RtcTime* time) {
  int ok = 1;
  date->year = Scan_ParseInteger(0);
  if (*Interp.scan_cursor == '-') Interp.scan_cursor++; else ok = 0;
  date->month = uint8_t(Scan_ParseInteger(0));
  if (*Interp.scan_cursor == '-') Interp.scan_cursor++; else ok = 0;
  date->day = uint8_t(Scan_ParseInteger(0));
  if (*Interp.scan_cursor == ' ' || *Interp.scan_cursor == 'T') {
    Interp.scan_cursor++;
    time->hour = uint8_t(Scan_ParseInteger(0));
    if (*Interp.scan_cursor == ':') Interp.scan_cursor++; else ok = 0;
    time->minute = uint8_t(Scan_ParseInteger(0));
    time->second = 0;
    if (*Interp.scan_cursor == ':') {
      Interp.scan_cursor++;
      time->second = uint8_t(Scan_ParseInteger(0));
    }
  }
  return ok;
}

void APPL_RestartProtocols(int32_t) {}

char APPL_PendingErrorText[1024] = "";

uint8_t InterpErrorCode = 0;
PendingValue InterpPending = {0, -3.0e37, nullptr, 0};
uint8_t InterpContext = 0;
int32_t InterpLastVariable = -1;
int32_t APPL_MarkVarLinesCount = 0;
uint8_t APPL_Tick100Counter = 0;
int32_t CanDbRxTimeoutSetting = 0;

int32_t CalcArg(uint8_t flags) {
  int32_t v = CalcSum(flags);
  InterpPrimaryResult = InterpSumResult;
  if (InterpPrimaryResult.type == 0) InterpPrimaryResult.type = 15;
  return v;
}

int Interp_SelectConditionalText(char* buffer, int capacity) { return Scan_ParseStringOrName(buffer, capacity); }

int Scan_ParseDataBytes(uint8_t* destination, int capacity) {
  int n = 0;
  while (n < capacity) {
    Scan_SkipBlanks();
    const char* before = Interp.scan_cursor;
    int32_t v = Scan_ParseInteger(0x01);
    if (Interp.scan_cursor == before) break;
    destination[n++] = uint8_t(v);
    Scan_SkipBlanks();
    if (*Interp.scan_cursor != ',') break;
    Interp.scan_cursor++;
  }
  return n;
}

void APPL_MarkVarLinesChanged(int) { APPL_MarkVarLinesCount++; }

uint8_t InterpExecFlagsSeen[16];
int32_t InterpExecCount = 0;
int32_t InterpGeneratingPreview = 0;

int Interp_ExecCommandLine(uint8_t flags) {
  if (InterpExecCount < 16) InterpExecFlagsSeen[InterpExecCount] = flags;
  InterpExecCount++;
  InterpErrorCode = 0;
  if (Interp.scan_cursor) Interp.scan_cursor += std::strlen(Interp.scan_cursor);
  return 1;
}

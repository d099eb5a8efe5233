#include "runtime/ph_w08.h"

#include <cstdio>
#include <cstring>

#include "model/appl_data.h"
#include "model/common_text.h"

EvalResult Eval = {0, 0, 0.0f, 0.0, "", 0, 0, -1, -1, -1, 0};
FmtOutput Fmt_Out = {nullptr, nullptr};

namespace {

const char*& Cur() { return Interp.scan_cursor; }

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

double Primary(bool& ok);

double Sum(bool& ok) {
  double v = Primary(ok);
  for (;;) {
    Scan_SkipBlanks();
    const char c = Cur() ? *Cur() : 0;
    if (c != '+' && c != '-') return v;
    ++Cur();
    const double r = Primary(ok);
    v = c == '+' ? v + r : v - r;
  }
}

double Primary(bool& ok) {
  Scan_SkipBlanks();
  const char* p = Cur();
  if (!p) return ok = false, 0.0;
  if (*p == '(') {
    ++Cur();
    const double v = Sum(ok);
    if (!Scan_AcceptCloseParen()) ok = false;
    return v;
  }
  if (*p == '-') {
    ++Cur();
    return -Primary(ok);
  }
  if ((*p >= '0' && *p <= '9') || *p == '$' || *p == '#' || *p == '%') {
    bool isFloat = false;
    if (*p >= '0' && *p <= '9' && !(p[0] == '0' && p[1] == 'x')) {
      const char* q = p;
      while (*q >= '0' && *q <= '9') ++q;
      isFloat = *q == '.' && q[1] >= '0' && q[1] <= '9';
    }
    if (isFloat) {
      Eval.type = 2;
      return Scan_ParseFloat();
    }
    return double(Scan_ParseInteger(0));
  }
  if (IsNameChar(*p)) {
    char name[MAX_VAR_NAME_LENGTH + 1];
    int n = 0;
    while (IsNameChar(p[n]) && n < MAX_VAR_NAME_LENGTH) name[n] = p[n], ++n;
    name[n] = 0;
    Cur() = p + n;
    const int v = APPL_FindVariable(name);
    if (v < 0 || v >= MAX_NR_OF_VARIABLES) return ok = false, 0.0;
    const VarVals& vv = APPL_VarValues()[v];
    if (APPL_VarDefs()[v].SDO_Data_Type == 8 || APPL_VarDefs()[v].SDO_Data_Type == 17) Eval.type = 2;
    return vv.scaled_double;
  }
  ok = false;
  return 0.0;
}

void Store(double v, bool ok) {
  if (!ok) {
    Eval.type = 15;
    Eval.int_value = 0;
    return;
  }
  if (Eval.type == 2) {
    Eval.float_value = float(v);
    Eval.double_value = v;
    Eval.int_value = int32_t(v);
  } else {
    Eval.type = 1;
    Eval.int_value = int32_t(v);
    Eval.double_value = v;
    Eval.float_value = float(v);
  }
}

int32_t Evaluate(double (*parse)(bool&)) {
  Eval.type = 1;
  bool ok = true;
  const double v = parse(ok);
  Store(v, ok);
  return Eval.int_value;
}

}  // namespace

int32_t CalcSum(int32_t) { return Evaluate(Sum); }

double CalcSumAsFloat(int32_t flags) {
  CalcSum(flags);
  return Eval.type == 2 ? Eval.double_value : double(Eval.int_value);
}

int32_t CalcArg(int32_t) { return Evaluate(Primary); }

void Scan_SkipBlanks() {
  if (Cur())
    while (*Cur() == ' ') ++Cur();
}

int Scan_AcceptChar(char c) {
  Scan_SkipBlanks();
  if (!Cur() || *Cur() != c) return 0;
  ++Cur();
  return 1;
}

int Scan_AcceptText(const char* text) {
  Scan_SkipBlanks();
  const size_t n = std::strlen(text);
  if (!Cur() || std::strncmp(Cur(), text, n) != 0) return 0;
  Cur() += n;
  return 1;
}

int Scan_AcceptComma() { return Scan_AcceptChar(','); }
int Scan_AcceptOpenParen() { return Scan_AcceptChar('('); }
int Scan_AcceptCloseParen() { return Scan_AcceptChar(')'); }

int Scan_SkipToCloseParen() {
  int depth = 0;
  for (; Cur() && *Cur(); ++Cur()) {
    if (*Cur() == '(') ++depth;
    if (*Cur() == ')' && depth-- == 0) {
      ++Cur();
      return 1;
    }
  }
  return 0;
}

int Scan_ParseStringOrName(char* buffer, int size) {
  Scan_SkipBlanks();
  const char* p = Cur();
  if (!p || size <= 0) return 0;
  int n = 0;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') {
      if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) ++p;
      if (n < size - 1) buffer[n++] = *p;
      ++p;
    }
    if (*p == '"') ++p;
  } else {
    auto nameChar = [](uint8_t c) { return IsNameChar(char(c)) || c == '%' || c == 176 || c == 248; };
    if (!nameChar(uint8_t(*p))) return 0;
    while (nameChar(uint8_t(*p))) {
      if (n < size - 1) buffer[n++] = *p;
      ++p;
    }
  }
  buffer[n] = 0;
  Cur() = p;
  return 1;
}

int Scan_ParseStringExpr(char* buffer, int size, int) {
  return Scan_ParseStringOrName(buffer, size);
}

int Fmt_ParseDisplayFormat(const char* text, FmtInfo* info) {
  *info = FmtInfo{0, -1, 0, 0, 0, -1, '.', 1};
  if (!text) return 0;
  if (text[0] == '\\' && (text[1] == 'b' || text[1] == 'd' || text[1] == 'p')) info->clear_background = 0;
  if (std::strstr(text, "\\meter")) info->clear_background = 0;
  bool started = false, inField = false;
  for (int i = 0; text[i] && uint8_t(text[i]) >= 0x20; ++i) {
    const char c = text[i];
    const char prev = i ? text[i - 1] : 0;
    if (prev == '\\') continue;
    if (c == '*' || c == '#' || (c == '0' && (started || prev == ' ' || prev == '=' || prev == ':' || i == 0))) {
      if (info->position < 0) info->position = i;
      started = inField = true;
      info->digit_places++;
      info->width++;
      if (info->decimals >= 0) info->decimals++;
    } else if ((c == '.' || c == ',') && inField && (text[i + 1] == '*' || text[i + 1] == '#' || text[i + 1] == '0')) {
      info->decimals = 0;
      info->decimal_char = c;
      info->width++;
    } else if ((c == '+' || c == '-') && text[i + 1] && (text[i + 1] == '*' || text[i + 1] == '#' || text[i + 1] == '0')) {
      info->sign_place = 1;
    } else if (inField) {
      break;
    }
  }
  return 1;
}

int Fmt_Float(double value, int width, int decimals, int flags) {
  if (!Fmt_Out.cursor || Fmt_Out.cursor >= Fmt_Out.end) return 0;
  const int room = int(Fmt_Out.end - Fmt_Out.cursor) + 1;
  const char* form = (flags & 0x10) ? ((flags & 1) ? "%+0*.*f" : "%0*.*f") : ((flags & 1) ? "%+*.*f" : "%*.*f");
  int n = std::snprintf(Fmt_Out.cursor, size_t(room), form, width, decimals < 0 ? 0 : decimals, value);
  if (n < 0) return 0;
  if (n >= room) n = room - 1;
  Fmt_Out.cursor += n;
  return n;
}

int APPL_VarIndexOfReference(const char* text) {
  if (!text) return VAR_NONE;
  while (*text == ' ') ++text;
  if (!*text || (text[0] == '-' && !text[1])) return VAR_NONE;
  if (*text == '"') return 32766;
  const int v = APPL_FindVariable(text);
  if (v >= 0 && v < MAX_NR_OF_VARIABLES) return v;
  int32_t n = 0;
  const int used = ParseDecimal(text, &n);
  if (used > 0 && !text[used] && n >= 1 && n <= 254) return n;
  return 32765;
}

int APPL_ReadMappedVar(int) { return 0; }

void APPL_ClearVarUpdateFlags() {
  VarVals* v = APPL_VarValues();
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i) v[i].flags &= uint8_t(~VV_HELD_BY_EDIT);
}

void APPL_PollCommunication(int) {}
void APPL_PollScriptTimers() {}
void APPL_RunEventCycle() {}
int APPL_EventHandlerReadiness() { return 4; }
int APPL_HandleEventMessage(int, int, int, int) { return 0; }

int Interp_ExecCommandLine(int32_t) {
  if (Cur())
    while (*Cur()) ++Cur();
  return 0;
}

int Interp_SelectConditionalText(char* buffer, int size, int) {
  Scan_SkipBlanks();
  while (Cur() && *Cur() && *Cur() != '"') ++Cur();
  if (!Cur() || !*Cur()) return 0;
  return Scan_ParseStringOrName(buffer, size);
}

int CalcScriptComponent(const char** cursor, char* buffer, int size, int32_t* valueType) {
  if (cursor && *cursor) {
    const char* p = *cursor;
    while (IsNameChar(*p) || *p == '.') ++p;
    if (*p == '(') {
      int depth = 0;
      for (; *p; ++p) {
        if (*p == '(') ++depth;
        if (*p == ')' && --depth == 0) {
          ++p;
          break;
        }
      }
    }
    *cursor = p;
  }
  StrCopyBounded(buffer, "<script not running>", size);
  if (valueType) *valueType = 3;
  return 0;
}

int Interp_StringEncodingOfType(int32_t typeWord) { return (typeWord >> 20) & 3; }

void SYS_PerfStart(int, const char*) {}
void SYS_PerfStop(int) {}

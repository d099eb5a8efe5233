#include "appeditors/var_panel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "appeditors/var_defs_table.h"
#include "model/var_scaling.h"
#include "project/project_editing.h"
#include "runtime/interp_condtext.h"

namespace {
// The whole text as an integer, 0 when it is none.
int32_t IntegerOf(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno || !end || *end || v < INT32_MIN || v > INT32_MAX) return 0;
  return int32_t(v);
}

// A signed decimal number at *p after blanks; false without a digit.
bool ReadNumber(const char** p, long* value) {
  const char* s = *p;
  while (*s == ' ') ++s;
  const char* start = s;
  if (*s == '+' || *s == '-') ++s;
  if (*s < '0' || *s > '9') return false;
  char* end = nullptr;
  *value = std::strtol(start, &end, 10);
  *p = end;
  return true;
}
}  // namespace

VarPanelCheck CheckVariableEditor(const VarPanelFields& f) {
  VarPanelCheck out;
  const int32_t factor = IntegerOf(f.factor), divisor = IntegerOf(f.divisor), offset = IntegerOf(f.offset);
  const int32_t t = f.typeItem;
  int32_t rawMin = 0, rawMax = 0, rawDefault = 0;
  auto warn = [&](const std::string& text, uint32_t fields) {
    out.status = text;
    out.red |= fields | VPF_STATUS;
  };
  if (t != 7 && t != 8 && t != 9) {
    rawMin = ScaledToRawValue(IntegerOf(f.minimum), factor, divisor, offset);
    rawMax = ScaledToRawValue(IntegerOf(f.maximum), factor, divisor, offset);
    rawDefault = ScaledToRawValue(IntegerOf(f.defaultValue), factor, divisor, offset);
    if (rawMin >= rawMax) warn("Warning: Suspicious min- and max-value", VPF_MAX | VPF_MIN | VPF_TYPE_LIGHT);
    if (rawDefault < rawMin) warn("Warning: default value < min", VPF_DEFAULT | VPF_MIN | VPF_TYPE_LIGHT);
    if (rawDefault > rawMax) warn("Warning: default value > max", VPF_DEFAULT | VPF_MAX | VPF_TYPE_LIGHT);
  }
  if (t < 1 || t > 9) {
    char text[80];
    std::snprintf(text, sizeof text, "Warning: data type #%d is not supported.", int(t));
    warn(text, VPF_TYPE);
  } else {
    if (!ValueFitsDataType(rawMin, t)) warn("Warning: min value exceeds SDO data type", VPF_MIN | VPF_TYPE);
    if (!ValueFitsDataType(rawMax, t)) warn("Warning: max value exceeds SDO data type", VPF_MAX | VPF_TYPE);
    if (!ValueFitsDataType(rawDefault, t)) warn("Warning: default value exceeds SDO data type", VPF_DEFAULT | VPF_TYPE);
  }
  if (f.accessItem < 0 || f.accessItem > 2) {
    char text[80];
    std::snprintf(text, sizeof text, "Warning: VAR-Access Rights #%d not supported", int(f.accessItem));
    warn(text, VPF_ACCESS);
  }
  return out;
}

int32_t MarkUsedSubindexes(const StringGrid& grid, int32_t index) {
  bool used[256] = {};
  for (int32_t row = 1; row < grid.RowCount(); ++row) {
    const std::string& cell = grid.Cell(VDC_OD, row);
    if (cell.empty()) continue;
    const std::string indexText = cell.substr(0, std::min<size_t>(6, cell.find('.')));
    const long i = std::strtol(indexText.c_str(), nullptr, 16);
    long sub = 1;
    const size_t dot = cell.find('.');
    if (dot != std::string::npos) sub = std::strtol(cell.substr(dot + 1, 4).c_str(), nullptr, 16);
    if (i == index && sub >= 0 && sub <= 255) used[sub] = true;
  }
  for (int32_t sub = 1; sub <= 255; ++sub)
    if (!used[sub]) return sub;
  return 0;
}

std::vector<std::string> ValueTableToLines(const std::string& text) {
  std::vector<std::string> lines;
  const char* p = text.c_str();
  for (;;) {
    long value = 0;
    if (!ReadNumber(&p, &value)) break;
    while (*p == ' ') ++p;
    if (*p != '=') break;
    ++p;
    while (*p == ' ') ++p;
    char number[32];
    std::snprintf(number, sizeof number, "%-10ld", value);
    std::string line = number;
    while (*p && *p != ',') {
      if (line.size() < 255) line += *p;
      ++p;
    }
    lines.push_back(line);
    if (*p != ',') break;
    ++p;
  }
  return lines;
}

int LinesToValueTable(const std::vector<std::string>& lines, int capacity, std::string* text) {
  if (!text || capacity <= 0) return 1;
  std::string out;
  bool any = false;
  for (const std::string& line : lines) {
    if (int(out.size()) + 7 >= capacity - 1) break;
    const char* p = line.c_str();
    long value = 0;
    if (!ReadNumber(&p, &value)) break;
    if (any) out += ",";
    any = true;
    out += std::to_string(value) + "=";
    while (*p == ' ') ++p;
    out += p;
    if (int(out.size()) > capacity - 1) out.resize(size_t(capacity - 1));
  }
  if (!any) return 1;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  *text = out;
  return 1;
}

const OwnOdArray OwnOdArrays[8] = {
    {0x4001, "BOOLEAN variables"},         {0x4002, " 8 Bit SIGNED variables"},
    {0x4003, "16 Bit SIGNED variables"},   {0x4004, "32 Bit SIGNED variables"},
    {0x4005, " 8 Bit UNSIGNED variables"}, {0x4006, "16 Bit UNSIGNED variables"},
    {0x4007, "32 Bit UNSIGNED variables"}, {0x4008, "32 Bit FLOAT variables"},
};

int32_t VarPanel_CurrentOdIndex(const StringGrid& grid, int32_t row) {
  const std::string& cell = grid.Cell(VDC_OD, row);
  if (cell.empty()) return -1;
  return int32_t(std::strtol(cell.substr(0, 6).c_str(), nullptr, 16));
}

int VarPanel_ConnectRowToOwnOd(StringGrid& grid, int32_t row, int32_t index) {
  if (index <= 0 || row < 1 || row >= grid.RowCount()) return 0;
  if (index != VarPanel_CurrentOdIndex(grid, row)) {
    grid.SetCell(VDC_OD, row, "");
    const int32_t sub = MarkUsedSubindexes(grid, index);
    if (sub >= 1 && sub <= 40) {
      char cell[16];
      std::snprintf(cell, sizeof cell, "%04X.%02X", unsigned(index), unsigned(sub));
      grid.SetCell(VDC_OD, row, cell);
    }
  }
  const int type = index & 15;
  int64_t lo = 0, hi = 0;
  GetDataTypeRange(type, &lo, &hi);
  const struct {
    int col;
    std::string text;
  } cells[] = {{VDC_CHANNEL, "255 (---)"}, {VDC_PARAMS, ""},      {VDC_UPDTIME, "0 ms"},
               {VDC_TYPE, Interp_DataTypeShortName(type)},    {VDC_UNIT, ""},       {VDC_ACCESS, "1"},
               {VDC_FLAGS, "0"},         {VDC_VALUETABLE, ""},  {VDC_DEFAULT, "0"},
               {VDC_MIN, std::to_string(lo)}, {VDC_MAX, std::to_string(hi)}, {VDC_FACTOR, "1"},
               {VDC_DIVISOR, "1"},       {VDC_OFFSET, "0"},     {VDC_DAQ, ""}};
  for (const auto& c : cells) grid.SetCell(c.col, row, c.text);
  return 1;
}

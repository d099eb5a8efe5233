/*
 * Backs the variable editor panel without any widgets: it checks the entered fields, reads and
 * fills table rows, converts value tables between cell text and list lines, and describes how a
 * variable is connected. Some functions change only grid cells, which reach the definitions when
 * the table is applied, while others write straight into APPL_VarDefs. Texts that may hold
 * expressions go through the interpreter's evaluator, which scans at a cursor shared with the rest
 * of the program, so each evaluation here guards that cursor.
 */
#include "appeditors/var_panel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "appeditors/var_defs_table.h"
#include "base/tool_state.h"
#include "model/appl_data.h"
#include "model/var_scaling.h"
#include "net/abk_client.h"
#include "project/project_editing.h"
#include "runtime/interp/interp_condtext.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"

namespace {
// The whole text as an integer, 0 when it is none.
int32_t IntegerOf(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // Trailing characters make the whole text invalid, so "12a" and "1.5" both give 0. The explicit
  // range test is needed where long has 64 bits and strtol reports no overflow for a value beyond
  // int32_t.
  if (errno || !end || *end || v < INT32_MIN || v > INT32_MAX) return 0;
  return int32_t(v);
}

// The evaluator at a text, the shared scan cursor kept.
int32_t Sum(const std::string& text) {
  // The guard must exist before ScanPtr is changed, because the pointer set here is valid only as
  // long as the caller's text.
  ScanCursorGuard cursor;
  Intp->ScanPtr = text.c_str();
  return CalcSum(0);
}
double SumAsFloat(const std::string& text) {
  ScanCursorGuard cursor;
  Intp->ScanPtr = text.c_str();
  return CalcSumAsFloat(0);
}

// Converting a double outside the float range is undefined in C++, so large values and infinities
// are limited to 3.4e38 first. NaN fails every comparison and is caught by v != v, giving 0.
float ToFloat(double v) {
  if (v != v) return 0.0f;
  if (v > 3.4e38) return 3.4e38f;
  if (v < -3.4e38) return -3.4e38f;
  return float(v);
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < MAX_NR_OF_VARIABLES; }

// A signed decimal number at *p after blanks; false without a digit.
bool ReadNumber(const char** p, long* value) {
  const char* s = *p;
  while (*s == ' ') ++s;
  const char* start = s;
  if (*s == '+' || *s == '-') ++s;
  // On failure *p stays where it was; it moves past the digits only on success.
  if (*s < '0' || *s > '9') return false;
  char* end = nullptr;
  *value = std::strtol(start, &end, 10);
  *p = end;
  return true;
}
}  // namespace

// Runs all checks in turn. A later warning replaces the status text, but the red field bits add
// up, so several fields can be marked while only the last message shows.
VarPanelCheck CheckVariableEditor(const VarPanelFields& f) {
  VarPanelCheck out;
  const int32_t factor = IntegerOf(f.factor), divisor = IntegerOf(f.divisor), offset = IntegerOf(f.offset);
  const int32_t t = f.typeItem;
  // These stay 0 for types 7, 8 and 9, which skip the scaling below, so the data type checks
  // further down then test 0.
  int32_t rawMin = 0, rawMax = 0, rawDefault = 0;
  auto warn = [&](const std::string& text, uint32_t fields) {
    out.status = text;
    out.red |= fields | VPF_STATUS;
  };
  if (t != 7 && t != 8 && t != 9) {
    rawMin = ScaledToRawValue(IntegerOf(f.minimum), factor, divisor, offset);
    rawMax = ScaledToRawValue(IntegerOf(f.maximum), factor, divisor, offset);
    rawDefault = ScaledToRawValue(IntegerOf(f.defaultValue), factor, divisor, offset);
    // Equal limits count as suspicious too; two empty fields both read as 0 and raise this
    // warning.
    if (rawMin >= rawMax) warn("Warning: Suspicious min- and max-value", VPF_MAX | VPF_MIN | VPF_TYPE_LIGHT);
    if (rawDefault < rawMin) warn("Warning: default value < min", VPF_DEFAULT | VPF_MIN | VPF_TYPE_LIGHT);
    if (rawDefault > rawMax) warn("Warning: default value > max", VPF_DEFAULT | VPF_MAX | VPF_TYPE_LIGHT);
  }
  // Type 0, which VarPanel_ReadRow gives for a code outside 0..15, ends up here as "#0".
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

// Finds the lowest subindex from 1 to 255 that no row uses with this index, or 0 when all are
// taken. With cells "4003.01" and "4003.03" and index 0x4003 the result is 2.
int32_t MarkUsedSubindexes(const StringGrid& grid, int32_t index) {
  bool used[256] = {};
  for (int32_t row = 1; row < grid.RowCount(); ++row) {
    const std::string& cell = grid.Cell(VDC_OD, row);
    if (cell.empty()) continue;
    // Without a dot, find gives npos and at most six characters are taken; such a cell counts as
    // subindex 1.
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

// Splits "0=Off,1=On" into one line per entry, the number padded to ten columns and followed by
// its text. Reading stops at the first entry without a number or "=", keeping the lines found so
// far.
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
      // Characters beyond 255 are dropped but still skipped, so the next entry is found at its
      // comma.
      if (line.size() < 255) line += *p;
      ++p;
    }
    lines.push_back(line);
    if (*p != ',') break;
    ++p;
  }
  return lines;
}

// Reverse of ValueTableToLines: "0         Off" becomes "0=Off". The capacity includes the
// terminating zero. The first line that does not start with a number ends the table, and *text is
// left unchanged when no entry was read.
int LinesToValueTable(const std::vector<std::string>& lines, int capacity, std::string* text) {
  if (!text || capacity <= 0) return 1;
  std::string out;
  bool any = false;
  for (const std::string& line : lines) {
    // Leaves room for the start of another entry: with a capacity of 512, no line is added once
    // 504 characters are in use. An entry that still runs over is cut at capacity - 1 below.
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

// The low hex digit of each index is also its data type code, which VarPanel_ConnectRowToOwnOd
// takes from it.
const OwnOdArray OwnOdArrays[8] = {
    {0x4001, "BOOLEAN variables"},         {0x4002, " 8 Bit SIGNED variables"},
    {0x4003, "16 Bit SIGNED variables"},   {0x4004, "32 Bit SIGNED variables"},
    {0x4005, " 8 Bit UNSIGNED variables"}, {0x4006, "16 Bit UNSIGNED variables"},
    {0x4007, "32 Bit UNSIGNED variables"}, {0x4008, "32 Bit FLOAT variables"},
};

// For "4003.02" the first six characters are "4003.0", and strtol stops at the dot, giving 0x4003.
// An empty cell gives -1, which matches no object index.
int32_t VarPanel_CurrentOdIndex(const StringGrid& grid, int32_t row) {
  const std::string& cell = grid.Cell(VDC_OD, row);
  if (cell.empty()) return -1;
  return int32_t(std::strtol(cell.substr(0, 6).c_str(), nullptr, 16));
}

// Gives the row a free subindex of the object and resets its other cells to defaults for the
// object's type. Choosing the index the row already has keeps its object cell, but the other cells
// are still reset.
int VarPanel_ConnectRowToOwnOd(StringGrid& grid, int32_t row, int32_t index) {
  if (index <= 0 || row < 1 || row >= grid.RowCount()) return 0;
  if (index != VarPanel_CurrentOdIndex(grid, row)) {
    // Emptied first, so that the search does not count the row's own old entry as used. The cell
    // stays empty if no subindex from 1 to 40 is free.
    grid.SetCell(VDC_OD, row, "");
    const int32_t sub = MarkUsedSubindexes(grid, index);
    if (sub >= 1 && sub <= 40) {
      char cell[16];
      std::snprintf(cell, sizeof cell, "%04X.%02X", unsigned(index), unsigned(sub));
      grid.SetCell(VDC_OD, row, cell);
    }
  }
  // 0x4006 & 15 gives type 6, whose range fills the minimum and maximum cells.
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

VarPanelValues VarPanel_ReadRow(const StringGrid& grid, int32_t slot) {
  VarPanelValues v;
  const int32_t row = slot + 1;
  if (!ValidSlot(slot) || row >= grid.RowCount()) return v;
  const std::string& type = grid.Cell(VDC_TYPE, row);
  const char* p = type.c_str();
  // A type name is tried first; a cell that is none is evaluated as a numeric expression instead.
  int32_t code = Interp_ParseDataTypeName(&p);
  if (code < 0) code = Sum(type);
  v.typeItem = code < 0 || code >= 16 ? 0 : code;
  v.accessItem = Sum(grid.Cell(VDC_ACCESS, row));
  v.defaultValue = grid.Cell(VDC_DEFAULT, row);
  v.minimum = grid.Cell(VDC_MIN, row);
  v.maximum = grid.Cell(VDC_MAX, row);
  v.factor = grid.Cell(VDC_FACTOR, row);
  v.divisor = grid.Cell(VDC_DIVISOR, row);
  v.offset = grid.Cell(VDC_OFFSET, row);
  return v;
}

// A blank cell gives -1, which keeps it distinct from an entered 0.
int32_t VarPanel_DaqCell(const StringGrid& grid, int32_t slot) {
  if (!ValidSlot(slot) || slot + 1 >= grid.RowCount()) return -1;
  const std::string& cell = grid.Cell(VDC_DAQ, slot + 1);
  const char* p = cell.c_str();
  while (*p == ' ') ++p;
  if (!*p) return -1;
  return int32_t(std::strtol(p, nullptr, 10));
}

// Four decimals with trailing zeros removed, but one digit kept after the point: 1.5000 becomes
// "1.5" and 2.0000 becomes "2.0". A tiny negative value rounds to "-0.0000" and is shown as "0.0".
std::string VarPanel_Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string s = text;
  while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  if (s == "-0.0") s = "0.0";
  return s;
}

std::vector<std::string> VarPanel_AbkMemo(const AbkVarMeta& m) {
  std::vector<std::string> lines;
  auto text = [&](const char* label, const char* value, size_t size) {
    // strnlen limits the read to the array, so a text that fills it without a terminating zero is
    // handled too.
    const std::string v(value, strnlen(value, size));
    if (!v.empty()) lines.push_back(label + v);
  };
  text("Comment : ", m.Comment, sizeof m.Comment);
  text("Unit    : ", m.Unit, sizeof m.Unit);
  text("Symbol  : ", m.Symbol, sizeof m.Symbol);
  text("Tags    : ", m.Tags, sizeof m.Tags);
  // Equal limits are taken as no range, just as a factor of 0 or 1 and an offset of 0 are left out
  // below.
  if (m.RangeMin != m.RangeMax) {
    lines.push_back("RangeMin:" + VarPanel_Number(m.RangeMin));
    lines.push_back("RangeMax:" + VarPanel_Number(m.RangeMax));
  }
  if (m.Factor != 1.0f && m.Factor != 0.0f) lines.push_back("Factor  : " + VarPanel_Number(m.Factor));
  if (m.Offset != 0.0f) lines.push_back("Offset  : " + VarPanel_Number(m.Offset));
  for (int n = 0; n < 5; ++n)
    if (m.Thresholds[n] != 0.0f)
      lines.push_back("Threshold[" + std::to_string(n) + "] : " + VarPanel_Number(m.Thresholds[n]));
  return lines;
}

// Sorts the connection by the channel number: 0..4 SDO, 10..19 PDO, 32 and 33 ABK, the rest not
// connected by channel. The passed SDO index and subindex are the starting values that the row's
// parameter text may replace. A slot outside the table gives only a blank first line.
VarConnection VarPanel_Connection(const StringGrid& grid, int32_t slot, int32_t sdoIndex, int32_t sdoSubindex) {
  VarConnection c;
  c.sdoIndex = sdoIndex;
  c.sdoSubindex = sdoSubindex;
  if (slot < 0 || slot > 254 || slot + 1 >= grid.RowCount()) {
    c.line1 = " ";
    return c;
  }
  const int32_t row = slot + 1;
  c.channel = Sum(grid.Cell(VDC_CHANNEL, row));
  c.name = grid.Cell(VDC_NAME, row);
  const bool german = Language == LANGUAGE_GERMAN;
  const std::string quoted = "\"" + c.name + "\"";
  if (c.channel >= 0 && c.channel <= 4) {
    c.kind = VCK_SDO;
    ParseChannelParams(grid.Cell(VDC_PARAMS, row).c_str(), &c.sdoIndex, &c.sdoSubindex);
  } else if (c.channel == 32 || c.channel == 33) {
    c.kind = VCK_ABK;
    c.line1 = quoted + " : openABK .";
    c.line2 = german ? "Parameter sind i.A. erst ZUR LAUFZEIT bekannt !"
                     : "Most parameters will be known at run-time only !";
    // Variables are searched before mailboxes, so a variable wins when both have the name. The
    // memo stays empty if neither is known.
    const AbkVarMeta* meta = ABK_FindRemoteVariable(c.name.c_str());
    if (!meta) meta = ABK_FindRemoteMailbox(c.name.c_str());
    if (meta) c.memo = VarPanel_AbkMemo(*meta);
  } else if (c.channel >= 10 && c.channel <= 19) {
    c.kind = VCK_PDO;
  } else {
    c.kind = VCK_OTHER;
    const std::string& od = grid.Cell(VDC_OD, row);
    if (!od.empty()) {
      c.line1 = quoted + (german ? " ist nicht per 'Kanal' verbunden, aber" : " is not connected to a channel, but");
      c.line2 = german ? "mit Objekt " + od + " im lokalen CANopen-OD." : "to object " + od + " in the local CANopen OD .";
    } else {
      c.line1 = quoted + (german ? " ist nicht per Kanal extern verbunden." : " is not connected to a channel .");
      c.line2 = german ? "Der Datentyp ist daher beliebig w\xE4hlbar." : "It may be any CANopen data type .";
    }
  }
  return c;
}

int32_t VarPanel_IntegerExpression(const std::string& text) { return Sum(text); }

// Evaluates the text into one field of the definition and returns the table column belonging to
// that field, or -1 for an unknown field. The grid is not touched. An invalid slot still returns
// the column, but nothing is written.
int32_t VarPanel_WriteValue(int32_t slot, VarPanelValueField field, const std::string& text, int32_t typeItem) {
  // Indexed by the field value, so the order must match the VPV_ enumeration.
  static const int32_t columns[] = {VDC_DEFAULT, VDC_MIN, VDC_MAX, VDC_FACTOR, VDC_DIVISOR, VDC_OFFSET};
  if (field < VPV_DEFAULT || field > VPV_OFFSET) return -1;
  if (!ValidSlot(slot)) return columns[field];
  EEP_VarDef& d = APPL_VarDefs()[slot];
  switch (field) {
    case VPV_DEFAULT:
      // For type item 9 the numeric default is left as it was.
      if (typeItem != 9) d.DefaultValue = ToFloat(SumAsFloat(text));
      break;
    case VPV_MIN: d.MinValue = ToFloat(SumAsFloat(text)); break;
    case VPV_MAX: d.MaxValue = ToFloat(SumAsFloat(text)); break;
    case VPV_FACTOR: d.ScaleFactor = Sum(text); break;
    case VPV_DIVISOR: d.ScaleDivisor = Sum(text); break;
    case VPV_OFFSET: d.ScaleOffset = Sum(text); break;
  }
  return columns[field];
}

// Goes through the grid cell and ApplyVarDefsRow, so other changed cells of the same row are taken
// into the definition as well.
int VarPanel_SetDataType(int32_t slot, int32_t item) {
  if (!ValidSlot(slot) || item < 0 || item > 10) return 0;
  VarDefsGridModel.SetCell(VDC_TYPE, slot + 1, Interp_DataTypeShortName(item));
  ApplyVarDefsRow(slot);
  return 1;
}

int VarPanel_SetAccess(int32_t slot, int32_t item) {
  if (!ValidSlot(slot) || item < 0) return 0;
  // Written straight into the definition, without a grid cell or ApplyVarDefsRow; only the low
  // eight bits of the item are kept.
  APPL_VarDefs()[slot].AccessRights = uint8_t(item);
  return 1;
}

int VarPanel_WriteSdoParams(StringGrid& grid, int32_t row, const std::string& panelName, int32_t index,
                            int32_t subindex) {
  // The name must still match, since the row may hold another variable than the panel shows, for
  // example after sorting.
  if (row < 1 || row > 255 || row >= grid.RowCount() || grid.Cell(VDC_NAME, row) != panelName) return 0;
  char text[32];
  FormatChannelParams(index, subindex, text, sizeof text);
  // Only the cell changes here; the definition follows when the row is applied.
  grid.SetCell(VDC_PARAMS, row, text);
  return 1;
}

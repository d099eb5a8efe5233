/*
 * Shows the variable definitions as a grid of texts and takes edited cells back into the
 * definition array. Filling writes one row per slot (row = slot + 1) and then marks the grid
 * clean; applying reads only what has changed since, so those marks decide what gets written. Once
 * the rows are applied, the variable count and the name index are rebuilt from the result. The
 * value table texts live beside the definitions, indexed by slot, and have to be moved along when
 * slots are reordered. Parsing goes through the interpreter's shared scan cursor, which each user
 * here guards and restores.
 */
#include "appeditors/var_defs_table.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "model/appl_data.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/interp_error_report.h"
#include "project/project_editing.h"
#include "project/tool_module.h"
#include "toolbase/page_tab_port.h"
#include "platform/guards.h"
#include "runtime/interp/interp_condtext.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/translation.h"

// Entry c is the heading of grid column c. "Current Value" has to stay last, because hiding it
// just makes the grid one column shorter.
const VarDefsColumnInfo VarDefsColumns[VD_COLUMNS] = {
    {"Nr", false, 20},         {"Name", false, 64},      {"OD-Index", false, 58},   {"Channel", true, 50},
    {"Channel-params", true, 100}, {"Upd-Time", true, 54}, {"D-Type", false, 46},    {"Unit", true, 46},
    {"Access", true, 46},      {"Flags", false, 36},     {"ValueTable", false, 68}, {"default", false, 60},
    {"min", false, 60},        {"max", false, 60},       {"factor", false, 60},     {"divisor", false, 60},
    {"offset", false, 60},     {"DAQ Chn", false, 60},   {"Current Value", true, 120},
};

StringGrid VarDefsGridModel;
int32_t VarTableEditsPending = 0;
int32_t VarUndoEnabled = 0;
char VariableNameHandOver[81] = "";

namespace {
// Holds one state only: each backup replaces the one before.
EEP_VarDef g_backup[MAX_NR_OF_VARIABLES];

// The cast matters where char is signed: a name starting with a character above 127 would
// otherwise be negative and count as unused.
bool SlotUsed(const EEP_VarDef& d) { return uint8_t(d.Name[0]) > ' '; }
bool SdoChannel(int c) { return c >= 0 && c <= 4; }
bool PdoChannel(int c) { return c >= 10 && c <= 19; }
// Channels whose interval, access, flags and values the table shows.
bool ValueChannel(int c) { return SdoChannel(c) || PdoChannel(c) || c == 255; }
// "Empty": the first character is a blank or a control character.
bool EmptyCell(const std::string& t) { return t.empty() || uint8_t(t[0]) <= ' '; }

// The defaults of a new variable: not connected, INTEGER32, read/write, factor
// and divisor 1, no DAQ channel, everything else 0.
void SetNewVariableDefaults(EEP_VarDef& v, const char* name) {
  // Clears the slot first, so that fields not set below hold 0 rather than remains of an earlier
  // variable.
  std::memset(&v, 0, sizeof v);
  StrCopyBounded(v.Name, name, MAX_VAR_NAME_LENGTH + 1);
  v.CommChannel = 255;
  v.SDO_Data_Type = 4;
  v.AccessRights = 1;
  v.ScaleFactor = 1;
  v.ScaleDivisor = 1;
  v.DAQ_Channel = -1;
}

// The terminal's own limit, forced into 0..MAX_NR_OF_VARIABLES so that it can serve as a loop
// bound over the arrays.
int32_t VarLimit() {
  const int32_t n = terminal_constants.max_nr_of_variables;
  return n < 0 ? 0 : n > MAX_NR_OF_VARIABLES ? MAX_NR_OF_VARIABLES : n;
}

// The evaluator and the number scanner at a text, the shared cursor kept.
int32_t Sum(const std::string& text, uint8_t flags) {
  // The guard is set up before the cursor moves and puts it back on return, so a scan in progress
  // elsewhere can carry on. The same holds for the two functions below.
  ScanCursorGuard cursor;
  Intp->ScanPtr = text.c_str();
  return CalcSum(flags);
}
double SumAsFloat(const std::string& text) {
  ScanCursorGuard cursor;
  Intp->ScanPtr = text.c_str();
  return CalcSumAsFloat(0);
}
double DecimalNumber(const std::string& text) {
  ScanCursorGuard cursor;
  Intp->ScanPtr = text.c_str();
  return Scan_ParseFloat();
}

// The number comes first so that it can be read back from the cell: "10 (PDO)" stands for channel
// 10.
std::string ChannelText(int c) {
  char t[24];
  if (SdoChannel(c)) std::snprintf(t, sizeof t, "%d (SDO)", c);
  else if (PdoChannel(c)) std::snprintf(t, sizeof t, "%d (PDO)", c);
  else if (c == 32 || c == 33) std::snprintf(t, sizeof t, "%d (ABK)", c);
  else std::snprintf(t, sizeof t, "%d (---)", c);
  return t;
}

char g_valueTables[MAX_NR_OF_VARIABLES][VAR_VALUE_TABLE_SIZE];

void FillRow(StringGrid& grid, int32_t slot, bool showValues) {
  const int32_t row = slot + 1;
  // Cleared first because many cells below are written only under a condition, and old text would
  // otherwise remain. A free slot ends up with nothing but its number.
  for (int32_t c = 1; c < VD_COLUMNS; ++c) grid.SetCell(c, row, "");
  grid.SetCell(VDC_NR, row, std::to_string(slot));
  const EEP_VarDef& d = APPL_VarDefs()[slot];
  if (!SlotUsed(d)) return;
  char t[128];
  StrCopyBounded(t, d.Name, MAX_VAR_NAME_LENGTH + 1);
  grid.SetCell(VDC_NAME, row, t);
  // An object index and subindex of zero show as a blank cell, and ApplyVarDefsRow turns a blank
  // cell back into zeros.
  if (d.CopIndex || d.CopSubindex) {
    std::snprintf(t, sizeof t, "%04X.%02X", unsigned(d.CopIndex), unsigned(d.CopSubindex));
    grid.SetCell(VDC_OD, row, t);
  }
  grid.SetCell(VDC_TYPE, row, Interp_DataTypeShortName(d.SDO_Data_Type));
  char unit[16];
  StrCopyBounded(unit, d.Unit, sizeof d.Unit);
  // Cells hold the unit in the ANSI character set, the definition in the terminal's;
  // ApplyVarDefsRow converts the other way.
  TerminalToAnsiCharset(unit, t, 16);
  grid.SetCell(VDC_UNIT, row, t);
  const int ch = d.CommChannel;
  if (ValueChannel(ch)) {
    std::snprintf(t, sizeof t, "%d ms", int(d.UpdateTime_ms));
    grid.SetCell(VDC_UPDTIME, row, t);
    grid.SetCell(VDC_ACCESS, row, std::to_string(d.AccessRights));
    grid.SetCell(VDC_FLAGS, row, std::to_string(d.OptionFlags));
    if (d.SDO_Data_Type != 9) {
      const int type = d.SDO_Data_Type;
      grid.SetCell(VDC_DEFAULT, row, FloatValueToTextByType(type, d.DefaultValue));
      grid.SetCell(VDC_MIN, row, FloatValueToTextByType(type, d.MinValue));
      grid.SetCell(VDC_MAX, row, FloatValueToTextByType(type, d.MaxValue));
      grid.SetCell(VDC_FACTOR, row, IntValueToTextByType(d.ScaleFactor, type));
      grid.SetCell(VDC_DIVISOR, row, IntValueToTextByType(d.ScaleDivisor, type));
      grid.SetCell(VDC_OFFSET, row, IntValueToTextByType(d.ScaleOffset, type));
    }
  }
  grid.SetCell(VDC_CHANNEL, row, ChannelText(ch));
  if (SdoChannel(ch)) {
    FormatChannelParams(d.SdoIndex, d.SdoSubindex, t, sizeof t);
    grid.SetCell(VDC_PARAMS, row, t);
  }
  if (d.DAQ_Channel != -1) grid.SetCell(VDC_DAQ, row, std::to_string(d.DAQ_Channel));
  grid.SetCell(VDC_VALUETABLE, row, g_valueTables[slot]);
  if (showValues) grid.SetCell(VDC_VALUE, row, VarDefs_ValueText(slot));
}
}  // namespace

std::string VarDefs_ValueTable(int32_t slot) {
  return slot >= 0 && slot < MAX_NR_OF_VARIABLES ? g_valueTables[slot] : "";
}

void VarDefs_SetValueTable(int32_t slot, const std::string& text) {
  if (slot >= 0 && slot < MAX_NR_OF_VARIABLES) StrCopyBounded(g_valueTables[slot], text.c_str(), VAR_VALUE_TABLE_SIZE);
}

void VarDefs_ClearValueTables() { std::memset(g_valueTables, 0, sizeof g_valueTables); }

// Reassigns the texts after slots have moved, matching by name against the table as it was before
// the move. If a variable went from slot 3 to slot 5, its text goes along. A renamed variable
// finds no match and ends up without a text.
void VarDefs_FollowValueTables(const EEP_VarDef* before) {
  if (!before) return;
  static char old[MAX_NR_OF_VARIABLES][VAR_VALUE_TABLE_SIZE];
  // Works from a copy, since slots may have changed places and writing directly would overwrite
  // texts still to be moved. The copy is static to keep a buffer of this size off the stack.
  std::memcpy(old, g_valueTables, sizeof old);
  VarDefs_ClearValueTables();
  const EEP_VarDef* now = APPL_VarDefs();
  for (int32_t s = 0; s < MAX_NR_OF_VARIABLES; ++s) {
    if (!SlotUsed(now[s])) continue;
    for (int32_t o = 0; o < MAX_NR_OF_VARIABLES; ++o)
      if (old[o][0] && SlotUsed(before[o]) && std::strncmp(before[o].Name, now[s].Name, MAX_VAR_NAME_LENGTH) == 0) {
        std::memcpy(g_valueTables[s], old[o], VAR_VALUE_TABLE_SIZE);
        break;
      }
  }
}

void BackupVariableTable() { std::memcpy(g_backup, APPL_VarDefs(), sizeof g_backup); }

const EEP_VarDef* VariableTableBackup() { return g_backup; }

void RestoreVariableTable() {
  std::memcpy(APPL_VarDefs(), g_backup, sizeof g_backup);
  VarTableEditsPending = 0;
}

int32_t StringToLong(const char* text) {
  if (!text) return 0;
  while (*text && std::isspace(uint8_t(*text))) ++text;
  int32_t value = 0;
  ParseDecimal(text, &value);
  return value;
}

// Index 0x2001 with subindex 5 becomes "ob=$2001.05", the form ParseChannelParams reads.
void FormatChannelParams(int32_t index, int32_t subindex, char* buffer, int size) {
  std::snprintf(buffer, size_t(size), "ob=$%04X.%02X", unsigned(index & 0xFFFF), unsigned(subindex & 0xFF));
}

// Reads a comma-separated list of entries, each two lowercase letters, "=" and a hex number with
// an optional ".subindex". Entries other than "ob" are read past. The outputs are written only
// when "ob" is found, so the caller has to preset them.
void ParseChannelParams(const char* text, int32_t* index, int32_t* subindex) {
  if (!text) return;
  ScanCursorGuard cursor;
  Intp->ScanPtr = text;
  for (;;) {
    Scan_SkipBlanks();
    const char* p = Intp->ScanPtr;
    // Evaluated from left to right, so a short text ends the test at its terminator and nothing
    // behind it is read.
    if (!std::islower(uint8_t(p[0])) || !std::islower(uint8_t(p[1])) || p[2] != '=') return;
    const bool ob = p[0] == 'o' && p[1] == 'b';
    Intp->ScanPtr = p + 3;
    const int32_t value = int32_t(Scan_ParseUnsigned(16));
    // -1 marks a missing subindex: "ob=$2001" sets the index and leaves *subindex alone.
    int32_t sub = -1;
    if (*Intp->ScanPtr == '.') {
      ++Intp->ScanPtr;
      sub = int32_t(Scan_ParseUnsigned(16) & 0xFF);
    }
    if (ob) {
      if (index) *index = value;
      if (subindex && sub >= 0) *subindex = sub;
    }
    Scan_SkipBlanks();
    if (*Intp->ScanPtr != ',') return;
    ++Intp->ScanPtr;
  }
}

int32_t VarDefs_ColumnCount() { return ToolSet.ShowVarValuesInDefinitionTable ? 19 : 18; }

void VarDefs_FillGrid(StringGrid& grid, char* slotMessage, int size) {
  const bool showValues = ToolSet.ShowVarValuesInDefinitionTable != 0;
  grid.SetSize(MAX_NR_OF_VARIABLES + 1, VarDefs_ColumnCount());
  for (int32_t c = 0; c < grid.ColCount(); ++c)
    grid.SetCell(c, 0, VarDefsColumns[c].translated ? TranslateText(0, VarDefsColumns[c].title) : VarDefsColumns[c].title);
  if (slotMessage && size > 0) slotMessage[0] = 0;
  for (int32_t s = 0; s < MAX_NR_OF_VARIABLES; ++s) {
    FillRow(grid, s, showValues);
    const EEP_VarDef& d = APPL_VarDefs()[s];
    char reason[96];
    // Only used slots are checked. Each bad name overwrites the message, so the last one in the
    // table is reported.
    if (SlotUsed(d) && !CheckVariableName(d.Name, d.CommChannel, reason) && slotMessage && size > 0) {
      char name[MAX_VAR_NAME_LENGTH + 1];
      StrCopyBounded(name, d.Name, sizeof name);
      std::snprintf(slotMessage, size_t(size), Language == LANGUAGE_GERMAN ? "ung\xFCltiger Name: \"%s\" (%s)" : "illegal var name: \"%s\" (%s)",
                    name, reason);
    }
  }
  // Filling is not editing. Without this, ApplyVarDefsRow could take freshly written cells for
  // changes and parse them back.
  grid.MarkAllClean();
}

std::string VarDefs_ValueText(int32_t slot) {
  if (slot < 0 || slot >= MAX_NR_OF_VARIABLES) return {};
  const EEP_VarDef& d = APPL_VarDefs()[slot];
  const VarVals& v = APPL_VarValues()[slot];
  const int type = d.SDO_Data_Type;
  // The data type decides which run-time field is shown: the scaled integer for 1 to 7, the scaled
  // double for 8 and 17. Other types give an empty text.
  if (type >= 1 && type <= 7) return IntValueToTextByType(v.scaled_int, type);
  if (type == 8 || type == 17) return FloatValueToTextByType(type, v.scaled_double);
  return {};
}

void VarDefs_FillValues(StringGrid& grid) {
  // Does nothing while the grid has been sized without the value column.
  if (grid.ColCount() <= VDC_VALUE) return;
  for (int32_t s = 0; s < MAX_NR_OF_VARIABLES; ++s) {
    if (!SlotUsed(APPL_VarDefs()[s])) continue;
    grid.SetCell(VDC_VALUE, s + 1, VarDefs_ValueText(s));
    // Only this cell is marked clean, so a refresh of the values does not make a row look edited,
    // and edits waiting in its other cells keep their marks.
    grid.MarkCellClean(VDC_VALUE, s + 1);
  }
}

void VarDefs_StatusText(int withRebuild, const char* slotMessage, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  VarTableStats stats;
  GetVariableStatistics(&stats);
  // The messages are in rising priority, each replacing the one before: bad names, then
  // duplicates, then the slot message after a rebuild.
  if (stats.BadNames > 0) std::snprintf(out, size_t(size), " Error: %d bad variable names", int(stats.BadNames));
  if (stats.Duplicates > 0) std::snprintf(out, size_t(size), " Error: %d duplicate variable names", int(stats.Duplicates));
  if (withRebuild && slotMessage && slotMessage[0]) StrCopyBounded(out, slotMessage, size);
}

bool VarDefs_RowHasBadName(const StringGrid& grid, int32_t row) {
  if (row < 1) return false;
  const std::string& name = grid.Cell(VDC_NAME, row);
  if (name.empty()) return false;
  // Takes the channel from the grid rather than from the definition, so a row is judged by what it
  // shows, including edits not applied yet.
  return !CheckVariableName(name.c_str(), StringToLong(grid.Cell(VDC_CHANNEL, row).c_str()), nullptr);
}

// Writes the changed cells of one grid row into its definition. The order counts: the name decides
// whether the slot is used at all, the channel decides whether the type and the channel parameters
// are accepted, and the type supplies the range for blank limits.
void ApplyVarDefsRow(int32_t slot) {
  if (slot < 0 || slot >= MAX_NR_OF_VARIABLES) return;
  const StringGrid& grid = VarDefsGridModel;
  const int32_t row = slot + 1;
  if (row >= grid.RowCount() || !grid.RowChanged(row)) return;
  auto changed = [&](int32_t col) { return grid.CellChanged(col, row); };
  auto cell = [&](int32_t col) {
    std::string t = grid.Cell(col, row);
    if (t.size() > 255) t.resize(255);
    return t;
  };
  EEP_VarDef& d = APPL_VarDefs()[slot];
  const std::string name = cell(VDC_NAME);
  // Clearing the name frees the slot by zeroing its first character. Without a name, the row's
  // other cells are not looked at.
  if (EmptyCell(name)) {
    if (changed(VDC_NAME)) d.Name[0] = 0;
    return;
  }
  // A name typed into a free row makes a new variable: what the row does not set
  // comes from a new variable's defaults, not from the slot's leftovers.
  if (changed(VDC_NAME) && !SlotUsed(d)) SetNewVariableDefaults(d, "");
  if (changed(VDC_NAME)) StrCopyBounded(d.Name, name.c_str(), MAX_VAR_NAME_LENGTH + 1);
  if (changed(VDC_OD)) {
    const std::string t = cell(VDC_OD);
    if (EmptyCell(t)) {
      d.CopIndex = 0;
      d.CopSubindex = 0;
    } else {
      ScanCursorGuard cursor;
      Intp->ScanPtr = t.c_str();
      d.CopIndex = uint16_t(Scan_ParseUnsigned(16));
      if (*Intp->ScanPtr == '.') {
        ++Intp->ScanPtr;
        d.CopSubindex = uint8_t(Scan_ParseUnsigned(16));
      } else {
        // Without a ".subindex" part the low 8 bits of the slot number are used: "2001" typed in
        // slot 5 is stored as 2001.05.
        d.CopSubindex = uint8_t(slot);
      }
    }
  }
  if (changed(VDC_CHANNEL)) {
    const std::string t = cell(VDC_CHANNEL);
    d.CommChannel = EmptyCell(t) ? 255 : uint8_t(Sum(t, 4));
  }
  // Read after the channel cell has been applied, so a channel and a type changed together are
  // judged by the new channel.
  const int ch = d.CommChannel;
  if (changed(VDC_TYPE) && (SdoChannel(ch) || PdoChannel(ch) || ch == 30 || ch == 255)) {
    const std::string t = cell(VDC_TYPE);
    if (EmptyCell(t)) {
      d.SDO_Data_Type = 3;
    } else {
      const char* p = t.c_str();
      const int type = Interp_ParseDataTypeName(&p);
      // A type name is tried first; text that is not one is evaluated as a numeric type code.
      d.SDO_Data_Type = uint8_t(type >= 0 ? type : Sum(t, 0));
    }
  }
  int64_t lo = -32768, hi = 32767;
  // Comes after the type cell, so that blank limits below get the range of the new type.
  GetDataTypeRange(d.SDO_Data_Type, &lo, &hi);
  if (changed(VDC_UNIT)) {
    char unit[16];
    AnsiToTerminalCharset(cell(VDC_UNIT).c_str(), unit, 9);
    StrCopyBounded(d.Unit, unit, sizeof d.Unit);
  }
  if (changed(VDC_UPDTIME)) {
    const std::string t = cell(VDC_UPDTIME);
    // Only text whose first character is 1 to 9 is evaluated. A blank cell, "-5" or a word gives
    // 0.
    d.UpdateTime_ms = (!t.empty() && t[0] >= '1' && t[0] <= '9') ? Sum(t, 4) : 0;
  }
  if (changed(VDC_ACCESS)) {
    const std::string t = cell(VDC_ACCESS);
    // Blank cells and any text starting with "r" or "T" give 1; other text is evaluated as a
    // number.
    d.AccessRights = (EmptyCell(t) || t[0] == 'r' || t[0] == 'T') ? 1 : uint8_t(Sum(t, 4));
  }
  if (changed(VDC_FLAGS)) {
    const std::string t = cell(VDC_FLAGS);
    d.OptionFlags = EmptyCell(t) ? 0 : uint8_t(Sum(t, 4));
  }
  if (changed(VDC_DEFAULT)) {
    const std::string t = cell(VDC_DEFAULT);
    // The default goes through the expression evaluator, while the limits below are scanned as
    // plain decimal numbers.
    d.DefaultValue = EmptyCell(t) ? 0.0f : DoubleToFloatSaturated(SumAsFloat(t));
  }
  if (changed(VDC_MIN)) {
    const std::string t = cell(VDC_MIN);
    // A blank limit means the end of the type's range, not 0; the maximum is treated likewise.
    d.MinValue = EmptyCell(t) ? float(lo) : DoubleToFloatSaturated(DecimalNumber(t));
  }
  if (changed(VDC_MAX)) {
    const std::string t = cell(VDC_MAX);
    d.MaxValue = EmptyCell(t) ? float(hi) : DoubleToFloatSaturated(DecimalNumber(t));
  }
  if (changed(VDC_FACTOR)) {
    const std::string t = cell(VDC_FACTOR);
    d.ScaleFactor = EmptyCell(t) ? 1 : DoubleToInt32(DecimalNumber(t));
  }
  if (changed(VDC_DIVISOR)) {
    const std::string t = cell(VDC_DIVISOR);
    // Blank factor and divisor cells both become 1, which leaves a value unscaled.
    d.ScaleDivisor = EmptyCell(t) ? 1 : Sum(t, 0);
  }
  if (changed(VDC_OFFSET)) {
    const std::string t = cell(VDC_OFFSET);
    d.ScaleOffset = EmptyCell(t) ? 0 : DoubleToInt32(DecimalNumber(t));
  }
  if (changed(VDC_PARAMS) && SdoChannel(ch)) {
    // Preset to 0 because ParseChannelParams leaves them alone when it finds no "ob" entry; such a
    // text therefore clears both fields.
    int32_t index = 0, sub = 0;
    ParseChannelParams(cell(VDC_PARAMS).c_str(), &index, &sub);
    d.SdoIndex = uint16_t(index);
    d.SdoSubindex = sub & 0xFF;
  }
  if (changed(VDC_DAQ)) {
    const std::string t = cell(VDC_DAQ);
    int32_t value = -1;
    const char* p = t.c_str();
    while (*p == ' ') ++p;
    const bool digits = std::isdigit(uint8_t(*p)) || ((*p == '-' || *p == '+') && std::isdigit(uint8_t(p[1])));
    // The comma operator runs ParseDecimal first and then yields the value it stored. Text without
    // a leading number gives -1, no DAQ channel.
    d.DAQ_Channel = digits ? (ParseDecimal(p, &value), value) : -1;
  }
}

void VarDefs_ApplyAll() {
  for (int32_t s = 0; s < MAX_NR_OF_VARIABLES; ++s) ApplyVarDefsRow(s);
  int32_t count = 0;
  // Counted only after all rows are applied, since any of them may have added or freed a variable.
  for (int32_t s = 0; s < MAX_NR_OF_VARIABLES; ++s) count += SlotUsed(APPL_VarDefs()[s]) ? 1 : 0;
  nr_of_variables = count;
  VarTableEditsPending = 0;
  // The edits are in the definitions now; left marked, they would be written again by the next
  // apply.
  VarDefsGridModel.MarkAllClean();
  MarkApplicationModified();
  APPL_BuildVarNameIndex();
}

int32_t CurrentVariableIndex() {
  const int32_t row = VarDefsGridModel.currentRow;
  // Row 0 is the header, so row 1 gives slot 0. The header or a row out of range gives -1.
  return row >= 1 && row <= MAX_NR_OF_VARIABLES ? row - 1 : -1;
}

int VarDefs_DeleteSlot(int32_t slot) {
  const int32_t limit = VarLimit();
  // Whether there is something to delete is judged by the name in the grid, so the grid has to
  // match the definitions when this is called.
  if (slot < 0 || slot >= MAX_NR_OF_VARIABLES || EmptyCell(VarDefsGridModel.Cell(VDC_NAME, slot + 1))) return 0;
  EEP_VarDef* d = APPL_VarDefs();
  VarVals* v = APPL_VarValues();
  // The run-time records move with their definitions, as sorting does.
  for (int32_t k = slot; k + 1 < limit; ++k) {
    d[k] = d[k + 1];
    v[k] = v[k + 1];
  }
  if (limit > 0) {
    // The shift leaves the last slot as a copy of its neighbour, so it is emptied. With a limit of
    // 4, deleting slot 1 moves 2 to 1 and 3 to 2, then frees 3.
    d[limit - 1].Name[0] = 0;
    d[limit - 1].OptionFlags = 0;
    std::memset(&v[limit - 1], 0, sizeof v[limit - 1]);
  }
  return 1;
}

int32_t VarDefs_CreateInternal(const char* name) {
  // The name has to start with a capital letter A to Z. The result is the new slot or one of the
  // VD_CREATE_ codes.
  if (!name || !(name[0] >= 'A' && name[0] <= 'Z')) return VD_CREATE_BAD_NAME;
  EEP_VarDef* d = APPL_VarDefs();
  // Names are compared over the stored length only: two that differ beyond MAX_VAR_NAME_LENGTH
  // would be the same once stored. All slots are searched, including those above the terminal's
  // limit.
  for (int32_t s = 0; s < MAX_NR_OF_VARIABLES; ++s)
    if (std::strncmp(d[s].Name, name, MAX_VAR_NAME_LENGTH) == 0 && SlotUsed(d[s])) return VD_CREATE_IN_USE;
  // Only slots the terminal has (and the table shows) are taken.
  const int32_t limit = VarLimit();
  int32_t slot = -1;
  for (int32_t s = 0; s < limit && slot < 0; ++s)
    if (d[s].Name[0] == 0) slot = s;
  if (slot < 0) return VD_CREATE_NO_SLOT;
  SetNewVariableDefaults(d[slot], name);
  return slot;
}

// Searches the texts in the grid, so a name typed but not applied yet is found too. The match is
// exact, including case.
int32_t VarDefs_FindRowByName(const std::string& name) {
  for (int32_t r = 1; r < VarDefsGridModel.RowCount(); ++r)
    if (VarDefsGridModel.Cell(VDC_NAME, r) == name) return r;
  return -1;
}

void VarDefs_DataTypeItems(const std::string& cellText, std::vector<std::string>* items, int* selected) {
  items->clear();
  *selected = -1;
  // Items are added in code order, so the index of the chosen item is the data type code itself.
  // *selected stays -1 when the cell matches none.
  for (int code = 0; code <= 17; ++code) {
    items->push_back(Interp_DataTypeShortName(code));
    if (items->back() == cellText) *selected = code;
  }
}

void VarDefs_ApplyGrid() {
  UiUpdateGuard filling;
  // Runs before the grid updates, which would otherwise be asked to show definitions that still
  // lack the edits.
  VarDefs_ApplyAll();
  ActivePageTabPort().UpdateVarDefsGrid(119);
  ActivePageTabPort().UpdateGeneralCommandsGrid(1);
}

void VariablesChanged() {
  // The backup has to come first: applying the grid overwrites the definitions, and
  // RestoreVariableTable can only go back to what was saved before that.
  BackupVariableTable();
  VarUndoEnabled = 1;
  VarDefs_ApplyGrid();
  ActivePageTabPort().UpdateDisplayLinesGrid(119);
}

// The variables tab's detail panel without widgets: the plausibility check of
// its values, the lowest free subindex of an own-OD array, and the signal
// value table's text as memo lines and back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolbase/string_grid.h"

struct AbkVarMeta;

// The panel's fields as the check reads them.
struct VarPanelFields {
  int32_t typeItem;    // item of the data type list (the type code)
  int32_t accessItem;  // item of the access list
  std::string defaultValue, minimum, maximum, factor, divisor, offset;
};

// Fields a warning colours.
enum : uint32_t {
  VPF_TYPE = 1,
  VPF_TYPE_LIGHT = 2,  // the type list light red (255, 191, 191)
  VPF_ACCESS = 4,
  VPF_DEFAULT = 8,
  VPF_MIN = 16,
  VPF_MAX = 32,
  VPF_STATUS = 64,  // the status line red
};

struct VarPanelCheck {
  uint32_t red = 0;    // VPF_ bits
  std::string status;  // the last warning, or empty
};
VarPanelCheck CheckVariableEditor(const VarPanelFields& fields);

// The lowest subindex 1..255 that no row of the variables grid uses with the
// object index ("OD-Index" cells "iiii.ss", hexadecimal, a missing subindex 1); 0 when all are used.
int32_t MarkUsedSubindexes(const StringGrid& grid, int32_t index);

// "0=Off,1=On" as memo lines ("0         Off"); conversion ends at the first
// item that is no number followed by "=".
std::vector<std::string> ValueTableToLines(const std::string& text);
// Memo lines back into a table text of at most capacity - 1 characters; the
// text stays when no line starts with a number. Returns 1.
int LinesToValueTable(const std::vector<std::string>& lines, int capacity, std::string* text);

// The terminal's own variable arrays the object-index picker offers; the low
// four bits of the index are the data type of their entries.
struct OwnOdArray {
  int32_t index;
  const char* description;
};
extern const OwnOdArray OwnOdArrays[8];
// The index in a row's "OD-Index" cell (hexadecimal), -1 when the cell is empty.
int32_t VarPanel_CurrentOdIndex(const StringGrid& grid, int32_t row);
// The row connected to a picked array: a changed index gets the lowest free
// subindex 1..40 (none: the cell stays empty), the other cells those of a fresh
// variable of the array's type. 0 for an index of 0 or less.
int VarPanel_ConnectRowToOwnOd(StringGrid& grid, int32_t row, int32_t index);

// ---- filling the panel from the selected row ----
// What the panel shows of a row's cells: the data type item (0 for codes outside
// the list's 16 items), the access item and the six value texts.
struct VarPanelValues {
  int32_t typeItem = 0, accessItem = 0;
  std::string defaultValue, minimum, maximum, factor, divisor, offset;
};
VarPanelValues VarPanel_ReadRow(const StringGrid& grid, int32_t slot);
// The "DAQ Chn" cell as a decimal number, -1 when empty.
int32_t VarPanel_DaqCell(const StringGrid& grid, int32_t slot);

// How the variable of a slot is connected.
enum VarConnKind : int32_t { VCK_NONE, VCK_SDO, VCK_PDO, VCK_ABK, VCK_OTHER };
struct VarConnection {
  VarConnKind kind = VCK_NONE;
  std::string name;         // the "Name" cell
  int32_t channel = 0;
  int32_t sdoIndex = 0, sdoSubindex = 0;  // SDO: the "Channel-params" cell's object
  std::string line1, line2;               // the two lines shown when neither panel is
  std::vector<std::string> memo;          // openABK: the server's description
};
// sdoIndex/sdoSubindex: the SDO panel's values, kept when the cell names no object.
VarConnection VarPanel_Connection(const StringGrid& grid, int32_t slot, int32_t sdoIndex, int32_t sdoSubindex);
// The description lines of openABK metadata.
std::vector<std::string> VarPanel_AbkMemo(const AbkVarMeta& meta);
// A number with one to four decimals ("0.0###").
std::string VarPanel_Number(double value);

// ---- writing through ----
// A field's text as the display interpreter's integer expression.
int32_t VarPanel_IntegerExpression(const std::string& text);
enum VarPanelValueField : int32_t { VPV_DEFAULT, VPV_MIN, VPV_MAX, VPV_FACTOR, VPV_DIVISOR, VPV_OFFSET };
// A value field into the slot's definition (the default not for VISIBLE_STRING,
// typeItem 9); the table column of the field.
int32_t VarPanel_WriteValue(int32_t slot, VarPanelValueField field, const std::string& text, int32_t typeItem);
// The data type list's item: the row's "D-Type" cell and the row applied (its
// other pending cell edits too). Items 11..15 are no storable type: 0, nothing changed.
int VarPanel_SetDataType(int32_t slot, int32_t item);
// The access list's item (3, the blank item, stores 3); 0 for a negative item.
int VarPanel_SetAccess(int32_t slot, int32_t item);
// "ob=$iiii.ss" of the SDO panel into the row's "Channel-params" cell, when the
// row 1..255 shows the variable the panel shows; 1 when written.
int VarPanel_WriteSdoParams(StringGrid& grid, int32_t row, const std::string& panelName, int32_t index,
                            int32_t subindex);

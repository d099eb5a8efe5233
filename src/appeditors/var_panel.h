// The variables tab's detail panel without widgets: the plausibility check of
// its values, the lowest free subindex of an own-OD array, and the signal
// value table's text as memo lines and back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pageeditor/string_grid.h"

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

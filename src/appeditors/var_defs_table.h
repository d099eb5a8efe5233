// The variables tab without its widgets: one row per variable definition slot,
// the cell texts of a definition, the write-back of the cells into the
// definitions, the undo copy, sorting, deleting and creating definitions.
// A row is taken back only from the cells that changed since the rebuild, so
// that applying never alters what the grid shows lossily or leaves empty
// (hidden value cells, truncated integer defaults).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolbase/page_tab_port.h"
#include "toolbase/string_grid.h"

struct EEP_VarDef;

constexpr int32_t VD_COLUMNS = 19;
enum VarDefsColumn : int32_t {
  VDC_NR, VDC_NAME, VDC_OD, VDC_CHANNEL, VDC_PARAMS, VDC_UPDTIME, VDC_TYPE, VDC_UNIT, VDC_ACCESS, VDC_FLAGS,
  VDC_VALUETABLE, VDC_DEFAULT, VDC_MIN, VDC_MAX, VDC_FACTOR, VDC_DIVISOR, VDC_OFFSET, VDC_DAQ, VDC_VALUE
};

struct VarDefsColumnInfo {
  const char* title;
  bool translated;
  int32_t width;
};
extern const VarDefsColumnInfo VarDefsColumns[VD_COLUMNS];

// The table's cells: row 0 the titles, row s + 1 slot s, for all 255 slots.
extern StringGrid VarDefsGridModel;

// Copies the variable definitions into the undo copy.
void BackupVariableTable();
// The undo copy (MAX_NR_OF_VARIABLES entries; all empty before the first backup).
const EEP_VarDef* VariableTableBackup();
// Copies the undo copy back and clears the pending-edits flag.
void RestoreVariableTable();
// The variable table has edits that are not applied yet.
extern int32_t VarTableEditsPending;
// The name the variable search starts from (the display-line menu writes it too).
extern char VariableNameHandOver[81];
// "Undo" of the variables tab is enabled.
extern int32_t VarUndoEnabled;

// Decimal text to a 32-bit integer: blanks, a sign, digits up to the first
// other character; 0 without digits.
int32_t StringToLong(const char* text);
// "ob=$%04X.%02X" of an SDO object.
void FormatChannelParams(int32_t index, int32_t subindex, char* buffer, int size);
// Items "xx=value" separated by commas; "ob" sets index and subindex (hex).
void ParseChannelParams(const char* text, int32_t* index, int32_t* subindex);

// Signal value tables ("0=Off,1=On"): no part of the definitions or the file;
// kept per slot for the session, so that rebuilding the rows keeps them.
constexpr int32_t VAR_VALUE_TABLE_SIZE = 512;  // with the terminating zero
std::string VarDefs_ValueTable(int32_t slot);
void VarDefs_SetValueTable(int32_t slot, const std::string& text);
void VarDefs_ClearValueTables();
// After sorting or deleting: each table moves to the slot that now holds the
// variable of its name (before: the definitions as they were).
void VarDefs_FollowValueTables(const EEP_VarDef* before);

// 19 columns while the current values are shown, else 18.
int32_t VarDefs_ColumnCount();
// Rebuilds all rows from the definitions; slotMessage (size bytes) gets the
// message of the last used slot with an illegal name, else "".
void VarDefs_FillGrid(StringGrid& grid, char* slotMessage, int size);
// The "Current Value" cell of one slot; fills column 18 of every used slot.
std::string VarDefs_ValueText(int32_t slot);
void VarDefs_FillValues(StringGrid& grid);
// The status line: withRebuild is bit 0 of the refresh; "" leaves it as it is
// (without rebuild) or means "ok" (with it).
void VarDefs_StatusText(int withRebuild, const char* slotMessage, char* out, int size);
// The cells of row slot + 1 whose name cell fails the name check (red frames).
bool VarDefs_RowHasBadName(const StringGrid& grid, int32_t row);

// Takes the changed cells of row slot + 1 into the definition.
void ApplyVarDefsRow(int32_t slot);
// Takes all rows back, recounts, clears the pending flag, marks the application
// modified and rebuilds the name index (the tables are refreshed by the caller).
void VarDefs_ApplyAll();

// Selected row - 1 for rows 1..255, else -1.
int32_t CurrentVariableIndex();
// Removes the definition of slot (its run-time record moves with the others);
// 1 when one was removed.
int VarDefs_DeleteSlot(int32_t slot);
enum { VD_CREATE_BAD_NAME = -1, VD_CREATE_IN_USE = -2, VD_CREATE_NO_SLOT = -3 };
// A new internal variable below max_nr_of_variables; its slot or a VD_CREATE_ code.
int32_t VarDefs_CreateInternal(const char* name);
// First row from 1 whose name cell equals name, else -1.
int32_t VarDefs_FindRowByName(const std::string& name);
// The in-cell data-type list: the short names of the codes 0..17 and the last
// item equal to the cell text (-1 none).
void VarDefs_DataTypeItems(const std::string& cellText, std::vector<std::string>* items, int* selected);

// ApplyVarDefsGrid: VarDefs_ApplyAll, then the variables table (119) and the
// command lines (1) refreshed through the main window.
void VarDefs_ApplyGrid();
// After the script changed the definitions: backup, Undo enabled, apply, the
// display lines refreshed.
void VariablesChanged();

/*
 * Runs the variables tab's operations as a bracket: BeginChange saves the table and applies
 * pending edits, the operation alters the slots, and EndChange moves the value tables along and
 * has the port redraw. Creating a variable refreshes the grids and places the cursor itself, while
 * finding one only moves the cursor and leaves the undo copy alone.
 */
#include "shell/var_table_commands.h"

#include "appeditors/var_defs_table.h"
#include "base/msg_log.h"
#include "base/translation.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "platform/message_box.h"
#include "project/project_editing.h"

namespace {

// Backup, Undo enabled and every pending edit applied: the start of each
// operation that changes the set of definitions.
void BeginChange() {
  // Taken before the grid is applied, so the copy predates the pending edits as well.
  BackupVariableTable();
  VarUndoEnabled = 1;
  VarDefs_ApplyGrid();
}

// Value tables follow their variables to the new slots; the grids show the result.
void EndChange(VarTablePort& port) {
  // Needs the copy made by BeginChange as the old layout, so no other backup may come in between.
  VarDefs_FollowValueTables(VariableTableBackup());
  port.RefreshVariableTables();
}

}  // namespace

int32_t VarTable_RowLimit() {
  const int32_t n = terminal_constants.max_nr_of_variables;
  // A negative limit counts as 0, and one above MAX_NR_OF_VARIABLES is cut to it.
  return n < 0 ? 0 : n > MAX_NR_OF_VARIABLES ? MAX_NR_OF_VARIABLES : n;
}

void VarCmd_Sort(VarTablePort& port, char key) {
  BeginChange();
  SortVariables(key);
  EndChange(port);
}

void VarCmd_DeleteSelected(VarTablePort& port) {
  BeginChange();
  VarDefs_DeleteSlot(CurrentVariableIndex());
  EndChange(port);
}

void VarCmd_DeleteCanDbVariables(VarTablePort& port) {
  BeginChange();
  DeleteVariablesByChannel(4);
  EndChange(port);
}

int32_t VarCmd_CreateInternal(VarTablePort& port) {
  BeginChange();
  std::string name;
  if (!port.AskNewVariableName(&name)) return VD_CREATE_CANCELLED;
  // The shortened name is the one created, and the one the boxes and the log show.
  if (name.size() > MAX_VAR_NAME_LENGTH) name.resize(MAX_VAR_NAME_LENGTH);
  const int32_t slot = VarDefs_CreateInternal(name.c_str());
  switch (slot) {
    case VD_CREATE_BAD_NAME:
      MsgBox_Show(name.c_str(), Tr("This is not a valid name of a variable"), MB_OK | MB_ICONWARNING);
      return slot;
    case VD_CREATE_IN_USE:
      MsgBox_Show(name.c_str(), Tr("Variable name is already in use"), MB_OK | MB_ICONWARNING);
      return slot;
    case VD_CREATE_NO_SLOT:
      LogPrintf(MSG_LEVEL_WARNING, Tr("Error: No free variable slot for \"%s\" (max. %d variables)."), name.c_str(),
                int(VarTable_RowLimit()));
      return slot;
    // Any other result is taken as the new slot.
    default:
      break;
  }
  port.RefreshVariableTables();
  port.ShowVariableRow(slot + 1);
  return slot;
}

int32_t VarCmd_FindByName(VarTablePort& port, const std::string& name) {
  const int32_t row = VarDefs_FindRowByName(name);
  // Already a grid row, so nothing is added here.
  if (row >= 0) port.ShowVariableRow(row);
  return row;
}

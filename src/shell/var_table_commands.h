// The variables tab's commands on the definitions, without the widgets: sort,
// delete, create an internal variable and find one by name. Each change of the
// set of definitions applies the grid's pending edits and keeps an undo copy
// first; the main window implements VarTablePort, tests record.
#pragma once
#include <cstdint>
#include <string>

class VarTablePort {
 public:
  virtual ~VarTablePort() = default;
  // The variables, display-line and general-command grids after the definitions changed.
  virtual void RefreshVariableTables() {}
  // The variables grid's cursor to a row (slot + 1).
  virtual void ShowVariableRow(int32_t row) { (void)row; }
  // The name of a new internal variable; false when cancelled.
  virtual bool AskNewVariableName(std::string* name) {
    (void)name;
    return false;
  }
};

// Rows of the variables grid: the terminal's max_nr_of_variables, at most 255.
int32_t VarTable_RowLimit();

// 'n' by name, 'c' by channel, 's' SDO variables by CANopen index.
void VarCmd_Sort(VarTablePort& port, char key);
// The selected row's variable.
void VarCmd_DeleteSelected(VarTablePort& port);
// Every variable connected to a CANdb signal.
void VarCmd_DeleteCanDbVariables(VarTablePort& port);
// Asks the name and creates the variable; a refused name is shown in a box, a
// full table logged. The new slot or a VD_CREATE_ code; VD_CREATE_CANCELLED
// when no name was given.
constexpr int32_t VD_CREATE_CANCELLED = -4;
int32_t VarCmd_CreateInternal(VarTablePort& port);
// The cursor to the first variable of that name; its row or -1.
int32_t VarCmd_FindByName(VarTablePort& port, const std::string& name);

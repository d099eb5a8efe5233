// What the display-line table's menu offers for the selected line: the checks of
// the current page, the variable's definition, the script function the line
// calls and the cell to search for through the whole application.
#pragma once
#include <cstdint>
#include <string>

#include "model/appl_data.h"
#include "toolbase/string_grid.h"

struct DisplayLineMenuState {
  bool menuLinks = false;   // the page has menu items
  bool varRefs = false;     // variable, unresolved or object-dictionary references
  int32_t varDefRow = -1;   // row of the variables table that defines the line's variable
  std::string scriptFunction;  // behind "script.", empty none
  std::string findText;        // the cell to search, empty none
};

// page may be null (no valid current page: all counts 0). variable is the
// panel's variable field, format its definition text; the cell to search is the
// display-line table's current cell in the columns "Name", "Text / Display Cmd",
// "Var/Expr" and "ID".
DisplayLineMenuState DisplayLineMenu_State(const EEP_PageDef* page, const std::string& variable,
                                           const std::string& format, const StringGrid& lines,
                                           const StringGrid& variables);

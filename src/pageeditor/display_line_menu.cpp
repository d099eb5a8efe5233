#include "pageeditor/display_line_menu.h"

#include "net/XUT_HttpSrv_text.h"
#include "pageeditor/display_line_table.h"
#include "project/interp_error_report.h"

namespace {
// The text behind "script." within the first 255 characters, empty without.
std::string BehindScript(const std::string& text) {
  const std::string head = text.substr(0, 255);
  const char* end = HttpSrv_FindStringEnd(head.c_str(), "script.", int(head.size()));
  return end ? std::string(end).substr(0, 255) : std::string();
}
}  // namespace

DisplayLineMenuState DisplayLineMenu_State(const EEP_PageDef* page, const std::string& variable,
                                           const std::string& format, const StringGrid& lines,
                                           const StringGrid& variables) {
  DisplayLineMenuState s;
  PageCheckStats stats{};
  if (page) CheckPageDefinitions(page, &stats);
  s.menuLinks = stats.MenuItems > 0;
  s.varRefs = stats.VariableReferences > 0 || stats.UnresolvedReferences > 0 || stats.ObdExpressions > 0;
  if (!variable.empty())
    for (int32_t row = 1; row < variables.RowCount(); ++row)
      if (variables.Cell(1, row) == variable) {
        s.varDefRow = row;
        break;
      }
  s.scriptFunction = BehindScript(variable);
  if (s.scriptFunction.empty()) s.scriptFunction = BehindScript(format);
  const int32_t row = lines.currentRow, col = lines.currentCol;
  if (row >= 1 && row < lines.RowCount() && (col == DLC_NAME || col == DLC_TEXT || col == DLC_VAR || col == DLC_ID))
    s.findText = lines.Cell(col, row);
  return s;
}

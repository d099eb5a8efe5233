/*
 * Offers the eight own object arrays in a modal list and connects a table row to the chosen one.
 * The row's present index is preselected, the index is read back out of the chosen item's text,
 * and VarPanel_ConnectRowToOwnOd then rewrites the row's cells.
 */
#include "appeditors/var_od_picker.h"

#include <QListWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "appeditors/var_defs_table.h"
#include "appeditors/var_panel.h"
#include "platform/message_box.h"
#include "toolbase/list_box_f.h"

int SelectOdIndexDialog(StringGrid& grid, int32_t row) {
  // Row 0 holds the titles, and a row without a name has no variable to connect.
  if (row <= 0 || row >= grid.RowCount() || grid.Cell(VDC_NAME, row).empty()) return 0;
  const int32_t current = VarPanel_CurrentOdIndex(grid, row);
  TListBoxF* list = ListBoxF();
  list->ListBox1->clear();
  for (const OwnOdArray& a : OwnOdArrays) {
    char item[80];
    std::snprintf(item, sizeof item, "0x%04X   %s", unsigned(a.index), a.description);
    list->ListBox1->addItem(item);
    if (a.index == current) list->ListBox1->setCurrentRow(list->ListBox1->count() - 1);
  }
  const std::string caption = "Select CANopen Object Index for '" + grid.Cell(VDC_NAME, row) + "'";
  if (list->ExecuteModal(caption.c_str(), "OD-Index   CANopen object description", nullptr, 60, nullptr) != mrOk)
    return 0;
  // The item text carries the index: "0x4003   16 Bit..." gives the four digits "4003", read as
  // hex. The item format above must therefore keep "0x" and four digits.
  const std::string text = list->GetSelectedText().toStdString();
  const size_t at = text.find("0x");
  if (at == std::string::npos) return 0;
  const int32_t index = int32_t(std::strtol(text.substr(at + 2, 4).c_str(), nullptr, 16));
  return VarPanel_ConnectRowToOwnOd(grid, row, index);
}

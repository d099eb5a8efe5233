/*
 * Holds the grid models of the page's lines and translates between grid rows and line numbers in
 * both directions. The number is parsed from the text in column 0 each time, so the results follow
 * the grid's present content, and row 0 is never considered.
 */
#include "toolbase/page_tables.h"

#include "base/common_text.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "model/appl_data.h"

StringGrid DisplayLineGridModel(2, 16);
StringGrid CommandLineGridModel(2, 3);
StringGrid EventLineGridModel(2, 3);

bool PageSlotValid(int32_t page) {
  return page >= 0 && page < general_settings.nr_display_pages && page < MAX_DISPLAY_PAGES_WOS;
}

bool CurrentPageValid() { return PageSlotValid(CurrentPageNr); }

int32_t GridLineNrOfRow(const StringGrid& grid, int32_t row) {
  if (row < 1 || row >= grid.RowCount()) return -1;
  const std::string& text = grid.Cell(0, row);
  int32_t value = 0;
  const int used = ParseDecimal(text.c_str(), &value);
  // The whole cell must be a number: "12x" is rejected because the parse stops before its end, and
  // an empty cell because nothing is used.
  if (used <= 0 || size_t(used) != text.size()) return -1;
  const char last = text[size_t(used) - 1];
  return last >= '0' && last <= '9' ? value : -1;
}

int32_t GridRowOfLine(const StringGrid& grid, int32_t line) {
  // Pass a line of 0 or more, since rows without a number also read as -1 and would equal a line
  // of -1.
  for (int32_t row = 1; row < grid.RowCount(); ++row)
    if (GridLineNrOfRow(grid, row) == line) return row;
  return -1;
}

int32_t GetDisplayLineNrOfRow(int32_t row) { return GridLineNrOfRow(DisplayLineGridModel, row); }
int32_t GetCommandLineNrOfRow(int32_t row) { return GridLineNrOfRow(CommandLineGridModel, row); }
int32_t GetEventLineNrOfRow(int32_t row) { return GridLineNrOfRow(EventLineGridModel, row); }
int32_t FindDisplayLineRow(int32_t line) { return GridRowOfLine(DisplayLineGridModel, line); }
int32_t FindCommandLineRow(int32_t line) { return GridRowOfLine(CommandLineGridModel, line); }
int32_t FindEventLineRow(int32_t line) { return GridRowOfLine(EventLineGridModel, line); }

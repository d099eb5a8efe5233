// The display-line table of the page tab without its widget: one row per display
// line of the current page, the cell texts of a line and the write-back of a row
// into its line. Each row keeps the line it was filled from (its slot and
// record, moving with the row), and a row is written back from the cells that
// changed since the refresh, so that a lossy cell (arrow glyphs, 0x80BBGGRR
// colours) never alters a line it did not edit.
#pragma once
#include <cstdint>
#include <string>

#include "model/appl_data.h"
#include "toolbase/string_grid.h"

constexpr int32_t DL_COLUMNS = 16;
enum DisplayLineColumn : int32_t {
  DLC_NR, DLC_NAME, DLC_X, DLC_Y, DLC_W, DLC_H, DLC_TEXT, DLC_VAR, DLC_ACCESS, DLC_DRAWMODE, DLC_COLOUR, DLC_ZOOM,
  DLC_FONT, DLC_BASE, DLC_FLAGS, DLC_ID
};

struct DisplayLineColumnInfo {
  const char* header;
  bool translated;
  int32_t width;  // with flag 8; the two wide columns (6, 7) share the rest
};
extern const DisplayLineColumnInfo DisplayLineColumns[DL_COLUMNS];

// The cell texts of a display line in slot (Windows code page).
void DisplayLine_Cells(int32_t slot, const EEP_Command& line, std::string cells[DL_COLUMNS]);
// The table part of the refresh: 101 rows, the header row, one row per display
// line of page in slot order (page null: none), row count filled + 1, at least 2.
void DisplayLines_FillGrid(StringGrid& grid, const EEP_PageDef* page);
// Column widths for a grid of that width; W and H are 0 when the target has no
// element sizes.
void DisplayLines_ColumnWidths(int32_t gridWidth, int32_t widths[DL_COLUMNS]);

// Writes a row of the display-line table into the line its column 0 names; the
// application is marked modified when asked. 1 when the row was written.
int ApplyDisplayLineEdit(int32_t row, int markModified);
// After the grid moved a whole row: the numbers of column 0 go back into
// ascending order and every row between from and to is written into the line
// its number names, so the lines' contents change slots.
void DisplayLines_RowMoved(int32_t from, int32_t to);
// The line in column 0 of the current row when it is a display line of the
// current page, else -1.
int32_t GetCurrentDisplayLine();
// A line with a size whose width or height is 0 or less: a bargraph takes the
// size its definition gives.
void FillBargraphSizeFromDefinition(int32_t line);
// The loop of "Apply": every display line with a size but without width or
// height gets it from its definition.
void DisplayLines_FillMissingSizes();

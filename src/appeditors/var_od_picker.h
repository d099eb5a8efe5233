// The object-index picker of the variables table: one of the terminal's own
// variable arrays for a row.
#pragma once
#include <cstdint>

class StringGrid;

// 1 when the row got a new object (the cells change, the definition when the
// table is applied), else 0.
int SelectOdIndexDialog(StringGrid& grid, int32_t row);

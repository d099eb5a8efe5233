// The text array's table: one row per text line (index, reference number,
// text), and the write-back of an edited row.
#pragma once
#include <cstdint>

#include "toolbase/string_grid.h"

constexpr int32_t TEXT_ARRAY_MAX_LINES = 4096;

// The main window's text array table.
extern StringGrid TextArrayGridModel;

enum : int32_t { TAC_INDEX = 0, TAC_REF = 1, TAC_TEXT = 2 };

// Clamps nr_text_lines into 0..4096 (the setting itself), then fills the grid:
// a title row and one row per line, at least one data row.
void TextArray_FillGrid(StringGrid& grid);
// Rewrites text line row - 1 from the row's cells: the reference number (-1
// when no integer) and the text in the terminal code page; 1 when stored.
int TextArray_WriteRow(const StringGrid& grid, int32_t row);

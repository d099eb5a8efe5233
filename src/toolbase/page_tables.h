// The tables of the main window's page tab as the editors share them: the grid
// models of the current page's display, command and event lines (column 0 of a
// row holds the line number) and the rows of line numbers.
#pragma once
#include <cstdint>

#include "toolbase/string_grid.h"

extern StringGrid DisplayLineGridModel;
extern StringGrid CommandLineGridModel;
extern StringGrid EventLineGridModel;

// The page is one of the application's page slots (0..nr_display_pages-1).
bool PageSlotValid(int32_t page);
// CurrentPageNr is one of the application's page slots.
bool CurrentPageValid();

// Line number in column 0 of a row (rows 1..row count-1), -1 otherwise.
int32_t GetDisplayLineNrOfRow(int32_t row);
int32_t GetCommandLineNrOfRow(int32_t row);
int32_t GetEventLineNrOfRow(int32_t row);
// First row from 1 up whose column 0 holds the line's number, -1 none.
int32_t FindDisplayLineRow(int32_t line);
int32_t FindCommandLineRow(int32_t line);
int32_t FindEventLineRow(int32_t line);
// Shared by the three: the line number of a row, and the row of a line number.
int32_t GridLineNrOfRow(const StringGrid& grid, int32_t row);
int32_t GridRowOfLine(const StringGrid& grid, int32_t line);

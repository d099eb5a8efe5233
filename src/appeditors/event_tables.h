// The event tables without their widgets: the global events and the event lines
// of the current page in string grids of three columns ("Nr", "Event",
// "Reaction"), the write-back of a row (event codes stored, long names shown),
// row moves that keep the numbers in place, the global table's delete and undo
// copy, and the rows of the "Other Commands" grid.
#pragma once
#include <cstdint>

#include "model/appl_data.h"
#include "toolbase/string_grid.h"

extern StringGrid GlobalEventGridModel;

// The global grid: max_global_events + 1 rows (at least 2), row r slot r - 1.
void GlobalEvents_FillGrid(StringGrid& grid);
// The page grid: one row per event line of page from line 99 down (page null:
// none), at least 2 rows.
void LocalEvents_FillGrid(StringGrid& grid, const EEP_PageDef* page);
// Columns for a grid of width pixels: 20, (W - 48) / 3 within 80..300, the rest
// but at least 240.
void EventGrid_ColumnWidths(int32_t width, int32_t widths[3]);

// Selected row - 1 for rows 1..100, else -1.
int32_t GetCurrentGlobalEventIndex();
// The event line of the page grid's current row, -1 none.
int32_t GetCurrentEventLine();

// Row back into its slot or line (1 when written); an illegal row logs 801 or 701.
int ApplyGlobalEventRow(int32_t row);
int ApplyLocalEventRow(int32_t row);
int ApplyGeneralCommandRow(int32_t row);

// After the grid moved a whole row: column 0 goes back into place and every row
// between from and to is written back with the grid's apply function.
void GlobalEvents_RowMoved(int32_t from, int32_t to);
void LocalEvents_RowMoved(int32_t from, int32_t to);
void GeneralCommands_RowMoved(int32_t from, int32_t to);

// The detail fields: a new event (shortened) or reaction (as typed) for a global
// slot or a line of the current page; 1 when stored. The caller refreshes.
int SetGlobalEventText(int32_t slot, const char* event, const char* reaction);
int SetLocalEventText(int32_t line, const char* event, const char* reaction);

// Typing into the page grid's row without a line: creates event line
// max_commands_per_page - 1 and writes its number into column 0. The line or -1.
int32_t LocalEvents_CreateTypedLine(int32_t row);
// Where "New" and "Paste" insert: the current row's line, else
// max_commands_per_page - 1 within 0..99.
int32_t LocalEvents_InsertStart();

// The global table's undo copy: taken by "Apply" and "Delete".
void GlobalEvents_TakeUndo();
// 1 when a copy was restored.
int GlobalEvents_Undo();
// Deletes slot (the later slots move down, slot 99 freed); the undo copy is taken first.
int GlobalEvents_DeleteSlot(int32_t slot);

// "Execute Reaction now (TEST)": the first 80 characters become the terminal's
// pending test command.
void EventTest_ExecuteNow(const char* reaction);

// The breakpoint frame of a grid row: its colour (0x00BBGGRR) or -1 for none.
int64_t GlobalEvents_BreakpointFrame(int32_t row);
int64_t LocalEvents_BreakpointFrame(const StringGrid& grid, int32_t row);
// The check box beside the fields: armed or hit on this slot or line.
bool GlobalEvents_BreakpointSet(int32_t slot);
bool LocalEvents_BreakpointSet(int32_t line);

// The "Other Commands" table without its widgets: the command lines of the
// current page (kind 2) in CommandLineGridModel, or in show-all mode every slot
// of the page with its record text; the line a row stands for, and the
// insert, delete and copy of the buttons under it.
#pragma once
#include <cstdint>

#include "model/appl_data.h"
#include "toolbase/string_grid.h"

// The state of "Show all types of display commands".
extern int32_t CommandLinesShowAll;

// 101 rows at first; outside show-all mode "Nr" and "Command(s)", in show-all
// mode "Nr", "Typ" and "Command(s)". One row per command line (show-all: per
// slot below max_commands_per_page), at least 2 rows. page null: no rows.
void CommandLines_FillGrid(StringGrid& grid, const EEP_PageDef* page, bool showAll);
// Column widths: 20 for "Nr", 24 for "Typ", 768 (show-all) or 1550 for the text.
void CommandLines_ColumnWidths(bool showAll, int32_t widths[3]);

// The slot of the grid's current row when it holds a command line (show-all:
// any line), else -1.
int32_t CurrentCommandLineNr();
// "New" (paste 0) and "Paste" (1) at the current row's slot; 0 when nothing
// was inserted.
int CommandLines_Insert(int paste);
// "Delete": the current row's line goes into its clipboard. 1 when deleted;
// the two refusals are logged.
int CommandLines_Delete();
// "Copy": a display, command or event line into its clipboard. 1 when copied.
int CommandLines_Copy();
// "Apply": a new undo snapshot, the application marked modified, the overview
// redrawn and all tables refreshed.
void CommandLines_CommitPageEdits();

/*
 * Moves events and command lines between the terminal's tables (GlbEvts and the current page in
 * eep_pages) and string grids that a window can show and edit. Filling a grid turns stored event
 * codes into long names, and writing a row back shortens them again. Global rows map to slots by
 * position, while page rows find their line through the row's line number, so a moved row needs
 * its numbers restored before it is written back. Page changes also set PendingSimulatorPage. The
 * global table has one undo copy, and the breakpoint queries compare rows with the shared
 * EventBreakpoint.
 */
#include "appeditors/event_tables.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "project/colour_names.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/event_names.h"
#include "project/record_codec.h"
#include "project/script_control.h"
#include "project/tool_module.h"
#include "toolbase/editor_links.h"
#include "toolbase/page_tables.h"
#include "runtime/appl_mainloop.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"

StringGrid GlobalEventGridModel(2, 3);

namespace {
constexpr int32_t kTextBound = 128;
// One level of undo for the whole table. The flag keeps GlobalEvents_Undo from restoring this
// array before anything was copied into it.
EEP_Command g_globalUndo[MAX_GLOBAL_EVENT_DEFS];
bool g_globalUndoValid = false;

// The configured count forced into 0..MAX_GLOBAL_EVENT_DEFS, so it can bound loops over GlbEvts
// directly.
int32_t GlobalLimit() {
  const int32_t n = terminal_constants.max_global_events;
  return n < 0 ? 0 : std::min<int32_t>(n, MAX_GLOBAL_EVENT_DEFS);
}

void Headers(StringGrid& grid) {
  grid.SetCell(0, 0, "Nr");
  grid.SetCell(1, 0, TranslateText(0, "Event"));
  grid.SetCell(2, 0, TranslateText(0, "Reaction"));
}

std::string Bounded(const char* text, int size) {
  char buffer[kTextBound + 1];
  StrCopyBounded(buffer, text, std::min<int>(size, int(sizeof buffer)));
  return buffer;
}

// Event and reaction into a slot: the event shortened, the reaction as typed.
void StoreEvent(EEP_EventDef& e, const char* event, const char* reaction) {
  // A null argument leaves that half of the slot unchanged, so event and reaction can be stored
  // separately.
  if (event) ShortenEventNames(event, e.ev, kTextBound + 1);
  if (reaction) StrCopyBounded(e.re, reaction, kTextBound + 1);
}

void EventCells(StringGrid& grid, int32_t row, int32_t number, const EEP_Command& c) {
  grid.SetCell(0, row, std::to_string(number));
  grid.SetCell(1, row, EventCodeToName(Bounded(c.def.event.ev, sizeof c.def.event.ev).c_str()));
  grid.SetCell(2, row, Bounded(c.def.event.re, sizeof c.def.event.re));
}

// Guards each access to eep_pages[CurrentPageNr] in the functions below.
bool PageValid() { return CurrentPageValid() && CurrentPageNr < MAX_DISPLAY_PAGES_WOS; }

void LogIllegalRow(int code, int32_t row) {
  LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error#%d: Illegal string grid index (%d)"), code, int(row));
}

// The page grids: a row without a line number is logged; true when the row's
// line of the current page may be written.
bool PageLineOfRow(int32_t line, int32_t row) {
  // Only a missing line number is logged; the other refusals are silent.
  if (line < 0) {
    LogIllegalRow(701, row);
    return false;
  }
  return row <= 99 && line < MAX_COMMANDS_PER_PAGE && PageValid();
}

// Column 0 back into place after the grid moved a whole row.
void RotateNumbers(StringGrid& grid, int32_t from, int32_t to) {
  if (from == to) return;
  // Numbers 1, 2, 3 read 2, 3, 1 after row 1 moved to row 3. The 1 is kept, 3 and 2 shift down one
  // row, and the 1 returns to the top. The loop starts at the far end so that each number is read
  // before it is overwritten.
  if (from < to) {
    const std::string kept = grid.Cell(0, to);
    for (int32_t r = to; r > from; --r) grid.SetCell(0, r, grid.Cell(0, r - 1));
    grid.SetCell(0, from, kept);
  } else {
    const std::string kept = grid.Cell(0, to);
    for (int32_t r = to; r < from; ++r) grid.SetCell(0, r, grid.Cell(0, r + 1));
    grid.SetCell(0, from, kept);
  }
}

// Restores the numbers first, so that the rows are written against the right lines. A row that
// apply refuses does not stop the others.
void RowsMoved(StringGrid& grid, int32_t from, int32_t to, int (*apply)(int32_t)) {
  RotateNumbers(grid, from, to);
  for (int32_t r = std::min(from, to); r <= std::max(from, to); ++r) apply(r);
}
}  // namespace

void GlobalEvents_FillGrid(StringGrid& grid) {
  const int32_t limit = GlobalLimit();
  // One row more than the slots for the header. A limit of 0 still leaves the header and one blank
  // row.
  grid.SetSize(std::max(limit + 1, 2), 3);
  grid.ClearRows(0);
  Headers(grid);
  for (int32_t j = 0; j < limit; ++j) {
    if (GlbEvts[j].kind == CMD_EVENT_DEF) EventCells(grid, j + 1, j, GlbEvts[j]);
    else grid.SetCell(0, j + 1, std::to_string(j));
  }
  grid.MarkAllClean();
}

void LocalEvents_FillGrid(StringGrid& grid, const EEP_PageDef* page) {
  // Room for the header and 100 lines; the row count is cut to the rows really used after the
  // loop.
  grid.SetSize(101, 3);
  grid.ClearRows(0);
  Headers(grid);
  int32_t rows = 1;
  if (page)
    for (int32_t line = MAX_COMMANDS_PER_PAGE - 1; line >= 0; --line)
      if (page->cmd[line].kind == CMD_EVENT_DEF) EventCells(grid, rows++, line, page->cmd[line]);
  grid.SetRowCount(std::max(rows, 2));
  grid.MarkAllClean();
}

void EventGrid_ColumnWidths(int32_t width, int32_t widths[3]) {
  // A width of 600 gives 20, 184 and 368. At 200 the lower bounds win with 20, 80 and 240, which
  // is wider than the grid.
  widths[0] = 20;
  widths[1] = std::clamp((width - 48) / 3, 80, 300);
  widths[2] = std::max(width - 48 - widths[1], 240);
}

int32_t GetCurrentGlobalEventIndex() {
  const int32_t row = GlobalEventGridModel.currentRow;
  return row >= 1 && row <= MAX_GLOBAL_EVENT_DEFS ? row - 1 : -1;
}

int32_t GetCurrentEventLine() {
  if (!PageValid()) return -1;
  const int32_t line = GetEventLineNrOfRow(EventLineGridModel.currentRow);
  if (line < 0 || line >= MAX_COMMANDS_PER_PAGE) return -1;
  // The line may hold another kind of command by now, so its kind is checked in the record and not
  // taken from the grid.
  return eep_pages[CurrentPageNr].cmd[line].kind == CMD_EVENT_DEF ? line : -1;
}

int ApplyGlobalEventRow(int32_t row) {
  // The header row gives slot -1 and is logged; a row beyond the configured slots is refused
  // silently.
  const int32_t slot = row - 1;
  if (slot < 0) {
    LogIllegalRow(801, row);
    return 0;
  }
  if (slot >= GlobalLimit()) return 0;
  const StringGrid& g = GlobalEventGridModel;
  EEP_Command& c = GlbEvts[slot];
  c.kind = CMD_EVENT_DEF;
  StoreEvent(c.def.event, g.Cell(1, row).c_str(), g.Cell(2, row).c_str());
  return 1;
}

int ApplyLocalEventRow(int32_t row) {
  const int32_t line = GetEventLineNrOfRow(row);
  if (!PageLineOfRow(line, row)) return 0;
  EEP_Command& c = eep_pages[CurrentPageNr].cmd[line];
  // Page lines hold other commands too, so only a line that already is an event is overwritten.
  if (c.kind != CMD_EVENT_DEF) return 0;
  const StringGrid& g = EventLineGridModel;
  StoreEvent(c.def.event, g.Cell(1, row).c_str(), g.Cell(2, row).c_str());
  PendingSimulatorPage = CurrentPageNr;
  return 1;
}

int ApplyGeneralCommandRow(int32_t row) {
  const int32_t line = GetCommandLineNrOfRow(row);
  if (!PageLineOfRow(line, row)) return 0;
  const StringGrid& g = CommandLineGridModel;
  // Three columns mean number, type letter and text. With fewer columns there is no type and the
  // text is a plain command line. An empty type cell gives '\0', which stores nothing.
  const char type = g.ColCount() == 3 ? (g.Cell(1, row).empty() ? '\0' : g.Cell(1, row)[0]) : 'c';
  const std::string text = g.Cell(g.ColCount() - 1, row);
  EEP_Command& c = eep_pages[CurrentPageNr].cmd[line];
  // Declared after text, so it is destroyed before the string that ScanPtr is pointed at below.
  ScanCursorGuard cursor;
  switch (type) {
    case 'c':
      c.kind = CMD_COMMAND_LINE;
      StrCopyBounded(c.def.cmdline.cm, text.c_str(), sizeof c.def.cmdline.cm);
      break;
    case 'd':
      // keys the text does not hold keep their values (a monochrome target's
      // record has no colours)
      if (c.kind != CMD_DISPLAY_LINE) REC_InitDisplayLine(&c);
      Intp->ScanPtr = text.c_str();
      REC_ReadDisplayLine(&c);
      break;
    case 'e':
      // Only a line of another kind is initialised; an existing event keeps its values until the
      // reader replaces them.
      if (c.kind != CMD_EVENT_DEF) REC_InitEventDef(&c);
      c.kind = CMD_EVENT_DEF;
      Intp->ScanPtr = text.c_str();
      REC_ReadEventDef(&c);
      break;
    default: break;
  }
  PendingSimulatorPage = CurrentPageNr;
  return 1;
}

void GlobalEvents_RowMoved(int32_t from, int32_t to) { RowsMoved(GlobalEventGridModel, from, to, ApplyGlobalEventRow); }
void LocalEvents_RowMoved(int32_t from, int32_t to) { RowsMoved(EventLineGridModel, from, to, ApplyLocalEventRow); }
void GeneralCommands_RowMoved(int32_t from, int32_t to) {
  RowsMoved(CommandLineGridModel, from, to, ApplyGeneralCommandRow);
}

int SetGlobalEventText(int32_t slot, const char* event, const char* reaction) {
  if (slot < 0 || slot >= GlobalLimit()) return 0;
  StoreEvent(GlbEvts[slot].def.event, event, reaction);
  MarkApplicationModified();
  return 1;
}

// Unlike the row write-back, this marks the application modified itself.
int SetLocalEventText(int32_t line, const char* event, const char* reaction) {
  if (line < 0 || line >= MAX_COMMANDS_PER_PAGE || !PageValid()) return 0;
  StoreEvent(eep_pages[CurrentPageNr].cmd[line].def.event, event, reaction);
  MarkApplicationModified();
  PendingSimulatorPage = CurrentPageNr;
  return 1;
}

int32_t LocalEvents_CreateTypedLine(int32_t row) {
  StringGrid& g = EventLineGridModel;
  if (!g.Cell(0, row).empty()) return -1;
  const int32_t number = terminal_constants.max_commands_per_page - 1;
  if (number < 0 || number > 99) return -1;
  // The number goes in before the insert and is taken out again if the insert fails, so the row
  // never keeps a number without a line.
  g.SetCell(0, row, std::to_string(number));
  g.MarkCellClean(0, row);
  if (!InsertPageLineLink(number, CMD_EVENT_DEF, nullptr)) {
    g.SetCell(0, row, "");
    g.MarkCellClean(0, row);
    return -1;
  }
  return number;
}

int32_t LocalEvents_InsertStart() {
  const int32_t line = GetEventLineNrOfRow(EventLineGridModel.currentRow);
  if (line >= 0) return line;
  return std::clamp(terminal_constants.max_commands_per_page - 1, 0, 99);
}

void GlobalEvents_TakeUndo() {
  std::memcpy(g_globalUndo, GlbEvts, sizeof g_globalUndo);
  g_globalUndoValid = true;
}

// The copy stays valid, so a second undo restores the same state again.
int GlobalEvents_Undo() {
  if (!g_globalUndoValid) return 0;
  std::memcpy(GlbEvts, g_globalUndo, sizeof g_globalUndo);
  return 1;
}

int GlobalEvents_DeleteSlot(int32_t slot) {
  if (slot < 0 || slot >= MAX_GLOBAL_EVENT_DEFS) return 0;
  GlobalEvents_TakeUndo();
  // Deleting slot 3 copies 4 to 3, 5 to 4 and so on. The last slot then still holds a duplicate,
  // which is why it is marked free.
  for (int32_t k = slot; k + 1 < MAX_GLOBAL_EVENT_DEFS; ++k) GlbEvts[k] = GlbEvts[k + 1];
  GlbEvts[MAX_GLOBAL_EVENT_DEFS - 1].kind = CMD_FREE;
  MarkApplicationModified();
  return 1;
}

void EventTest_ExecuteNow(const char* reaction) {
  StrCopyBounded(PendingTestCommand, reaction ? reaction : "", sizeof PendingTestCommand);
}

int64_t GlobalEvents_BreakpointFrame(int32_t row) {
  // Page -1 stands for the global table. The row test keeps the header from matching an index of
  // -1.
  if (EventBreakpoint.page != -1 || EventBreakpoint.index != row - 1 || row < 1) return -1;
  return EventStateToColour(EventBreakpoint.state);
}

int64_t LocalEvents_BreakpointFrame(const StringGrid& grid, int32_t row) {
  // Without the test for a negative page, a global breakpoint (page -1) would match while no page
  // is current.
  if (EventBreakpoint.page != CurrentPageNr || CurrentPageNr < 0) return -1;
  const int32_t line = GridLineNrOfRow(grid, row);
  if (line < 0 || line != EventBreakpoint.index) return -1;
  return EventStateToColour(EventBreakpoint.state);
}

bool GlobalEvents_BreakpointSet(int32_t slot) {
  return EventBreakpoint.state != 0 && EventBreakpoint.index == slot && EventBreakpoint.page == -1;
}

bool LocalEvents_BreakpointSet(int32_t line) {
  return EventBreakpoint.state != 0 && EventBreakpoint.index == line && EventBreakpoint.page == CurrentPageNr;
}

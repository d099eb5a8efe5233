/*
 * Fills the command table from a page definition and carries out insert, delete and copy on the
 * slot behind the grid's current row. CommandLinesShowAll decides which slots get a row and which
 * kinds the buttons accept, so the grid has to be filled with the same mode that the buttons read.
 * Rows lead to slots through GetCommandLineNrOfRow, and copied lines go into one of three
 * clipboards chosen by kind, with LineClipboardKind remembering the last one.
 */
#include "pageeditor/command_line_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "model/device_types.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "platform/guards.h"
#include "project/record_codec.h"
#include "project/tool_module.h"

int32_t CommandLinesShowAll = 0;

namespace {
bool PageValid() { return CurrentPageValid() && CurrentPageNr < MAX_DISPLAY_PAGES_WOS; }

// The slot as an application-file record: its letter and the items behind "x ".
void RecordRow(StringGrid& grid, int32_t row, const EEP_Command& c, void (*writer)(const EEP_Command*),
               const char* letter) {
  // The record writer's output now points at this local buffer, so the caller has to restore the
  // earlier output once the rows are done. Letter and blank take the first two characters, which
  // is why the items start at index 2.
  char line[REC_MAX_LINE + 1];
  REC_SetOutput(line, sizeof line);
  REC_Append(letter);
  REC_Append(" ");
  writer(&c);
  grid.SetCell(1, row, std::string(1, line[0]));
  grid.SetCell(2, row, std::strlen(line) > 2 ? line + 2 : "");
}
}  // namespace

// Rows are filled without gaps while "Nr" keeps the slot number: command lines in slots 0, 3 and 4
// land in rows 1, 2 and 3.
void CommandLines_FillGrid(StringGrid& grid, const EEP_PageDef* page, bool showAll) {
  const int32_t cols = showAll ? 3 : 2;
  grid.SetSize(101, cols);
  grid.ClearRows(0);
  grid.SetCell(0, 0, "Nr");
  if (showAll) grid.SetCell(1, 0, "Typ");
  grid.SetCell(cols - 1, 0, TranslateText(0, "Command(s)"));
  int32_t j = 1;
  if (page) {
    const RecOutputState saved = REC_GetOutput();
    const int32_t limit = std::min<int32_t>(100, terminal_constants.max_commands_per_page);
    for (int32_t k = 0; k < limit && k < MAX_COMMANDS_PER_PAGE; ++k) {
      const EEP_Command& c = page->cmd[k];
      const uint8_t kind = c.kind;
      if (kind == CMD_COMMAND_LINE) {
        grid.SetCell(0, j, std::to_string(k));
        if (showAll) grid.SetCell(1, j, "cmd");
        // One byte longer than the field, which leaves room for the terminator behind a text of
        // full length.
        char text[sizeof c.def.cmdline.cm + 1];
        StrCopyBounded(text, c.def.cmdline.cm, sizeof text);
        grid.SetCell(cols - 1, j, text);
      } else if (!showAll) {
        continue;
      } else {
        grid.SetCell(0, j, std::to_string(k));
        if (kind == CMD_DISPLAY_LINE) RecordRow(grid, j, c, REC_WriteDisplayLine, "d");
        else if (kind == CMD_EVENT_DEF) RecordRow(grid, j, c, REC_WriteEventDef, "e");
        else if (kind == CMD_FREE || kind == 0xFF) grid.SetCell(2, j, "unused");
        else {
          grid.SetCell(1, j, "?");
          grid.SetCell(2, j, "unknown type");
        }
      }
      ++j;
    }
    REC_RestoreOutput(saved);
  }
  // j is the next free row and so equals the row count with the heading. An empty page still keeps
  // one blank row.
  grid.SetRowCount(std::max<int32_t>(j, 2));
  grid.MarkAllClean();
}

void CommandLines_ColumnWidths(bool showAll, int32_t widths[3]) {
  widths[0] = 20;
  widths[1] = showAll ? 24 : 1550;
  widths[2] = showAll ? 768 : 0;
}

// Outside show-all mode the slot's kind is checked again on the page itself, because the grid may
// be older than the page.
int32_t CurrentCommandLineNr() {
  if (!PageValid()) return -1;
  const int32_t line = GetCommandLineNrOfRow(CommandLineGridModel.currentRow);
  if (line < 0 || line > 99 || line >= MAX_COMMANDS_PER_PAGE) return -1;
  if (eep_pages[CurrentPageNr].cmd[line].kind == CMD_COMMAND_LINE) return line;
  return CommandLinesShowAll ? line : -1;
}

int CommandLines_Insert(int paste) {
  int32_t start = GetCommandLineNrOfRow(CommandLineGridModel.currentRow);
  if (start < 0) start = 0;
  uint8_t kind = CMD_COMMAND_LINE;
  // In show-all mode the kind copied last also decides what "New" creates, not just what "Paste"
  // inserts.
  if (CommandLinesShowAll && LineClipboardKind >= CMD_DISPLAY_LINE && LineClipboardKind <= CMD_EVENT_DEF)
    kind = uint8_t(LineClipboardKind);
  const EEP_Command* source = nullptr;
  if (paste) {
    const EEP_Command* clip[] = {&DisplayLineClipboard, &CommandLineClipboard, &EventLineClipboard};
    // The array follows the order of the kinds, which start at 1, so a command line (kind 2) takes
    // entry 1.
    source = clip[kind - 1];
  }
  return PageEd_InsertPageLine(start, kind, source);
}

int CommandLines_Delete() {
  if (UiUpdateCounter > 0) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Problem: Cannot modify during update."));
    return 0;
  }
  const int32_t line = CurrentCommandLineNr();
  if (line < 0) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Error: Current line is no \"command\" line."));
    return 0;
  }
  if (!PageEd_DeletePageLine(line, CommandLinesShowAll ? 254 : CMD_COMMAND_LINE, 1)) return 0;
  MarkApplicationModified();
  return 1;
}

int CommandLines_Copy() {
  if (UiUpdateCounter > 0) return 0;
  const int32_t line = CurrentCommandLineNr();
  if (line < 0) return 0;
  const EEP_Command& c = eep_pages[CurrentPageNr].cmd[line];
  // Free and unknown slots have no clipboard, and their kind would index outside the array below.
  if (c.kind < CMD_DISPLAY_LINE || c.kind > CMD_EVENT_DEF) return 0;
  EEP_Command* clip[] = {&DisplayLineClipboard, &CommandLineClipboard, &EventLineClipboard};
  *clip[c.kind - 1] = c;
  LineClipboardKind = c.kind;
  return 1;
}

void CommandLines_CommitPageEdits() {
  if (!PageValid()) return;
  PageTab_TakeUndoSnapshot();
  MarkApplicationModified();
  // The flags are added to those already waiting, so other pending overview refreshes are kept.
  OverviewRefreshFlags |= 0x80;
  PageTab_UpdateAllTables(0x77);
}

/*
 * Manages the line slots of a page as two groups growing towards each other, with the free slots
 * between them. Insert asks PageLines_FindFree for the nearest gap, shifts the lines between it
 * and the wanted slot by one and fills the opened slot; Delete shifts the other way and frees the
 * slot at the group's inner end. Each shift and each clearing is reported to the observer, if
 * there is one.
 */
#include "pageeditor/page_lines.h"

#include <cstring>

#include "display/disp_page.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "project/project_editing.h"

namespace {
bool IsDisplayOrCommand(const EEP_Command& l) { return l.kind == CMD_DISPLAY_LINE || l.kind == CMD_COMMAND_LINE; }

void Move(EEP_Command* lines, int32_t from, int32_t to, PageLineObserver* observer) {
  lines[to] = lines[from];
  if (observer) observer->LineMoved(from, to);
}

void Clear(EEP_Command* lines, int32_t slot, PageLineObserver* observer) {
  std::memset(&lines[slot], 0, sizeof lines[slot]);
  if (observer) observer->LineCleared(slot);
}

void Fill(EEP_Command* line, uint8_t kind, const EEP_Command* source, int32_t defaultY) {
  switch (kind) {
    case CMD_DISPLAY_LINE:
      if (source && source->kind == CMD_DISPLAY_LINE) {
        *line = *source;
      } else {
        InitDisplayLineWithText(line, "new");
        line->def.displ.xp = 0;
        line->def.displ.yp = int16_t(defaultY);
      }
      break;
    case CMD_COMMAND_LINE:
      if (source) {
        *line = *source;
      } else {
        std::memset(line, 0, sizeof *line);
      }
      // The source may be a display line, so the kind is set again after the copy.
      line->kind = CMD_COMMAND_LINE;
      break;
    default:
      if (source && source->kind == CMD_EVENT_DEF) {
        *line = *source;
      } else {
        std::memset(line, 0, sizeof *line);
        line->kind = CMD_EVENT_DEF;
      }
      break;
  }
}
}  // namespace

int32_t PageLines_Limit() { return DISP_LineLimit(); }

bool PageLines_IsFree(const EEP_Command& line) { return line.kind == CMD_FREE || line.kind == 0xFF; }

int32_t PageLines_FindFree(const EEP_Command* lines, int32_t start, uint8_t kind) {
  const int32_t limit = PageLines_Limit();
  if (kind == CMD_DISPLAY_LINE || kind == CMD_COMMAND_LINE) {
    for (int32_t i = start < 0 ? 0 : start; i < limit; ++i) {
      if (PageLines_IsFree(lines[i])) return i;
      // Lines are shifted towards the slot found, so a gap beyond an event is useless: filling it
      // would drag events along.
      if (lines[i].kind == CMD_EVENT_DEF) return -1;
    }
    return -1;
  }
  for (int32_t i = limit - 1; i >= 0; --i) {
    if (PageLines_IsFree(lines[i])) return i;
    if (IsDisplayOrCommand(lines[i])) return -1;
  }
  return -1;
}

int32_t PageLines_DefaultY(const EEP_Command* lines) {
  // With lines at y 0 and 8 the result is 16 on a display 64 high, but 24 from height 128, if the
  // window has room.
  const int32_t step = terminal_constants.display_height >= 128 ? 16 : 8;
  int32_t y = 0;
  for (int32_t i = 0; i < MAX_COMMANDS_PER_PAGE; ++i)
    if (lines[i].kind == CMD_DISPLAY_LINE && lines[i].def.displ.yp + step > y) y = lines[i].def.displ.yp + step;
  const int32_t highest = LCD_GetWindowHeight() - 8;
  if (y > highest) y = highest;
  return y < 0 ? 0 : y;
}

int32_t PageLines_Insert(EEP_Command* lines, int32_t slot, uint8_t kind, const EEP_Command* source,
                         PageLineObserver* observer) {
  if (!lines || kind < CMD_DISPLAY_LINE || kind > CMD_EVENT_DEF) return -1;
  const bool lowGroup = kind != CMD_EVENT_DEF;
  const int32_t free = PageLines_FindFree(lines, lowGroup ? slot : 0, kind);
  if (slot < 0) slot = free;
  if (slot < 0 || slot >= PageLines_Limit() || free < 0) return -1;
  if (!lowGroup && slot < free) return -1;
  const int32_t y = PageLines_DefaultY(lines);
  if (lowGroup) {
    // Runs from the gap back to slot so no line is overwritten before it is copied. With slots 0
    // to 2 in use, inserting at 1 moves 2 to 3, then 1 to 2.
    for (int32_t k = free; k > slot; --k) Move(lines, k - 1, k, observer);
  } else {
    for (int32_t k = free; k < slot; ++k) Move(lines, k + 1, k, observer);
  }
  Clear(lines, slot, observer);
  // The source is read after the shift and the clearing, so it must not point into the slots
  // affected.
  Fill(&lines[slot], kind, source, y);
  return slot;
}

int PageLines_Delete(EEP_Command* lines, int32_t slot, PageLineObserver* observer) {
  if (!lines || slot < 0 || slot >= MAX_COMMANDS_PER_PAGE || PageLines_IsFree(lines[slot])) return 0;
  const uint8_t kind = lines[slot].kind;
  int32_t end = slot;
  if (kind == CMD_DISPLAY_LINE || kind == CMD_COMMAND_LINE) {
    while (end + 1 < MAX_COMMANDS_PER_PAGE && IsDisplayOrCommand(lines[end + 1])) ++end;
    for (int32_t k = slot; k < end; ++k) Move(lines, k + 1, k, observer);
  } else {
    while (end - 1 >= 0 && lines[end - 1].kind == kind) --end;
    // With events in 97 to 99, deleting 98 moves 97 to 98 and then clears 97.
    for (int32_t k = slot; k > end; --k) Move(lines, k - 1, k, observer);
  }
  Clear(lines, end, observer);
  return 1;
}

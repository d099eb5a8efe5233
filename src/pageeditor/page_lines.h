// The line slots of one page: display and command lines fill them from slot 0
// upward, page events from the highest usable slot downward; inserting and
// deleting keep each group packed by moving its lines one slot. The page tab's
// tables and the graphic page editor share these rules.
#pragma once
#include <cstdint>

struct EEP_Command;

// Told about every line that moves or is freed (the graphic editor's objects
// move with their lines).
class PageLineObserver {
 public:
  virtual ~PageLineObserver() = default;
  virtual void LineMoved(int32_t from, int32_t to) = 0;
  virtual void LineCleared(int32_t slot) = 0;
};

// Slots a page may use: the terminal's commands per page, at most 100.
int32_t PageLines_Limit();
bool PageLines_IsFree(const EEP_Command& line);
// The free slot a new line of kind takes: display and command lines (1, 2) from
// start upward, ending at an event; events (3) from the highest usable slot
// downward, ending at a display or command line. -1 when there is none.
int32_t PageLines_FindFree(const EEP_Command* lines, int32_t start, uint8_t kind);
// y of a new text line: the largest y + 8 of the page's display lines (y + 16
// from a display height of 128), 0 without any; at most the drawing window's
// height minus 8, at least 0.
int32_t PageLines_DefaultY(const EEP_Command* lines);
// Opens slot (-1: the free slot of the kind) and fills it: a display line from
// source when that is a display line, else the text "new" at x 0 and the
// default y; a command line from source, else an empty one; an event from source
// when that is an event, else an empty one. Returns the slot, -1 when the group
// has no free slot or the slot is illegal. An event slot below the event group's
// free slot is refused (the free slot would be overwritten).
int32_t PageLines_Insert(EEP_Command* lines, int32_t slot, uint8_t kind, const EEP_Command* source,
                         PageLineObserver* observer = nullptr);
// Frees slot and closes the group up: the display and command lines behind it
// move down one slot, the events below it move up one slot. 0 for an illegal or
// free slot.
int PageLines_Delete(EEP_Command* lines, int32_t slot, PageLineObserver* observer = nullptr);

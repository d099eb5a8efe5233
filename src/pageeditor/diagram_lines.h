// A page's Y(t) diagram is every display line whose text begins with "\dia":
// the diagram itself, its scales and its channels. They are gathered into one
// diagram record for the diagram dialog, and the dialog's result is written
// back as new lines at the place of the first one, each new line starting from
// the old line of its position so that names, flags, fonts and colours stay.
// The main window's display-line table and the graphic page editor share it.
#pragma once
#include <cstdint>
#include <memory>

#include "display/disp_diagram.h"
#include "model/appl_data.h"

// The most lines one diagram writes.
constexpr int32_t DIAGRAM_MAX_LINES = 18;

// The diagram module's editing flag for the time of one edit: set on
// construction, cleared on every way out.
class DiagramEditScope {
 public:
  DiagramEditScope();
  ~DiagramEditScope();
  DiagramEditScope(const DiagramEditScope&) = delete;
  DiagramEditScope& operator=(const DiagramEditScope&) = delete;
};

struct DiagramLineSet {
  int32_t count = 0;                      // "\dia" lines found
  int32_t lineSlots[MAX_COMMANDS_PER_PAGE];   // their slots, ascending
  EEP_Command copies[MAX_COMMANDS_PER_PAGE];
  int32_t first = -1;                     // slot of the first one, -1 none
  int32_t channel = -1;                   // channel of the focus line, -1 none
};

// Reads the diagram of all pages into the channel table, initialises record
// (cleared, time base restarted, channels reset) and parses every "\dia" line
// of lines (slots below the page limit) into it in slot order. The focus line,
// when it is a channel line, names the channel the dialog opens on. Colours a
// line leaves at the default code come from the page colours of the current
// day or night mode. Call inside a DiagramEditScope.
void DiagramLines_Gather(const EEP_Command* lines, int32_t focus, DiagramElement* record, DiagramLineSet* set);

// Lines the record writes (at most DIAGRAM_MAX_LINES); line m of them into *line,
// starting from the m-th old line of the set when there is one.
int32_t DiagramLines_Count(const DiagramElement* record);
int DiagramLines_Build(const DiagramElement* record, const DiagramLineSet& set, int32_t m, EEP_Command* line);

// How the caller deletes and inserts lines (with its clipboard and tables).
class DiagramLineWriter {
 public:
  virtual ~DiagramLineWriter() = default;
  virtual int DeleteLine(int32_t slot) = 0;
  // The slot the line went to, -1 when it failed.
  virtual int32_t InsertLine(int32_t slot, const EEP_Command* line) = 0;
};

// Replaces the set's lines by the record's at place (the first old line, else
// the given place): the old lines are deleted from the highest slot down, the
// new ones inserted at place + m. Tried first on a copy of lines: when the page
// has too few free slots for all new lines, "Error: Cannot insert new diagram
// definition line." is logged and nothing changes (-1). Else the number of
// lines written.
int32_t DiagramLines_Rewrite(const EEP_Command* lines, const DiagramLineSet& set, int32_t place,
                             const DiagramElement* record, DiagramLineWriter* writer);

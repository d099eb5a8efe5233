/*
 * Reads the \dia display lines of a page into one diagram record and writes such a record back as
 * lines. Gathering fills the record, the shared DIA_Channels and a line set with the slots and
 * copies of the old lines. Rewriting deletes those slots and inserts newly generated lines, so the
 * set must still match the page it was gathered from.
 */
#include "pageeditor/diagram_lines.h"

#include <cstring>
#include <vector>

#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/translation.h"
#include "display/disp_colors.h"
#include "display/disp_line.h"
#include "display/disp_page.h"
#include "pageeditor/page_lines.h"
#include "project/project_editing.h"
#include "project/event_names.h"
#include "runtime/interp/interp_state.h"

// The destructor clears the flag instead of restoring it, so an inner scope would end the outer
// one too.
DiagramEditScope::DiagramEditScope() { DIA_EditorFlag = 1; }
DiagramEditScope::~DiagramEditScope() { DIA_EditorFlag = 0; }

namespace {
bool IsDiagramLine(const EEP_Command& line) {
  return line.kind == CMD_DISPLAY_LINE && std::strncmp(line.def.displ.fs, "\\dia", 4) == 0;
}

// A line without a colour of its own takes the page's.
uint32_t Own(uint32_t colour, uint32_t fallback) { return colour == DISPLAY_COLOR_DEFAULT ? fallback : colour; }

// Parses without drawing and without binding the channel rings of the running
// page; built-ins with an outside effect are refused.
class QuietParse {
 public:
  QuietParse() : offline_(DISP_OfflineRendering), rereading_(DIA_Rereading), effects_(EF_NO_OUTSIDE_EFFECT) {
    DISP_OfflineRendering = 1;
    DIA_Rereading = 1;
  }
  // Puts back the saved values, not 0, so a parse started with either flag already set leaves it
  // set.
  ~QuietParse() {
    DISP_OfflineRendering = offline_;
    DIA_Rereading = rereading_;
  }

 private:
  int32_t offline_, rereading_;
  ScanCursorGuard cursor_;
  NoOutsideEffectScope effects_;
};

// Deletes and inserts on a page's lines by the slot rules alone.
class PlainWriter final : public DiagramLineWriter {
 public:
  explicit PlainWriter(EEP_Command* lines) : lines_(lines) {}
  int DeleteLine(int32_t slot) override { return PageLines_Delete(lines_, slot); }
  int32_t InsertLine(int32_t slot, const EEP_Command* line) override {
    return PageLines_Insert(lines_, slot, CMD_DISPLAY_LINE, line);
  }

 private:
  EEP_Command* lines_;
};

int32_t Write(const DiagramLineSet& set, int32_t place, const DiagramElement* record, int32_t count,
              DiagramLineWriter* writer) {
  // Deletes from the last slot to the first, so lines moving up after a deletion can't shift a
  // slot still to be deleted.
  for (int32_t i = set.count - 1; i >= 0; --i) writer->DeleteLine(set.lineSlots[i]);
  EEP_Command line;
  for (int32_t m = 0; m < count; ++m) {
    DiagramLines_Build(record, set, m, &line);
    // The result is the number of lines inserted before the refusal; the old lines are gone by
    // then.
    if (writer->InsertLine(place + m, &line) < 0) return m;
  }
  return count;
}
}  // namespace

void DiagramLines_Gather(const EEP_Command* lines, int32_t focus, DiagramElement* record, DiagramLineSet* set) {
  set->count = 0;
  set->first = set->channel = -1;
  ScanAllPagesForDiagrams();
  DIA_InitDiagram(record);
  DIA_ClearPlot(record);
  DIA_ResetChannels(record);
  // The page colours are set before the loop, so a page without a diagram line still yields a
  // usable record.
  const uint32_t fg = DISP_PageTextColor(), bg = DISP_PageBackColor();
  record->fg = fg;
  record->bg = bg;
  QuietParse quiet;
  const int32_t limit = PageLines_Limit();
  for (int32_t i = 0; i < limit && i < MAX_COMMANDS_PER_PAGE; ++i) {
    if (!IsDiagramLine(lines[i])) continue;
    const EEP_DisplDef& d = lines[i].def.displ;
    if (set->first < 0) set->first = i;
    // Stored before parsing, so a rewrite replaces this line whatever the parser returns.
    set->lineSlots[set->count] = i;
    set->copies[set->count++] = lines[i];
    // The parser gets the text through the interpreter's scan pointer, not as an argument.
    Intp->ScanPtr = d.fs;
    const int result = DIA_ParseDefinition(record, DIA_Channels, d.xp, 0, nullptr, d.vn, d.hp, d.wp, d.yp);
    if (result == 1) {
      record->x = d.xp;
      record->y = d.yp;
      record->fg = Own(d.fc, fg);
      // Results 2 to 5 are scales 0 to 3, and from 6 on they are channels: 8 is channel 2,
      // reported only if its line has the focus.
      record->bg = Own(d.bc, bg);
    } else if (result >= 2 && result <= 5) {
      record->scales[result - 2].fg = Own(d.fc, fg);
      record->scales[result - 2].bg = Own(d.bc, bg);
    } else if (result >= 6 && i == focus) {
      set->channel = result - 6;
    }
  }
}

// Generates lines into a scratch command until the generator reports no more, so the count always
// agrees with what Build produces.
int32_t DiagramLines_Count(const DiagramElement* record) {
  EEP_Command scratch;
  int32_t n = 0;
  while (n < DIAGRAM_MAX_LINES && DiagramStructToXutDisplayCommands(record, DIA_Channels, n, &scratch)) ++n;
  return n;
}

// New line m starts from old line m by position, whatever that one defined. With 3 old and 5 new
// lines, the last two start from an empty display line.
int DiagramLines_Build(const DiagramElement* record, const DiagramLineSet& set, int32_t m, EEP_Command* line) {
  if (m < set.count) {
    *line = set.copies[m];
  } else {
    InitDisplayLineWithText(line, "");
  }
  return DiagramStructToXutDisplayCommands(record, DIA_Channels, m, line);
}

int32_t DiagramLines_Rewrite(const EEP_Command* lines, const DiagramLineSet& set, int32_t place,
                             const DiagramElement* record, DiagramLineWriter* writer) {
  // Existing diagram lines decide the position; the caller's place counts only for a page without
  // one.
  if (set.first >= 0) place = set.first;
  const int32_t count = DiagramLines_Count(record);
  // The whole change is tried on a copy first, so a page with too little room is refused with -1
  // before the real writer deletes anything. The array must hold MAX_COMMANDS_PER_PAGE entries.
  std::vector<EEP_Command> trial(lines, lines + MAX_COMMANDS_PER_PAGE);
  PlainWriter plain(trial.data());
  if (place < 0 || Write(set, place, record, count, &plain) < count) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Error: Cannot insert new diagram definition line."));
    return -1;
  }
  // The real writer can still refuse a line, so callers must compare the result with the expected
  // count.
  const int32_t written = Write(set, place, record, count, writer);
  if (written < count) LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Error: Cannot insert new diagram definition line."));
  return written;
}

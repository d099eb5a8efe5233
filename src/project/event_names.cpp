/*
 * Translates between the short codes of event expressions and their long names, scans the used
 * pages for diagrams, and builds the path of an audio file. Both directions of the translation
 * read one table; ShortenEventNames walks through an expression and asks EventNameToCode where a
 * name may begin. The diagram scan borrows the display's global working page and puts the saved
 * state back at the end.
 */
#include "project/event_names.h"

#include <cstring>

#include "display/disp_diagram.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "base/tool_settings.h"

namespace {
struct EventName {
  const char* code;
  const char* name;
};
constexpr EventName kEventNames[] = {
    {"pe", "page_enter"}, {"pq", "page_quit"}, {"pr", "page_redraw"}, {"t0", "timer0"},
    {"t1", "timer1"},     {"t2", "timer2"},    {"t3", "timer3"},      {"cb", "can_bus_off"},
    {"ce", "can_error"},  {"cw", "can_warning"}, {"1", "always"},     {"0", "never"},
};

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The page copy is large: one static save area.
DisplayPage g_savedPage;
}  // namespace

const char* EventCodeToName(const char* code) {
  if (!code) return "";
  for (const EventName& e : kEventNames)
    if (std::strcmp(e.code, code) == 0) return e.name;
  return code;
}

const char* EventNameToCode(const char** cursor) {
  if (!cursor || !*cursor) return nullptr;
  for (const EventName& e : kEventNames)
    if (Scan_PtrAcceptKeyword(cursor, e.name)) return e.code;
  return nullptr;
}

void ShortenEventNames(const char* text, char* output, int size) {
  if (!output || size <= 0) return;
  output[0] = 0;
  if (!text) return;
  int n = 0;
  // Characters beyond size - 1 are dropped. The terminator is written each time, so the output is
  // a complete string at every step.
  auto put = [&](char c) {
    if (n < size - 1) output[n++] = c;
    output[n] = 0;
  };
  const char* p = text;
  while (*p) {
    // blanks are copied as characters: a name is only looked for where one may begin
    if (*p != ' ' && *p != '\t') {
      // A match has already moved p behind the name. Without one the word is copied whole further
      // down, so the timer0 in my_timer0 is not replaced.
      if (const char* code = EventNameToCode(&p)) {
        for (const char* c = code; *c; ++c) put(*c);
        continue;
      }
    }
    if (*p == '"') {
      put(*p++);
      while (*p && *p != '"') put(*p++);
      if (*p) put(*p++);
      continue;
    }
    while (IsWordChar(*p)) put(*p++);
    if (*p) put(*p++);
  }
}

void ScanAllPagesForDiagrams() {
  // The save area is static, so a second scan must not start inside a running one: it would
  // overwrite the saved page.
  std::memcpy(&g_savedPage, &display_page, sizeof g_savedPage);
  const DiagramElement savedDiagram = DISP_Diagram;
  // Only the pointers are saved, not the elements they point to.
  DiagramElement* savedElements[MAX_COMMANDS_PER_PAGE];
  std::memcpy(savedElements, DISP_LineElement, sizeof savedElements);
  const int32_t savedOffline = DISP_OfflineRendering;
  const int32_t savedSuspend = DIA_Rereading;
  {
    // Both guards end with this inner block, before the globals are put back.
    ScanCursorGuard cursor;
    NoOutsideEffectScope editorsOnly(EF_NO_OUTSIDE_EFFECT);
    DISP_OfflineRendering = 1;
    DIA_Rereading = 1;
    for (const EEP_PageDef& page : eep_pages) {
      if (!PageSlotInUse(page)) continue;
      PageRecordToWorkingPage(&page, &display_page);
      DISP_DrawDiagramsOfPage();
    }
  }
  std::memcpy(&display_page, &g_savedPage, sizeof display_page);
  DISP_Diagram = savedDiagram;
  std::memcpy(DISP_LineElement, savedElements, sizeof savedElements);
  DISP_OfflineRendering = savedOffline;
  DIA_Rereading = savedSuspend;
}

int JoinAudioFilePath(const char* name, char* output, int size) {
  if (!output || size <= 0) return 0;
  output[0] = 0;
  if (!name) return 0;
  return JoinConfinedPath(output, size, ToolDirs.AudioFiles, name);
}

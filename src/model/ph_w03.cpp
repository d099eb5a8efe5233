/*
 * Looks up variables and pages in two fixed tables of 16 records, which the ModelPh_ calls fill
 * and clear, and reports interpreter errors. Searches run from the front, so the first of several
 * equal names wins. An error report takes its location from the shared Intp state and goes to the
 * message queue.
 */
#include "model/ph_w03.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "model/common_text.h"
#include "runtime/interp_state.h"

namespace {
struct Named {
  char Name[41];
  int Number, Group, SubGroup;
};
Named g_vars[16];
int g_varCount = 0;
Named g_pages[16];
int g_pageCount = 0;
}  // namespace

int APPL_FindVariable(const char* name) {
  if (!name || !*name) return -1;
  // A leading '-' answers 0x7FFF without a search, distinct from the -1 of an unknown name.
  if (name[0] == '-') return 0x7FFF;
  for (int i = 0; i < g_varCount; ++i)
    if (std::strcmp(g_vars[i].Name, name) == 0) return g_vars[i].Number;
  return -1;
}

int APPL_FindPageByName(const char* name) {
  // A null name or a leading '-' skips the search and gives 255, the same answer as an unknown
  // page.
  for (int i = 0; name && name[0] != '-' && i < g_pageCount; ++i)
    if (std::strncmp(g_pages[i].Name, name, 16) == 0) return g_pages[i].Number;
  return 255;
}

int APPL_GetPageGroup(int slot) {
  for (int i = 0; i < g_pageCount; ++i)
    if (g_pages[i].Number == slot) return g_pages[i].Group;
  return 0;
}

int APPL_GetPageSubGroup(int slot) {
  for (int i = 0; i < g_pageCount; ++i)
    if (g_pages[i].Number == slot) return g_pages[i].SubGroup;
  return 0;
}

void ReportInterpreterError(int32_t level, const char* format, ...) {
  char message[400];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  char text[512];
  const InterpState& s = *Intp;
  // A global event takes precedence over a page and line; negative numbers mean that the location
  // is not set.
  if (s.ErrEvent >= 0)
    std::snprintf(text, sizeof text, "INTP: (global event #%d) %s", int(s.ErrEvent), message);
  else if (s.ErrPage >= 0 && s.ErrLine >= 0)
    std::snprintf(text, sizeof text, "INTP: (page %d, line %d) %s", int(s.ErrPage), int(s.ErrLine), message);
  else
    std::snprintf(text, sizeof text, "INTP: %s", message);
  MsgQueue_Put(CurrentMessageSource, level, 254, text);
  // Only the first error is kept here until the text is emptied elsewhere; later ones reach the
  // queue alone.
  if (Intp->LastErrorText[0] == 0) StrCopyBounded(Intp->LastErrorText, text, 256);
}

void ModelPh_Clear() { g_varCount = g_pageCount = 0; }

void ModelPh_DefineVariable(const char* name, int number) {
  if (g_varCount >= 16) return;
  StrCopyBounded(g_vars[g_varCount].Name, name, 41);
  g_vars[g_varCount++].Number = number;
}

void ModelPh_DefinePage(const char* name, int slot, int group, int subGroup) {
  if (g_pageCount >= 16) return;
  StrCopyBounded(g_pages[g_pageCount].Name, name, 17);
  g_pages[g_pageCount++] = Named{{}, slot, group, subGroup};
  // The assignment above replaces the whole record, leaving Name empty, so the name must be copied
  // after it.
  StrCopyBounded(g_pages[g_pageCount - 1].Name, name, 17);
}

// The terminal's error list: the first 50 error messages since it was emptied.
#include "devices/text_menu.h"
#include "base/common_text.h"
#include "base/msg_log.h"

uint8_t ErrList_ChangeMarker = 255;

namespace {
char g_entries[ERRLIST_ENTRIES][ERRLIST_TEXT_MAX + 1];
int32_t g_count = 0;
}  // namespace

void ErrList_Clear() {
  for (auto& e : g_entries) e[0] = 0;
  g_count = 0;
  ErrList_ChangeMarker = 255;
}

char APPL_PendingErrorText[1024] = "";

// Returns 0 both when nothing is pending and when the list is full; in the second case the text
// stays pending.
int32_t APPL_FlushPendingMessage() {
  if (!APPL_PendingErrorText[0]) return 0;
  LogPrintf(MSG_LEVEL_ERROR, "%s", APPL_PendingErrorText);
  int32_t result = ErrList_Add(APPL_PendingErrorText);
  if (result) APPL_PendingErrorText[0] = 0;
  return result;
}

int32_t ErrList_Add(const char* text) {
  // A full list keeps its earliest entries and refuses the new text; a null text takes an entry as
  // an empty string.
  if (g_count >= ERRLIST_ENTRIES) return 0;
  StrCopyBounded(g_entries[g_count++], text ? text : "", ERRLIST_TEXT_MAX + 1);
  ErrList_ChangeMarker = 255;
  return 1;
}

const char* ErrList_GetText(int32_t index) {
  // Slots from the count up to the capacity hold empty strings.
  return index >= 0 && index < ERRLIST_ENTRIES ? g_entries[index] : "";
}

int32_t ErrList_Count() { return g_count; }

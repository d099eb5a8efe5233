/*
 * Remembers the last page number within range; a rejected one changes nothing.
 */
#include "pageeditor/ph_w08.h"

#include "model/appl_data.h"

int32_t EditorFollowedPage = -1;

int SelectPageForEditing(int page, int) {
  if (page < 0 || page >= MAX_DISPLAY_PAGES_WOS) return 0;
  EditorFollowedPage = page;
  return 1;
}

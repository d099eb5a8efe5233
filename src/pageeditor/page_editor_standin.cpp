/*
 * Stores a valid page number in EditorFollowedPage; the row lookups answer -1 and the wheel
 * handler answers 0 for any argument.
 */
#include "pageeditor/page_editor.h"

#include "model/appl_data.h"

int32_t EditorFollowedPage = -1;

int32_t FindDisplayLineRow(int32_t) { return -1; }
int32_t FindCommandLineRow(int32_t) { return -1; }
int32_t PageEditor_HandleMouseWheel(int32_t) { return 0; }

int SelectPageForEditing(int page, int) {
  if (page < 0 || page >= MAX_DISPLAY_PAGES_WOS) return 0;
  EditorFollowedPage = page;
  return 1;
}

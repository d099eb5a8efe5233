/*
 * Puts an empty page into eep_pages and selects it for editing. The slot is settled first, by a
 * search or by shifting pages up, and is then checked against both page limits. Only after that is
 * the record cleared and given its defaults, so a failed call leaves the table as it was.
 */
#include "pageeditor/page_create.h"

#include <cstdio>
#include <cstring>

#include "model/appl_data.h"
#include "model/device_types.h"
#include "model/project_editing.h"
#include "model/tool_module.h"
#include "pageeditor/page_editor.h"
#include "platform/message_box.h"
#include "shell/msg_log.h"
#include "shell/shell_helpers.h"
#include "shell/tool_settings.h"
#include "shell/tool_state.h"
#include "shell/translation.h"

namespace {
void LogNoFreePage() {
  LogPrintf(127, TranslateText(0, "Error: Cannot create a new page, all %d pages used."),
            int(general_settings.nr_display_pages));
}

int32_t FirstFreeSlot() {
  for (int i = 0; i < general_settings.nr_display_pages && i < MAX_DISPLAY_PAGES_WOS; ++i)
    if (!PageSlotInUse(eep_pages[i])) return i;
  return -1;
}
}  // namespace

int32_t PageEd_CreatePage(int32_t page) {
  int32_t slot = page;
  if (page < 0) {
    slot = FirstFreeSlot();
    if (slot < 0) {
      LogNoFreePage();
      ShowMessageBox(TranslateText(0, "Cannot create a new page.\r\nAll available pages are already used."), nullptr,
                     0, 0);
      return -1;
    }
  } else if (page < MAX_DISPLAY_PAGES_WOS && page < general_settings.nr_display_pages) {
    // When the slot found is page itself, the loop below has nothing to move.
    int32_t free = FindFreePageSlot(page);
    if (free < 0) {
      LogNoFreePage();
      return -1;
    }
    // Runs from the top down so that each page is copied before it is overwritten: for page 2 and
    // free slot 5 it copies 4 to 5, 3 to 4, 2 to 3. The copied header still carries the old
    // number, hence the new page_nr.
    for (int32_t k = free; k > page; --k) {
      eep_pages[k] = eep_pages[k - 1];
      eep_pages[k].hdr.page_nr = k;
    }
  }
  if (slot < 0 || slot >= MAX_DISPLAY_PAGES_WOS || slot >= general_settings.nr_display_pages) {
    LogPrintf(127, TranslateText(0, "Error: illegal page index (%d)."), int(slot));
    return -1;
  }
  EEP_PageDef& p = eep_pages[slot];
  // After a shift the slot still holds the page that was copied up, so it must be cleared.
  std::memset(&p, 0, sizeof p);
  p.hdr.page_nr = slot;
  std::snprintf(p.hdr.pn, sizeof p.hdr.pn, "page%d", int(slot));
  p.hdr.dw = int16_t(terminal_constants.display_width);
  p.hdr.dh = int16_t(terminal_constants.display_height);
  p.hdr.fc = uint32_t(HarmonizedColours[0]);
  p.hdr.bc = uint32_t(HarmonizedColours[1]);
  p.hdr.fn = uint32_t(HarmonizedColours[2]);
  p.hdr.bn = uint32_t(HarmonizedColours[3]);
  NormalisePageHeader(&p.hdr);
  SelectPageForEditing(slot, 1);
  MarkApplicationModified();
  PendingUpdateFlags |= 0x80;
  return slot;
}

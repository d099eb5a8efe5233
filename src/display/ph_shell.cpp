#include "display/ph_shell.h"

#include "model/appl_data.h"

#include "shell/message_panel.h"

int32_t SIM_PostStatusMessage(int32_t kind, const char* text) { return StatusSlots_Post(kind, text); }

int32_t DISP_SwitchPage(int32_t, int32_t page) {
  if (page < 0 || page >= MAX_DISPLAY_PAGES_WOS || !PageSlotInUse(eep_pages[page])) return 0;
  PageRecordToWorkingPage(&eep_pages[page], &display_page);
  display_page.hdr.page_nr = page;
  return 1;
}
int32_t DISP_GetCurrentPage() { return display_page.hdr.page_nr; }
int32_t DISP_GetNightMode() { return 0; }

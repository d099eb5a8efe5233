/*
 * Limits the page and icon counts in general_settings; the other storage and window calls have no
 * effect.
 */
#include "devices/ph_w02b.h"

#include "model/appl_data.h"

int32_t LcdSimKeyboardType = 0;

int STOR_CheckGeneralSettings() {
  if (general_settings.nr_display_pages < 0) general_settings.nr_display_pages = 0;
  if (general_settings.nr_display_pages > MAX_DISPLAY_PAGES_WOS) general_settings.nr_display_pages = MAX_DISPLAY_PAGES_WOS;
  if (general_settings.icon_count < 0) general_settings.icon_count = 0;
  return 1;
}

void STOR_ResetTextLineCache() {}

const char* STOR_StubScriptSource = nullptr;

// The name is ignored: whatever STOR_StubScriptSource points to is returned, null until it is set.
const char* STOR_GetScriptSource(const char*) { return STOR_StubScriptSource; }

void STOR_FreeAllFontSlots() {}

void STOR_ResetFontSlotRecords() {}

void GUI_Init() {}

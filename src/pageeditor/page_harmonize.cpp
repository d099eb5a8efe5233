/*
 * Applies the harmonized colours to the pages in eep_pages, either the current one or all that are
 * configured. Both entry points leave the editor tab, let SelectWhenUnset offer the colour choice,
 * change the pages in place and end in Finish, which marks the application as modified, updates
 * the tables and hands the current page number to PendingSimulatorPage.
 */
#include "pageeditor/page_harmonize.h"

#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "model/appl_data.h"
#include "pageeditor/page_tab.h"
#include "platform/message_box.h"
#include "project/page_gallery.h"
#include "project/tool_module.h"

namespace {
// Only the first entry of HarmonizedColours is tested, and a null select skips the dialog.
void SelectWhenUnset(HarmonizeSelect select) {
  if (uint32_t(HarmonizedColours[0]) == DISPLAY_COLOR_DEFAULT && select) select();
}

void Finish() {
  MarkApplicationModified();
  PageTab_UpdateAllTables(0x77);
  PendingSimulatorPage = CurrentPageNr;
}
}  // namespace

int HarmonizeCurrentPageColours(HarmonizeSelect select) {
  const int32_t page = CurrentPageNr;
  if (page < 0 || page >= MAX_DISPLAY_PAGES_WOS) return 0;
  PageTab_LeaveEditorTab();
  // Copied before the colours change in place; the number records which page the copy belongs to.
  PageUndoBackup = eep_pages[page];
  PageUndoBackupNr = page;
  SelectWhenUnset(select);
  HarmonizePageColours(&eep_pages[page]);
  Finish();
  return 1;
}

int HarmonizeAllPageColours(HarmonizeSelect select) {
  const bool german = Language == LANGUAGE_GERMAN;
  const char* text =
      german ? "Diese Funktion setzt die Defaultwerte für die Vorder-\nund Hintergrundfarben, für Tag- und "
               "Nacht-Modus,\nauf ALLEN Anzeigeseiten auf die 'harmonisierten' Farben.\n\nWollen Sie diese Funktion "
               "wirklich aufrufen ?"
             : "This function sets the default foreground- and background colour\r\non all pages, for day and night "
               "mode, to the 'harmonized' colours.\r\nAre you sure you want to do this, for ALL pages ?";
  const char* caption = german ? "Anzeige-Farben harmonisieren ..." : "Harmonize display colours ...";
  // No and Cancel both leave before anything has changed.
  if (MsgBox_Show(text, caption, MB_YESNOCANCEL | MB_ICONQUESTION) != mrYes) return 0;
  PageTab_LeaveEditorTab();
  SelectWhenUnset(select);
  // A larger page count is cut to the limit; a count of 0 changes no page but still runs Finish.
  const int32_t pages = general_settings.nr_display_pages < MAX_DISPLAY_PAGES_WOS ? general_settings.nr_display_pages
                                                                                   : MAX_DISPLAY_PAGES_WOS;
  for (int32_t page = 0; page < pages; ++page) HarmonizePageColours(&eep_pages[page]);
  Finish();
  return 1;
}

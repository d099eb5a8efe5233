/*
 * Carries out page commands on global editor state: CurrentPageNr is the page being worked on,
 * PopupTargetPage the one the popup's commands act on. Opening the popup, making a page or
 * pressing on a page in the overview sets the target; copy, rename and the checks then read it.
 * The simulator is not switched directly: a page number left in PendingSimulatorPage asks for it,
 * as bits in OverviewRefreshFlags ask for a redraw. Several commands do nothing while
 * UiUpdateCounter is above zero. Whatever needs a dialog or widget goes through PageListPort.
 */
#include "shell/page_list_commands.h"

#include <cstdio>

#include "base/common_text.h"
#include "base/translation.h"
#include "model/appl_data.h"
#include "model/appl_run_state.h"
#include "pageeditor/page_overview.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "platform/guards.h"
#include "project/interp_error_report.h"
#include "toolbase/page_tables.h"
#include "toolbase/window_state.h"

namespace {

// Both limits count: the configured number of pages and the fixed MAX_DISPLAY_PAGES_WOS. With 10
// pages configured, 9 passes and 10 fails; the -1 of a failed lookup fails too.
bool ValidPage(int32_t page) {
  return page >= 0 && page < general_settings.nr_display_pages && page < MAX_DISPLAY_PAGES_WOS;
}

std::string PageName(int32_t page) {
  char name[MAX_PAGE_NAME_LENGTH + 1];
  StrCopyBounded(name, eep_pages[page].hdr.pn, sizeof name);
  return name;
}

// The simulator follows to a page it does not show yet.
void ShowInSimulator(int32_t page) {
  if (DISP_GetCurrentPage() != page) PendingSimulatorPage = page;
}

}  // namespace

bool PageCmd_OpenPopup(PageListMenu* menu) {
  if (UiUpdateCounter > 0) return false;
  // The target is stored even when the current page is not valid; the commands check it themselves
  // where they need to.
  PopupTargetPage = CurrentPageNr;
  const char* format = Tr("&Rename page \"%s\"");
  menu->renameEnabled = CurrentPageValid();
  if (menu->renameEnabled) {
    char text[96];
    // snprintf cuts a caption that would not fit, so a long translation or page name is shortened
    // rather than written past the buffer.
    std::snprintf(text, sizeof text, format, PageName(CurrentPageNr).c_str());
    menu->renameCaption = text;
  } else {
    menu->renameCaption = format;
  }
  // Zeroed because the check is skipped for an invalid page: MenuItems then stays 0 and the
  // menu-link entry is disabled.
  PageCheckStats stats{};
  if (CurrentPageValid()) CheckPageDefinitions(&eep_pages[CurrentPageNr], &stats);
  menu->menuLinksEnabled = stats.MenuItems > 0;
  menu->menuLinksCaption = Tr(stats.MenuItems > 0 ? "Check && Modify &Menu Links" : "(no menu lines to check)");
  return true;
}

int32_t PageCmd_NewPage(PageListPort& port) {
  if (UiUpdateCounter > 0 || EditorStartupPending) return -1;
  const int32_t slot = PageEd_CreatePage(-1);
  if (slot < 0) return -1;
  SetCurrentPageNr(slot);
  PopupTargetPage = slot;
  if (port.OverviewShown()) OverviewRefreshFlags |= 0x84;
  return slot;
}

void PageCmd_CopyPage() {
  if (UiUpdateCounter > 0 || EditorStartupPending || PopupTargetPage < 0 ||
      PopupTargetPage >= general_settings.nr_display_pages)
    return;
  PageEd_CopyPage(PopupTargetPage);
}

void PageCmd_RenamePage(PageListPort& port) {
  if (!ValidPage(PopupTargetPage)) return;
  if (RenameDisplayPage(eep_pages[PopupTargetPage].hdr.pn)) port.UpdateAllTables(0x77);
}

void PageCmd_FindPageName(PageListPort& port) {
  if (UiUpdateCounter > 0) return;
  // The earlier run mode must come back however the prompt ends, so cancelling and an unknown name
  // both fall through to the last line. An early return in between would leave the run mode at 0.
  const int32_t previousMode = APPL_SetRunMode(0);
  const std::string current = ValidPage(PopupTargetPage) ? PageName(PopupTargetPage) : "";
  std::string chosen;
  if (port.AskPageName(current.c_str(), &chosen)) {
    const int32_t slot = PageEd_PageOfName(chosen.c_str());
    if (slot >= 0) {
      SetCurrentPageNr(slot);
      // The comparison is with the page held in display_page, so picking the page already there
      // requests no switch.
      if (display_page.hdr.page_nr != CurrentPageNr) PendingSimulatorPage = CurrentPageNr;
      OverviewRefreshFlags |= 0x77;
    }
  }
  APPL_SetRunMode(previousMode);
}

namespace {

// The current page becomes the target, its editor's changes taken in first.
void TargetCurrentPage(PageListPort& port) {
  PopupTargetPage = CurrentPageNr;
  // Comes before the undo snapshot and the check, since the check reads eep_pages and not the
  // editor.
  port.TakeBackEditorChanges();
  if (CurrentPageValid()) PageTab_TakeUndoSnapshot();
}

// After a check the page is edited and shown in the simulator.
void AfterCheck(int32_t page) {
  SelectPageForEditing(page, 0);
  PendingSimulatorPage = page;
}

}  // namespace

void PageCmd_CheckMenuLinks(PageListPort& port, bool currentPage) {
  if (currentPage) TargetCurrentPage(port);
  // Kept in a local so that the page selected afterwards is the one that was checked, even if the
  // target changes while the dialog is open.
  const int32_t page = PopupTargetPage;
  port.CheckMenuLinks(page);
  AfterCheck(page);
}

void PageCmd_CheckVariables(PageListPort& port, bool currentPage) {
  if (currentPage) {
    if (!CurrentPageValid()) return;
    TargetCurrentPage(port);
    PageCheckStats stats;
    CheckPageDefinitions(&eep_pages[CurrentPageNr], &stats);
  }
  const int32_t page = PopupTargetPage;
  port.CheckVariables(page);
  AfterCheck(page);
}

void PageCmd_PrevPage() {
  const int32_t page = PageEd_PrevUsedPage(CurrentPageNr);
  if (page >= 0) PageEd_SwitchToPage(page);
}

bool PageCmd_NextPage() {
  const int32_t page = PageEd_NextUsedPage(CurrentPageNr);
  if (page < 0) return false;
  PageEd_SwitchToPage(page);
  return true;
}

void PageCmd_SwitchToName(const std::string& name) {
  const int32_t page = PageEd_PageOfName(name.c_str());
  // An unknown name gives a negative number and is ignored, as is the name of the page already
  // current.
  if (page >= 0 && page != CurrentPageNr) PageEd_SwitchToPage(page);
}

std::string PageCmd_OverviewPointText(int32_t x, int32_t y) {
  const int32_t page = PageAtOverviewPoint(x, y);
  char text[128];
  if (page < 0) std::snprintf(text, sizeof text, "(%d,%d)", int(x), int(y));
  else std::snprintf(text, sizeof text, Tr("Page %d : \"%s\" "), int(page), PageName(page).c_str());
  return text;
}

void PageCmd_OverviewPress(int32_t x, int32_t y) {
  const int32_t page = PageAtOverviewPoint(x, y);
  if (page < 0) {
    // A press beside the pages leaves the current page and the popup's target as they were; only
    // the empty spot is marked.
    OverviewEmptySpotSelected = 1;
    OverviewRefreshFlags |= 0x04;
    return;
  }
  OverviewEmptySpotSelected = 0;
  SetCurrentPageNr(page);
  PopupTargetPage = page;
  SelectPageForEditing(page, 0);
  ShowInSimulator(page);
  OverviewRefreshFlags |= 0x44;
}

bool PageCmd_OverviewOpen(PageListPort& port, int32_t x, int32_t y) {
  const int32_t page = PageAtOverviewPoint(x, y);
  if (!ValidPage(page)) return false;
  {
    // The guard covers just the change of page number; its block ends before the page is selected
    // for editing. Opening the sheets gets a guard of its own.
    UiUpdateGuard filling;
    SetCurrentPageNr(page);
  }
  SelectPageForEditing(CurrentPageNr, 0);
  ShowInSimulator(page);
  {
    UiUpdateGuard filling;
    port.OpenPageSheets();
  }
  OverviewRefreshFlags |= 0x04;
  return true;
}

/*
 * Moves the main window between display pages and keeps the page array, the tables, the graphic
 * editor's copy and the simulated terminal in step. A page change first stores the editor's edits,
 * then sets CurrentPageNr, renews the undo snapshot if it belongs to another page, and finally
 * refreshes the tables through PageTabPort. Both undo routines write the snapshot back into
 * eep_pages and set PendingSimulatorPage, which makes SelectPageForEditing refuse until it is
 * negative again. The remaining routines find lines in the grids and convert a page header to and
 * from texts.
 */
#include "pageeditor/page_tab.h"

#include <cstdio>
#include <cstring>

#include "display/disp_colors.h"
#include "display/disp_page.h"
#include "project/colour_names.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/tool_module.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "runtime/appl_reset.h"
#include "toolbase/help.h"
#include "base/tool_link.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"

EEP_PageDef PageUndoBackup;
// The backup may be used only while this number is a valid slot and the stored generation equals
// ApplicationGeneration; both undo routines check the two before they write.
int32_t PageUndoBackupNr = -1;
int32_t PopupOrigin = 0;
DisplayPoint SimulatorClickPoint = {0, 0};

namespace {
// Refreshes the four tables of the page with the common request.
void RefreshPageTables(PageTabPort& port, bool headerFirst) {
  if (headerFirst) port.UpdatePageHeaderPanel(0x77);
  port.UpdateDisplayLinesGrid(0x77);
  port.UpdateGeneralCommandsGrid(0x77);
  port.UpdateLocalEventsGrid(0x77);
}

// The same after an edit or a sheet change, the event lines before the command lines.
void RefreshPageTablesAfterEdit(PageTabPort& port) {
  port.UpdatePageHeaderPanel(0x77);
  port.UpdateDisplayLinesGrid(0x77);
  port.UpdateLocalEventsGrid(0x77);
  port.UpdateGeneralCommandsGrid(0x77);
}

int32_t ParseNumberOrZero(const std::string& text) { return ParseIntOrDefault(text.c_str(), 0); }
}  // namespace

int PageTab_LoadCurrentPageCopy() {
  // The page must lie below both the application's page count and the fixed array limit; otherwise
  // the working copy stays as it was.
  if (CurrentPageNr < 0 || CurrentPageNr >= APPL_GetNrOfPages() || CurrentPageNr >= MAX_DISPLAY_PAGES_WOS)
    return 0;
  const EEP_PageDef& src = eep_pages[CurrentPageNr];
  display_page.hdr = src.hdr;
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    display_page.line[i].cmd = src.cmd[i];
    // Clears just the first four bytes of the run state, so a line starts without the state left
    // by the page copied before.
    std::memset(display_page.line[i].run_state, 0, sizeof(int32_t));
  }
  return 1;
}

int32_t SetCurrentPageNr(int32_t page) {
  const int32_t previous = CurrentPageNr;
  if (page != previous) {
    CurrentPageNr = page;
    // Set on a real change only, so selecting the same page again causes no overview refresh from
    // here.
    OverviewRefreshFlags |= 0x04;
  }
  return previous;
}

namespace {
// The application the page snapshot was taken from: it never undoes into another.
uint32_t g_undoBackupGeneration = 0;
// Has to run before PageUndoBackupNr is compared or used: after another application was loaded,
// the same page number would otherwise match a snapshot of foreign content.
void DropUndoSnapshotOfOtherApplication() {
  if (g_undoBackupGeneration != ApplicationGeneration) PageUndoBackupNr = -1;
}
}  // namespace

void PageTab_TakeUndoSnapshot() {
  if (!CurrentPageValid()) return;
  PageUndoBackup = eep_pages[CurrentPageNr];
  PageUndoBackupNr = CurrentPageNr;
  g_undoBackupGeneration = ApplicationGeneration;
}

namespace {
// The header as it was before the header tab's edits since the last "Apply"
// (the tab writes most fields back as they are typed), -1 none.
Page_Header g_headerBefore;
int32_t g_headerBeforeNr = -1;
// Page number and generation together identify the kept header; page 3 of a newly loaded
// application does not match page 3 of the earlier one.
uint32_t g_headerBeforeGeneration = 0;
void ForgetHeaderBefore() { g_headerBeforeNr = -1; }
}  // namespace

void PageTab_HeaderEditStarting() {
  if (!CurrentPageValid()) return;
  // A header already kept for this page and application is left alone, so a series of edits still
  // leads back to the state before the first of them.
  if (g_headerBeforeNr == CurrentPageNr && g_headerBeforeGeneration == ApplicationGeneration) return;
  g_headerBefore = eep_pages[CurrentPageNr].hdr;
  g_headerBeforeNr = CurrentPageNr;
  g_headerBeforeGeneration = ApplicationGeneration;
}

void PageTab_TakeHeaderUndoSnapshot() {
  if (!CurrentPageValid()) return;
  // Without an edit since the last Apply this keeps the present header, so g_headerBefore surely
  // belongs to the current page when it is used below.
  PageTab_HeaderEditStarting();
  PageTab_TakeUndoSnapshot();
  // Must come after the snapshot, which has just copied the page with its edited header. Lines
  // come from the present page, the header from before the edits.
  PageUndoBackup.hdr = g_headerBefore;
  ForgetHeaderBefore();
}

int SelectPageForEditing(int page, int flags) {
  CountDefinedPages();
  // A page switch still waits for the simulated terminal; selecting now would move the tables away
  // from the page it is about to show.
  if (PendingSimulatorPage >= 0) return 0;
  if (!PageSlotValid(page)) {
    ShowMessageBox("illegal page number.", nullptr, MB_ICONSTOP, 0);
    return 0;
  }
  PageTabPort& port = ActivePageTabPort();
  const bool preview = DISP_OfflineRendering != 0;
  // With offline rendering on, the current page, the undo snapshot and the editor stay untouched,
  // and only the tables and overview flags are refreshed.
  if (!preview) {
    // The graphic editor's edits of the page it leaves go into the page array
    // before the editor is loaded again.
    if (CurrentPageValid() && port.StoreEditorPage(CurrentPageNr, &eep_pages[CurrentPageNr])) MarkApplicationModified();
    // Must follow the store above, which takes CurrentPageNr as its target; in the other order the
    // old page's edits would go into the new page's slot.
    SetCurrentPageNr(page);
    DropUndoSnapshotOfOtherApplication();
    // Selecting the same page again keeps the older snapshot, so its undo still reaches back past
    // the edits made meanwhile.
    if (PageUndoBackupNr != CurrentPageNr) {
      PageTab_TakeUndoSnapshot();
      ForgetHeaderBefore();
    }
  }
  // During a running table update the page is still selected and 1 is returned, but the refresh is
  // left to that update.
  if (UiUpdateCounter == 0) {
    UiUpdateGuard filling;
    RefreshPageTables(port, true);
    OverviewRefreshFlags |= flags ? 0x44 : 0x04;
    if (!preview) {
      if (port.ActiveSheet() == PageSheet::PageEditor) port.LoadEditorPage(CurrentPageNr);
      else port.SetEditorPageActive(0);
    }
  }
  return 1;
}

void PageTab_UpdateAllTables(int32_t flags) {
  // While the counter is 1, a sheet change reported by a widget ends at once in
  // PageTab_SheetChanged instead of starting a second refresh.
  ScopedValue<int32_t> filling(UiUpdateCounter, 1);
  PageTabPort& port = ActivePageTabPort();
  port.UpdateCanopenChannelGrids(flags);
  port.UpdateVarDefsGrid(flags);
  port.UpdateGlobalEventsGrid(flags);
  port.UpdatePageHeaderPanel(flags);
  port.UpdateDisplayLinesGrid(flags);
  port.UpdateGeneralCommandsGrid(flags);
  port.UpdateLocalEventsGrid(flags);
  port.UpdateTerminalSettingsGrids(flags);
  OverviewRefreshFlags |= flags;
  port.UpdateIconList(flags);
  port.UpdateTextArrayGrid(flags);
  port.ShowScriptTab();
}

int PageTab_HeaderUndo() {
  DropUndoSnapshotOfOtherApplication();
  if (!PageSlotValid(PageUndoBackupNr)) return 0;
  SetCurrentPageNr(PageUndoBackupNr);
  eep_pages[CurrentPageNr] = PageUndoBackup;
  ForgetHeaderBefore();
  ActivePageTabPort().UpdatePageHeaderPanel(0x77);
  // Blocks SelectPageForEditing until PageEditorSwitchCallback or GotoDisplayPage sets it to -1
  // again.
  PendingSimulatorPage = CurrentPageNr;
  PageTab_LoadCurrentPageCopy();
  DISP_RedrawAllRequest = 1;
  return 1;
}

int PageTab_ExchangeUndo() {
  DropUndoSnapshotOfOtherApplication();
  if (!PageSlotValid(PageUndoBackupNr)) return 0;
  // Saved before SetCurrentPageNr moves on. With page 3 current and a snapshot of page 3, the
  // edited page goes to the scratch copy, the snapshot into slot 3, and the scratch copy becomes
  // the next snapshot.
  const int32_t keptNr = CurrentPageValid() ? CurrentPageNr : -1;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static EEP_PageDef kept;
  if (keptNr >= 0) kept = eep_pages[keptNr];
  SetCurrentPageNr(PageUndoBackupNr);
  eep_pages[CurrentPageNr] = PageUndoBackup;
  ActivePageTabPort().UpdateDisplayLinesGrid(0x77);
  PageTab_LoadCurrentPageCopy();
  DISP_RedrawAllRequest = 1;
  PendingSimulatorPage = CurrentPageNr;
  if (keptNr >= 0) PageUndoBackup = kept;
  // Without a valid current page this becomes -1, so a further undo finds nothing to restore.
  PageUndoBackupNr = keptNr;
  return 1;
}

void PageTab_TakeBackEditorChanges(int32_t flags) {
  PageTabPort& port = ActivePageTabPort();
  // The edits must be stored before the editor's page is set inactive below. Tables and modified
  // mark are touched only when the editor really had changes.
  if (CurrentPageValid() && port.StoreEditorPage(CurrentPageNr, &eep_pages[CurrentPageNr])) {
    RefreshPageTablesAfterEdit(port);
    MarkApplicationModified();
  }
  if (flags & 1) port.SetEditorPageActive(0);
}

void PageTab_LeaveEditorTab() {
  PageTabPort& port = ActivePageTabPort();
  if (port.ActiveSheet() != PageSheet::PageEditor) return;
  PageTab_TakeBackEditorChanges(1);
  if (UserSkills > 0) port.SetActiveSheet(PageSheet::DisplayLines);
}

int ReloadPageIntoEditor(int page) {
  const int mode = APPL_GetRunMode();
  // Modes other than 0 and 2 are refused, as is a page equal to the current one. Note that the
  // current page is loaded, not the one passed in.
  if ((mode != 0 && mode != 2) || !CurrentPageValid() || CurrentPageNr == page) return 0;
  ActivePageTabPort().LoadEditorPage(CurrentPageNr);
  return 1;
}

void PageEditorSwitchCallback() {
  DISP_SwitchPage(DISP_SWITCH_BY_EDITOR, CurrentPageNr);
  PendingSimulatorPage = -1;
}

void PageTab_SheetChanged() {
  // Stops re-entry: the refresh below may itself change widgets while the counter is set.
  if (UiUpdateCounter != 0) return;
  ScopedValue<int32_t> filling(UiUpdateCounter, 1);
  PageTabPort& port = ActivePageTabPort();
  RefreshPageTablesAfterEdit(port);
  if (port.ActiveSheet() == PageSheet::PageEditor && CurrentPageValid()) port.LoadEditorPage(CurrentPageNr);
  else PageTab_TakeBackEditorChanges(0);
}

void PageTab_MarkEditorPageLoaded() {
  PageTabPort& port = ActivePageTabPort();
  if (CurrentPageValid() && port.EditorPageNr() == CurrentPageNr) port.SetEditorPageActive(1);
}

void PageTab_SelectDisplayLineRow(int32_t line) {
  const int32_t row = FindDisplayLineRow(line);
  // Zero counts as not found too, so the first grid row is never made current here.
  if (row <= 0) return;
  UiUpdateGuard filling;
  PageTabPort& port = ActivePageTabPort();
  DisplayLineGridModel.currentRow = row;
  port.ShowGridRow(PageSheet::DisplayLines, row, false);
  port.ShowDisplayLineProperties(line);
}

// ---- going to a page or a line ----

int GotoDisplayPage(int page) {
  if (page < 0 || page > 255) return 0;
  ActivePageTabPort().ActivateCurrentPageTab();
  SelectPageForEditing(page, 0);
  DISP_SwitchPage(DISP_SWITCH_BY_EDITOR, page);
  // The switch was just made directly, so no request may stay pending and block the next page
  // selection.
  PendingSimulatorPage = -1;
  PageTab_UpdateAllTables(0x77);
  return 1;
}

int GotoDefinitionLine(int line) {
  struct Table {
    StringGrid* grid;
    PageSheet sheet;
  };
  const Table tables[] = {{&DisplayLineGridModel, PageSheet::DisplayLines},
                          {&EventLineGridModel, PageSheet::EventDefs},
                          {&CommandLineGridModel, PageSheet::DrawCommands}};
  // The first table holding the line wins; the later ones are not searched. The row must be above
  // 0 and below the grid's row count.
  for (const Table& t : tables) {
    const int32_t row = GridRowOfLine(*t.grid, line);
    if (row <= 0 || row >= t.grid->RowCount()) continue;
    PageTabPort& port = ActivePageTabPort();
    port.SetActiveSheet(t.sheet);
    t.grid->currentRow = row;
    port.ShowGridRow(t.sheet, row, true);
    return 1;
  }
  return 0;
}

void ShowLineInTables(int line) {
  PageTab_TakeBackEditorChanges(1);
  ActivePageTabPort().ActivateCurrentPageTab();
  GotoDefinitionLine(line);
}


int ShowHelpContext(int32_t topic) { return Help_ShowTopic(topic); }

// ---- caption and header ----

std::string PageTabCaption(int32_t page) {
  if (!PageSlotValid(page)) return TranslateText(0, "Illegal Page");
  char text[96];
  std::snprintf(text, sizeof text, TranslateText(0, "Page #%d"), int(page));
  std::string caption = text;
  char name[MAX_PAGE_NAME_LENGTH + 1];
  StrCopyBounded(name, eep_pages[page].hdr.pn, sizeof name);
  // The comparison is case-sensitive and covers four characters: in English, page 3 named "main"
  // gives "Page #3 (main)", named "page3" just "Page #3".
  if (std::strncmp(name, "page", 4) != 0) {
    std::snprintf(text, sizeof text, " (%s)", name);
    caption += text;
  }
  return caption;
}

void PageHeader_Write(const PageHeaderTexts& texts, Page_Header* header) {
  if (!header) return;
  // The cast keeps characters above 127 valid as a first letter; as signed values they would be
  // negative and fail the comparison.
  if (uint8_t(texts.name.c_str()[0]) > ' ') StrCopyBounded(header->pn, texts.name.c_str(), sizeof header->pn);
  header->gr = uint8_t(ParseNumberOrZero(texts.group));
  header->gs = uint8_t(ParseNumberOrZero(texts.subgroup));
  // Replaces the low byte only: flags 0x0120 with edited bits 0x03 become 0x0103.
  int32_t flags = (header->fl & ~0xFF) | (texts.flagBits & 0xFF);
  if (!(terminal_constants.graph_funcs_s & 1)) flags &= ~PG_INVERSE;
  header->fl = int16_t(flags);
  int32_t interval = ParseNumberOrZero(texts.updateInterval);
  // Clamped before narrowing to 16 bits: 6000 is stored as 5000, where a plain cast of 70000 would
  // give 4464.
  header->ut = int16_t(interval > 5000 ? 5000 : interval < -32768 ? -32768 : interval);
  uint32_t* colours[4] = {&header->fc, &header->bc, &header->fn, &header->bn};
  for (int i = 0; i < 4; ++i) {
    char text[41];
    StrCopyBounded(text, texts.colours[i].c_str(), sizeof text);
    *colours[i] = TextToColour(text, nullptr, *colours[i]);
  }
  StrCopyBounded(header->bf, texts.filler.c_str(), 44);
}

PageHeaderTexts PageHeader_Read(const Page_Header& h) {
  PageHeaderTexts t;
  char name[MAX_PAGE_NAME_LENGTH + 1];
  StrCopyBounded(name, h.pn, sizeof name);
  t.name = name;
  t.group = std::to_string(h.gr);
  t.subgroup = std::to_string(h.gs);
  t.updateInterval = std::to_string(h.ut);
  const uint32_t colours[4] = {h.fc, h.bc, h.fn, h.bn};
  for (int i = 0; i < 4; ++i) t.colours[i] = ColourToText(colours[i]);
  char filler[44];
  StrCopyBounded(filler, h.bf, sizeof filler);
  t.filler = filler;
  // Upper flag bits are not shown; PageHeader_Write takes them from the target header.
  t.flagBits = h.fl & 0xFF;
  return t;
}

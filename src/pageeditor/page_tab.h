// The current page and the main window's page tab: which page the tables and the
// graphic page editor show, the undo snapshot of one page, the hand-over of the
// graphic editor's copy, the refresh of all tables and the navigation to pages,
// lines and script lines. The state words (CurrentPageNr, PendingSimulatorPage,
// OverviewRefreshFlags, EditorStartupPending) are the main window's
// (toolbase/window_state.h); the page tab's widgets implement PageTabPort
// (toolbase/page_tab_port.h).
#pragma once
#include <cstdint>
#include <string>

#include "model/appl_data.h"
#include "toolbase/page_tab_port.h"
#include "toolbase/page_tables.h"
#include "toolbase/script_navigation.h"
#include "toolbase/window_state.h"

// The undo snapshot of one page and the page it belongs to (-1 none).
extern EEP_PageDef PageUndoBackup;
extern int32_t PageUndoBackupNr;
// Where the last popup of the page or variable tables was opened (5 the display
// lines, 6 the simulated display, 7 the variables, 8 the overview).
extern int32_t PopupOrigin;
// Display point of the last right-button release over the simulated display.
struct DisplayPoint {
  int32_t x, y;
};
extern DisplayPoint SimulatorClickPoint;

// Copies the current page's header and line slots into the terminal's
// current-page working copy and clears each line's run-time state word.
// Returns 1 when CurrentPageNr named a page.
int PageTab_LoadCurrentPageCopy();
// Returns the previous current page; marks the overview when it changes. No
// range check: callers check.
int32_t SetCurrentPageNr(int32_t page);
// Makes page the page of all tables of the page tab and of the graphic editor.
// flags 1 after the set of pages changed. Does nothing while a page switch the
// editor requested is still on its way to the simulated terminal; an illegal
// page shows "illegal page number.". Returns 1 when the page was selected.
int SelectPageForEditing(int page, int flags);
// Refreshes every table of the main window in order; the update counter is 1
// meanwhile and gets its earlier value back afterwards.
void PageTab_UpdateAllTables(int32_t flags);
// Takes the undo snapshot of the current page.
void PageTab_TakeUndoSnapshot();
// The header tab is about to write the current page's header: the first write
// since the last "Apply" keeps the header as it was.
void PageTab_HeaderEditStarting();
// "Apply" of the header tab: the snapshot is the current page with the header
// as it was before the applied edits, so that "Undo" takes the Apply back.
void PageTab_TakeHeaderUndoSnapshot();
// "Undo" of the header tab: the snapshot goes over its page (it stays the
// snapshot). 1 when there was one.
int PageTab_HeaderUndo();
// "Undo" of the line tabs: the snapshot and its page change places, so a second
// undo restores the edited state. 1 when there was one.
int PageTab_ExchangeUndo();
// The graphic editor's changes of the current page go into the page array (the
// tables refresh and the application is marked modified when there were any);
// bit 0 of flags also unloads the editor's page.
void PageTab_TakeBackEditorChanges(int32_t flags);
// The same when the graphic editor is the active sheet; then, above the Novice
// level, the display-line sheet becomes the active one.
void PageTab_LeaveEditorTab();
// Reloads the current page into the graphic editor when the simulated terminal
// is stopped or runs without page jumps and the editor shows another page.
int ReloadPageIntoEditor(int page);
// The element dialogs' callback: the simulated terminal shows the current page at once.
void PageEditorSwitchCallback();
// After the inner page control changed its sheet.
void PageTab_SheetChanged();
// The graphic editor's copy of the current page counts as loaded again.
void PageTab_MarkEditorPageLoaded();
// Makes the line's row of the display-line table current and shows the line in
// the property panel.
void PageTab_SelectDisplayLineRow(int32_t line);

// Shows and selects a page (0..255); 0 for a page outside that range.
int GotoDisplayPage(int page);
// Finds the line in the display-line, event-line and command-line table (in that
// order), shows that sheet and makes the row current. 1 when found.
int GotoDefinitionLine(int line);
// The graphic editor shows a line in the tables.
void ShowLineInTables(int line);

int ShowHelpContext(int32_t topic);

// Caption of the page tab: "Page #%d" with " (%s)" for a name that does not
// begin with "page", or "Illegal Page" (both translated).
std::string PageTabCaption(int32_t page);

// The header tab's edits as texts, and the check boxes of flag bits 0..7.
struct PageHeaderTexts {
  std::string name, group, subgroup, updateInterval, filler;
  std::string colours[4];  // day text, day background, night text, night background
  int32_t flagBits;
};
// Writes the header tab's edits into a page header (the write-back's steps
// before the snapshot): a name only when its first character is above the
// blank, numbers (0 when none), the interval at most 5000, unreadable colours
// keep their value, bit 5 cleared without the inverse-screen function.
void PageHeader_Write(const PageHeaderTexts& texts, Page_Header* header);
// The header's values as the tab shows them.
PageHeaderTexts PageHeader_Read(const Page_Header& header);

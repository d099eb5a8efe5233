// The page list's commands without the widgets: the page-list popup (new,
// copy, rename, find by name, what the popup offers), stepping through the
// pages and the overview's mouse (what a point shows, selects and opens). The
// main window implements PageListPort, tests record.
#pragma once
#include <cstdint>
#include <string>

class PageListPort {
 public:
  virtual ~PageListPort() = default;
  // The overview ("All Pages") is the tab shown.
  virtual bool OverviewShown() { return false; }
  virtual void UpdateAllTables(int32_t flags) { (void)flags; }
  // The list of the display pages, preset with the name (CP1252); false when
  // cancelled, else the chosen name.
  virtual bool AskPageName(const char* current, std::string* chosen) {
    (void)current, (void)chosen;
    return false;
  }
  // The current page's sheets come to the front (its display lines for
  // experts, else the graphic editor).
  virtual void OpenPageSheets() {}
  // The graphic editor's changes go into the page array.
  virtual void TakeBackEditorChanges() {}
  // The menu-link and the variable-reference dialogs on a page.
  virtual void CheckMenuLinks(int32_t page) { (void)page; }
  virtual void CheckVariables(int32_t page) { (void)page; }
};

// What the page-list popup offers for the current page (CP1252 captions).
struct PageListMenu {
  std::string renameCaption;
  bool renameEnabled;
  std::string menuLinksCaption;
  bool menuLinksEnabled;
};
// The popup opens on the current page: it becomes the target of its commands.
// False (nothing changes) while the grids are filled.
bool PageCmd_OpenPopup(PageListMenu* menu);

// A new, empty page becomes current and the popup's target; -1 when none was
// made (or while the grids are filled or the editor starts).
int32_t PageCmd_NewPage(PageListPort& port);
// The target page into the page buffer.
void PageCmd_CopyPage();
// Renames the target page (the name prompt is the page editor's).
void PageCmd_RenamePage(PageListPort& port);
// A page picked from the list by its name becomes current (and is shown in the
// simulator when another one is there); the simulation is held meanwhile.
void PageCmd_FindPageName(PageListPort& port);

// The menu links or the variable references of a page checked and corrected:
// the popup's target, or the current page (the editor's changes taken in and
// an undo copy kept first; the variables only of a used page). The page is
// edited and shown in the simulator afterwards.
void PageCmd_CheckMenuLinks(PageListPort& port, bool currentPage);
void PageCmd_CheckVariables(PageListPort& port, bool currentPage);

// The previous or next used page; false when there is no next one.
void PageCmd_PrevPage();
bool PageCmd_NextPage();
// The page switcher's choice (CP1252 name).
void PageCmd_SwitchToName(const std::string& name);

// The overview's point (picture coordinates): "Page 2 : \"Main\" " over a
// page, "(x,y)" beside them (CP1252).
std::string PageCmd_OverviewPointText(int32_t x, int32_t y);
// A press selects the page under the point for editing (and the simulator),
// or the empty spot after the pages.
void PageCmd_OverviewPress(int32_t x, int32_t y);
// A double click opens the page under the point; false over no page.
bool PageCmd_OverviewOpen(PageListPort& port, int32_t x, int32_t y);

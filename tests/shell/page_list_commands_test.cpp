// The page list's commands without the window: the popup's offer and target,
// new pages, renaming, finding a page by name, stepping, and the overview's
// mouse over a rendered overview.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "page_fixture.h"
#include "pageeditor/page_overview.h"
#include "shell/page_list_commands.h"

namespace {

struct RecordingPageListPort : PageListPort {
  bool overview = false, answer = false;
  std::string preset, pick;
  int tables = 0, opened = 0, openedWhileFilling = 0;
  bool OverviewShown() override { return overview; }
  void UpdateAllTables(int32_t) override { ++tables; }
  bool AskPageName(const char* current, std::string* chosen) override {
    preset = current;
    *chosen = pick;
    return answer;
  }
  void OpenPageSheets() override {
    ++opened;
    if (UiUpdateCounter > 0) ++openedWhileFilling;
  }
  std::string calls;  // "take;links 2;vars 3;"
  void TakeBackEditorChanges() override { calls += "take;"; }
  void CheckMenuLinks(int32_t page) override { calls += "links " + std::to_string(page) + ";"; }
  void CheckVariables(int32_t page) override { calls += "vars " + std::to_string(page) + ";"; }
};

class PageListCommandsTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    Overview_Reset();
    for (int p : {0, 2, 3}) NamePage(p, p == 0 ? "Main" : p == 2 ? "Setup" : "Alarm");
    general_settings.nr_display_pages = 4;
    SetCurrentPageNr(0);
    OverviewRefreshFlags = 0;
    PendingSimulatorPage = -1;
  }
  void TearDown() override {
    PageNamePromptHook = nullptr;
    Overview_Reset();
    PageEditorTest::TearDown();
  }
  RecordingPageListPort port_;
};

// The popup offers renaming the current page by its name and the menu-link
// check only for a page with menu lines; it targets the current page.
TEST_F(PageListCommandsTest, PopupOffersWhatTheCurrentPageHas) {
  SetCurrentPageNr(2);
  PageListMenu menu;
  ASSERT_TRUE(PageCmd_OpenPopup(&menu));
  EXPECT_EQ(PopupTargetPage, 2);
  EXPECT_EQ(menu.renameCaption, "&Rename page \"Setup\"");
  EXPECT_TRUE(menu.renameEnabled);
  EXPECT_EQ(menu.menuLinksCaption, "(no menu lines to check)");
  EXPECT_FALSE(menu.menuLinksEnabled);

  SetCurrentPageNr(5);  // beyond the pages
  ASSERT_TRUE(PageCmd_OpenPopup(&menu));
  EXPECT_EQ(menu.renameCaption, "&Rename page \"%s\"");
  EXPECT_FALSE(menu.renameEnabled);

  UiUpdateCounter = 1;
  SetCurrentPageNr(3);
  EXPECT_FALSE(PageCmd_OpenPopup(&menu));
  UiUpdateCounter = 0;
  EXPECT_EQ(PopupTargetPage, 5);
}

TEST_F(PageListCommandsTest, NewPageBecomesCurrentAndTheTarget) {
  port_.overview = true;
  const int32_t slot = PageCmd_NewPage(port_);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(CurrentPageNr, slot);
  EXPECT_EQ(PopupTargetPage, slot);
  EXPECT_EQ(OverviewRefreshFlags & 0x84, 0x84);
  EditorStartupPending = 1;
  EXPECT_EQ(PageCmd_NewPage(port_), -1);
  EditorStartupPending = 0;
  EXPECT_EQ(CurrentPageNr, slot);
}

// Renaming takes the prompt's name and refreshes the tables; a target outside
// the pages asks nothing.
TEST_F(PageListCommandsTest, RenameTheTargetPage) {
  PageNamePromptHook = [](const char*, const char*, const char*, int32_t, char* text) {
    std::strcpy(text, "Start");
    return 1;
  };
  PopupTargetPage = 7;
  PageCmd_RenamePage(port_);
  EXPECT_EQ(port_.tables, 0);
  PopupTargetPage = 0;
  PageCmd_RenamePage(port_);
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Start");
  EXPECT_EQ(port_.tables, 1);
}

// The list is preset with the target's name; the picked page becomes current
// and is shown in the simulator; the run mode is held and restored.
TEST_F(PageListCommandsTest, FindPageByName) {
  PopupTargetPage = 2;
  APPL_SetRunMode(1);
  port_.pick = "Alarm";
  PageCmd_FindPageName(port_);  // cancelled
  EXPECT_EQ(port_.preset, "Setup");
  EXPECT_EQ(CurrentPageNr, 0);
  EXPECT_EQ(APPL_GetRunMode(), 1);
  port_.answer = true;
  PageCmd_FindPageName(port_);
  EXPECT_EQ(CurrentPageNr, 3);
  EXPECT_EQ(PendingSimulatorPage, 3);
  EXPECT_EQ(OverviewRefreshFlags & 0x77, 0x77);
  EXPECT_EQ(APPL_GetRunMode(), 1);
  APPL_SetRunMode(0);
}

// The popup's checks work on its target as it is; the menu's on the current
// page after the editor's changes (the variables only on a used page). The
// page is then shown in the simulator.
TEST_F(PageListCommandsTest, ChecksRunOnTheTargetOrTheCurrentPage) {
  const struct {
    void (*run)(PageListPort&, bool);
    bool currentPage;
    int32_t current;
    const char* calls;
    int32_t target, shown;
  } cases[] = {{PageCmd_CheckMenuLinks, false, 0, "links 2;", 2, 2},
               {PageCmd_CheckVariables, false, 0, "vars 2;", 2, 2},
               {PageCmd_CheckMenuLinks, true, 3, "take;links 3;", 3, 3},
               {PageCmd_CheckVariables, true, 3, "take;vars 3;", 3, 3},
               {PageCmd_CheckVariables, true, 6, "", 2, -1}};
  for (const auto& c : cases) {
    RecordingPageListPort port;
    PopupTargetPage = 2;
    PendingSimulatorPage = -1;
    SetCurrentPageNr(c.current);
    c.run(port, c.currentPage);
    EXPECT_EQ(port.calls, c.calls);
    EXPECT_EQ(PopupTargetPage, c.target) << c.calls;
    EXPECT_EQ(PendingSimulatorPage, c.shown) << c.calls;
  }
}

TEST_F(PageListCommandsTest, SteppingSkipsFreeSlots) {
  EXPECT_TRUE(PageCmd_NextPage());
  EXPECT_EQ(CurrentPageNr, 2);
  EXPECT_TRUE(PageCmd_NextPage());
  EXPECT_EQ(CurrentPageNr, 3);
  EXPECT_FALSE(PageCmd_NextPage());
  EXPECT_EQ(CurrentPageNr, 3);
  PageCmd_PrevPage();
  EXPECT_EQ(CurrentPageNr, 2);
  PageCmd_SwitchToName("Main");
  EXPECT_EQ(CurrentPageNr, 0);
  PageCmd_SwitchToName("nowhere");
  EXPECT_EQ(CurrentPageNr, 0);
}

// Over a rendered overview: a point names its page; a press selects it (the
// empty spot beside the pages is remembered); a double click opens it with the
// sheets switched while the grids count as filled.
TEST_F(PageListCommandsTest, OverviewMouseSelectsAndOpensPages) {
  OverviewRequest request;
  request.viewWidth = 200;
  OverviewImage image;
  OverviewCursor cursor;
  ASSERT_EQ(Overview_Render(0x84, request, &image, &cursor), 1);
  const OverviewRect cell = OverviewPageRects[2];
  const int32_t x = cell.left + 5, y = cell.top + 5;
  EXPECT_EQ(PageCmd_OverviewPointText(x, y), "Page 2 : \"Setup\" ");
  EXPECT_EQ(PageCmd_OverviewPointText(1, 1), "(1,1)");

  PageCmd_OverviewPress(x, y);
  EXPECT_EQ(CurrentPageNr, 2);
  EXPECT_EQ(PopupTargetPage, 2);
  EXPECT_EQ(OverviewEmptySpotSelected, 0);
  EXPECT_EQ(OverviewRefreshFlags & 0x44, 0x44);
  PageCmd_OverviewPress(1, 1);
  EXPECT_EQ(OverviewEmptySpotSelected, 1);
  EXPECT_EQ(CurrentPageNr, 2);

  EXPECT_FALSE(PageCmd_OverviewOpen(port_, 1, 1));
  EXPECT_EQ(port_.opened, 0);
  const OverviewRect last = OverviewPageRects[3];
  EXPECT_TRUE(PageCmd_OverviewOpen(port_, last.left + 1, last.top + 1));
  EXPECT_EQ(CurrentPageNr, 3);
  EXPECT_EQ(port_.openedWhileFilling, 1);
}

}  // namespace

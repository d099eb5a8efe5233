// Page slots, line slots and the page operations: packing, renumbering,
// clipboards, renaming, stepping and the design-size question.
#include "page_fixture.h"

#include "pageeditor/page_lines.h"
#include "toolbase/window_state.h"

namespace {
class PageSlotsTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    general_settings.nr_display_pages = 8;
    terminal_constants.display_width = 320;
    terminal_constants.display_height = 240;
    terminal_constants.max_commands_per_page = 100;
    for (int i = 0; i < 7; ++i) HarmonizedColours[i] = 0x400000FF;
  }
  static std::string Name(int slot) { return eep_pages[slot].hdr.pn; }
  // The names of slots 0..n-1 ("-" for a free slot), each with its page number checked.
  static std::string Names(int n) {
    std::string all;
    for (int i = 0; i < n; ++i) {
      all += PageSlotInUse(eep_pages[i]) ? Name(i) : "-";
      if (PageSlotInUse(eep_pages[i])) {
        EXPECT_EQ(eep_pages[i].hdr.page_nr, i) << Name(i);
      }
      if (i + 1 < n) all += " ";
    }
    return all;
  }
  // One letter per line slot: d display, c command, e event, . free; text of the line in texts.
  static std::string Kinds(int page, int from, int to) {
    std::string all;
    for (int i = from; i <= to; ++i) {
      const uint8_t k = eep_pages[page].cmd[i].kind;
      all += k == 1 ? 'd' : k == 2 ? 'c' : k == 3 ? 'e' : '.';
    }
    return all;
  }
};
}  // namespace

TEST_F(PageSlotsTest, PagesMoveUpAndDownToKeepThePageListPacked) {
  for (const char* n : {"A", "B", "C"}) NamePage(int(n[0] - 'A'), n);
  NamePage(5, "F");
  DisplayLine(1, 0, "of B");
  ASSERT_EQ(PageEd_CreatePage(1), 1);
  EXPECT_EQ(Names(6), "A page1 B C - F");
  EXPECT_EQ(Text(2, 0), "of B");  // B moved with its lines
  EXPECT_EQ(ApplicationModified, 1);
  ASSERT_EQ(PageEd_DeletePage(1), 1);
  EXPECT_EQ(Names(6), "A B C - - F");

  // every usable slot used: deleting page 0 moves all down and frees the last one
  general_settings.nr_display_pages = 4;
  NamePage(3, "D");
  ASSERT_EQ(PageEd_DeletePage(0), 1);
  EXPECT_EQ(Names(4), "B C D -");
  EXPECT_EQ(PageEd_DeletePage(4), 0);
  EXPECT_EQ(PageEd_CopyPage(-1), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Error: illegal page index (4). Cannot delete."), std::string::npos);
  EXPECT_NE(log.find("Error: illegal page index (-1). Cannot copy."), std::string::npos);
}

TEST_F(PageSlotsTest, ANewPageTakesItsSlotNameTheDisplaySizeAndTheDefaultColours) {
  ASSERT_EQ(PageEd_CreatePage(-1), 0);
  const Page_Header& h = eep_pages[0].hdr;
  EXPECT_EQ(Name(0), "page0");
  EXPECT_EQ(h.dw, 320);
  EXPECT_EQ(h.dh, 240);
  EXPECT_EQ(h.fc, 0u);  // "not set" colours become day text 0 on 7, night text 7 on 0
  EXPECT_EQ(h.bc, 7u);
  EXPECT_EQ(h.fn, 7u);
  EXPECT_EQ(h.bn, 0u);
  EXPECT_EQ(CurrentPageNr, 0);
  EXPECT_EQ(OverviewRefreshFlags & 0xC4, 0xC4);

  general_settings.nr_display_pages = 1;
  EXPECT_EQ(PageEd_CreatePage(-1), -1);
  EXPECT_EQ(BoxRecorder::texts.size(), 1u);
  const std::string log = Log();
  EXPECT_NE(log.find("Error: Cannot create a new page, all 1 pages used."), std::string::npos);
  EXPECT_NE(log.find("Self-defined limit of 'Number of Pages'"), std::string::npos);
}

TEST_F(PageSlotsTest, APastedPageWhoseNameExistsIsRenamedAfterItsSlot) {
  NamePage(0, "Main");
  NamePage(1, "page2");
  NamePage(2, "Other");
  ASSERT_EQ(PageEd_CopyPage(0), 1);
  PopupTargetPage = 1;
  PageEd_PastePageFromBuffer();  // slot 1: "page1" is free of others, so that name
  EXPECT_EQ(Names(5), "Main page1 page2 Other -");
  EXPECT_STREQ(PageClipboard.hdr.pn, "page1");  // the clipboard keeps the new name
  EXPECT_EQ(CurrentPageNr, 1);
  EXPECT_NE(Log().find("Warning: Page \"Main\" already exists. Inserted page renamed."), std::string::npos);

  // "page3" exists as well: the following numbers are tried
  NamePage(4, "page3");
  StrCopyBounded(PageClipboard.hdr.pn, "Other", sizeof PageClipboard.hdr.pn);
  PopupTargetPage = 3;
  PageEd_PastePageFromBuffer();
  EXPECT_EQ(Name(3), "page4");
  PageClipboardSourceNr = -1;
  PageEd_PastePageFromBuffer();
  EXPECT_NE(Log().find("Error: No display page in buffer. Cannot paste."), std::string::npos);
}

namespace {
std::vector<std::string> g_prompts;
std::vector<std::string> g_names;
int AnswerNames(const char* caption, const char* label1, const char*, int32_t, char* text) {
  g_prompts.push_back(std::string(caption) + "|" + label1 + "|" + text);
  if (g_names.empty()) return 0;
  StrCopyBounded(text, g_names.front().c_str(), MAX_PAGE_NAME_LENGTH + 1);
  g_names.erase(g_names.begin());
  return 1;
}
}  // namespace

TEST_F(PageSlotsTest, RenamingAsksAboutUsedNamesAndNeverFreesTheSlot) {
  NamePage(0, "Main");
  NamePage(1, "Setup");
  PageNamePromptHook = AnswerNames;
  g_prompts.clear();
  // its own name counts as used: the question comes; No, then a blank name (refused), then a new one
  g_names = {"Main", " x", "Start"};
  BoxRecorder::answer = mrNo;
  APPL_SetRunMode(1);
  EXPECT_EQ(RenameDisplayPage(eep_pages[0].hdr.pn), 1);
  EXPECT_EQ(Name(0), "Start");
  EXPECT_EQ(APPL_GetRunMode(), 1);  // stopped meanwhile, then restored
  ASSERT_EQ(g_prompts.size(), 3u);
  EXPECT_EQ(g_prompts[0], "Rename display page|Old name: \"Main\"|Main02");
  ASSERT_EQ(BoxRecorder::texts.size(), 1u);
  EXPECT_EQ(BoxRecorder::texts[0], "The page name \"Main\" is already used.\r\nIgnore this problem and use the name anyway ?");
  EXPECT_EQ(ApplicationModified, 1);

  // Yes uses the name anyway; Cancel leaves the name
  g_names = {"Setup"};
  BoxRecorder::answer = mrYes;
  EXPECT_EQ(RenameDisplayPage(eep_pages[0].hdr.pn), 1);
  EXPECT_EQ(Name(0), "Setup");
  g_names = {"Setup"};
  BoxRecorder::answer = mrCancel;
  EXPECT_EQ(RenameDisplayPage(eep_pages[1].hdr.pn), 0);
  EXPECT_EQ(Name(1), "Setup");
  PageNamePromptHook = nullptr;
}

TEST_F(PageSlotsTest, LineSlotsStayPackedInBothGroups) {
  NamePage(0, "P");
  CurrentPageNr = 0;
  struct Case {
    const char* before;  // slots 0..6 and 95..99
    int op;              // 1 insert, 0 delete
    int slot;
    uint8_t kind;
    int result;
    const char* after;
  };
  const Case cases[] = {
      // inserting a display line at 3 of lines 0..5 moves 3..5 to 4..6
      {"dddcdd.|...eee", 1, 3, 1, 1, "dddd" "cdd|...eee"},
      // ... but not when slot 6 holds an event
      {"dddcdde|...eee", 1, 3, 1, 0, "dddcdde|...eee"},
      // deleting display line 2 of 0..5 moves 3..5 to 2..4 and frees 5
      {"ddddcd.|.eeee", 0, 2, 1, 1, "dddcd..|.eeee"},
      // deleting event 98 of events 96..99 moves 96..97 to 97..98 and frees 96
      {"dd.....|.eeee", 0, 98, 3, 1, "dd.....|..eee"},
      // an event inserted at the top takes the free slot below the group
      {"d......|..eee", 1, 99, 3, 1, "d......|.eeee"},
      // an event below the event group's free slot would overwrite it: refused
      {"d......|..eee", 1, 60, 3, 0, "d......|..eee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + (c.op ? " insert " : " delete ") + std::to_string(c.slot));
    std::memset(eep_pages[0].cmd, 0, sizeof eep_pages[0].cmd);
    const std::string low = std::string(c.before).substr(0, 7), high = std::string(c.before).substr(8);
    for (int i = 0; i < 7; ++i)
      if (low[size_t(i)] != '.') Line(0, i, low[size_t(i)] == 'd' ? 1 : low[size_t(i)] == 'c' ? 2 : 3, ("L" + std::to_string(i)).c_str());
    for (int i = 0; i < int(high.size()); ++i)
      if (high[size_t(i)] != '.') Line(0, 100 - int(high.size()) + i, 3, ("E" + std::to_string(100 - int(high.size()) + i)).c_str());
    const int result = c.op ? PageEd_InsertPageLine(c.slot, c.kind, nullptr) : PageEd_DeletePageLine(c.slot, c.kind, 1);
    EXPECT_EQ(result, c.result);
    const std::string got = Kinds(0, 0, 6) + "|" + Kinds(0, 100 - int(high.size()), 99);
    EXPECT_EQ(got, c.after);
  }
  // the moved lines are the same lines, and a deleted line waits in its clipboard
  std::memset(eep_pages[0].cmd, 0, sizeof eep_pages[0].cmd);
  for (int i = 0; i < 4; ++i) Line(0, i, 1, ("L" + std::to_string(i)).c_str());
  ASSERT_EQ(PageEd_DeletePageLine(1, 254, 1), 1);
  EXPECT_EQ(Text(0, 1), "L2");
  EXPECT_EQ(Text(0, 2), "L3");
  EXPECT_STREQ(DisplayLineClipboard.def.displ.fs, "L1");
  EXPECT_EQ(LineClipboardKind, 1);
  ASSERT_EQ(PageEd_InsertPageLine(1, 1, &DisplayLineClipboard), 1);
  EXPECT_EQ(Text(0, 1), "L1");
  EXPECT_EQ(Text(0, 3), "L3");
  EXPECT_EQ(PageEd_DeletePageLine(1, 3, 0), 0);
  EXPECT_NE(Log().find("Error: Cannot/must not delete line of type 1 (dec)."), std::string::npos);
}

TEST_F(PageSlotsTest, ANewTextLineGoesBelowTheLowestLine) {
  NamePage(0, "P");
  CurrentPageNr = 0;
  DisplayLine(0, 0, "a", 0, 40);
  DisplayLine(0, 1, "b", 0, 100);
  ASSERT_EQ(PageEd_InsertPageLine(2, 1, nullptr), 1);
  EXPECT_EQ(Text(0, 2), "new");
  EXPECT_EQ(eep_pages[0].cmd[2].def.displ.yp, 116);  // display height 240: y + 16
  // no page yet: the offer to create one; No changes nothing
  CurrentPageNr = -1;
  BoxRecorder::answer = mrNo;
  EXPECT_EQ(PageEd_InsertPageLine(0, 1, nullptr), 0);
  BoxRecorder::answer = mrYes;
  std::memset(&eep_pages[0], 0, sizeof eep_pages[0]);
  EXPECT_EQ(PageEd_InsertPageLine(0, 1, nullptr), 1);
  EXPECT_EQ(Name(0), "page0");
  EXPECT_EQ(Text(0, 0), "new");
}

TEST_F(PageSlotsTest, SteppingAndTheSwitcherAndThePageNumberField) {
  NamePage(0, "Main");
  NamePage(2, "Setup");
  NamePage(3, "Last");
  CurrentPageNr = 0;
  EXPECT_EQ(PageEd_PrevUsedPage(0), -1);  // "prev" from the first used page does nothing
  EXPECT_EQ(PageEd_NextUsedPage(0), 2);
  EXPECT_EQ(PageEd_NextUsedPage(3), -1);
  EXPECT_EQ(PageEd_PageOfName("Setup"), 2);
  EXPECT_EQ(PageEd_PageOfName(" Setup"), -1);
  EXPECT_EQ(PageEd_PageNumberEntered("$2"), 1);
  EXPECT_EQ(CurrentPageNr, 2);
  EXPECT_EQ(PendingSimulatorPage, 2);  // the simulated terminal shows another page
  PendingSimulatorPage = -1;
  EXPECT_EQ(PageEd_PageNumberEntered("1"), 0);  // a free slot
  EXPECT_EQ(PageEd_PageNumberEntered("#9"), 0);  // not usable
  EXPECT_EQ(CurrentPageNr, 2);
  PageEd_SwitchToPage(3);
  EXPECT_EQ(CurrentPageNr, 3);
  EXPECT_EQ(PendingSimulatorPage, 3);
}

TEST_F(PageSlotsTest, TheDesignSizeQuestion) {
  NamePage(1, "Small");
  eep_pages[1].hdr.dw = 160;
  eep_pages[1].hdr.dh = 128;
  DisplayLine(1, 0, "x", 80, 64);
  BoxRecorder::answer = mrNo;
  CheckPageResolution(1);
  ASSERT_EQ(BoxRecorder::texts.size(), 1u);
  EXPECT_EQ(BoxRecorder::texts[0],
            "The page 'Small' was designed for 160 * 128 pixels.\r\nAdapt to current screen resolution ( 320 * 240 ) ?");
  EXPECT_TRUE(eep_pages[1].hdr.fl & PG_DONT_SCALE);
  EXPECT_EQ(ApplicationModified, 1);  // the page changed
  ResolutionAsked[1] = 0;
  CheckPageResolution(1);  // "don't scale": not asked again
  EXPECT_EQ(BoxRecorder::texts.size(), 1u);

  eep_pages[1].hdr.fl = 0;
  ApplicationModified = 0;
  BoxRecorder::answer = mrYes;
  CheckPageResolution(1);
  EXPECT_EQ(eep_pages[1].hdr.dw, 320);
  EXPECT_EQ(eep_pages[1].cmd[0].def.displ.xp, 160);
  EXPECT_EQ(CurrentPageNr, 1);
  EXPECT_EQ(ApplicationModified, 1);
  BoxRecorder::answer = mrCancel;
  eep_pages[1].hdr.dw = 160;
  CheckPageResolution(1);
  EXPECT_EQ(ResolutionAsked[1], 1);
}

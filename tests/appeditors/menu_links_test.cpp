// Menu lines of a page and their links without the dialog: the rows and their
// flags, a picked destination, and the links written back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appeditors/menu_links.h"
#include "base/common_text.h"
#include "model/appl_data.h"
#include "terminal_fixture.h"

namespace {
class MenuLinksTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    general_settings.nr_display_pages = 4;
    const char* names[4] = {"Start", "Setup", "Say \"Hi\"", ""};
    for (int p = 0; p < 4; ++p) {
      std::memset(&eep_pages[p], 0, sizeof eep_pages[p]);
      StrCopyBounded(eep_pages[p].hdr.pn, names[p], sizeof eep_pages[p].hdr.pn);
    }
    std::memset(&page_, 0, sizeof page_);
    Line(0, 2, "Go to <DestName>", "g\"Start\"");
    Line(1, 2, "Old Gone page", "g\"Gone\"");      // the page was deleted
    Line(2, 2, "Pick one", "<SelectMe>");            // left by the gallery
    Line(3, 2, "Setup", "c\"Setup\"");
    Line(4, 2, "\\btn(1,2,\"x\")", "g\"Start\"");    // a button line: never listed
    Line(5, 2, "Beep", "beep(1)");                   // special reaction command
    Line(6, 0, "Plain text", "g\"Start\"");          // not a menu item
  }
  void Line(int line, uint8_t fl, const char* text, const char* link) {
    EEP_Command& c = page_.cmd[line];
    c.kind = CMD_DISPLAY_LINE;
    c.def.displ.fl = fl;
    StrCopyBounded(c.def.displ.fs, text, sizeof c.def.displ.fs);
    StrCopyBounded(c.def.displ.vn, link, sizeof c.def.displ.vn);
  }
  EEP_PageDef page_;
};

TEST_F(MenuLinksTest, RowsOfTheMenuLinesWithTheirFlags) {
  const auto dests = MenuLink_DestinationPages();
  ASSERT_EQ(dests.size(), 3u);  // the unnamed page is no destination
  EXPECT_EQ(dests[2], "Say \"Hi\"");
  const auto rows = MenuLink_BuildRows(page_, dests);
  struct Expect {
    int line;
    const char *oldDest, *newDest;
    int flags;
  } expected[] = {{0, "Start", "Start", 0},
                  {1, "Gone", "Gone", MLF_OLD_UNKNOWN | MLF_NEW_UNUSABLE},
                  {2, "", "<SelectMe>", MLF_PLACEHOLDER},
                  {3, "Setup", "Setup", 0},
                  {5, "beep(1)", "beep(1)", MLF_SPECIAL}};
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].line, expected[i].line);
    EXPECT_EQ(rows[i].oldDest, expected[i].oldDest) << i;
    EXPECT_EQ(rows[i].newDest, expected[i].newDest) << i;
    EXPECT_EQ(rows[i].flags, expected[i].flags) << i;
  }
  EXPECT_EQ(rows[0].text, "Go to <DestName>");
}

TEST_F(MenuLinksTest, PickedDestinationFillsThePlaceholderOrReplacesTheOldName) {
  auto rows = MenuLink_BuildRows(page_, MenuLink_DestinationPages());
  MenuLink_Choose(rows[0], "Setup", true);  // "<DestName>" first
  EXPECT_EQ(rows[0].text, "Go to Setup");
  MenuLink_Choose(rows[3], "Start", true);  // the old name in the text
  EXPECT_EQ(rows[3].text, "Start");
  rows[3].text = "Setup";
  rows[3].newDest = "Setup";
  MenuLink_Choose(rows[3], "Start", false);  // "replace name in menu" off
  EXPECT_EQ(rows[3].text, "Setup");
  MenuLink_Choose(rows[1], "Start", true);
  EXPECT_EQ(rows[1].flags, MLF_OLD_UNKNOWN);  // the new one is usable now
  MenuLink_Choose(rows[2], "Start", true);
  EXPECT_EQ(rows[2].flags, 0);
  MenuLink_Choose(rows[4], "Start", true);  // special commands stay
  EXPECT_EQ(rows[4].newDest, "beep(1)");
}

TEST_F(MenuLinksTest, LinksWrittenBackKeepTheirLetterAndQuoteNames) {
  auto rows = MenuLink_BuildRows(page_, MenuLink_DestinationPages());
  MenuLink_Choose(rows[1], "Say \"Hi\"", true);
  MenuLink_Choose(rows[2], "Start", true);
  MenuLink_Choose(rows[3], "Start", true);
  EXPECT_EQ(MenuLink_Apply(page_, rows), -1);
  EXPECT_STREQ(page_.cmd[1].def.displ.vn, "g\"Say \\\"Hi\\\"\"");
  EXPECT_STREQ(page_.cmd[2].def.displ.vn, "g\"Start\"");  // placeholder becomes a g link
  EXPECT_STREQ(page_.cmd[3].def.displ.vn, "c\"Start\"");  // c kept
  EXPECT_STREQ(page_.cmd[3].def.displ.fs, "Start");
  EXPECT_STREQ(page_.cmd[5].def.displ.vn, "beep(1)");
  EXPECT_STREQ(page_.cmd[4].def.displ.vn, "g\"Start\"");
  // the quoted name reads back whole
  const auto again = MenuLink_BuildRows(page_, MenuLink_DestinationPages());
  EXPECT_EQ(again[1].oldDest, "Say \"Hi\"");
  EXPECT_EQ(again[1].flags, 0);
}

TEST_F(MenuLinksTest, NamesThatDoNotFitAreNotWritten) {
  struct Case {
    std::string name;
    bool fits;
  } cases[] = {{std::string(61, 'n'), true},
               {std::string(62, 'n'), false},
               {std::string(60, 'n') + "\"", false},  // 62 with the escape
               {"", false},
               {" lead", false},
               {"back\\", false}};  // would escape the closing quote
  for (const Case& c : cases) {
    auto rows = MenuLink_BuildRows(page_, MenuLink_DestinationPages());
    rows[0].newDest = c.name;
    EEP_PageDef copy = page_;
    EXPECT_EQ(MenuLink_Apply(copy, rows), c.fits ? -1 : 0) << c.name;
    if (c.fits) EXPECT_EQ(std::string(copy.cmd[0].def.displ.vn), "g\"" + c.name + "\"");
    else EXPECT_STREQ(copy.cmd[0].def.displ.vn, "g\"Start\"");
  }
}
}  // namespace

// The application text search without windows: the matching rules, the places
// it walks, the result store and what it shows through its port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appl_test_hooks.h"
#include "case_names.h"
#include "page_fixture.h"
#include "appeditors/app_text_search.h"
#include "devices/storage.h"

namespace {
struct ReferenceCase {
  const char* name;
  const char* word;
  const char* text;
  // In the cases below, 1 asks for a reference, 0 for plain text ignoring case and 2 for plain
  // text with case.
  int32_t flags;
  int32_t expected;
};
class TextContainsReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(TextContainsReferenceTest, Matches) {
  const ReferenceCase& c = GetParam();
  EXPECT_EQ(TextContainsReference(c.word, c.text, c.flags), c.expected);
}

// With flag 1 a letter or digit right after the word spoils the match, while an underscore or
// anything before the word does not: XSPEED and SPEED_x hit, SPEEDO and SPEED2 miss. Text in
// double quotes is skipped, and an escaped quote does not end it. Flag 0 finds the word inside
// longer identifiers and quoted strings too.
INSTANTIATE_TEST_SUITE_P(
    Rules, TextContainsReferenceTest,
    ::testing::Values(ReferenceCase{"RefInExpression", "SPEED", "x=SPEED+1", 1, 1},
                      ReferenceCase{"RefEndOfLongerIdentifier", "SPEED", "XSPEED", 1, 1},
                      ReferenceCase{"RefNotContinuedByLetter", "SPEED", "SPEEDO", 1, 0},
                      ReferenceCase{"RefNotContinuedByDigit", "SPEED", "SPEED2", 1, 0},
                      ReferenceCase{"RefUnderscoreEndsIt", "SPEED", "SPEED_x", 1, 1},
                      ReferenceCase{"RefNotInString", "SPEED", "\"SPEED\"", 1, 0},
                      ReferenceCase{"RefAfterEscapedQuoteStillInString", "SPEED", "\"a\\\"SPEED\"", 1, 0},
                      ReferenceCase{"RefAfterClosedString", "SPEED", "\"a\" SPEED", 1, 1},
                      ReferenceCase{"RefCaseSensitive", "SPEED", "speed", 1, 0},
                      ReferenceCase{"RefEmptyWord", "", "abc", 1, 0},
                      ReferenceCase{"TextIgnoresCase", "speed", "x=SPEED+1", 0, 1},
                      ReferenceCase{"TextInsideIdentifier", "speed", "SPEEDO", 0, 1},
                      ReferenceCase{"TextInString", "speed", "\"SPEED\"", 0, 1},
                      ReferenceCase{"TextCaseSensitiveMisses", "speed", "SPEED", 2, 0},
                      ReferenceCase{"TextCaseSensitiveHits", "SPE", "xSPEED", 2, 1}),
    NamedBy([](const ReferenceCase& c) { return c.name; }));

// What the search showed.
struct SearchRecorder : AppTextSearchPort {
  // items holds only the latest list, as ClearResultList empties it; messages and boxes grow over
  // all searches of a test.
  std::vector<std::string> items, messages, boxes;
  std::string listCaption;
  int32_t listHelp = 0, clears = 0;
  void ClearResultList() override {
    items.clear();
    ++clears;
  }
  void AddResultItem(const char* text) override { items.push_back(text); }
  void AppendMessage(const char* text) override { messages.push_back(text); }
  void ShowNoHitBox(const char* text, const char*, int32_t help) override {
    boxes.push_back(text);
    // The box stores its help number in the same field as the list, so listHelp is that of the
    // last search however it ended.
    listHelp = help;
  }
  void ShowResultList(const char* caption, const char*, int32_t help) override {
    listCaption = caption;
    listHelp = help;
  }
};

// Starts each test with a cleared application and icon memory, and with the recorder as the
// search's output.
class AppTextSearchTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    TestAppl_Clear();
    ICON_ResetModule();
    ICON_ResetMemory();
    AppTextSearch_SetPort(&port_);
  }
  void TearDown() override {
    // The port is a member of this fixture and must not stay installed after the fixture is gone.
    AppTextSearch_SetPort(nullptr);
    // A script set by one test would otherwise give hits in the next.
    TestAppl_SetScriptSource(nullptr);
    PageEditorTest::TearDown();
  }
  static void Icon(const char* name) {
    IconHeader h{};
    StrCopyBounded(h.name, name, sizeof h.name);
    h.width = 8;
    h.height = 2;
    ASSERT_EQ(AllocateIcon(&h), 1);
  }
  static void Event(EEP_Command& c, const char* ev, const char* re) {
    // Clearing the record first leaves no old text in it that a search could find.
    std::memset(&c, 0, sizeof c);
    c.kind = CMD_EVENT_DEF;
    StrCopyBounded(c.def.event.ev, ev, sizeof c.def.event.ev);
    StrCopyBounded(c.def.event.re, re, sizeof c.def.event.re);
  }
  SearchRecorder port_;
};

TEST_F(AppTextSearchTest, ReferenceSearchWalksEveryPlaceInOrder) {
  // Each kind of place gets the word once, display lines twice. The expected order is variable,
  // icon, global event, page event, display lines and script, whatever the order of these calls.
  TestAppl_DefineVariable("Speed", 3);
  Icon("Speed");
  // The word is in the second text, hence secondField 1 in the expected results; the page event
  // below has it in the first, hence 0.
  Event(GlbEvts[4], "kd", "Speed=0");
  NamePage(2, "Drive");
  Event(eep_pages[2].cmd[99], "Speed>5", "beep");
  DisplayLine(2, 0, "v=Speed");
  StrCopyBounded(eep_pages[2].cmd[0].def.displ.vn, "Speed", sizeof eep_pages[2].cmd[0].def.displ.vn);
  DisplayLine(2, 1, "Speed here");  // format text only
  // a page slot without a name is skipped even with texts in its lines
  Event(eep_pages[3].cmd[99], "Speed>5", "beep");
  TestAppl_SetScriptSource("int x;\r\n  x = display.Speed;\r\ndisplay.SpeedO = 1;\r\n");

  EXPECT_EQ(SearchApplicationText("Speed", ATS_REFERENCE), 0);
  ASSERT_EQ(AppSearchResultCount, 7);
  const AppTextSearchResult expected[] = {{1, 0, 3, 0}, {2, 0, 0, 0},  {3, 0, 4, 1}, {4, 2, 99, 0},
                                          {5, 2, 0, 0}, {5, 2, 1, 1}, {6, 0, 1, 0}};
  for (int i = 0; i < 7; ++i) {
    // Adds the index to a failure message, since the four checks look alike for every result.
    SCOPED_TRACE(i);
    EXPECT_EQ(AppSearchResults[i].kind, expected[i].kind);
    EXPECT_EQ(AppSearchResults[i].page, expected[i].page);
    EXPECT_EQ(AppSearchResults[i].index, expected[i].index);
    EXPECT_EQ(AppSearchResults[i].secondField, expected[i].secondField);
  }
  ASSERT_EQ(port_.items.size(), 7u);
  EXPECT_EQ(port_.items[0], "Display Variable, index 3");
  EXPECT_EQ(port_.items[3], "Local Event, page 2, line 99");
  EXPECT_EQ(port_.items[6], "Script sourcecode, line 1    : x = display.Speed;");
  EXPECT_EQ(port_.messages.front(), "Searching for occurrences of 'Speed' :");
  // The first message is the heading, so messages[1] repeats items[0], indented by two blanks.
  EXPECT_EQ(port_.messages[1], "  Display Variable, index 3");
  EXPECT_EQ(port_.messages.back(), "Found 7 reference(s) to 'Speed'.");
  EXPECT_EQ(port_.listCaption, "Refences to variable 'Speed'");
  EXPECT_EQ(port_.listHelp, 53);
}

TEST_F(AppTextSearchTest, DisplayPrefixMatchesVariablesByTheSuffix) {
  TestAppl_DefineVariable("Speed", 0);
  TestAppl_SetScriptSource("display.Speed = 1;\r\n");
  SearchApplicationText("display.Speed", ATS_REFERENCE);
  // The variable is defined as plain Speed and is matched by the part after "display."; the script
  // line contains the whole search text.
  ASSERT_EQ(AppSearchResultCount, 2);
  EXPECT_EQ(AppSearchResults[0].kind, ATS_VARIABLE);
  EXPECT_EQ(AppSearchResults[1].kind, ATS_SCRIPT_LINE);
}

TEST_F(AppTextSearchTest, IconNamesMustEqualTheTextExactly) {
  Icon("arrow");
  // "arr" is a part of "arrow", which would be enough for a hit in other texts but not for an icon
  // name.
  SearchApplicationText("arr", 0);
  EXPECT_EQ(AppSearchResultCount, 0);
  SearchApplicationText("arrow", 0);
  EXPECT_EQ(AppSearchResultCount, 1);
  EXPECT_EQ(port_.listCaption, "Occurrences of string 'arrow'");
  // The list of a text search carries help number 30, that of a reference search 53.
  EXPECT_EQ(port_.listHelp, 30);
}

TEST_F(AppTextSearchTest, WithoutHitsBothModesShowTheSameBox) {
  SearchApplicationText("nothing", ATS_REFERENCE);
  SearchApplicationText("nothing", 0);
  ASSERT_EQ(port_.boxes.size(), 2u);
  EXPECT_EQ(port_.boxes[0], "No reference found for 'nothing'\r\n - at least not in the display application.");
  EXPECT_EQ(port_.boxes[0], port_.boxes[1]);
  EXPECT_EQ(port_.messages.back(), "Didn't find a reference to 'nothing' .");
  // The last search was a text search, yet its box carries 53 and not the 30 of a text search's
  // result list.
  EXPECT_EQ(port_.listHelp, 53);
}

TEST_F(AppTextSearchTest, HitsBeyondTheHundredthAreCountedAndListedNotStored) {
  // Only a page with a name is searched, so the 100 display lines need this call to count.
  NamePage(0, "Many");
  for (int i = 0; i < 100; ++i) DisplayLine(0, i, "Hit");
  for (int i = 0; i < 50; ++i) Event(GlbEvts[i], "Hit", "");
  // Flags 0 ignore case, so "hit" finds "Hit": 100 display lines and 50 global events make 150.
  SearchApplicationText("hit", 0);
  EXPECT_EQ(AppSearchResultCount, 150);
  EXPECT_EQ(port_.items.size(), 150u);
  EXPECT_EQ(port_.messages.back(), "Found 150 occurrences of 'hit'.");
  EXPECT_EQ(AppSearchResults[99].kind, ATS_DISPLAY_ELEMENT);
  EXPECT_EQ(AppSearchResults[99].index, 49);
  // a new search empties the store
  SearchApplicationText("nothing", 0);
  // Kind 0 marks an unused result; the kinds found in the first test run from 1 to 6.
  EXPECT_EQ(AppSearchResults[0].kind, 0);
}
}  // namespace

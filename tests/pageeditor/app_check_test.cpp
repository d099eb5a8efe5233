// The application check against a scripted user: silent counts and first
// errors, the interactive walk through the faulty pages with rename and repair
// dialogs, the summary and "check again", and the question before sending.
#include "page_fixture.h"

#include <deque>

#include "can/ucan.h"
#include "pageeditor/app_check.h"
#include "base/tool_state.h"

namespace {
// The user of the interactive check: names to type, dialog results, and what was asked.
struct ScriptedCheckUi : AppCheckUi {
  std::deque<std::string> names;  // "" cancels the prompt
  int menuResult = mrOk, referenceResult = mrOk;
  bool channelsOk = true;
  std::vector<std::string> asked;
  int AskPageName(const char*, const char*, const char* label2, int32_t maxLength, char* text) override {
    asked.push_back(std::string("rename ") + label2);
    // An empty name is not removed from the queue, so each later prompt is cancelled too, until
    // the test sets new names. An exhausted queue also counts as Cancel.
    if (names.empty() || names.front().empty()) return 0;
    StrCopyBounded(text, names.front().c_str(), size_t(maxLength) + 1);
    names.pop_front();
    return 1;
  }
  void ShowPage(int32_t page) override { asked.push_back("show " + std::to_string(page)); }
  int CheckMenuLinks(int32_t page, int32_t line) override {
    asked.push_back("links " + std::to_string(page) + " " + std::to_string(line));
    return menuResult;
  }
  int CorrectReferences(int32_t page, const char*, int32_t mode, int32_t line) override {
    asked.push_back("refs " + std::to_string(page) + " " + std::to_string(mode) + " " + std::to_string(line));
    return referenceResult;
  }
  void HoldStatusLine(const char* text) override { asked.push_back(std::string("status ") + text); }
  bool CheckChannelDefinitions() override { return channelsOk; }
};

// Counts the CAN frames handed to UCAN_TxHook. It is a global because the hook is a plain function
// that cannot reach the fixture; the test sets it to 0 before use.
int g_framesSent = 0;
void CountFrame(const CanMessage*) { ++g_framesSent; }

// Starts each test from a correct application: pages 0 to 3 are named P0 to P3 and hold one text
// line in slot 0. Tests then plant faults in other slots or rename a page, so each expected count
// comes from those changes alone.
class AppCheckTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    general_settings.nr_display_pages = 6;
    terminal_constants.max_commands_per_page = 100;
    terminal_constants.max_page_name_length = 16;
    ToolSet.EditorAlertOnDifferentScreenSize = 0;
    Language = LANGUAGE_ENGLISH;
    for (int p = 0; p < 4; ++p) {
      NamePage(p, ("P" + std::to_string(p)).c_str());
      DisplayLine(p, 0, "text");
    }
    SetAppCheckUi(&ui_);
  }
  void TearDown() override {
    // Unregisters ui_ before the fixture that owns it is destroyed; the check would otherwise keep
    // a dangling pointer.
    SetAppCheckUi(nullptr);
    PageEditorTest::TearDown();
  }
  // Makes slot a display line with format "%d" and vn as its expression. The broken menu link
  // cases pass flags 0x02; the other cases leave it 0.
  static void Expression(int page, int slot, const char* vn, uint8_t flags = 0) {
    DisplayLine(page, slot, "%d");
    StrCopyBounded(eep_pages[page].cmd[slot].def.displ.vn, vn, sizeof eep_pages[page].cmd[slot].def.displ.vn);
    eep_pages[page].cmd[slot].def.displ.fl = flags;
  }
  static std::string LastBox() { return BoxRecorder::texts.empty() ? "" : BoxRecorder::texts.back(); }
  ScriptedCheckUi ui_;
  int32_t faulty_ = -1;
  char first_[256] = "x";
};
}  // namespace

TEST_F(AppCheckTest, SilentChecksCountFaultyPagesAndKeepTheFirstError) {
  struct Case {
    const char* name;
    // A lambda without captures converts to this function pointer. It runs after the loop's SetUp,
    // so it changes fresh pages.
    void (*make)();
    int result, faulty;
    const char* first;  // beginning of the first error
  };
  const Case cases[] = {
      {"all correct", [] {}, 1, 0, ""},
      {"duplicate name", [] { NamePage(2, "P1"), DisplayLine(2, 0, "text"); }, 0, 1, "Duplicate page name: \"P1\""},
      {"broken menu link", [] { Expression(1, 3, "g \"Nowhere\"", 0x02); }, 0, 1, "Bad menu item(s) on page \"P1\""},
      {"placeholder reference", [] { Expression(3, 2, "<SelectVar>"); }, 0, 1, "Bad VAR reference(s) on page \"P3\""},
      // an unknown name is also an expression error, whose text comes first
      {"unknown variable", [] { Expression(3, 2, "Unknown+1"); }, 0, 1, "Error in expression, page 3, line 2"},
      {"expression before duplicate",
       [] {
         NamePage(2, "P1");
         Expression(2, 4, "(1+");
       },
       0, 1, "Error in expression, page 2, line 4"},
      {"two faulty pages", [] { Expression(1, 3, "<SelectMe>"), Expression(3, 3, "<Sel>"); }, 0, 2,
       "Bad VAR reference(s) on page \"P1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own SetUp and TearDown, so the fault of one row cannot be counted in the
    // next.
    SetUp();
    c.make();
    BoxRecorder::texts.clear();
    EXPECT_EQ(CheckApplication(0, &faulty_, first_), c.result);
    EXPECT_EQ(faulty_, c.faulty);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the message may go on after the expected part.
    EXPECT_EQ(std::string(first_).rfind(c.first, 0), 0u) << first_;
    // Mode 0 must stay silent: no box, no call to the scripted user, and the offline rendering
    // flag back at 0.
    EXPECT_TRUE(BoxRecorder::texts.empty());
    EXPECT_TRUE(ui_.asked.empty());
    EXPECT_EQ(DISP_OfflineRendering, 0);
    TearDown();
  }
  // The loop ended with a TearDown, and the test framework calls one more after the body; this
  // SetUp gives it something to undo.
  SetUp();
}

// Pages 1 and 3 share the name P1, and page 3, the higher one, is renamed. The first typed name,
// P0, belongs to page 0 and is refused, so a second prompt takes "Fresh": two prompts, then the
// question box and the box of the repeated check.
TEST_F(AppCheckTest, InteractiveRenamesTheHigherDuplicateAndChecksAgain) {
  NamePage(3, "P1");
  DisplayLine(3, 0, "text");
  ui_.names = {"P0", "Fresh"};  // a name in use is not taken
  BoxRecorder::answer = mrYes;   // "check again"
  // the second pass is clean: its box is the information box
  EXPECT_EQ(CheckApplication(1, nullptr, nullptr), 1);
  EXPECT_STREQ(eep_pages[3].hdr.pn, "Fresh");
  EXPECT_STREQ(eep_pages[1].hdr.pn, "P1");
  ASSERT_EQ(ui_.asked.size(), 2u);
  EXPECT_EQ(ui_.asked[0], "rename Old name = P1, use max 16 letters.");
  ASSERT_EQ(BoxRecorder::texts.size(), 2u);
  EXPECT_EQ(BoxRecorder::texts[0],
            "Before correction, 1 faulty display page has detected.\r\nCheck again to make sure all errors have been "
            "removed ?");
  EXPECT_EQ(BoxRecorder::texts[1], "No faulty pages detected.");
  EXPECT_EQ(ApplicationModified, 1);

  // Cancel in the prompt ends the whole check
  NamePage(2, "P0");
  DisplayLine(2, 0, "text");
  ui_.names = {""};
  BoxRecorder::texts.clear();
  EXPECT_EQ(CheckApplication(1, nullptr, nullptr), 0);
  EXPECT_TRUE(BoxRecorder::texts.empty());
  EXPECT_STREQ(eep_pages[2].hdr.pn, "P0");

  // ten refused names leave the duplicate, counted
  ui_.names = std::deque<std::string>(10, "P1");
  // Answering No prevents a second pass, so the result and count are those of the first.
  BoxRecorder::answer = mrNo;
  EXPECT_EQ(CheckApplication(1, &faulty_, nullptr), 0);
  EXPECT_EQ(faulty_, 1);
  EXPECT_STREQ(eep_pages[2].hdr.pn, "P0");
}

// Plants one fault of each kind: a menu link on page 1, a placeholder on page 2 and a broken
// expression on page 3. The scripted dialogs return OK without repairing anything, so all three
// are counted and remain for the later steps.
TEST_F(AppCheckTest, InteractiveRepairDialogsAndTheirCancel) {
  Expression(1, 3, "g \"Nowhere\"", 0x02);
  Expression(2, 5, "<SelectVar>");
  Expression(3, 7, "(1+");
  BoxRecorder::answer = mrNo;
  EXPECT_EQ(CheckApplication(1, &faulty_, first_), 0);
  EXPECT_EQ(faulty_, 3);
  // The entries read "links page line" and "refs page mode line". The placeholder on page 2 is
  // opened with mode 1, the expression error on page 3 with mode 3.
  const std::vector<std::string> walk = {"show 1", "links 1 3", "show 1", "show 2", "refs 2 1 5", "show 3"};
  // The two extra entries are the status text and the last reference dialog, indexed below at 6
  // and 7.
  ASSERT_GE(ui_.asked.size(), walk.size() + 2);
  for (size_t i = 0; i < walk.size(); ++i) EXPECT_EQ(ui_.asked[i], walk[i]);
  EXPECT_EQ(ui_.asked[walk.size()].rfind("status Faulty EXPRESSION on page \"P3\" : Error in expression, page 3, line 7", 0), 0u);
  EXPECT_EQ(ui_.asked[walk.size() + 1], "refs 3 3 7");
  EXPECT_EQ(LastBox().rfind("Before correction, 3 faulty display pages were detected.", 0), 0u) << LastBox();

  // a menu-link dialog that is not closed with OK ends the check without summary
  ui_.asked.clear();
  BoxRecorder::texts.clear();
  ui_.menuResult = mrCancel;
  EXPECT_EQ(CheckApplication(1, nullptr, nullptr), 0);
  // The link dialog is the last call, so pages 2 and 3 were not visited after the cancel.
  EXPECT_EQ(ui_.asked.back(), "links 1 3");
  EXPECT_TRUE(BoxRecorder::texts.empty());

  // the expression dialog's cancel: no summary, that page not counted
  ui_.menuResult = mrOk;
  ui_.referenceResult = mrOk;
  // Replaces the faults on pages 1 and 2 with the valid expression "1", so the walk meets only the
  // expression error on page 3.
  Expression(1, 3, "1", 0);
  Expression(2, 5, "1");
  ui_.referenceResult = mrCancel;
  BoxRecorder::texts.clear();
  EXPECT_EQ(CheckApplication(1, &faulty_, nullptr), 0);
  EXPECT_EQ(faulty_, 0);
  EXPECT_TRUE(BoxRecorder::texts.empty());
}

TEST_F(AppCheckTest, ChannelsAndGlobalEventsAreOnlyReported) {
  ui_.channelsOk = false;
  // Bad channel definitions do not change the result, which stays 1 in both modes; the interactive
  // summary mentions them.
  EXPECT_EQ(CheckApplication(0, &faulty_, nullptr), 1);
  EXPECT_EQ(CheckApplication(1, nullptr, nullptr), 1);
  EXPECT_EQ(LastBox(), "No faulty pages detected.\r\n BUT: ERROR IN CHANNEL DEFINITIONS.");

  // a faulty global reaction is named in the summary; valid ones that would
  // switch the page or send a CAN frame are only checked, never run
  ui_.channelsOk = true;
  // Event 4 is valid and would switch the page and send a frame if run; event 7 is faulty. Only #7
  // may appear in the summary.
  SetEvent(GlbEvts[4], "1", "goto \"P2\":ctx(0x123,1,2,3)");
  SetEvent(GlbEvts[7], "1", "ctx1(\"x\")");
  // Known starting values for the three traces a reaction would leave: a pending page, another
  // current page and a counted frame.
  DISP_Page.pending_page = -1;
  const int shown = DISP_GetCurrentPage();
  g_framesSent = 0;
  auto* savedHook = UCAN_TxHook;
  UCAN_TxHook = CountFrame;
  APPL_SetRunMode(1);
  EXPECT_EQ(CheckApplication(1, &faulty_, nullptr), 1);
  APPL_SetRunMode(0);
  UCAN_TxHook = savedHook;
  // The faulty event appears in the text but does not count as a faulty page, and the result above
  // is still 1.
  EXPECT_EQ(faulty_, 0);
  EXPECT_EQ(LastBox().rfind("No faulty pages detected.\r\n Problem in global event #7 : ", 0), 0u) << LastBox();
  EXPECT_EQ(LastBox().find("#4"), std::string::npos);
  EXPECT_EQ(DISP_Page.pending_page, -1);
  EXPECT_EQ(DISP_GetCurrentPage(), shown);
  EXPECT_EQ(g_framesSent, 0);

  // with a faulty page the global problem stands between count and question
  Expression(1, 3, "Unknown+1");
  BoxRecorder::answer = mrCancel;
  EXPECT_EQ(CheckApplication(1, nullptr, nullptr), 0);
  // The match spans the end of the count sentence and the start of the event message, which proves
  // their order.
  EXPECT_NE(LastBox().find("detected.\r\n Problem in global event #7 : "), std::string::npos) << LastBox();

  // German texts for language 49
  Language = LANGUAGE_GERMAN;
  EXPECT_EQ(CheckApplication(1, nullptr, nullptr), 0);
  EXPECT_EQ(LastBox().rfind("Vor der Korrektur WURDE  1 fehlerhafte Anzeigeseite  erkannt.\r\n Problem in globalem Event #7", 0), 0u)
      << LastBox();
  Language = LANGUAGE_ENGLISH;
}

// Without faulty pages the function returns 1 and shows no box. With two, only Yes gives 1; No and
// Cancel both give 0.
TEST_F(AppCheckTest, ConfirmFaultyApplicationAsksOnlyForFaultyPages) {
  EXPECT_EQ(ConfirmFaultyApplication("Send Program to Terminal..."), 1);
  EXPECT_TRUE(BoxRecorder::texts.empty());

  Expression(1, 3, "<SelectMe>");
  Expression(2, 3, "<SelectMe>");
  for (int answer : {mrYes, mrNo, mrCancel}) {
    BoxRecorder::answer = answer;
    EXPECT_EQ(ConfirmFaultyApplication("Send Program to Terminal..."), answer == mrYes ? 1 : 0);
  }
  // The box gives the total but quotes only the first error, the one on page 1.
  EXPECT_EQ(LastBox(), "There are 2 faulty display pages in your application.\r\nFirst error:\r\n   Bad VAR reference(s) on "
                       "page \"P1\" .\r\n Proceed anyway ?");
  // Repairing page 2 leaves one faulty page, which switches the sentence to the singular "There is
  // 1".
  Expression(2, 3, "1");
  ConfirmFaultyApplication("x");
  EXPECT_EQ(LastBox().rfind("There is 1 faulty display page in", 0), 0u);
}

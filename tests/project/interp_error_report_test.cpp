/*
 * Checks how interpreter errors are reported, located and counted. A report takes its place from
 * the error fields of Intp, goes to the message queue and may be kept as last error text;
 * ParseErrorLocation reads the place back out of such a line. CheckPageDefinitions runs over a
 * whole page, fills the statistics and reports through the same path. The tests share the global
 * interpreter, pages and queue, so the fixture resets them first. The last two tests cover the
 * text and character set helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appl_test_hooks.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "project/interp_error_report.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"

namespace {

// Empties the queue as it reads, so each call returns only what was reported since the call
// before.
std::vector<std::string> Drain() {
  std::vector<std::string> lines;
  char text[300];
  while (MsgQueue_Get(nullptr, nullptr, text, sizeof text)) lines.push_back(text);
  return lines;
}

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Interp_Reset();
    Eval_ResetModule();
    TestAppl_Clear();
    ToolSet.ShowIntprMessages = 1;
    MsgQueue_Enable(true);
    // Comes last, so that messages from the resets above do not reach the first comparison of a
    // test.
    Drain();
  }
};

TEST_F(ErrorReportTest, ReportCarriesTheLocation) {
  Intp->ErrEvent = 3;
  ReportInterpreterError(MSG_LEVEL_WARNING, "x");
  // -1 means that no global event is running, and the page and line are used instead. With ErrLine
  // at -1 as well, the report carries no location.
  Intp->ErrEvent = -1;
  Intp->ErrPage = 2;
  Intp->ErrLine = -1;
  ReportInterpreterError(MSG_LEVEL_WARNING, "y");
  Intp->ErrLine = 5;
  ReportInterpreterError(MSG_LEVEL_WARNING, "z %d", 9);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"INTP: (global event #3) x", "INTP: y", "INTP: (page 2, line 5) z 9"}));
  // The first error is kept: the two later reports do not overwrite it.
  EXPECT_STREQ(Intp->LastErrorText, "INTP: (global event #3) x");
}

TEST_F(ErrorReportTest, SwitchedOffMessagesStillBecomeTheLastErrorText) {
  ToolSet.ShowIntprMessages = 0;
  // An empty text lets the next report be stored. "quiet" takes the place although it is not
  // shown, and "loud" then leaves it alone.
  Intp->LastErrorText[0] = 0;
  ReportInterpreterError(MSG_LEVEL_INFO, "quiet");
  ReportInterpreterError(MSG_LEVEL_ERROR, "loud");
  // The switch holds back the info message but not the error.
  EXPECT_EQ(Drain(), std::vector<std::string>{"INTP: loud"});
  EXPECT_STREQ(Intp->LastErrorText, "INTP: quiet");
}

TEST_F(ErrorReportTest, ErrorLocationsAreFoundAgain) {
  // -1 stands for a part the line does not name. In the "Switched to page 3" case the page that
  // comes with a line number wins, so the result is page 1.
  struct Case {
    const char* line;
    int found, event, page, script, display;
  } cases[] = {
      {"INTP: (page 12, line 7) Illegal thing", 1, -1, 12, -1, 7},
      {"INTP: (global event #4) bad", 1, 4, -1, -1, -1},
      {"Display Element, page  4, line 9", 1, -1, 4, -1, 9},
      {"Anzeige-Element, Seite  6, Zeile 2", 1, -1, 6, -1, 2},
      {"Switched to page 3, reason: GOTO on page 1, line 8", 1, -1, 1, -1, 8},
      {"Script sourcecode, line 41", 1, -1, -1, 41, -1},
      {"E: Script: error in line 17", 1, -1, -1, 17, -1},
      {"INTP: (pagex 1) nothing", 0, -1, -1, -1, -1},
      {"something else", 0, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    // Left unset on purpose of the comparison: the function has to write all four, also when it
    // returns 0.
    int e, p, s, d;
    EXPECT_EQ(ParseErrorLocation(c.line, &e, &p, &s, &d), c.found) << c.line;
    EXPECT_EQ(e, c.event) << c.line;
    EXPECT_EQ(p, c.page) << c.line;
    EXPECT_EQ(s, c.script) << c.line;
    EXPECT_EQ(d, c.display) << c.line;
  }
  // The blank belongs to the searched text, so "(pagex" is no match.
  EXPECT_EQ(FindTextEnd("a (pagex", "(page "), nullptr);
}

EEP_Command& Line(int page, int slot) { return eep_pages[page].cmd[slot]; }

// Fills one display line: vn takes the expression or menu link, fs the format text and flags the
// options, where 0x02 makes it a menu item. Other fields of the slot keep their values.
void DisplayLine(int page, int slot, const char* vn, const char* fs, uint8_t flags) {
  EEP_Command& c = Line(page, slot);
  c.kind = CMD_DISPLAY_LINE;
  StrCopyBounded(c.def.displ.vn, vn, sizeof c.def.displ.vn);
  StrCopyBounded(c.def.displ.fs, fs, sizeof c.def.displ.fs);
  c.def.displ.fl = flags;
}

TEST_F(ErrorReportTest, CheckPageDefinitionsCountsAndReports) {
  TestAppl_DefinePage("Main", 0, 0, 0);
  TestAppl_DefinePage("Next", 1, 0, 0);
  eep_pages[2].hdr.page_nr = 2;
  TestAppl_DefinePage("Check", 2, 0, 0);
  TestAppl_DefineVariable("Speed", 0);
  DisplayLine(2, 0, "g \"Next\"", "to next", 0x02);        // good menu link
  DisplayLine(2, 3, "g \"Nowhere\"", "broken", 0x02);      // broken menu link
  DisplayLine(2, 4, "Speed*2", "%d", 0);                   // a known variable
  DisplayLine(2, 6, "Unknown+1", "%d", 0);                  // unknown variable
  DisplayLine(2, 7, "<SelectVar>", "%d", 0);
  DisplayLine(2, 8, "obd(0x1000,0)", "%d", 0);
  DisplayLine(2, 9, "(1+", "%d", 0);                        // expression error
  DisplayLine(2, 11, "", "\\btn(48,24,$02,\"Go\",1,cq)", 0);   // button with a bad reaction
  Line(2, 10).kind = CMD_EVENT_DEF;
  StrCopyBounded(Line(2, 10).def.event.ev, "pe", sizeof Line(2, 10).def.event.ev);
  StrCopyBounded(Line(2, 10).def.event.re, "sys.nothing", sizeof Line(2, 10).def.event.re);
  Drain();

  PageCheckStats st;
  // A marker that is no page of this test. The check sets the location for its own reports and has
  // to put this value back.
  Intp->ErrPage = 77;
  ASSERT_EQ(CheckPageDefinitions(&eep_pages[2], &st), 1);
  // The slots in use are 0, 3, 4 and 6 to 11; the gaps at 1, 2 and 5 are not counted.
  EXPECT_EQ(st.LinesInUse, 9);
  EXPECT_EQ(st.MenuItems, 2);
  EXPECT_EQ(st.BrokenMenuLinks, 1);
  EXPECT_EQ(st.FirstBrokenLinkLine, 3);
  EXPECT_EQ(st.EventDefinitions, 1);
  EXPECT_EQ(st.VariableReferences, 2);
  EXPECT_EQ(st.UnresolvedReferences, 2);
  EXPECT_EQ(st.FirstUnresolvedLine, 6);
  EXPECT_EQ(st.ObdExpressions, 1);
  EXPECT_GE(st.ExpressionErrors, 1);
  // rfind with position 0 looks only at the start of the text, so this is a prefix test.
  EXPECT_EQ(std::string(st.FirstExpressionError).rfind("Error in expression, page 2, line ", 0), 0u);
  EXPECT_EQ(Intp->ErrPage, 77);  // location restored

  // The reports of the check name page and line, and they lead back there.
  bool sawLine = false, sawButton = false;
  for (const std::string& line : Drain()) {
    if (line.rfind("INTP: (page 2, line 11) Unknown interpreter command  near \"cq\".", 0) == 0) sawButton = true;
    int e, p, s, d;
    // Skips messages without a page and line. The button test has to stand before it or it would
    // still need its own prefix check.
    if (line.rfind("INTP: (page 2, line ", 0) != 0) continue;
    ASSERT_EQ(ParseErrorLocation(line.c_str(), &e, &p, &s, &d), 1) << line;
    EXPECT_EQ(p, 2);
    EXPECT_GE(d, 0);
    // Without this flag the loop would also pass when no message with a location came at all.
    sawLine = true;
  }
  EXPECT_TRUE(sawLine);
  EXPECT_TRUE(sawButton) << "the reaction of a button is checked";
  EXPECT_EQ(CheckPageDefinitions(&eep_pages[2], nullptr), 0);
}

TEST_F(ErrorReportTest, TextTools) {
  // The search passes over 1 and 0x1F as whole numbers, so the letters in the hex number are not
  // taken for a name. Quoted text and dotted names such as disp.x are no variables either.
  const char* p = "1+0x1F*Speed";
  ASSERT_EQ(FindNextVariableToken(&p), 1);
  EXPECT_STREQ(p, "Speed");
  p = "\"ABC\"+Temp";
  ASSERT_EQ(FindNextVariableToken(&p), 1);
  EXPECT_STREQ(p, "Temp");
  p = "disp.x";
  EXPECT_EQ(FindNextVariableToken(&p), 0);

  char out[40];
  // The tab becomes # and the inner quote gets a backslash. 20 limits the text, the last argument
  // the buffer.
  QuoteText("a\tb\"c", out, 20, sizeof out);
  EXPECT_STREQ(out, "\"a#b\\\"c\"");
  char tiny[6];
  QuoteText("\"\"\"\"\"\"", tiny, 100, sizeof tiny);  // bounded by the buffer
  EXPECT_LT(std::strlen(tiny), sizeof tiny);
  // The closing quote is kept even when the text is cut.
  EXPECT_EQ(tiny[std::strlen(tiny) - 1], '"');

  char buf[12] = "abcdef";
  // Returns the position of the replacement, or -1 when nothing was changed.
  EXPECT_EQ(ReplaceText(buf, sizeof buf, "cd", "XYZW"), 2);
  EXPECT_STREQ(buf, "abXYZWef");
  // 8 - 2 + 7 = 13 characters do not fit into 12 bytes.
  EXPECT_EQ(ReplaceText(buf, sizeof buf, "XY", "1234567"), -1);  // would not fit: untouched
  EXPECT_STREQ(buf, "abXYZWef");
  EXPECT_EQ(ReplaceText(buf, sizeof buf, "Q", "x"), -1);
  // 8 + 3 = 11 characters and the terminator fill the buffer exactly, so the next insertion is
  // refused.
  EXPECT_EQ(InsertText(buf, sizeof buf, "123", 0), 1);
  EXPECT_STREQ(buf, "123abXYZWef");
  EXPECT_EQ(InsertText(buf, sizeof buf, "1", 0), 0);
  EXPECT_EQ(DeleteChars(buf, 0, 3), 1);
  // Only 8 characters are left, so 10 cannot be deleted from position 5.
  EXPECT_EQ(DeleteChars(buf, 5, 10), 0);
  // The search ends at the line break. The last argument is the number of characters to compare,
  // with 0 for the whole text; with 2, "cdx" matches as "cd".
  EXPECT_EQ(FindSubstring("ab\ncd", "cd", 0), -1);
  EXPECT_EQ(FindSubstring("abcd", "cdx", 2), 2);

  const char* q = "\"a\\\"b\" rest";
  char name[10];
  EXPECT_EQ(ReadNameOrQuoted(&q, name, 9), 1);
  EXPECT_STREQ(name, "a\"b");
  EXPECT_STREQ(q, " rest");
  const char* s = "f(a(b)c) d";
  // Skips the name, then counts nested pairs up to the matching bracket. With no match the cursor
  // ends at the end of the text.
  EXPECT_EQ(SkipParentheses(&s), 1);
  EXPECT_STREQ(s, " d");
  s = "(open";
  EXPECT_EQ(SkipParentheses(&s), 0);
  EXPECT_STREQ(s, "");
}

TEST_F(ErrorReportTest, CharsetConversion) {
  char out[8];
  // The limit 7 leaves room for the terminator in the 8 bytes. A-umlaut and the degree sign have
  // other codes in the two sets, so both must change.
  EXPECT_EQ(AnsiToTerminalCharset("\xC4\xB0", out, 7), 2);
  EXPECT_STREQ(out, "\x8E\xF8");
  // The terminal's arrow characters 0x10 and 0x11 have no ANSI counterpart and become > and <.
  EXPECT_EQ(TerminalToAnsiCharset("\x10\x11\x81", out, 7), 3);
  EXPECT_STREQ(out, "><\xFC");
  EXPECT_EQ(AnsiToTerminalCharset("abcdef", out, 3), 3);
  EXPECT_STREQ(out, "abc");
}

}  // namespace

// Event names, icon references, the page-wide diagram scan and audio file paths.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "display/disp_diagram.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "project/event_names.h"
#include "project/icon_reference.h"
#include "runtime/interp/interp_state.h"
#include "base/tool_settings.h"
#include "runtime/appl_clear.h"

namespace {

// Unknown codes come back as they are, while an unknown name gives a null pointer. A name must end
// where the word ends, so "timer0x" is not read as timer0.
TEST(EventNames, CodesAndNames) {
  EXPECT_STREQ(EventCodeToName("t2"), "timer2");
  EXPECT_STREQ(EventCodeToName("cb"), "can_bus_off");
  EXPECT_STREQ(EventCodeToName("xy"), "xy");
  const char* p = " page_quit && x";
  // The leading blank is skipped and the cursor stops right behind the name, so a caller can go on
  // with the operator.
  EXPECT_STREQ(EventNameToCode(&p), "pq");
  EXPECT_STREQ(p, " && x");
  p = "timer0x";
  EXPECT_EQ(EventNameToCode(&p), nullptr);
  struct Case {
    const char* text;
    const char* shortened;
  };
  // Only whole words outside quotes are replaced: "mypage_enter" and the quoted name stay, and the
  // rest of the expression is copied as it is.
  for (const Case& c : {Case{"page_enter && timer0", "pe && t0"}, Case{"mypage_enter", "mypage_enter"},
                        Case{"\"page_enter\"", "\"page_enter\""}, Case{"always||(never)", "1||(0)"},
                        Case{"can_error & kd(F1)", "ce & kd(F1)"}, Case{"", ""}}) {
    char out[64];
    ShortenEventNames(c.text, out, sizeof out);
    EXPECT_STREQ(out, c.shortened) << c.text;
  }
  // The full result would be "pr && t1"; five bytes hold its first four characters and the
  // terminator.
  char small[5];
  ShortenEventNames("page_redraw && timer1", small, sizeof small);
  EXPECT_STREQ(small, "pr &");
}

TEST(IconReferences, EntriesNumbersAndSelector) {
  // One list serves all the calls, so each parse also has to replace what the one before left in
  // it.
  IconRefList list;
  // The reference may start behind other text. Entries are separated by colons, each with an
  // optional number in parentheses before its name.
  ASSERT_EQ(ParseIconReference("x \\i(0)A:(1)B", &list), 1);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.numbers[0], 0);
  EXPECT_EQ(list.numbers[1], 1);
  EXPECT_STREQ(list.names[1], "B");
  EXPECT_EQ(list.current, 1);
  ASSERT_EQ(ParseIconReference("\\iplain", &list), 1);
  EXPECT_EQ(list.count, 1);
  // -1 marks an entry without a number of its own.
  EXPECT_EQ(list.numbers[0], -1);
  EXPECT_EQ(list.current, 0);
  // The number is an expression, so (2+3) is stored as 5. The selector follows the comma and is
  // kept as text, here only up to the operator.
  ASSERT_EQ(ParseIconReference("\\i(2+3)\"two words\",7*2", &list), 1);
  EXPECT_EQ(list.numbers[0], 5);
  EXPECT_STREQ(list.names[0], "two words");
  EXPECT_EQ(list.hasSelector, 1);
  EXPECT_STREQ(list.selector, "7");
  ASSERT_EQ(ParseIconReference("no icon here", &list), 1);
  EXPECT_EQ(list.count, 0);
  // Without an icon the parse still succeeds, and each unused slot is preset with its own index as
  // number.
  EXPECT_EQ(list.numbers[7], 7);
  // nine entries: the ninth name takes the eighth place
  ASSERT_EQ(ParseIconReference("\\i(0)a:(1)b:(2)c:(3)d:(4)e:(5)f:(6)g:(7)h:(8)ninth", &list), 0);
  // The return value 0 tells that not all entries had a slot; the count stays at the limit of
  // eight.
  EXPECT_EQ(list.count, 8);
  EXPECT_STREQ(list.names[7], "ninth");
  EXPECT_EQ(list.numbers[7], 7);
  // a number with an outside effect is refused, not carried out
  ASSERT_EQ(ParseIconReference("\\i(can.send(1,2))A", &list), 1);
  EXPECT_EQ(list.numbers[0], 0);
}

TEST(AudioFiles, PathsStayInTheAudioFolder) {
  StrCopyBounded(ToolDirs.AudioFiles, "/data/audio", sizeof ToolDirs.AudioFiles);
  char out[64];
  EXPECT_EQ(JoinAudioFilePath("bell.wav", out, sizeof out), int(std::strlen("/data/audio/bell.wav")));
  EXPECT_STREQ(out, "/data/audio/bell.wav");
  // A folder that already ends in a slash must not get a second one, and backslashes in the name
  // become slashes.
  StrCopyBounded(ToolDirs.AudioFiles, "/data/audio/", sizeof ToolDirs.AudioFiles);
  JoinAudioFilePath("sub\\bell.wav", out, sizeof out);
  EXPECT_STREQ(out, "/data/audio/sub/bell.wav");
  for (const char* bad : {"../x.wav", "/etc/passwd", "a/../../x.wav", ""}) {
    // The old content shows that a refused path empties the buffer, so a caller that ignores the 0
    // cannot open a stale name.
    std::strcpy(out, "old");
    EXPECT_EQ(JoinAudioFilePath(bad, out, sizeof out), 0) << bad;
    EXPECT_STREQ(out, "") << bad;
  }
  char tiny[8];
  // The joined path has 20 characters and needs 21 bytes with its terminator.
  EXPECT_EQ(JoinAudioFilePath("bell.wav", tiny, sizeof tiny), 0);  // does not fit
}

TEST(DiagramScan, LeavesThePageTheDiagramAndTheFlagsAsTheyWere) {
  APPL_Clear(1);
  // Two pages get a diagram, with page 1 left out between them, so the scan has to go on past a
  // page without one.
  for (int p : {0, 2}) {
    EEP_PageDef& page = eep_pages[p];
    StrCopyBounded(page.hdr.pn, p ? "Two" : "Zero", sizeof page.hdr.pn);
    EEP_Command& c = page.cmd[3];
    c.kind = CMD_DISPLAY_LINE;
    c.def.displ.wp = 100, c.def.displ.hp = 50;
    StrCopyBounded(c.def.displ.fs, "\\dia(t=1)", sizeof c.def.displ.fs);
  }
  PageRecordToWorkingPage(&eep_pages[2], &display_page);
  // This value exists only in the working page. Loading page 2 again from its record would not
  // bring it back, so the comparison below notices a mere reload.
  display_page.line[7].run_state[3] = 42;  // run-time state of the shown page
  DISP_Diagram.bounds.x1 = 11;
  DISP_OfflineRendering = 0;
  DIA_Rereading = 0;
  auto page = std::make_unique<DisplayPage>(display_page);
  const DiagramElement diagram = DISP_Diagram;
  DiagramElement* elements[MAX_COMMANDS_PER_PAGE];
  // Copies the pointers, not the elements behind them: the check is that each line still refers to
  // the same element.
  std::memcpy(elements, DISP_LineElement, sizeof elements);
  const char* cursor = Intp->ScanPtr;
  ScanAllPagesForDiagrams();
  EXPECT_EQ(std::memcmp(page.get(), &display_page, sizeof display_page), 0);
  EXPECT_EQ(std::memcmp(&diagram, &DISP_Diagram, sizeof diagram), 0);
  EXPECT_EQ(std::memcmp(elements, DISP_LineElement, sizeof elements), 0);
  EXPECT_EQ(DISP_OfflineRendering, 0);
  EXPECT_EQ(DIA_Rereading, 0);
  // Compares the address, so the interpreter must be back at the same place in the same text.
  EXPECT_EQ(Intp->ScanPtr, cursor);
}

}  // namespace

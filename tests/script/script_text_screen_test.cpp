// Text output of scripts into the text screen that a "\panel" line shows, the
// tscreen library and the message library's call forms.
#include <string>

#include "display/disp_text_panel.h"
#include "script/script_text.h"
#include "script_lib_fixture.h"

namespace {

// Puts a "\panel" line on page 0, so that the text screen has a panel to show it. Scripts run by
// the tests write to DISP_TextScreenCells, and the tests compare those cells, the screen state and
// the panel's flags.
class TextScreenTest : public ScriptLibrariesTest {
 protected:
  void SetUp() override {
    ScriptLibrariesTest::SetUp();
    // Panels and screen are global, so what an earlier test left is dropped before the page is
    // entered.
    DISP_ResetTextPanels();
    EEP_Command& c = eep_pages[0].cmd[0];
    c.kind = CMD_DISPLAY_LINE;
    EEP_DisplDef& d = c.def.displ;
    d.xp = 0, d.yp = 0, d.wp = 200, d.hp = 100;
    d.fn = 5;
    d.zx = d.zy = 16;
    StrCopyBounded(d.fs, "\\panel", sizeof d.fs);
    // Comes after the line is filled in, so that the panel is found when the page is entered.
    ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  }
  static std::string Row(int line, int from, int count) {
    std::string text;
    const int columns = DISP_TextScreen.columns;
    for (int i = 0; i < count; ++i) text += char(DISP_TextScreenCells[line * columns + from + i].ch);
    return text;
  }
  static TextScreenState& S() { return DISP_TextScreen; }
};

TEST_F(TextScreenTest, PrintWritesCellsThatThePanelShowsAndScriptsReadBack) {
  // The ten characters of "A12.500000" move the cursor to column 10, and cell[0][3] is the decimal
  // point. Subscripts are line first, then column.
  ASSERT_EQ(Run("var\nint c0, c3, fg, bg, x, y;\ntScreenCell whole;\nendvar\n"
                "setcolor(rgb(255, 0, 0), rgb(0, 0, 255))\nprint(\"A\", 1, 2.5)\n"
                "c0 = tscreen.cell[0][0].bChar\nc3 = tscreen.cell[0][3].bChar\nfg = tscreen.cell[0][0].fg_color\n"
                "bg = tscreen.cell[0][0].bg_color\nwhole = tscreen.cell[0][1]\nx = tscreen.cx\ny = tscreen.cy\n"
                "end_script\n"),
            0)
      << Script_HostContext()->errorText;
  EXPECT_EQ(Row(0, 0, 10), "A12.500000") << "the values one after the other, no separators";
  EXPECT_EQ(Global("c0"), 'A');
  EXPECT_EQ(Global("c3"), '.');
  // Colours are packed with 5, 6 and 5 bits: full red is 0xF800 and full blue 0x001F.
  EXPECT_EQ(Global("fg"), 0xF800);
  EXPECT_EQ(Global("bg"), 0x001F);
  EXPECT_EQ(Global("x"), 10);
  EXPECT_EQ(Global("y"), 0);
  // Checked before UpdatePage(), which draws the panel and fills DISP_TextScreenShown.
  EXPECT_EQ(DISP_TextPanels[0].content_changed, 1);
  // The page update draws the panel: what it shows is what was printed.
  UpdatePage();
  EXPECT_EQ(DISP_TextScreenShown[0].ch, 'A');
  EXPECT_EQ(DISP_TextScreenShown[1].ch, '1');
  EXPECT_EQ(DISP_TextScreenShown[0].fg, 0xF800);

  // Writing a cell changes the buffer only; modified := 1 asks for the redraw.
  DISP_TextPanels[0].content_changed = DISP_TextPanels[0].full_redraw = 0;
  // 90 is the code of "Z". m0 is read between the two writes to show that the cell alone did not
  // request a redraw.
  ASSERT_EQ(Run("var\nint m0, m1;\nendvar\ntscreen.cell[2][5].bChar := 90\nm0 = tscreen.modified\n"
                "tscreen.modified := 1\nm1 = tscreen.modified\nend_script\n"),
            0);
  EXPECT_EQ(Row(2, 5, 1), "Z");
  EXPECT_EQ(Global("m0"), 0);
  EXPECT_EQ(Global("m1"), 1);
}

TEST_F(TextScreenTest, CursorWrapsAndScrollsAsTheScreenEnds) {
  // 81 characters from column 0: the cursor ends at column 1 of the next line.
  std::string source = "print(\"" + std::string(81, 'x') + "\")\nend_script\n";
  ASSERT_EQ(Run(source.c_str()), 0);
  // The screen is 80 columns wide, so 81 characters leave one in the second line.
  EXPECT_EQ(S().cursor_column, 1);
  EXPECT_EQ(S().cursor_row, 1);

  // Auto-scroll: a character below the last line scrolls once and lands in the last line.
  ASSERT_EQ(Run("cls\nprint(\"top\")\ngotoxy(0, 1)\nprint(\"second\")\ntscreen.auto_scroll := 1\n"
                "gotoxy(0, 39)\nprint(\"\\n\\nQ\")\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  EXPECT_EQ(Row(0, 0, 6), "second") << "scrolled once only";
  EXPECT_EQ(Row(39, 0, 1), "Q");
  EXPECT_EQ(S().cursor_row, 39);
  EXPECT_EQ(S().cursor_column, 1);

  // Without auto-scroll a character outside the screen is dropped.
  ASSERT_EQ(Run("cls\ntscreen.auto_scroll := 0\ngotoxy(0, 39)\nprint(\"\\n\\nQ\")\nend_script\n"), 0);
  // The cursor may stand below the screen: 39 plus two line feeds is 41, and the last line stays
  // blank.
  EXPECT_EQ(S().cursor_row, 41);
  EXPECT_EQ(Row(39, 0, 1), " ");

  // clreol clears from the cursor in the current colours.
  ASSERT_EQ(Run("cls\nprint(\"abcdef\")\ngotoxy(2, 0)\nsetcolor(-1, 0x001F)\nclreol\nend_script\n"), 0);
  EXPECT_EQ(Row(0, 0, 6), "ab    ");
  EXPECT_EQ(DISP_TextScreenCells[3].bg, 0x001F);
  // Left of the cursor the old background remains; the new one is used from column 2 on.
  EXPECT_EQ(DISP_TextScreenCells[0].bg, 0x0000);
  EXPECT_EQ(S().text_fg, 0xFFFF) << "setcolor(-1, ...) keeps the foreground";
}

TEST_F(TextScreenTest, GeometryAndColourFunctions) {
  // xmax and ymax are the last index, not the count, so 199 is limited to 99, which means 100
  // columns. gotoxy limits its position in the same way, from 500 to 99 and from -3 to 0.
  ASSERT_EQ(Run("var\nint xm, ym, ym2, white, mixed, cx, cy, vis;\nendvar\n"
                "tscreen.xmax := 199\nxm = tscreen.xmax\nym = tscreen.ymax\ntscreen.ymax := 0\nym2 = tscreen.ymax\n"
                "white = rgb(255, 255, 255)\nmixed = rgb(300, -5, 128)\ngotoxy(500, -3)\ncx = tscreen.cx\n"
                "cy = tscreen.cy\ntscreen.scroll_pos_y := 4\nvis = tscreen.vis_width\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  EXPECT_EQ(Global("xm"), 99);
  EXPECT_EQ(Global("ym"), 39) << "40 lines stay within 10,000 / 100";
  EXPECT_EQ(Global("ym2"), 0);
  EXPECT_EQ(Global("white"), 0xFFFF);
  // Each part is limited to 0 to 255 before packing: 300 becomes 255, -5 becomes 0 and 128 gives
  // 16 in five bits, together 0xF810.
  EXPECT_EQ(Global("mixed"), 0xF810);
  EXPECT_EQ(Global("cx"), 99);
  EXPECT_EQ(Global("cy"), 0);
  EXPECT_EQ(DISP_TextPanels[0].scroll_row, 4);
  EXPECT_EQ(Global("vis"), DISP_TextPanels[0].visible_columns);
  ASSERT_EQ(Run("tscreen.ymax := 500\nend_script\n"), 0);
  // 100 lines of the 100 columns set above use up the 10,000 cells exactly.
  EXPECT_EQ(S().rows, 100);
  ASSERT_EQ(Run("tscreen.xmax := 0\nend_script\n"), 0);
  // An index of 0 still leaves one column.
  EXPECT_EQ(S().columns, 1);

  struct {
    const char* source;
    int error;
  } errors[] = {
      {"tscreen.cx := 3\nend_script\n", IE_READ_ONLY},
      {"tscreen.cell_height := 3\nend_script\n", IE_READ_ONLY},
      {"var\ntScreenCell c;\nendvar\ntscreen.cell[0][0] := 5\nend_script\n", IE_TYPE_CONFLICT},
  };
  for (const auto& e : errors) EXPECT_EQ(Run(e.source), e.error) << e.source;
}

TEST_F(TextScreenTest, CompileForms) {
  // The value comes first, then line and column. 0x81 is the member 0x01 with the write bit, and
  // the last byte picks the part of the cell: 0x04 the foreground here, 0x06 the whole cell below.
  EXPECT_EQ(Code("tscreen.cell[1][2].fg_color := 5"), (Bytes{0xC2, 0x05, 0xC1, 0xC2, 0x02, 0xDD, 0x81, 0x04}));
  EXPECT_EQ(Code("a = tscreen.cell[1][2]"), (Bytes{0xC1, 0xC2, 0x02, 0xDD, 0x01, 0x06, 0x16, 0x00}));
  // Arguments are pushed last first, followed by their count: the first 2 is the argument, the
  // second the number of arguments.
  EXPECT_EQ(Code("print(a, 2)"), (Bytes{0xC2, 0x02, 0x14, 0x00, 0xC2, 0x02, 0xAA}));
  EXPECT_EQ(Code("cls()"), (Bytes{0xA1}));
  struct {
    const char* source;
    int error;
  } errors[] = {
      {"tscreen.fill(1, 2, 3, 4, 5)\n", IE_BAD_SUBSCRIPT},
      {"var\nint a;\nendvar\na = tscreen.cell[1]\n", IE_BAD_SUBSCRIPT},
      {"tscreen.cx\n", IE_FUNC_AS_PROC},
      {"tscreen\n", IE_MISSING_COMPONENT},
      {"cls(\n", IE_MISSING_RPAREN},
      {"setcolor 1, 2\n", IE_MISSING_LPAREN},
      {"setcolor(1)\n", IE_COMMA_EXPECTED},
      {"gotoxy(1, 2\n", IE_MISSING_RPAREN},
      {"input\n", IE_NOT_IMPLEMENTED},
      {"message.register(1, 2)\n", IE_MISSING_ARG},
      {"var\nint a;\nendvar\nmessage.peek(1, a, 3, a)\n", IE_CANNOT_WRITE_BACK},
      {"var\nint a;\nendvar\nmessage.get(1)\n", IE_COMMA_EXPECTED},
      {"var\nint a;\nendvar\nmessage.get(1, a, a, a\n", IE_MISSING_RPAREN},
      {"message\n", IE_MISSING_COMPONENT},
  };
  // message.peek writes its results into its last three arguments, so the constant 3 among them
  // cannot compile.
  for (const auto& e : errors) EXPECT_EQ(CompileError(e.source), e.error) << e.source;
}

TEST_F(TextScreenTest, MessageCallFormsReturnZeroWithoutAnExchange) {
  // a, b and c start at 7 so that a 0 proves the call wrote them back. The last two calls are
  // plain statements whose result nobody takes.
  ASSERT_EQ(Run("var\nint r, d, p, g, s, a, b, c;\nendvar\na = 7\nb = 7\nc = 7\nr = message.register(1, 2, 3)\n"
                "d = message.deregister(1, 2, 3)\np = message.peek(5, a, b, c)\ng = message.get(5, a, b, c)\n"
                "s = message.post\nmessage.send()\nmessage.register(4, 5, 6)\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  for (const char* name : {"r", "d", "p", "g", "s", "a", "b", "c"}) EXPECT_EQ(Global(name), 0) << name;
  // A result that was not dropped after such a statement would show up here as a remaining stack
  // entry.
  EXPECT_EQ(Script_HostContext()->depth, 0u) << "nothing left on the stack";
}

}  // namespace

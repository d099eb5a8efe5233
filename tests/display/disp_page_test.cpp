// Display lines and pages: value fields, page entry, scaling, switching, scan.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disp_test_util.h"
#include "runtime/appl_load.h"
#include "canopen/node_scan.h"
#include "devices/storage.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_line.h"
#include "display/disp_page.h"
#include "display/disp_text.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "model/device_types.h"
#include "base/common_text.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"
#include "runtime/appl_clear.h"

namespace {

// Reads text back from the screen by comparing each 8-pixel cell with the glyphs of codes 32 to
// 126, white on black, and taking the first match. An empty cell reads as a space. A cell that
// matches nothing, such as bold or coloured text, reads as '?', just like a real question mark.
std::string DrawnText(int x, int y, int cells) {
  std::string s;
  for (int i = 0; i < cells; ++i) {
    char found = '?';
    for (int code = 32; code < 127 && found == '?'; ++code)
      if (GlyphAt(x + 8 * i, y, uint8_t(code), 0xFFFF, 0x0000)) found = char(code);
    s += found;
  }
  return s;
}

// One main-loop pass of the page engine.
void Pass() {
  // The order matters: the scan step may leave a pending page, the switch step enters it in the
  // same pass, and UpdatePage then works on the page that is current by then.
  DISP_PageScanStep();
  DISP_PageSwitchStep(DISP_Page.switch_lock);
  UpdatePage();
}

// Takes one message out of the queue, in the order they were logged. An empty queue gives "" and
// leaves *level untouched, so comparing with "" checks that nothing more was logged.
std::string NextLogLine(int32_t* level = nullptr) {
  int32_t s = 0, l = 0;
  char t[300];
  if (!MsgQueue_Get(&s, &l, t, sizeof t)) return "";
  if (level) *level = l;
  return t;
}

struct Page480 : ::testing::Test {
  GuardedFrames frames;
  void SetUp() override { ResetDisplayWorld(frames, 480, 272); }
};

TEST(DisplayLines, ClassifyByEscape) {
  // start is the class judged by the beginning of the text alone, whole the class when the rest is
  // searched too. "x \dia2(" therefore begins as text but counts as a diagram as a whole.
  const struct {
    const char* text;
    int start, whole;
  } cases[] = {{"plain", LK_TEXT, LK_TEXT},           {"\\btn(1)", LK_BUTTON, LK_BUTTON},
               {"\\bar(", LK_BARGRAPH, LK_BARGRAPH}, {"\\b(", LK_BARGRAPH, LK_BARGRAPH},
               {"x \\dia2(", LK_TEXT, LK_DIAGRAM},   {"\\panel", LK_PANEL, LK_PANEL},
               {"\\ilogo", LK_ICON, LK_ICON},         {"\\li(1,2)", LK_POLYGON, LK_POLYGON},
               {"a\001\\table(", LK_TEXT, LK_TEXT},  {"\\canvas(c)", LK_CANVAS, LK_CANVAS}};
  for (const auto& c : cases) {
    EXPECT_EQ(DISP_ClassifyLine(c.text, 1), c.start) << c.text;
    EXPECT_EQ(DISP_ClassifyLine(c.text, 0), c.whole) << c.text;
  }
}

TEST(DisplayLines, ValueFieldsOfPictures) {
  // A value too wide for its field shows '>' or '<' and nines: 123 in "+##" gives ">99", but in
  // "=##" the '=' is plain text and two cells remain, ">9". An integer fills the digits from the
  // right across the decimal point, so 70/2 = 35 in "##.#" reads 3.5, as does the floating-point
  // 7/2.0. In "Value 0 and 10" only the final 0 is replaced. An unknown name leaves the picture as
  // it is.
  const struct {
    const char* picture;
    const char* expression;
    int base;
    const char* shown;
  } cases[] = {
      {"T=###", "2*3+1", 10, "T=  7"},     {"T=000", "14/2", 10, "T=007"},    {"####", "-12", 10, "- 12"},
      {"+###", "-12", 10, "- 12"},        {"=##", "-12", 10, "=-12"},        {"+##", "41*3", 10, ">99"},
      {"+##", "-123", 10, "<99"},         {"=##", "41*3", 10, "=>9"},        {"##.##", "3.14159", 10, " 3.14"},
      {"##,##", "3.14159", 10, " 3,14"},  {"####", "-1", 16, "ffff"},        {"V=##", "nothing", 10, "V=##"},
      {"##.#", "7/2.0", 10, " 3.5"},      {"##.#", "70/2", 10, " 3.5"},      {"###", "1<<4 | 3", 10, " 19"},
      {"S=###", "\"ab\"+\"c\"", 10, "S=abc"}, {"Value 0 and 10", "10/2", 10, "Value 0 and 15"},
      {"T=##0", "21", 10, "T= 21"},       {"T=##0", "0", 10, "T=  0"},       {"#0.00", "7", 10, " 0.07"},
      {"#####0", "12345", 10, " 12345"},
  };
  for (const auto& c : cases) {
    // There is no fixture here, so each row resets the display itself; otherwise text of the row
    // before could remain in the cells compared.
    GuardedFrames frames;
    ResetDisplayWorld(frames, 480, 272);
    DefinePage(0, "Values", 480, 272);
    EEP_DisplDef& d = DefineLine(0, 0, 0, 0, c.picture, c.expression);
    d.ba = uint8_t(c.base);
    ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
    EXPECT_EQ(DrawnText(0, 0, int(std::strlen(c.shown))), c.shown) << c.picture << " / " << c.expression;
  }
}

TEST_F(Page480, TextBeginningWithFFFFDrawsNothing) {
  DefinePage(0, "Blank", 480, 272);
  // A hex escape runs on as long as hex digits follow. The 'V' ends the second \xFF; a letter from
  // A to F there would be taken into the escape.
  DefineLine(0, 0, 0, 0, "\xFF\xFFVisible?");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(DrawnText(0, 0, 4), "    ");
}

TEST_F(Page480, AlignmentInsideTheLineBox) {
  DefinePage(0, "Align", 480, 272);
  // "ABCD" needs 4 * 8 = 32 pixels but the box has 24, so alignment is given up and three cells of
  // the raw text are drawn.
  EEP_DisplDef& narrow = DefineLine(0, 0, 0, 0, "\\ahABCD");
  narrow.wp = 24, narrow.hp = 16;
  EEP_DisplDef& wide = DefineLine(0, 1, 0, 20, "\\ahAB");
  wide.wp = 80, wide.hp = 16;
  EEP_DisplDef& right = DefineLine(0, 2, 0, 40, "\\arAB");
  right.wp = 80, right.hp = 16;
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(DrawnText(0, 0, 4), "\\ah ");   // does not fit: drawn as text, cut at the box
  // "AB" is 16 pixels wide. Centred in 80 pixels it begins at 31, one pixel left of the even split
  // of 32; right-aligned it begins at 80 - 16 = 64.
  EXPECT_TRUE(GlyphAt(31, 20, 'A', 0xFFFF, 0x0000));
  EXPECT_TRUE(GlyphAt(64, 40, 'A', 0xFFFF, 0x0000));
}

TEST_F(Page480, TagsTakeEffectInDisplayLines) {
  DefinePage(0, "Tags", 480, 272);
  DefineLine(0, 0, 0, 0, "<b>AB</b>C<x>");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_FALSE(GlyphAt(0, 0, 'A', 0xFFFF, 0x0000));   // bold
  // Bold letters keep the 8-pixel advance, so C stands at 16. The unknown tag <x> is drawn as
  // ordinary text.
  EXPECT_EQ(DrawnText(16, 0, 4), "C<x>");
}

TEST_F(Page480, UnitAndVariableTextEscapes) {
  DefineVariable(0, "VOLTS", 3, 5);
  StrCopyBounded(APPL_VarDefs()[0].Unit, "mV", sizeof APPL_VarDefs()[0].Unit);
  DefinePage(0, "Units", 480, 272);
  DefineLine(0, 0, 0, 0, "\\u|", "VOLTS");
  DefineLine(0, 1, 0, 20, "\\uu|", "VOLTS");
  DefineLine(0, 2, 0, 40, "\\vvvvvv=#", "VOLTS");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(DrawnText(0, 0, 3), "mV|");
  EXPECT_EQ(DrawnText(0, 20, 4), "mV |");
  EXPECT_EQ(DrawnText(0, 40, 9), "VOLTS  =5");
}

TEST_F(Page480, ConditionalTextFollowsTheLineValue) {
  DefineVariable(0, "TEMP", 3, 35);
  DefinePage(0, "Cond", 480, 272);
  // "ok " carries a trailing space so that it covers all three cells of "hot" when the value drops
  // to 30 or below.
  DefineLine(0, 0, 0, 0, "\\s(v>30)?\"hot\":\"ok \"", "TEMP");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(DrawnText(0, 0, 3), "hot");
  APPL_VarValues()[0].scaled_int = 20;
  APPL_VarValues()[0].scaled_double = 20;
  Pass();
  EXPECT_EQ(DrawnText(0, 0, 3), "ok ");
}

TEST_F(Page480, ExpressionErrorShowsThePictureAndIsLogged) {
  DefinePage(0, "Errors", 480, 272);
  DefineLine(0, 2, 0, 0, "E=##", "(3+4");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  // The switch is logged before the first drawing of the page evaluates its expressions, so the
  // messages have to be read in this order. Page -1 means that no page was shown before.
  EXPECT_EQ(NextLogLine(), " Switched from page -1  to page  0 (\"Errors\")");
  EXPECT_EQ(NextLogLine(), "CalcArg: Missing right parenthesis near \"(3+4\".");
  EXPECT_EQ(DrawnText(0, 0, 4), "E=##");
}

TEST_F(Page480, MissingPictureIsLoggedOncePerVisit) {
  DefinePage(0, "Pics", 480, 272);
  EEP_DisplDef& d = DefineLine(0, 4, 0, 0, "\\inosuch");
  d.fl = 0x04;   // redrawn at every update
  // Entering the page and the Pass below both draw the line, yet only one message may be logged.
  // The text of the line is drawn in place of the picture.
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  Pass();
  int32_t level = 0;
  EXPECT_EQ(NextLogLine(), " Switched from page -1  to page  0 (\"Pics\")");
  EXPECT_EQ(NextLogLine(&level), "LoadBitmapFromFile (page 0, line 4) : File \"nosuch\" not found.");
  EXPECT_EQ(level, MSG_LEVEL_ERROR);
  EXPECT_EQ(NextLogLine(), "");
  EXPECT_EQ(DrawnText(0, 0, 1), "\\");
}

// The file reader fills the one icon store, and the page engine draws from it.
TEST(DisplayLines, IconOfALoadedApplicationFileIsDrawnByName) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 480, 272);
  ICON_ResetModule();
  ICON_ResetMemory();
  IconHeader icon{};
  StrCopyBounded(icon.name, "green", sizeof icon.name);
  icon.type = 4;  // 16 bits per pixel
  icon.width = 3;
  icon.height = 2;
  ASSERT_EQ(AllocateIcon(&icon), 1);
  // 3 x 2 pixels of 2 bytes make 12 bytes. With equal bytes each pixel reads 0x5A5A in either byte
  // order.
  std::memset(ICON_Pixels(CurrentIconPtr), 0x5A, 12);
  terminal_constants.display_type = 16;
  terminal_constants.display_width = 480;
  terminal_constants.display_height = 272;
  const std::string path = ::testing::TempDir() + "icon_app.xut";
  ASSERT_EQ(SaveProgramFile(path.c_str(), SAVE_MASK_ALL), 1);

  // The store is emptied before loading, so the one icon counted below must have come out of the
  // file.
  ICON_ResetModule();
  APPL_Clear(1);
  ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0), 1);
  ASSERT_EQ(ICON_GetCount(), 1);
  ASSERT_EQ(LCD_Screen.bitsPerPixel, 16);
  DefinePage(0, "Icons", 480, 272);
  DefineLine(0, 0, 20, 20, "\\igreen");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(ShownPixel(20 + x, 20 + y), 0x5A5A) << x << "," << y;
  EXPECT_NE(ShownPixel(23, 20), 0x5A5A);
  EXPECT_NE(ShownPixel(20, 22), 0x5A5A);
}

TEST(DisplayLines, PictureChosenByTheLineValue) {
  // The number in parentheses before a name is the value that selects it: 0 shows logo and 1 shows
  // lamp. The last name has no number and serves every other value, here 5.
  const struct {
    int32_t state;
    uint16_t pixel;
  } cases[] = {{0, 0xF800}, {1, 0xFC00}, {5, 0xFFFF}};   // 1-bit pictures: dark pixels in the text colour
  for (const auto& c : cases) {
    GuardedFrames frames;
    ResetDisplayWorld(frames, 480, 272);
    DefineVariable(0, "STATE", 5, c.state);   // UNSIGNED8
    DefinePage(0, "Pics", 480, 272);
    DefineLine(0, 0, 20, 20, "\\i(0)logo:(1)lamp:mono", "STATE");
    ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
    EXPECT_EQ(ShownPixel(20, 20), c.pixel) << c.state;
  }
}

// Page 0 has a lamp at (10, 40), where page 1 draws nothing. That spot tells whether a switch has
// cleared the old page.
struct TwoPages : ::testing::Test {
  GuardedFrames frames;
  void SetUp() override {
    ResetDisplayWorld(frames, 480, 272);
    DefineVariable(0, "SPEED", 3, 42);   // INTEGER16
    DefinePage(0, "Main", 480, 272);
    DefineLine(0, 0, 10, 10, "Speed ####", "SPEED");
    DefineLine(0, 1, 10, 40, "\\ilamp");
    DefinePage(1, "Second", 480, 272);
    DefineLine(1, 0, 10, 10, "Page two");
  }
};

TEST_F(TwoPages, ValueAndBitmapAppearAndTheSwitchIsLoggedWithItsReason) {
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  Pass();
  Pass();
  EXPECT_EQ(DrawnText(10, 10, 10), "Speed   42");
  EXPECT_EQ(ShownPixel(10, 40), 0xFC00);
  // The lamp is 16 x 12 pixels, so it covers x 10 to 25 and y 40 to 51; columns 26 and rows from
  // 52 must stay black. The drawn area still reaches y 55, the bottom of a 16-pixel character cell
  // starting at 40.
  EXPECT_EQ(ShownPixel(25, 51), 0xFC00);
  EXPECT_EQ(ShownPixel(26, 51), 0x0000);
  EXPECT_EQ(ShownPixel(25, 52), 0x0000);
  EXPECT_EQ(DISP_DrawnArea[1].x1, 10);
  EXPECT_EQ(DISP_DrawnArea[1].x2, 25);
  EXPECT_EQ(DISP_DrawnArea[1].y2, 55);   // the first character cell is part of the area

  APPL_VarValues()[0].scaled_int = 7;
  APPL_VarValues()[0].scaled_double = 7;
  Pass();
  EXPECT_EQ(DrawnText(10, 10, 10), "Speed    7");

  DISP_SetErrorLocation(0, 3);
  EXPECT_EQ(DISP_RequestPageSwitch(1, 0, "goto"), 1);
  DISP_SetErrorLocation(-1, -1);
  EXPECT_EQ(NextLogLine(), " Switched from page -1  to page  0 (\"Main\")");
  Pass();
  EXPECT_EQ(display_page.hdr.page_nr, 1);
  EXPECT_EQ(NextLogLine(), " Switched from page  0  to page  1 (\"Second\"), reason: goto on page 0, line 3");
  EXPECT_EQ(DrawnText(10, 10, 8), "Page two");
  EXPECT_EQ(ShownPixel(10, 40), 0x0000);
}

TEST_F(TwoPages, RequestsThatAreRefusedOrIgnored) {
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  // The return value alone does not tell whether a switch is pending: the current page returns 0
  // and a missing page its own number 9, and both leave pending_page at -1. The lock gives -1, and
  // run mode 2 gives 2.
  EXPECT_EQ(DISP_RequestPageSwitch(0, 0, "x"), 0);    // current page: nothing requested
  EXPECT_EQ(DISP_RequestPageSwitch(9, 0, "x"), 9);    // no such page
  EXPECT_EQ(DISP_Page.pending_page, -1);
  DISP_Page.switch_lock = 1;                           // as while "OnPageQuit" runs
  EXPECT_EQ(DISP_RequestPageSwitch(1, 0, "x"), -1);
  DISP_Page.switch_lock = 0;
  APPL_SetRunMode(2);
  EXPECT_EQ(DISP_RequestPageSwitch(1, 0, "x"), 2);
  APPL_SetRunMode(1);
  Intp->ErrEvent = 5;
  EXPECT_EQ(DISP_RequestPageSwitch(1, 0, "call"), 1);
  Intp->ErrEvent = -1;
  EXPECT_STREQ(DISP_PageSwitchReason, "call in global event #5");
  EXPECT_EQ(DISP_SwitchPage(1, 7), 0);   // undefined slot: page 0 stays
  EXPECT_EQ(display_page.hdr.page_nr, 0);
}

// The hook takes just an int and returns nothing, so its result reaches the test through this
// global.
int g_entryRequest = 0;
void RequestWhileEntering(int) { g_entryRequest = DISP_RequestPageSwitch(0, 0, "entry"); }

TEST_F(TwoPages, PendingSwitchHoldsTheLockUntilTheNewPageIsEntered) {
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  ASSERT_EQ(DISP_RequestPageSwitch(1, 0, "goto"), 1);
  APPL_SetRunMode(2);
  // A step that may not switch yet returns 0 and keeps the request pending, so a later step can
  // still carry it out.
  EXPECT_EQ(DISP_PageSwitchStep(0), 0);   // waits for run mode 1
  EXPECT_EQ(DISP_Page.pending_page, 1);
  APPL_SetRunMode(1);
  DISP_PageShownHook = RequestWhileEntering;
  // 99 is not the expected result, so reading -1 afterwards proves that the hook has run.
  g_entryRequest = 99;
  EXPECT_EQ(DISP_PageSwitchStep(0), 1);
  // The hook is global and would otherwise be called by the page entries of later tests.
  DISP_PageShownHook = nullptr;
  EXPECT_EQ(g_entryRequest, -1);   // refused: the lock was still held
  EXPECT_EQ(display_page.hdr.page_nr, 1);
  EXPECT_EQ(DISP_Page.pending_page, -1);
  EXPECT_EQ(DISP_Page.switch_lock, 0);
  // Page 1 is current now, so this 0 is the number of the accepted target page and not the answer
  // for a request to stay.
  EXPECT_EQ(DISP_RequestPageSwitch(0, 0, "back"), 0);
}

TEST(DisplayPages, PageScanCyclesThroughMarkedPages) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 320, 240);
  for (int p = 0; p < 8; ++p) DefinePage(p, ("P" + std::to_string(p)).c_str(), 320, 240);
  EXPECT_EQ(DISP_NextScanPage(0), -1);
  for (int p : {2, 5, 7}) eep_pages[p].hdr.fl = PG_IN_PAGE_SCAN;
  EXPECT_EQ(DISP_NextScanPage(0), 2);
  EXPECT_EQ(DISP_NextScanPage(2), 5);
  // The search wraps at both ends: after 7 comes 2, and before 2 comes 7.
  EXPECT_EQ(DISP_NextScanPage(7), 2);
  EXPECT_EQ(DISP_PrevScanPage(2), 7);

  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  DISP_PageScanInterval = 3;
  std::string visited;
  // The limit of 400 ticks ends the loop even if the scan never moves. Four switches are expected
  // from page 0: 2, 5, 7 and round to 2 again, so page 2 is shown afterwards.
  for (int tick = 0; tick < 400 && visited.size() < 4; ++tick) {
    DISP_SystemTick();
    const int before = display_page.hdr.page_nr;
    Pass();
    if (display_page.hdr.page_nr != before) visited += char('0' + display_page.hdr.page_nr);
  }
  EXPECT_EQ(visited, "2572");
  DISP_PageScanCountdown = 1;
  EXPECT_EQ(DISP_RestartPageScanTimer(), 3);
  EXPECT_EQ(DISP_PageScanCountdown, 6);   // activity doubles the time to the next step

  // The shown page alone in the scan is entered again, which is no switch to log.
  for (int p : {5, 7}) eep_pages[p].hdr.fl = 0;
  // Empties the log of the scan's earlier switches; otherwise the final check for "" would find
  // those.
  while (!NextLogLine().empty()) {
  }
  // Makes the scan step due at once, without ticks. Entering the page then sets the countdown to
  // the plain interval of 3, not the doubled 6.
  DISP_PageScanCountdown = 0;
  DISP_PageScanStep();
  EXPECT_EQ(DISP_Page.pending_page, 2);
  EXPECT_STREQ(DISP_PageSwitchReason, "PageScan-timer");
  EXPECT_EQ(DISP_PageSwitchStep(0), 1);
  EXPECT_EQ(display_page.hdr.page_nr, 2);
  EXPECT_EQ(DISP_Page.update_counter, 1);   // entered anew
  EXPECT_EQ(DISP_PageScanCountdown, 3);
  EXPECT_EQ(NextLogLine(), "");
}

TEST(DisplayPages, DesignedFor480x272ShownOn800x480IsScaled) {
  for (bool keep : {false, true}) {
    GuardedFrames frames;
    ResetDisplayWorld(frames, 800, 480);
    DefinePage(0, "Small", 480, 272);
    if (keep) eep_pages[0].hdr.fl = PG_DONT_SCALE;
    EEP_DisplDef& d = DefineLine(0, 0, 48, 136, "Hello");
    d.wp = 96, d.hp = 34;
    DefineLine(0, 1, 470, 260, "Edge");
    ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
    const EEP_DisplDef& s = display_page.line[0].cmd.def.displ;
    const EEP_DisplDef& e = display_page.line[1].cmd.def.displ;
    if (keep) {
      EXPECT_EQ(DISP_ScalingActive, 0);
      EXPECT_EQ(s.xp, 48);
      EXPECT_EQ(s.fn, 5);
      continue;
    }
    EXPECT_EQ(DISP_ScalingActive, 1);
    // The factors are 800 / 480 = 1.667 across and 480 / 272 = 1.765 down: x 48 becomes 80, y 136
    // becomes 240, and the 96 x 34 box becomes 160 x 60. Fractions are cut off, not rounded: 260 *
    // 1.765 = 458.8 gives 458.
    EXPECT_EQ(s.xp, 80);
    EXPECT_EQ(s.yp, 240);
    EXPECT_EQ(s.wp, 160);
    EXPECT_EQ(s.hp, 60);
    EXPECT_EQ(s.fn, 9);     // 12 x 24 fills the 13 x 28 cell best
    EXPECT_EQ(s.zx, 16);
    EXPECT_EQ(s.zy, 16);
    EXPECT_EQ(e.xp, 783);
    EXPECT_EQ(e.yp, 458);
    EXPECT_FLOAT_EQ(display_page.hdr.scale_x, 800.0f / 480.0f);
  }
}

TEST(DisplayPages, PicturesOfScaledPagesAreDrawnScaled) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 480, 272);
  DefinePage(0, "Half", 240, 136);
  DefineLine(0, 0, 10, 10, "\\ilamp");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(display_page.line[0].cmd.def.displ.fn, 7);   // 16 x 32 fills the doubled 8 x 16 cell
  // Both factors are 2, so the 16 x 12 lamp at (10, 10) becomes 32 x 24 at (20, 20) and ends at
  // (51, 43).
  EXPECT_EQ(ShownPixel(20, 20), 0xFC00);
  EXPECT_EQ(ShownPixel(51, 43), 0xFC00);
  EXPECT_EQ(ShownPixel(52, 43), 0x0000);
  EXPECT_EQ(ShownPixel(51, 44), 0x0000);
}

TEST(DisplayPages, EveryDepthDrawsAPageInsideItsBuffers) {
  for (int depth : {1, 4, 8, 16}) {
    GuardedFrames frames;
    ResetDisplayWorld(frames, 320, 240, depth);
    DefineVariable(0, "n", 3, -5);
    DefinePage(0, "Depth", 320, 240);
    DefineLine(0, 0, 0, 0, "\\M1N=###", "n");
    // The pictures start near the lower right corner, and the 400 x 400 frame is larger than the
    // 320 x 240 screen. Drawing that is not clipped would run out of the buffers, which
    // frames.Intact() checks.
    DefineLine(0, 1, 300, 230, "\\ilogo\\ipal8\\imono \\fr(w=3,0,0,400,400)");
    DefineLine(0, 2, 0, 20, "\\chr(9746)\\U+263A\\f21ab\\z3xy");
    ASSERT_EQ(DISP_SwitchPage(1, 0), 1) << depth;
    Pass();
    EXPECT_TRUE(frames.Intact()) << depth;
    // The region read is 40 x 16 pixels, the five cells of "N=###". A pixel counts once if it is
    // set in either buffer.
    uint32_t lit = 0;
    for (int x = 0; x < 40; ++x)
      for (int y = 0; y < 16; ++y)   // blink attribute 1: one of the two buffers only
        lit += ReadPixel(frames.a, 320, depth, x, y) + ReadPixel(frames.b, 320, depth, x, y) != 0 ? 1 : 0;
    EXPECT_GT(lit, 0u) << depth;
  }
}

TEST_F(Page480, MovedLineRedrawsTheWholePage) {
  DefinePage(0, "Move", 480, 272);
  DefineLine(0, 0, 0, 0, "AB");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(DrawnText(0, 0, 2), "AB");
  // This changes the loaded copy of the line, not the definition in eep_pages. Drawing the line at
  // its new place alone would leave "AB" standing at the old one.
  display_page.line[0].cmd.def.displ.xp = 40;
  Pass();
  EXPECT_EQ(DrawnText(0, 0, 2), "  ");
  EXPECT_EQ(DrawnText(40, 0, 2), "AB");
}

TEST_F(Page480, FullRedrawTellsTheNodeScanWindowToRedraw) {
  DefinePage(0, "Scan", 480, 272);
  DefineLine(0, 0, 0, 0, "AB");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  NodeScanReset();
  NodeScanData.visible = 1;
  // Runs the scan window once so that its first frame is drawn and redrawFrame is back at 0; only
  // then does a later 1 come from the page engine.
  NodeScan();
  ASSERT_EQ(NodeScanData.redrawFrame, 0);
  Pass();
  EXPECT_EQ(NodeScanData.redrawFrame, 0) << "an update of changed lines leaves the window";
  DISP_Page.redraw_all = 1;
  Pass();
  EXPECT_EQ(NodeScanData.redrawFrame, 1);
  // NodeScanData is global, so the window is reset here to keep it out of the tests that follow.
  NodeScanReset();
}

TEST_F(Page480, NoClearFlagDrawsOverTheOldScreen) {
  DefinePage(0, "Keep", 480, 272);
  eep_pages[0].hdr.fl = PG_NO_AUTO_CLEAR;
  DefineLine(0, 0, 0, 0, "AB");
  LCD_SetFgColor(0xFFFF);
  // Drawn before the page is entered: the block survives only if entry does not clear the screen.
  LCD_FillRectPattern(100, 100, 110, 110, 0xFF, 0xFF);
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(ShownPixel(105, 105), 0xFFFF);
  EXPECT_EQ(DrawnText(0, 0, 2), "AB");
}

TEST_F(Page480, UpdateIntervalPacesFullRedrawsAndFetches) {
  DefineVariable(0, "LEVEL", 3, 1);
  DefinePage(0, "Slow", 480, 272);
  eep_pages[0].hdr.ut = 500;
  eep_pages[0].hdr.fl = PG_ALWAYS_REDRAW;
  DefineLine(0, 0, 0, 0, "##", "LEVEL");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(DrawnText(0, 0, 2), " 1");
  LCD_SetFgColor(0xFFFF);
  // The white block serves as a marker, since only a full redraw wipes it out. The value is
  // changed right away as well, so the old " 1" must stay visible as long as the block does.
  LCD_FillRectPattern(100, 100, 101, 101, 0xFF, 0xFF);   // stays until the next full redraw
  APPL_VarValues()[0].scaled_int = 2;
  int ticks = 0;
  while (ShownPixel(100, 100) == 0xFFFF && ticks < 100) {
    DISP_SystemTick();
    Pass();
    ++ticks;
    // The pass that wipes the block also fetches the new value, so the old text is checked only
    // while the block is still there.
    if (ShownPixel(100, 100) == 0xFFFF) {
      EXPECT_EQ(DrawnText(0, 0, 2), " 1") << ticks;   // not fetched between the intervals
    }
  }
  // The interval of 500 lasts about 50 ticks, with one tick of tolerance either way. If no redraw
  // comes, the loop stops at 100 and the upper bound fails.
  EXPECT_GE(ticks, 49);
  EXPECT_LE(ticks, 51);
  EXPECT_EQ(DrawnText(0, 0, 2), " 2");
}

TEST_F(Page480, NightModeRedrawsWithTheNightColours) {
  DefinePage(0, "Night", 480, 272);
  eep_pages[0].hdr.bn = 4;   // red background by night
  DefineLine(0, 0, 0, 0, "A");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(ShownPixel(200, 200), 0x0000);
  DISP_SetNightMode(1);
  // The new background appears with the next pass, without entering the page again.
  Pass();
  EXPECT_EQ(ShownPixel(200, 200), 0xF800);
  EXPECT_TRUE(GlyphAt(0, 0, 'A', 0xFFFF, 0xF800));
  // Night mode is switched off again so that later tests are drawn in the day colours.
  DISP_SetNightMode(0);
}

// A composed page: a title, a value, a frame and pictures, written as
// w08_page0.png for a person to look at.
TEST_F(Page480, PictureOfPageZero) {
  DefineVariable(0, "TEMP", 3, 23);
  DefinePage(0, "Start", 480, 272);
  // Day and night backgrounds are equal, so the picture looks the same in both modes.
  eep_pages[0].hdr.bc = eep_pages[0].hdr.bn = 1;
  EEP_DisplDef& title = DefineLine(0, 0, 8, 8, "\\f6Panelwright");
  title.fc = 6;
  DefineLine(0, 1, 8, 48, "Temperature: ### \\chr(248)C", "TEMP");
  DefineLine(0, 2, 8, 80, "\\fr(w=3,0,0,200,60)");
  DefineLine(0, 3, 300, 80, "\\ilogo \\ilamp \\ipal8");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  Pass();
  SaveFramePng("w08_page0");
  // Only the first pixel of the logo and the buffer guards are checked; the rest of the
  // composition is judged by eye.
  EXPECT_EQ(ShownPixel(300, 80), 0xF800);
  EXPECT_TRUE(frames.Intact());
}

}  // namespace

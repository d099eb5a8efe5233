// Text panels over the text-screen buffer: frames, changed cells only, the
// cursor, scrolling, the preview digits and stroke fonts.
#include <gtest/gtest.h>

#include <cstring>

#include "disp_test_util.h"
#include "display/disp_page.h"
#include "display/disp_text_panel.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "runtime/appl_reset.h"

namespace {

constexpr uint16_t kWhite = 0xFFFF, kBlack = 0x0000, kMarker = 0x1234;

struct Panels : ::testing::Test {
  GuardedFrames frames;
  void SetUp() override { ResetDisplayWorld(frames, 320, 240); }
  void TearDown() override {
    EXPECT_TRUE(frames.Intact());
    DISP_TextScreenChangedHook = nullptr;
  }
  // A panel line at (10, 20) of 8 x 16 cells with the given frames.
  void EnterPanelPage(const char* text, int width = 8 * 10, int height = 16 * 4) {
    DefinePage(0, "Panel", 320, 240);
    EEP_DisplDef& d = DefineLine(0, 0, 10, 20, text);
    d.wp = int16_t(width), d.hp = int16_t(height);
    ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  }
  static void Put(int row, int column, char ch) {
    TextScreenCell& c = DISP_TextScreenCells[row * 80 + column];
    c.ch = uint8_t(ch);
    c.attr |= TEXTSCR_CHANGED;
  }
  static void Mark(int x, int y) { LCD_GetPixelPtr16(x, y)[0] = kMarker; }
};

TEST_F(Panels, ScriptTextIsShownAndOnlyChangedCellsAndTheOldCursorRedraw) {
  Put(0, 0, 'H'), Put(0, 1, 'i'), Put(1, 2, 'X');
  DISP_TextScreen.cursor_mode = 1;   // underline, not blinking
  DISP_TextScreen.cursor_row = 1, DISP_TextScreen.cursor_column = 2;
  DISP_InvalidatePanels();
  EnterPanelPage("\\panel");
  EXPECT_TRUE(GlyphAt(10, 20, 'H', kWhite, kBlack));
  EXPECT_TRUE(GlyphAt(18, 20, 'i', kWhite, kBlack));
  EXPECT_TRUE(GlyphAt(26, 36, '_', kWhite, kBlack));   // the cursor over 'X'
  EXPECT_EQ(DISP_TextPanels[0].content_changed, 0);
  EXPECT_EQ(DISP_TextPanels[0].visible_columns, 10);
  EXPECT_EQ(DISP_TextPanels[0].visible_rows, 4);

  // Markers in five cells; then one cell changes and the cursor moves on.
  const int cells[5][2] = {{0, 0}, {0, 5}, {1, 2}, {1, 6}, {3, 9}};
  for (const auto& c : cells) Mark(10 + 8 * c[1], 20 + 16 * c[0]);
  Put(0, 5, 'Z');
  DISP_TextScreen.cursor_column = 6;
  DISP_InvalidatePanels();
  UpdatePage();
  EXPECT_TRUE(GlyphAt(50, 20, 'Z', kWhite, kBlack));   // the changed cell
  EXPECT_TRUE(GlyphAt(26, 36, 'X', kWhite, kBlack));   // the old cursor cell, drawn plainly again
  EXPECT_TRUE(GlyphAt(58, 36, '_', kWhite, kBlack));   // the cursor in its new cell
  EXPECT_EQ(ShownPixel(10, 20), kMarker);              // untouched cells are not drawn
  EXPECT_EQ(ShownPixel(82, 68), kMarker);
  EXPECT_EQ(DISP_TextScreenCells[5].attr & TEXTSCR_CHANGED, 0);
}

TEST_F(Panels, FramesScrollingAndBlanksOutsideTheScreen) {
  DISP_TextScreen.script_wrote = 1;
  for (int c = 0; c < 80; ++c) Put(0, c, char('A' + c % 26));
  DISP_TextPanels[0].scroll_column = 76;
  DISP_TextPanels[0].scroll_row = -1;
  EnterPanelPage("\\panel(bo=2,bi=3)", 8 * 10 + 10, 16 * 3 + 10);
  EXPECT_EQ(ShownPixel(10, 20), kWhite);    // outer frame in the text colour
  EXPECT_EQ(ShownPixel(11, 50), kWhite);
  EXPECT_EQ(ShownPixel(13, 24), kBlack);    // inner frame in the background
  // Row -1 is blank; row 0 shows columns 76..79, then blanks.
  EXPECT_TRUE(GlyphAt(15, 25, ' ', kWhite, kBlack));
  EXPECT_TRUE(GlyphAt(15, 41, 'Y', kWhite, kBlack));   // column 76: 'A' + 76 % 26
  EXPECT_TRUE(GlyphAt(39, 41, 'B', kWhite, kBlack));   // column 79
  EXPECT_TRUE(GlyphAt(47, 41, ' ', kWhite, kBlack));   // column 80 does not exist
}

TEST_F(Panels, FramesThatLeaveNoRoomDrawOnlyThemselves) {
  EnterPanelPage("\\panel(bo=4)", 8, 8);
  EXPECT_EQ(ShownPixel(10, 20), kWhite);
  EXPECT_EQ(ShownPixel(17, 27), kWhite);
  EXPECT_EQ(DISP_TextPanels[0].visible_columns, 80);   // not computed: nothing inside
  // Both widths are reset before the arguments are read.
  DefineLine(0, 0, 10, 20, "\\panel(bi=2)").wp = 40;
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(DISP_TextPanels[0].outer_frame, 0);
  EXPECT_EQ(DISP_TextPanels[0].inner_frame, 2);
}

TEST_F(Panels, WithoutAScriptThePreviewShowsDigitsAcrossEachRow) {
  APPL_SetRunMode(0);
  EnterPanelPage("\\panel", 8 * 12, 16);
  for (int c = 0; c < 12; ++c) EXPECT_TRUE(GlyphAt(10 + 8 * c, 20, uint8_t('0' + c), kWhite, kBlack)) << c;
}

TEST_F(Panels, StrokeFontCellsAndBlinkingCursor) {
  DISP_TextScreen.script_wrote = 1;
  Put(0, 0, 'W');
  DefinePage(0, "Stroke", 320, 240);
  EEP_DisplDef& d = DefineLine(0, 0, 0, 0, "\\panel");
  d.fn = 21;
  d.zx = d.zy = 8;
  d.wp = 200, d.hp = 100;
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  const TextPanel& p = DISP_TextPanels[0];
  EXPECT_GT(p.cell_width, 1);
  int lit = 0;
  for (int y = 0; y < p.cell_height; ++y)
    for (int x = 0; x < p.cell_width; ++x) lit += ShownPixel(x, y) == kWhite;
  EXPECT_GT(lit, 5);
  // A blinking cursor redraws the panels whenever the blink phase turns.
  DISP_TextScreen.cursor_mode = 4;
  DISP_TextPanels[0].full_redraw = 0;
  LCD_Screen.palettePhase ^= 1;
  DISP_TrackPanelCursorBlink();
  EXPECT_EQ(DISP_TextPanels[0].full_redraw, 1);
  DISP_TextPanels[0].full_redraw = 0;
  DISP_TrackPanelCursorBlink();
  EXPECT_EQ(DISP_TextPanels[0].full_redraw, 0);
}

TEST_F(Panels, InvalidatingTellsTheScriptEditor) {
  static int told = 0;
  told = 0;
  DISP_TextScreenChangedHook = [] { ++told; };
  DISP_InvalidatePanels();
  EXPECT_EQ(told, 1);
  for (const TextPanel& p : DISP_TextPanels) EXPECT_EQ(p.content_changed, 1);
  EXPECT_EQ(DISP_TextScreen.script_wrote, 1);
  DISP_ResetTextPanels();
  EXPECT_EQ(DISP_TextScreen.script_wrote, 0);
  EXPECT_EQ(DISP_TextScreen.rows, 40);
  EXPECT_EQ(DISP_TextScreenCells[9999].fg, 0xFFFF);
  EXPECT_EQ(DISP_TextScreenShown[0].ch, 0xFF);
}

}  // namespace

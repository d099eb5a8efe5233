/*
 * Paints a screen of character cells into rectangular panels, with frames, scrolling and a cursor.
 * DISP_DrawTextPanel compares the stored cells with a copy of what was last painted and redraws
 * those that differ, are marked changed or carried the old cursor, unless the panel asks for a
 * full redraw. That copy and the last drawn scroll and cursor positions exist once and are shared
 * by the panels. Writers report new content through DISP_InvalidatePanels, and
 * DISP_TrackPanelCursorBlink requests redraws when a blinking cursor changes phase.
 */
#include "display/disp_text_panel.h"

#include <algorithm>
#include <cstring>

#include "display/disp_colors.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_run_state.h"

TextScreenCell DISP_TextScreenCells[TEXTSCR_CELLS];
// Indexed by visible row and column, not by position in the text screen, so its contents are of no
// use after scrolling.
TextScreenCell DISP_TextScreenShown[TEXTSCR_CELLS];
TextScreenState DISP_TextScreen;
TextPanel DISP_TextPanels[4];
void (*DISP_TextScreenChangedHook)() = nullptr;

namespace {

LcdScreen& S() { return LCD_Screen; }

int TerminalBlinkPhase() { return (S().shownPhase ^ S().palettePhase) & 1; }

// Bars of width b inside the box in the colour of the fill pattern (0xFF text
// colour, 0 background), then the box shrunk by b.
void FillFrame(int& x1, int& y1, int& x2, int& y2, int b, uint8_t pattern, bool draw) {
  // The box shrinks even when nothing is drawn, so partial and full redraws place the cells alike.
  if (draw) {
    LCD_FillRectPattern(x1, y1, x2, std::min(y2, y1 + b - 1), pattern, pattern);
    LCD_FillRectPattern(x1, std::max(y1, y2 - b + 1), x2, y2, pattern, pattern);
    // Side bars are needed only if some height remains between the top and bottom bars.
    if (y2 - b >= y1 + b) {
      LCD_FillRectPattern(x1, y1 + b, std::min(x2, x1 + b - 1), y2 - b, pattern, pattern);
      LCD_FillRectPattern(std::max(x1, x2 - b + 1), y1 + b, x2, y2 - b, pattern, pattern);
    }
  }
  x1 += b, y1 += b, x2 -= b, y2 -= b;
}

// Compares all bytes, so a change of attribute or colour counts as well as one of character.
bool SameCell(const TextScreenCell& a, const TextScreenCell& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void SetColours(uint16_t fg, uint16_t bg) {
  if (S().fg != fg) LCD_SetFgColor(fg);
  if (S().bg != bg) LCD_SetBgColor(bg);
}

struct PanelPainter {
  int x0, y0, cellW, cellH;
  bool stroke;
  int clipX1, clipY1, clipX2, clipY2;

  void Glyph(int x, int y, uint32_t code) const {
    LCD_FillRectPattern(x, y, x + cellW - 1, y + cellH - 1, 0, 0);
    const StrokeGlyph* g = LCD_FindGlyph(S().font, code);
    // A code without a usable glyph leaves the cleared cell; the width test also guards the
    // division below.
    if (!g || g[1] <= 0) return;
    // Scales are in sixteenths and stretch the glyph to the cell: a cell 12 wide and a glyph 24
    // wide give 8, which is half size.
    const int scaleX = std::clamp(cellW * 16 / g[1], 4, 64);
    const int scaleY = std::clamp(cellH * 16 / std::max<int>(S().font->cellHeight, 1), 4, 64);
    GfxCanvas canvas;
    GFX_InitScreenCanvas(&canvas);
    GFX_SetColors(&canvas, S().fg, GFX_NO_COLOR);
    GFX_SetLineWidth(&canvas, S().strokeWidth > 0 ? S().strokeWidth : GFX_DefaultStrokeWidth(scaleX, scaleY));
    GFX_SetClip(&canvas, clipX1, clipY1, clipX2, clipY2);
    GFX_DrawGlyph(&canvas, x, y, scaleX, scaleY, 0, S().font, code);
  }

  void Cell(int64_t r, int64_t c, uint8_t ch, uint16_t fg, uint16_t bg) const {
    const int x = x0 + int(c) * cellW, y = y0 + int(r) * cellH;
    SetColours(fg, bg);
    LCD_SetCursorPos(x, y);
    const uint8_t code = ch ? ch : ' ';
    if (stroke) Glyph(x, y, code);
    else LCD_WriteChar(code);
  }
};

}  // namespace

void DISP_DrawTextPanel(TextPanel* p) {
  if (!p) return;
  TextScreenState& t = DISP_TextScreen;
  const uint8_t savedFlags = S().textFlags;
  // The two lowest text flags are switched off for the panel and restored at the end, so the
  // caller's text attributes survive.
  S().textFlags = uint8_t(savedFlags & ~0x03);
  LCD_SetDrawMode(0);
  // After scrolling, the same visible position shows another cell, so comparing with the shown
  // copy would mislead.
  if (p->scroll_column != t.drawn_scroll_column || p->scroll_row != t.drawn_scroll_row) {
    t.drawn_scroll_column = p->scroll_column, t.drawn_scroll_row = p->scroll_row;
    p->full_redraw = 1;
  }
  const bool stroke = FONT_IsStroke(S().font);
  // Stroke fonts may shrink to a quarter, other fonts not below their full size.
  const int minScale = stroke ? 4 : 16;
  if (S().textScaleX < minScale || S().textScaleY < minScale)
    LCD_SetTextScale(uint8_t(std::max<int>(S().textScaleX, minScale)), uint8_t(std::max<int>(S().textScaleY, minScale)));
  const LcdFont* font = S().font ? S().font : FONT_Default();
  // At least 1, because the panel size is divided by it.
  p->cell_width = std::max(1, font->cellWidth * S().textScaleX / 16);
  p->cell_height = std::max(1, font->cellHeight * S().textScaleY / 16);
  const bool full = p->full_redraw != 0;
  int x1 = p->x1, y1 = p->y1, x2 = p->x2, y2 = p->y2;
  if (p->outer_frame > 0) FillFrame(x1, y1, x2, y2, p->outer_frame, 0xFF, full);
  if (x1 <= x2 && y1 <= y2 && p->inner_frame > 0) FillFrame(x1, y1, x2, y2, p->inner_frame, 0, full);
  if (x1 <= x2 && y1 <= y2) {
    if (full) LCD_FillRectPattern(x1, y1, x2, y2, 0, 0);
    LCD_SetClipWindowXY(x1, y1, x2, y2);
    SetColours(DISP_TextScreenCells[0].fg, DISP_TextScreenCells[0].bg);
    const int columns = std::clamp<int>(t.columns, 0, TEXTSCR_CELLS), rows = std::max<int>(t.rows, 0);
    p->visible_columns = int16_t(std::min((x2 - x1 + 1) / p->cell_width, columns));
    // The shown copy holds one cell per visible position.
    p->visible_rows = int16_t(std::min({(y2 - y1 + 1) / p->cell_height, rows, TEXTSCR_CELLS / std::max(columns, 1)}));
    const PanelPainter painter{x1, y1, p->cell_width, p->cell_height, stroke, x1, y1, x2, y2};
    // Until a script has written, a run mode other than 1 shows column marks counted up from '0'
    // in place of the content.
    const bool preview = APPL_RunMode != 1 && !t.script_wrote;
    for (int r = 0; r < p->visible_rows; ++r) {
      for (int c = 0; c < p->visible_columns; ++c) {
        // Computed in 64 bits so that large scroll offsets can't overflow the sum or the index.
        const int64_t row = int64_t(p->scroll_row) + r, column = int64_t(p->scroll_column) + c;
        const int64_t index = row * columns + column;
        const bool blank = row < 0 || (row >= rows && index >= TEXTSCR_CELLS) || column < 0 || column >= columns ||
                           index >= TEXTSCR_CELLS;
        TextScreenCell cell = blank ? TextScreenCell{' ', 0, 0, S().fg, S().bg} : DISP_TextScreenCells[index];
        TextScreenCell& shown = DISP_TextScreenShown[r * columns + c];
        // The cell under the last drawn cursor is repainted even if unchanged, which erases the
        // cursor.
        const bool oldCursor = row == t.drawn_cursor_row && column == t.drawn_cursor_column;
        if (!full && !oldCursor && !(cell.attr & TEXTSCR_CHANGED) && SameCell(cell, shown)) continue;
        painter.Cell(r, c, preview ? uint8_t('0' + c) : cell.ch, cell.fg, cell.bg);
        if (!blank) DISP_TextScreenCells[index].attr &= uint8_t(~TEXTSCR_CHANGED);
        // Cleared in the copy too, or the next comparison with the stored cell would find a
        // difference.
        cell.attr &= uint8_t(~TEXTSCR_CHANGED);
        shown = cell;
      }
    }
    t.drawn_cursor_column = t.cursor_column, t.drawn_cursor_row = t.cursor_row;
    const int64_t r = int64_t(t.cursor_row) - p->scroll_row, c = int64_t(t.cursor_column) - p->scroll_column;
    const int64_t index = int64_t(t.cursor_row) * columns + t.cursor_column;
    const bool visible = r >= 0 && r < p->visible_rows && c >= 0 && c < p->visible_columns && index >= 0 &&
                         index < TEXTSCR_CELLS;
    // Bit 4 makes the cursor visible only in one blink phase. Bit 1 draws an underscore in place
    // of the character; without it the cell is shown with its colours swapped.
    if (t.cursor_mode && (!(t.cursor_mode & 4) || t.blink_phase) && visible) {
      const TextScreenCell& cell = DISP_TextScreenCells[index];
      if (t.cursor_mode & 1) painter.Cell(r, c, '_', cell.fg, cell.bg);
      else painter.Cell(r, c, cell.ch, cell.bg, cell.fg);
    }
  }
  LCD_SetClipWindow(nullptr, 0);
  S().textFlags = savedFlags;
}

// Setting script_wrote also ends the column marks shown as a preview.
void DISP_InvalidatePanels() {
  for (TextPanel& p : DISP_TextPanels) p.content_changed = 1;
  DISP_TextScreen.script_wrote = 1;
  if (DISP_TextScreenChangedHook) DISP_TextScreenChangedHook();
}

// Cells filled with 0xFF match no stored cell whose changed bit is clear, and those with the bit
// set are repainted anyway.
void DISP_ForgetShownPanelCells() { std::memset(DISP_TextScreenShown, 0xFF, sizeof DISP_TextScreenShown); }

void DISP_TrackPanelCursorBlink() {
  TextScreenState& t = DISP_TextScreen;
  const int phase = TerminalBlinkPhase();
  if (phase == t.blink_phase) return;
  // Stored even while no cursor blinks, so the phase is current when blinking is switched on.
  t.blink_phase = phase;
  if (t.cursor_mode && (t.cursor_mode & 4))
    for (TextPanel& p : DISP_TextPanels) p.full_redraw = 1;
}

// Must run before the first panel is drawn, since it sets the size of 40 rows by 80 columns and
// makes the shown copy invalid.
void DISP_ResetTextPanels() {
  for (TextScreenCell& c : DISP_TextScreenCells) c = TextScreenCell{0, 0, 0, 0xFFFF, 0x0000};
  DISP_ForgetShownPanelCells();
  DISP_TextScreen = TextScreenState{};
  DISP_TextScreen.text_fg = 0xFFFF;
  DISP_TextScreen.rows = 40;
  DISP_TextScreen.columns = 80;
  for (TextPanel& p : DISP_TextPanels) p = TextPanel{0, 0, 0, 0, 0, 1, 0, 0, 40, 80, 0, 0, 0, 0};
}

// The text screen of 80 columns and 40 rows that scripts write, and the text
// panels ("\panel") that show windows onto it inside display lines, redrawing
// only the cells that changed.
#pragma once
#include <cstdint>

constexpr int TEXTSCR_CELLS = 10000;

// One character cell; bit 7 of attr marks a cell changed since it was drawn.
struct TextScreenCell {
  uint8_t ch;       // code page 850; 0 shows as a blank
  uint8_t attr;
  uint16_t spare;
  uint16_t fg, bg;  // RGB565
};
static_assert(sizeof(TextScreenCell) == 8, "text-screen cell is 8 bytes");
constexpr uint8_t TEXTSCR_CHANGED = 0x80;

struct TextScreenState {
  int32_t text_fg, text_bg;    // colours of text output (RGB565): 0xFFFF and 0 after reset
  int32_t drawn_scroll_column, drawn_scroll_row;
  int32_t cursor_column, cursor_row;
  int32_t drawn_cursor_column, drawn_cursor_row;
  uint8_t cursor_mode;         // 0 none; bit 0 underline, else block; bit 2 blinking
  int32_t blink_phase;
  int16_t rows, columns;       // 40, 80
  int32_t script_wrote;        // a script has written the screen
  int32_t last_panel;          // the panel set up last
  int32_t auto_scroll;         // text output scrolls the screen up at its end
};

// Cells indexed row * columns + column.
extern TextScreenCell DISP_TextScreenCells[TEXTSCR_CELLS];
// What each panel position showed last, indexed visible row * columns + visible column.
extern TextScreenCell DISP_TextScreenShown[TEXTSCR_CELLS];
extern TextScreenState DISP_TextScreen;

struct TextPanel {
  int32_t x1, y1, x2, y2;
  int32_t content_changed, full_redraw;
  int32_t outer_frame, inner_frame;
  int16_t visible_rows, visible_columns;
  int32_t cell_width, cell_height;
  int32_t scroll_column, scroll_row;
};
static_assert(sizeof(TextPanel) == 52, "panel record is 52 bytes");
extern TextPanel DISP_TextPanels[4];

// Draws the panel's frames, background and the cells that changed, then the cursor.
void DISP_DrawTextPanel(TextPanel* panel);
// The text screen changed: every panel redraws its content and the script
// editor's text-screen view is told.
void DISP_InvalidatePanels();
// Installed by the script editor's text-screen view (null: nobody is told).
extern void (*DISP_TextScreenChangedHook)();

// Every panel position counts as changed (page entry).
void DISP_ForgetShownPanelCells();
// Follows the terminal's blink phase; a blinking cursor then redraws the panels.
void DISP_TrackPanelCursorBlink();

// Text screen, panels and the shown cells back to their start state.
void DISP_ResetTextPanels();

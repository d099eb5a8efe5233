// Text panels showing the text-screen buffer ("\panel(").
#pragma once
#include <cstdint>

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
void DISP_DrawTextPanel(TextPanel* panel);

// The four panels back to their start state.
void DISP_ResetTextPanels();

/*
 * Paints a panel's area as one filled rectangle and marks it drawn; reset requests a full redraw
 * of 40 by 80 cells.
 */
#include "display/disp_text_panel.h"

#include "display/lcd_draw.h"

TextPanel DISP_TextPanels[4];

void DISP_DrawTextPanel(TextPanel* p) {
  if (!p || p->x2 < p->x1 || p->y2 < p->y1) return;
  LCD_FillRectPattern(p->x1, p->y1, p->x2, p->y2, 0, 0);
  p->content_changed = 0;
  p->full_redraw = 0;
}

void DISP_ResetTextPanels() {
  for (TextPanel& p : DISP_TextPanels) p = TextPanel{0, 0, 0, 0, 0, 1, 0, 0, 40, 80, 0, 0, 0, 0};
}

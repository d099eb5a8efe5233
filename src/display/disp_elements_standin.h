// What the display elements' stand-ins share: stepping over an argument list
// and a one-pixel frame.
#pragma once

#include "display/lcd_draw.h"

// Steps over "(...)" at p (quotes respected); p unchanged without a parenthesis.
inline const char* StandIn_SkipArgs(const char* p) {
  if (*p != '(') return p;
  int depth = 0;
  bool quoted = false;
  for (; *p; ++p) {
    if (*p == '"') quoted = !quoted;
    if (quoted) continue;
    if (*p == '(') ++depth;
    if (*p == ')' && --depth == 0) return p + 1;
  }
  return p;
}

inline void StandIn_Frame(int x1, int y1, int x2, int y2) {
  if (x2 < x1 || y2 < y1) return;
  LCD_DrawLineAbs(x1, y1, x2, y1, 1, 0xFFFF, 0);
  LCD_DrawLineAbs(x2, y1, x2, y2, 1, 0xFFFF, 0);
  LCD_DrawLineAbs(x2, y2, x1, y2, 1, 0xFFFF, 0);
  LCD_DrawLineAbs(x1, y2, x1, y1, 1, 0xFFFF, 0);
}

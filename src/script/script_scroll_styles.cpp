/*
 * Turns a scroll-bar style into text; 0 to 3 are matched first, so 7 gives ssAuto but 8 its
 * number.
 */
#include "script/script_scroll_styles.h"

#include <cstdio>

const char* Script_ScrollStyleName(int32_t style) {
  switch (style) {
    case 0: return "ssNone";
    case 1: return "ssHorizontal";
    case 2: return "ssVertical";
    case 3: return "ssBoth";
    default: break;
  }
  if (style & 4) return "ssAuto";
  static char number[16];
  std::snprintf(number, sizeof number, "%d", int(style));
  return number;
}

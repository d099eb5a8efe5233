// The five names the editors need until the script's scroll-bar styles are built.
#include "script/script_scroll_styles.h"

const char* Script_ScrollStyleName(int32_t style) {
  static const char* const kNames[5] = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth", "ssAuto"};
  return style >= 0 && style < 5 ? kNames[style] : "";
}

// Icon references of display texts: the list of icons of an icon line
// ("\i(0)name:(1)other,selector"), as the page editor and the icon dialog read it.
#pragma once
#include <cstdint>

struct IconRefList {
  char names[8][81];
  int32_t numbers[8];    // the entry numbers; -1 for an entry without one
  int32_t count;
  int32_t current;       // count - 1, or 0 when that is outside 0..7
  int32_t hasSelector;
  char selector[81];     // the text of the selector expression
};

// Reads the icon reference of a display line's text into list. 1, or 0 when the
// text has more than 8 entries (the further names overwrite the eighth). The
// numbers are evaluated without outside effects.
int ParseIconReference(const char* text, IconRefList* list);

// Icon references of display texts: the icon case list of a multi-icon element.
#pragma once
#include <cstdint>

struct IconCaseList {
  int32_t count;         // entries in use (the last one is the default)
  int32_t defaultIndex;  // count - 1
  int32_t values[8];     // the case value of each entry
  char names[8][81];     // icon names
};

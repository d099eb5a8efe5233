#pragma once
#include <cstdint>

// What the open and save dialogs are asked for.
struct FileDialogRequest {
  const char* title;
  const char* defaultExt;
  const char* filter;      // "Caption (*.ext)|*.EXT|..." pairs
  const char* initialDir;
  const char* proposedName;
  int32_t helpContext;
  bool mustExist;
  int32_t filterIndex = 1;  // the filter shown first, counted from 1
};

// The page editor as the rest of the tool sees it: its grids, the mouse wheel
// and the page it follows.
#pragma once
#include <cstdint>

// Row of the display-line grid (command-line grid) that holds the line, -1 none.
int32_t FindDisplayLineRow(int32_t line);
int32_t FindCommandLineRow(int32_t line);
// The graphic page editor's wheel handling (delta in eighths of a degree); 0 when
// not handled.
int32_t PageEditor_HandleMouseWheel(int32_t delta);
// Tells the editor which page to show; 0 for an illegal page number.
int SelectPageForEditing(int page, int flags);
extern int32_t EditorFollowedPage;   // last page passed, -1 none

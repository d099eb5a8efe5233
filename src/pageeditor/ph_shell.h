// Stand-ins for the page editor as far as the main window's mouse editing needs it.
#pragma once
#include <cstdint>

// Row of the display-line grid (command-line grid) that holds the line, -1 none.
int32_t FindDisplayLineRow(int32_t line);
int32_t FindCommandLineRow(int32_t line);
// The graphic page editor's wheel handling (delta in eighths of a degree); 0 when
// not handled.
int32_t PageEditor_HandleMouseWheel(int32_t delta);

// Stand-in for the shared selection of the display line the simulator highlights.
#pragma once
#include <cstdint>

// Makes line the display line that the simulator highlights (HighlightedDisplayLine);
// selecting its grid row and showing its properties come with the line grids.
void SelectDisplayLine(int32_t line, int32_t selectRow);

// Stand-in for the page engine's full-redraw request.
#pragma once
#include <cstdint>

// The page engine redraws the whole current page at its next update.
extern int32_t DISP_RedrawAllRequest;

// The page editor as the rest of the tool sees it: the page tab protocol, its
// grids and the graphic page editor's wheel.
#pragma once
#include <cstdint>

#include "pageeditor/page_tab.h"

// The graphic page editor's wheel handling (delta in eighths of a degree); 0 when
// not handled.
int32_t PageEditor_HandleMouseWheel(int32_t delta);

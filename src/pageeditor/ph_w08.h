// Stand-in for the page editor's link to the simulated display.
#pragma once
#include <cstdint>

// Tells the tool which page the simulated terminal shows; 0 for an illegal page number.
int SelectPageForEditing(int page, int flags);
extern int32_t EditorFollowedPage;   // last page passed, -1 none

// Stand-in for the CANopen node's current-page object.
#pragma once
#include <cstdint>

// Stores the current page number for object 0x5105.
void COP_SetCurrentPage(int page);
extern int32_t COP_CurrentPage;

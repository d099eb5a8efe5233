/*
 * Keeps the current page number in a global, 0 at start.
 */
#include "canopen/ph_w08.h"

int32_t COP_CurrentPage = 0;

void COP_SetCurrentPage(int page) { COP_CurrentPage = page; }

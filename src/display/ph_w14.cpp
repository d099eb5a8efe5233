/*
 * Storage for the full-redraw request flag, which starts out clear.
 */
#include "display/ph_w14.h"

int32_t DISP_RedrawAllRequest = 0;

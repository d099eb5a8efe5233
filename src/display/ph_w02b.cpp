/*
 * Defines two display flags that both start cleared.
 */
#include "display/ph_w02b.h"

int32_t DISP_OfflineRendering = 0;
int32_t DISP_PageUpdateDone = 0;

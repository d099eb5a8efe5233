/*
 * Counts the save requests in a global without copying pixels.
 */
#include "model/ph_w08.h"

int32_t SavedFrameCount = 0;

void SaveLcdFrameBuffer() { ++SavedFrameCount; }

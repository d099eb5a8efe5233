/*
 * Gives callers of SaveLcdFrameBuffer an empty body, so nothing is stored.
 */
#include "display/lcd_driver.h"

void SaveLcdFrameBuffer() {}

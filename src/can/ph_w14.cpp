/*
 * Gives callers a window-close call that does nothing.
 */
#include "can/ph_w14.h"

void CanSim_CloseWindow() {}

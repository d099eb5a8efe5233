/*
 * Reports a receive count that is zero on every call.
 */
#include "canopen/ph_w06.h"

uint16_t CdrvGetRxCount() { return 0; }

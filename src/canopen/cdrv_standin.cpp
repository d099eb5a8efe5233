/*
 * Reports an idle receive side: no frames read, count zero.
 */
#include "canopen/cdrv.h"

int32_t CdrvPollReceive() { return 0; }
uint16_t CdrvGetRxCount() { return 0; }

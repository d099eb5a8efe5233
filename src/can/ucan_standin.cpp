/*
 * Defines the four-element UCAN_BusFlags array, which starts out all zero.
 */
#include "can/ucan.h"

uint8_t UCAN_BusFlags[4] = {};

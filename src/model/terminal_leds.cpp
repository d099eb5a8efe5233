/*
 * Holds the shared LED table, whose bytes all start at zero.
 */
#include "model/terminal_leds.h"

uint8_t SIM_LedTable[17][4] = {};

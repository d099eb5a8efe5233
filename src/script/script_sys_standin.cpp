/*
 * Holds a zero-filled table of 17 rows with four bytes each.
 */
#include "script/script_sys.h"

uint8_t SimulatedLeds[17][4] = {};

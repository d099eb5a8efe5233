/*
 * Holds the simulated LED bytes, zero at start.
 */
#include "runtime/ph_w12.h"

uint8_t SimulatedLeds[16][4] = {};

#include "runtime/ph_w12.h"

uint8_t SimulatedLeds[16][4] = {};
int32_t APPL_PagesLoaded = 0;

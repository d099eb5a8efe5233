/*
 * Gives CanSim_Init and CanSim_CloseWindow empty bodies, so calling either does nothing.
 */
#include "can/can_sim.h"

void CanSim_Init() {}
void CanSim_CloseWindow() {}

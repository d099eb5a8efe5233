/*
 * Holds zeroed bus flags; loading does nothing and saving returns 1.
 */
#include "can/ph_shell.h"

uint8_t UCAN_BusFlags[4] = {};

void CanSim_Init() {}
void CanIntf_LoadSettings(const char*) {}
int CanIntf_SaveSettings(const char*) { return 1; }

/*
 * Loading does nothing; saving stores nothing and still returns 1.
 */
#include "can/can_intf_settings.h"

void CanIntf_LoadSettings(const char*) {}
int CanIntf_SaveSettings(const char*) { return 1; }

// Stand-ins for the parts of the CAN layer and CAN tools the shell needs that
// are not written yet (bus flags, message generator, interface settings file).
#pragma once
#include <cstdint>

#include "can/ucan.h"

// Per-bus flags; for buses 2 and 3 bit 4 marks LIN1 and bit 5 LIN2.
extern uint8_t UCAN_BusFlags[4];
// Clears the signal definitions of the CAN message generator and loads its configuration.
void CanSim_Init();
// Reads section CanInterface of the settings file.
void CanIntf_LoadSettings(const char* settingsPath);
// Writes section CanInterface into the settings file; 1 when every key was put.
int CanIntf_SaveSettings(const char* settingsPath);

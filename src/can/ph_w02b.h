// Stand-ins for the CAN layer calls that the device-type module makes before
// the CAN layer provides them.
#pragma once
#include <cstdint>

// The CAN layer's working configuration.
struct CanIntfSettings {
  int32_t CanInterfaceType;
};
extern CanIntfSettings CanIntf_Settings;
// Error text that a failed UCAN_Init leaves for the caller.
extern char UCAN_ErrorText[256];

void CanIntf_ApplySettings();
int UCAN_Init(const CanIntfSettings* settings);
int UCAN_IsChannelOpen(int channel);
uint32_t UCAN_Status(int bus);
int UCAN_ResetController(int bus);

// Behaviour of the stand-in (tests set it).
extern int UCAN_StubOpen;
extern int UCAN_StubInitResult;
extern uint32_t UCAN_StubStatus;
extern int UCAN_StubResetCount;

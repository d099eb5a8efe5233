// Settings of the CAN interface: which adapter the CAN layer uses and how each
// back-end is configured.
#pragma once
#include <cstdint>

struct CanInterfaceSettings {
  int32_t debugFlags;        // DebugFlags: bit 0 debug lines of the CAN layer
  int32_t interfaceType;     // CanInterfaceType
  int32_t dongleBaseAddr;    // CanDongleBaseAddr
  int32_t ntcanNetNumber;    // NTCanNetNumber
  int32_t ntcanStartPcc;     // NTCanStartPCC
  int32_t ntcanStopPcc;      // NTCanStopPCC
  int32_t pcanIoAddress;     // PCAN_IOaddress
  uint16_t pcanInterrupt;    // PCAN_Interrupt
  char pcanNetName[256];     // PCAN_NetName
  int32_t vectorAccessMask;  // VectorAccessMask
  char vectorChannelName[256];  // VectorChannelName
  int32_t cvudpFlags;        // CvUDP_flags: bit 0 client, bit 1 server
  char cvudpRemoteIP[44];    // CvUDP_RemoteIP
  char cvudpLocalIP[44];     // CvUDP_LocalIP
  uint16_t cvudpRemotePort;  // CvUDP_remote_server_port
  uint16_t cvudpLocalPort;   // CvUDP_local_server_port
};

// The values a missing settings section gives.
void CanIntf_DefaultSettings(CanInterfaceSettings* settings);
// Copies the adapter settings into the CAN layer (the CAN-via-UDP fields are read
// by UCAN_Init from the record itself).
void CanIntf_ApplySettings(const CanInterfaceSettings* settings);

// The tool's CAN interface settings (section CanInterface of the settings file).
extern CanInterfaceSettings CanIntf_Settings;
// Copies CanIntf_Settings into the CAN layer.
void CanIntf_ApplySettings();

// The copy the CAN layer keeps.
struct UcanSettingsCopy {
  int32_t debugFlags;
  int32_t interfaceType;
  int32_t dongleBaseAddr;
  int32_t ntcanNetNumber;
  int32_t ntcanStartPcc;
  int32_t ntcanStopPcc;
  int32_t pcanIoAddress;
  uint16_t pcanInterrupt;
  int32_t pcanHardwareType;
  char pcanNetNames[256];
  int32_t vectorAccessMask;
  char vectorChannelName[256];
};
extern UcanSettingsCopy UCAN_Settings;

// Reads section CanInterface of the settings file.
void CanIntf_LoadSettings(const char* settingsPath);
// Writes section CanInterface into the settings file; 1 when every key was put.
int CanIntf_SaveSettings(const char* settingsPath);

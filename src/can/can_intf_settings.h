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

// Reads section CanInterface of the settings file into CanIntf_Settings; a
// missing key takes its default (the CAN-via-UDP ones keep the value in memory).
void CanIntf_LoadSettings(const char* settingsPath);
// Writes every field of CanIntf_Settings into section CanInterface and saves
// the file; 1 when it was written.
int CanIntf_SaveSettings(const char* settingsPath);

// "$" or "0x" and hexadecimal digits, else decimal digits, each up to the first
// other character; no digit gives 0.
int CanIntf_ParseNumber(const char* text);
// "$" and the given number of upper-case hexadecimal digits.
void CanIntf_FormatHex(int32_t value, int digits, char* buffer, int size);

// The tool's CAN interface selection (its dialog; 1 after OK), installed by the
// tool; without it the selection is offered but cannot open.
extern int (*CanIntf_SelectHook)();
// 1 when a CAN interface is usable (UCAN_Usable). Else a box captioned caption
// says why and offers the selection, which opens on the user's yes; the result
// is then whether an interface is usable after it.
int CanIntf_RequireUsable(const char* caption);

// The selection dialog without its window: the radio items and their interface
// codes, the values of its controls and how OK takes them into the record.
constexpr int CANINTF_RADIO_ITEMS = 8;
extern const char* const CanIntf_RadioItems[CANINTF_RADIO_ITEMS];
extern const char* const CanIntf_PageCaptions[CANINTF_RADIO_ITEMS];
int CanIntf_RadioIndexOfCode(int32_t code);
int32_t CanIntf_CodeOfRadioIndex(int index);

struct CanIntfControls {
  int radioIndex;
  bool useDebugging;
  char ntcanNetNo[32];
  bool startPcc, stopPcc;
  char canLightIo[32];
  char canLightIrq[32];
  char pcanNetNames[256];
  char vectorChannelName[256];
  char vectorAccessMask[32];
  bool cvudpClient, cvudpServer;
  char remoteIp[256];
  char remotePort[32];
  char localPort[32];
  char localIp[44];  // the selected item of the local addresses, "" for none
};
void CanIntf_ControlsFromSettings(const CanInterfaceSettings* settings, CanIntfControls* controls);
void CanIntf_SettingsFromControls(const CanIntfControls* controls, CanInterfaceSettings* settings);
// The PC's IPv4 addresses in dotted form (the addresses its own host name
// gives); the number written, 0 when the name or the list cannot be read.
int CanIntf_LocalAddresses(char addresses[][16], int max);

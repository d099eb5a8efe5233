// Stand-ins for the CAN layer as far as the shell needs it (frame record, hook
// slots, status text, bus statistics). The CAN layer's own module replaces them.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct CanMessage {
  uint32_t id;         // bits 0..28 identifier, bit 29 29-bit frame, bits 30..31 bus
  uint32_t timestamp;
  uint8_t flags;       // bit 1 remote frame
  uint8_t length;      // 0..8
  uint8_t status;
  uint8_t data[8];
  uint8_t spare;
};
#pragma pack(pop)
static_assert(sizeof(CanMessage) == 20, "CanMessage is 20 bytes");

// Per-bus flags; for buses 2 and 3 bit 4 marks LIN1 and bit 5 LIN2.
extern uint8_t UCAN_BusFlags[4];
// Error frames seen on bus 0 and the time stamp of the last one (milliseconds).
struct UCAN_BusStatistics {
  uint32_t errorFrames;
  uint32_t lastErrorFrameTime;
};
extern UCAN_BusStatistics UCAN_BusStats;
// Status text of the last operation, empty when nothing was reported.
extern char UCAN_StatusText[256];

extern void (*UCAN_RxHook)(const CanMessage* msg);
extern void (*UCAN_TxHook)(const CanMessage* msg);
extern void (*UCAN_MsgHook)(int severity, const char* text);

// Clears the signal definitions of the CAN message generator and loads its configuration.
void CanSim_Init();
// Reads section CanInterface of the settings file.
void CanIntf_LoadSettings(const char* settingsPath);
// Writes section CanInterface into the settings file; 1 when every key was put.
int CanIntf_SaveSettings(const char* settingsPath);

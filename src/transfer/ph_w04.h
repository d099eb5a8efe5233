// Stand-ins for the terminal protocol's object-dictionary writes after a load.
#pragma once

// Writes the PDO parameters of the application into the object dictionary; 1/0.
int XUT_Prot_WritePdoParams();
// Stores the object dictionary; 1/0.
int XUT_Prot_SaveOd();

#include <cstdint>

// One SDO client transfer in flight.
struct SdoTransferSlot {
  char tag;           // 'v' variable update cycle, 0 free
  int32_t direction;  // 1 download, 0 upload
  uint8_t state;      // 0 idle, 1 running, 4 finished, 5 failed
  uint16_t var_nr;
  uint8_t data[2048];
  int32_t length;
  uint8_t data_type;
  uint16_t index;
  uint8_t subindex;
  void (*callback)(int channel);
};
extern SdoTransferSlot SdoSlots[16];
// Set by an SDO abort with code 0x05040000; the display update clears it.
extern int32_t SdoTimeoutSinceDisplayUpdate;
int XutProt(int channel, uint16_t index, uint8_t subindex, void (*callback)(int), char tag, int flags, uint8_t dataType);
// Answer of the stand-in XutProt (tests set it): 1 started, 0 refused.
extern int32_t XutProtStubAccept;
int XUT_Prot_IsSdoBusy(int channel);
int XUT_Prot_PackSdoValue(int32_t value, uint8_t dataType, SdoTransferSlot* slot);
int XUT_Prot_UnpackSdoValue(const uint8_t* data, uint8_t dataType, int32_t* out);
void XUT_Prot_VarSdoDone(int channel);

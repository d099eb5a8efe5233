// The terminal line protocol and its carriage over CANopen SDO: SDO client
// slots, the interpreter's variable transfers, received lines and the
// CAN-via-UDP link of the protocol.
#pragma once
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

// Writes the PDO parameters of the application into the object dictionary; 1/0.
int XUT_Prot_WritePdoParams();
// Stores the object dictionary; 1/0.
int XUT_Prot_SaveOd();
void XUT_Prot_ResetCanopen();
// Redefines the SDO clients and reconnects the simulated node.
int32_t XUT_Prot_RestartCanopen();
void XUT_Prot_HandleCanRx(int32_t budget);
int XUT_Prot_HandleLine(const char* line, int32_t maxLength, int32_t medium, int32_t replySize, char* reply);
void XUT_Prot_ReceiveOnTerminal();
// A remote keyboard's byte from the serial line, decoded into terminal key codes.
void XUT_Prot_Vt100ToKey(uint8_t byte);

// The CAN-via-UDP link of the terminal protocol.
void APPL_ReopenCvUdpLink();
void APPL_CloseCvUdpLink();
int APPL_CvUdpLinkState(int32_t* state, int32_t* subState, uint8_t address[4], uint16_t* port);

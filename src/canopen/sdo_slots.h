// The 16 SDO client transfer slots that the line protocol, the variable cycle,
// the interpreter, the script and the node scan share: a transfer's start and
// completion, values packed by data type, the client definitions and the
// waiting loop.
#pragma once
#include <cstdint>

#include "canopen/sdoc.h"

// A protocol line holds at most 3215 characters; reply buffers 3216 bytes.
constexpr int XUT_LINE_MAX = 3215;
constexpr int XUT_LINE_SIZE = 3216;

// One SDO client transfer per client channel 0..15.
struct SdoTransferSlot {
  uint8_t requester;  // 0 free, 't' transfers, 'v' variable cycle, 's' interpreter and script, 'n' node scan
  int32_t download;   // 1 write to the server, 0 read
  uint8_t state;      // 0 idle, 1 running, 4 finished, 5 failed
  void (*onComplete)(int channel);
  uint16_t variableIndex;
  uint8_t data[XUT_LINE_SIZE];  // 2048 for other requests; a protocol line may fill it
  uint16_t length;
  uint8_t dataType;
  SdocTransferParam request;  // objIndex and objSubindex name the object
  uint8_t stackState;
  uint32_t abortCode;
};
extern SdoTransferSlot SdoSlots[16];

// Set and counted (saturating) by every transfer that ends with 0x05040000; the
// display update clears the flag, a protocol reset both.
extern int32_t SdoTimeoutFlag;
extern uint16_t SdoTimeoutCount;

int XutProt(int channel, uint16_t index, uint8_t subindex, void (*onComplete)(int), char requester, int flags,
            uint8_t dataType);
void XUT_Prot_SdoCallback(const SdocResult* result);
int XUT_Prot_DefineSdoClient(int channel, uint8_t serverNodeId, uint32_t timeout);
int XUT_Prot_GetSdoState(int channel);
int XUT_Prot_IsSdoBusy(int channel);
int XUT_Prot_SdoClientUsable(int channel);
// 1 when the channel's transfer ended, 0 on a time-out (5 s) or a stop.
int WaitSdo(int channel);
// One pass of WaitSdo's loop: the terminal's CAN receive service, its
// communication and the window system; 0 ends the wait. The transfer installs
// it at start (XUT_Prot_SdoWaitPass); without it a pass runs the stack only.
extern int (*WaitSdo_PassHook)();
int XUT_Prot_PackSdoValue(int32_t value, uint8_t dataType, SdoTransferSlot* slot);
int XUT_Prot_SetSdoData(const uint8_t* bytes, int32_t length, uint8_t dataType, SdoTransferSlot* slot);
int XUT_Prot_UnpackSdoValue(const uint8_t* data, uint8_t dataType, int32_t* out);

// The slots and the time-out count back to program start.
void SdoSlots_ResetModule();

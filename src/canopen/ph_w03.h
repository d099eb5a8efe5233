// Placeholder: what the display interpreter needs of the CANopen stack until
// its own modules exist: the component functions and the state the built-ins read.
#pragma once
#include <cstdint>

int32_t CalcSdo(uint8_t flags);
int32_t CalcObd(uint8_t flags);
int32_t CalcNodeScan(uint8_t flags);

struct PdoRuntimePh {
  uint16_t MsgCount;
  uint32_t CanId;
  uint8_t Data[8];
  uint8_t Received;     // bit 0
  uint8_t Transmitted;  // bit 0
  uint32_t Mode;
  uint8_t Sync;
  uint16_t Cycle;
};
struct CanopenPhState {
  int32_t NmtState;
  int32_t NmtTime;
  int32_t SyncCounter;
  uint8_t SyncReceived;  // bit 0
  PdoRuntimePh Pdo[6];
};
extern CanopenPhState CanopenPh;

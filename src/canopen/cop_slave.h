// The simulated terminal's CANopen node: its services, run state, entry
// look-up, NMT state and the local object arrays.
#pragma once
#include <cstdint>

// 1 while the simulated terminal's CANopen stack runs.
int COP_IsRunning();
extern int32_t COP_StubRunning;
void COP_Start();
int32_t COP_GetBitRate();

// NMT state (0, 4, 5, 127) and NMT time of the simulated terminal's own node.
int32_t COP_GetOwnNmtState();
int32_t COP_GetNmtTime();
// Sets the NMT state of the simulated terminal's own node; returns the old one.
int32_t COP_SetOwnNmtState(int32_t state);

// Receive PDOs with a length error: their count and the first such COB-ID.
int32_t COP_PdoErrorCount();
uint32_t COP_FirstPdoErrorId();

// The eight local arrays of 40 elements, objects 0x4001..0x4008 subindex 1..40.
struct ObdLocalArrays {
  uint8_t boolean[40];
  int8_t int8[40];
  int16_t int16[40];
  int32_t int32[40];
  uint8_t uint8[40];
  uint16_t uint16[40];
  uint32_t uint32[40];
  float real32[40];
};
extern ObdLocalArrays ObdArrays;
// 1 with the entry's data type and size, 0 when the own dictionary has no such
// entry (the type then holds the stack's error code).
int COP_GetEntryInfo(uint16_t index, uint8_t subindex, uint8_t* dataType, uint32_t* size);

// Node state that the display interpreter's built-ins read and the commands set.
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

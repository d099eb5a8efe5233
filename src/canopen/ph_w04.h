// Stand-ins for the CANopen stack's run state, its entry look-up and the local
// object arrays, used by the application reader and the display variables.
#pragma once
#include <cstdint>

// 1 while the simulated terminal's CANopen stack runs.
int COP_IsRunning();
extern int32_t COP_StubRunning;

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

// Stand-in for the CANopen stack's run state, used by the application reader.
#pragma once

// 1 while the simulated terminal's CANopen stack runs.
int COP_IsRunning();

#include <cstdint>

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
// 1 with the entry's data type and size, 0 when there is no such entry.
int COP_GetEntryInfo(uint16_t index, uint8_t subindex, uint8_t* dataType, uint32_t* size);
uint8_t CcmReadObjectValue(uint16_t index, uint8_t subindex, void* data, uint32_t* sizeInOut);
uint8_t CcmWriteObjectValue(uint16_t index, uint8_t subindex, const void* data, uint32_t size);
// Entries the stand-in dictionary holds (tests fill them).
struct ObdStubEntry {
  uint16_t index;
  uint8_t subindex;
  uint8_t data_type;
  uint32_t size;
  uint8_t value[8];
};
extern ObdStubEntry ObdStubEntries[8];
extern int32_t COP_StubRunning;

// The CANopen driver adapter between the stack and the CAN layer.
#pragma once
#include <cstdint>

// Tool-side CAN receive processing; non-zero when frames were processed.
int32_t CdrvPollReceive();
// Frames received so far.
uint16_t CdrvGetRxCount();

// Stand-in for the CANopen driver adapter's receive poll.
#pragma once
#include <cstdint>

// Tool-side CAN receive processing; non-zero when frames were processed.
int32_t CdrvPollReceive();

// Stand-in for the CANopen driver adapter's receive poll.
#pragma once
#include <cstdint>

// Tool-side CAN receive processing; non-zero when frames were processed.
int32_t CdrvPollReceive();
// NMT state (0, 4, 5, 127) and NMT time of the simulated terminal's own node.
int32_t COP_GetOwnNmtState();
int32_t COP_GetNmtTime();

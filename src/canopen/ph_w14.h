// Stand-in for the node's NMT state as the tool's commands set it.
#pragma once
#include <cstdint>

// Sets the NMT state of the simulated terminal's own node; returns the old one.
int32_t COP_SetOwnNmtState(int32_t state);

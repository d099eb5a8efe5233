// The simulated terminal's calls the tool drives: their start values.
#pragma once
#include <cstdint>

#include "model/sim_poll.h"  // SimCalls, PollCommunication

// The calls start as the neighbours' own functions (set at start and by tests).
void SimCalls_Reset();

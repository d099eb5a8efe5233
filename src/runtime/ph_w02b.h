// Stand-ins for the interpreter's state, scanner, float array and run mode that
// the application model uses before the runtime core exists.
#pragma once
#include <cstdint>

#include "runtime/ph_w03.h"

// Sets the run mode of the simulated terminal; returns the previous one.
int32_t APPL_SetRunMode(int32_t mode);
extern int32_t APPL_RunMode;


// Pending command texts of the main loop: the test command and the deferred reaction.
extern char PendingTestCommand[81];
extern char PendingReaction[83];

// Stand-in for the runtime's protocol restart.
#pragma once
#include <cstdint>

// Restarts the communication services of the simulated terminal.
void APPL_RestartProtocols(int32_t flags);

// Stand-in for the CAN message generator window.
#pragma once
#include <cstdint>

// Closes the CAN message generator's window.
void CanSim_CloseWindow();

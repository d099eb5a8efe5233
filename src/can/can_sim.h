// The CAN message generator: its signal definitions and its window.
#pragma once

// Clears the signal definitions of the CAN message generator and loads its configuration.
void CanSim_Init();
// Closes the CAN message generator's window.
void CanSim_CloseWindow();

// Stand-in for the tool's saved copy of the simulated screen.
#pragma once
#include <cstdint>

// Copies the simulated frame buffer into the tool's saved-screen buffer; counts the calls for now.
void SaveLcdFrameBuffer();
extern int32_t SavedFrameCount;

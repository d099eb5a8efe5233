// Stand-ins for the sound threads and the user-font slots as the tool's commands need them.
#pragma once
#include <cstdint>

// Starts the sound-card input and output threads.
void AUDIO_W32_StartThreads();
// Frees one user-font slot (0..5).
void STOR_FreeFontSlot(int32_t slot);
// Puts bytes into the simulated serial port's receive ring as if received;
// returns the number taken.
int32_t SER_InjectRxData(int32_t port, const uint8_t* data, int32_t count);


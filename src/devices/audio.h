// Sound-card audio of the simulated terminal: rates, the input and output
// threads and their error text.
#pragma once
#include <cstdint>

void AUDIO_Init();
void AUDIO_SetSampleRate(int32_t rate);
// Starts and stops the sound-card input and output threads.
void AUDIO_W32_StartThreads();
void AUDIO_W32_StopThreads();
// Error text left by the sound layer, empty when none.
extern char AUDIO_ErrorText[128];

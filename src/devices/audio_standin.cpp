/*
 * Supplies audio calls that do nothing and an empty error text.
 */
#include "devices/audio.h"

char AUDIO_ErrorText[128] = "";

void AUDIO_Init() {}
void AUDIO_SetSampleRate(int32_t) {}
void AUDIO_W32_StartThreads() {}
void AUDIO_W32_StopThreads() {}

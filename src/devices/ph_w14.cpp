/*
 * Ignores sound and font calls; injected bytes count as taken.
 */
#include "devices/ph_w14.h"

void AUDIO_W32_StartThreads() {}
void STOR_FreeFontSlot(int32_t) {}
int32_t SER_InjectRxData(int32_t, const uint8_t*, int32_t count) { return count; }


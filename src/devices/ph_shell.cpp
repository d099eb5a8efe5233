#include "devices/ph_shell.h"

char AUDIO_ErrorText[128] = "";

void AUDIO_W32_StopThreads() {}
int32_t MIDI_Open() { return 0; }
void MIDI_Close() {}
void MIDI_SelectInstrument(int32_t) {}
uint8_t SysMenu_GetState() { return 0; }

// Stand-ins for the simulated terminal's devices as far as the shell needs them.
#pragma once
#include <cstdint>

// One 10 ms system tick of the simulated terminal.
#include "devices/ph_w07.h"
// Error text left by the sound layer, empty when none.
extern char AUDIO_ErrorText[128];
void AUDIO_W32_StopThreads();
// MIDI output for the beeper; 0 when it cannot be opened.
int32_t MIDI_Open();
void MIDI_Close();
void MIDI_SelectInstrument(int32_t instrument);
// State byte of the simulated terminal's system menu (0 closed).
uint8_t SysMenu_GetState();

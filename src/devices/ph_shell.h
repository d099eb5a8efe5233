// Stand-ins for the simulated terminal's devices as far as the shell needs them.
#pragma once
#include <cstdint>

// Error text left by the sound layer, empty when none.
extern char AUDIO_ErrorText[128];
void AUDIO_W32_StopThreads();
// State byte of the simulated terminal's system menu (0 closed).
uint8_t SysMenu_GetState();
// The simulated beeper's sound switch: on exactly when the audio output is not off.
extern int32_t SIM_SoundSwitch;

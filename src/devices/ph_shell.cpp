/*
 * Gives the shell fixed answers: nothing to stop, menu state 0.
 */
#include "devices/ph_shell.h"

char AUDIO_ErrorText[128] = "";

void AUDIO_W32_StopThreads() {}
uint8_t SysMenu_GetState() { return 0; }
int32_t SIM_SoundSwitch = 0;

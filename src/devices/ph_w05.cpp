/*
 * Lets start-up, main loop and message pump run without devices: the calls do nothing or return a
 * constant. SysMenu_StartupDone answers 1, so a caller need not wait for the menu, and ErrList_Add
 * reports its text as taken.
 */
#include "devices/ph_w05.h"

int32_t FILE_ClosedDuringTransfer = 0;

void ErrList_Clear() {}
int32_t ErrList_Add(const char*) { return 1; }
void STOR_Init(int) {}
void AUDIO_Init() {}
void AUDIO_SetSampleRate(int32_t) {}
void AudioRec_Create() {}
void SER_Init() {}
void GUI_TimerTick(int32_t) {}
int GUI_RedrawAll() { return 0; }
void VKB_Show(int) {}
void VKB_ShowForGesture(int) {}
int SysMenu_StartupDone() { return 1; }
int SysMenu_RunMenu(const char*) { return 0; }
int SysMenu_RunState(int32_t) { return 0; }
void SysMenu_Select(const char*) {}
int MENU_HandlePointer(const SysMessage*) { return 0; }
void MENU_EndEdit() {}
uint8_t KEY_StateByte() { return 0; }
void KEY_SetMainLoopKey(uint8_t) {}
int TOUCH_Active() { return 0; }
int ADC_ConversionPending() { return 0; }

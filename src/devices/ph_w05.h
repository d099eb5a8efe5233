// Stand-ins for the simulated devices and system services that the terminal's
// start-up, main loop and message pump call and that no device module has yet
// (least behaviour each).
#pragma once
#include <cstdint>

#include "devices/adc_beeper.h"
#include "devices/key_matrix.h"
#include "devices/msg_queue.h"
#include "devices/sys_services.h"
#include "devices/tim_timebase.h"

// Error list of the terminal; 1 when the text was taken.
void ErrList_Clear();
int32_t ErrList_Add(const char* text);
// Storage volumes (full: also the flash drive).
void STOR_Init(int full);
// Audio in and out.
void AUDIO_Init();
void AUDIO_SetSampleRate(int32_t rate);
void AudioRec_Create();
// Serial receiver of the terminal.
void SER_Init();
// Window system: timers, redraw, virtual keyboard.
void GUI_TimerTick(int32_t ms);
int GUI_RedrawAll();
void VKB_Show(int placement);
void VKB_ShowForGesture(int inSystemMenu);
// System menu and text menu.
int SysMenu_StartupDone();
int SysMenu_RunMenu(const char* name);
int SysMenu_RunState(int32_t state);
void SysMenu_Select(const char* name);
int MENU_HandlePointer(const SysMessage* message);
void MENU_EndEdit();
// Key state byte of the simulated hardware and the key byte of the last pass.
uint8_t KEY_StateByte();
void KEY_SetMainLoopKey(uint8_t key);
// Touch screen active; analog conversion pending.
int TOUCH_Active();
int ADC_ConversionPending();
// Set by the file layer when a file was closed during a transfer.
extern int32_t FILE_ClosedDuringTransfer;

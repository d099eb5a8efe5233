// Stand-ins for the simulated devices and system services that the terminal's
// start-up, main loop, message pump and tick call (least behaviour each).
#pragma once
#include <atomic>
#include <cstdint>

// ---- system message queue ----
struct SysMessage {
  int32_t type;
  int32_t flags;
  uint32_t time_stamp;
  int32_t reserved;
  int32_t param1;
  int32_t param2;
};
static_assert(sizeof(SysMessage) == 24, "SysMessage is 24 bytes");
// A ring of 64 entries; the stand-in keeps the default reader only.
int MSG_Post(uint32_t origin, int32_t type, int32_t param1, int32_t param2);
SysMessage* MSG_Get(int32_t* readerIndex, uint32_t firstType, uint32_t lastType);
// Key messages go into the key buffer; 1 when taken.
int MSG_DefaultHandler(const SysMessage* entry);
void MSG_ResetModule();

// ---- time base ----
extern std::atomic<uint16_t> TIM_Ticks16;
void TIM_Init();
uint32_t TIM_GetMilliseconds();

// ---- keys, touch ----
extern std::atomic<uint8_t> KEY_Matrix[6];
void KEY_Init();
void KEY_PutKey(uint8_t code);
int KEY_KeyHit();
uint8_t KEY_GetKey();
void TOUCH_Service();

// ---- converter, beeper ----
uint16_t ADC_ResetRegisters();
extern int32_t BEEP_UseMidi;
void BEEP_Init();
void BEEP_SetFrequency(uint16_t frequency, uint8_t volume);

// ---- clock, EEPROM, sleeps ----
struct ConfigMemoryStatus {
  uint8_t error_flag;
  uint8_t error_count;
  uint8_t bus_error;
  uint16_t bus_status;
};
extern ConfigMemoryStatus SYS_ConfigMemStatus;
int RTC_WriteRegister(uint16_t index, uint8_t value);
void RTC_WriteResetMarker(uint8_t value);
extern uint8_t RTC_Registers[256];
void SYS_InitServices();
void SYS_Sleep10ms();
void SYS_WaitOneSecond();

// ---- stand-ins without a device module yet ----
// Emulated LED colours (blink mask, then the colour).
extern uint8_t SimulatedLeds[16][4];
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
// Window system: timers, redraw, message routing, virtual keyboard.
void GUI_TimerTick(int32_t ms);
int GUI_RedrawAll();
int GUI_HandleMessage(const SysMessage* message);
void VKB_Show(int placement);
void VKB_ShowForGesture(int inSystemMenu);
// System menu and text menu.
int SysMenu_StartupDone();
int SysMenu_RunMenu(const char* name);
int SysMenu_RunState(int32_t state);
void SysMenu_Select(const char* name);
int MENU_HandlePointer(const SysMessage* message);
void MENU_EndEdit();
extern int32_t MENU_RedrawRequest;
// Key state byte of the simulated hardware and the key byte of the last pass.
uint8_t KEY_StateByte();
void KEY_SetMainLoopKey(uint8_t key);
// Touch screen active; analog conversion pending.
int TOUCH_Active();
int ADC_ConversionPending();
// Set by the file layer when a file was closed during a transfer.
extern int32_t FILE_ClosedDuringTransfer;

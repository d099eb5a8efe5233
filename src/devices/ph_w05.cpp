#include "devices/ph_w05.h"

#include <cstring>

#include "platform/clock.h"

namespace {
SysMessage g_queue[64];
int32_t g_write = 0, g_read = 0;
uint8_t g_keys[32];
int32_t g_keyWrite = 0, g_keyRead = 0;
}  // namespace

std::atomic<uint16_t> TIM_Ticks16{0};
std::atomic<uint8_t> KEY_Matrix[6];
int32_t BEEP_UseMidi = 0;
ConfigMemoryStatus SYS_ConfigMemStatus = {};
uint8_t RTC_Registers[256];
uint8_t SimulatedLeds[16][4];
int32_t MENU_RedrawRequest = 0;
int32_t FILE_ClosedDuringTransfer = 0;

int MSG_Post(uint32_t, int32_t type, int32_t param1, int32_t param2) {
  SysMessage& m = g_queue[g_write & 63];
  m = SysMessage{type, 0, 0, 0, param1, param2};
  ++g_write;
  if (g_write - g_read > 64) g_read = g_write - 64;
  return 1;
}

SysMessage* MSG_Get(int32_t*, uint32_t, uint32_t) {
  if (g_read == g_write) return nullptr;
  return &g_queue[g_read++ & 63];
}

int MSG_DefaultHandler(const SysMessage* entry) {
  if (entry && entry->type == 261) {
    KEY_PutKey(uint8_t(entry->param1));
    return 1;
  }
  return 0;
}

void MSG_ResetModule() {
  g_write = g_read = 0;
  g_keyWrite = g_keyRead = 0;
}

void TIM_Init() {}
uint32_t TIM_GetMilliseconds() { return uint32_t(TIM_Ticks16.load()) * 10u; }

void KEY_Init() {
  for (auto& row : KEY_Matrix) row = 0;
  g_keyWrite = g_keyRead = 0;
}
void KEY_PutKey(uint8_t code) {
  if (g_keyWrite - g_keyRead >= 32) return;
  g_keys[g_keyWrite++ & 31] = code;
}
int KEY_KeyHit() { return g_keyWrite != g_keyRead; }
uint8_t KEY_GetKey() { return g_keyWrite == g_keyRead ? 0 : g_keys[g_keyRead++ & 31]; }
void TOUCH_Service() {}

uint16_t ADC_ResetRegisters() { return 0; }
void BEEP_Init() {}
void BEEP_SetFrequency(uint16_t, uint8_t) {}

int RTC_WriteRegister(uint16_t index, uint8_t value) {
  if (index > 255) return 0;
  RTC_Registers[index] = value;
  return 1;
}
void RTC_WriteResetMarker(uint8_t value) { RTC_Registers[18] = value; }
void SYS_InitServices() {}
void SYS_Sleep10ms() { Clock_SleepMs(10); }
void SYS_WaitOneSecond() { Clock_SleepMs(1000); }

void ErrList_Clear() {}
int32_t ErrList_Add(const char*) { return 1; }
void STOR_Init(int) {}
void AUDIO_Init() {}
void AUDIO_SetSampleRate(int32_t) {}
void AudioRec_Create() {}
void SER_Init() {}
void GUI_TimerTick(int32_t) {}
int GUI_RedrawAll() { return 0; }
int GUI_HandleMessage(const SysMessage*) { return 0; }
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

// Placeholder: what the display interpreter needs of the simulated devices
// until their own modules exist.
#pragma once
#include <cstdint>

#include "runtime/interp_scan.h"

int32_t SER_EvalFunction(uint8_t flags);
uint8_t KEY_GetEncoderMode();
// Fill the clock's date and time records; flag 1 reads the PC clock first.
int RTC_GetDate(int flag, ScanDate* date);
int RTC_GetTime(int flag, ScanTime* time);
int RTC_GetWeekday();
void TIM_UpdateTicks();

struct DevicePhState {
  uint16_t AnalogIn[4];
  int32_t DigitalIn, DigitalOut;
  uint8_t KeyMatrix[6];
  int32_t EncoderButton;
  uint8_t KeyRepeat;
  int32_t KeyTable;
  uint16_t KeyState1, KeyState2;
  int16_t EncoderPos;
  uint8_t EncoderMode;
  int32_t JoyState, JoyX, JoyY, JoyXRaw, JoyYRaw;
  int32_t AudioPlaying, AudioRecording, AudioVisible, AudioPeakRaw;
  char AudioText[41];
  int32_t PowerPresent, PowerSecond;
  uint64_t Ticks40k;
  ScanDate Date;
  ScanTime Time;
};
extern DevicePhState DevicePh;

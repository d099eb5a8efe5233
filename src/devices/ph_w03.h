// Placeholder: what the display interpreter needs of the simulated devices
// until their own modules exist.
#pragma once
#include <cstdint>

#include "runtime/interp_scan.h"

int32_t SER_EvalFunction(uint8_t flags);
int STOR_ReadTextLine(int index);
int STOR_FindTextLine(int number);
// Text of the current-line buffer that STOR_ReadTextLine fills.
const char* STOR_CurrentLineText();

struct DevicePhState {
  int32_t EncoderButton;
  uint8_t KeyRepeat;
  int32_t KeyTable;
  uint16_t KeyState1, KeyState2;
  int16_t EncoderPos;
  int32_t JoyState, JoyX, JoyY, JoyXRaw, JoyYRaw;
  int32_t AudioPlaying, AudioRecording, AudioVisible, AudioPeakRaw;
  char AudioText[41];
  int32_t PowerPresent, PowerSecond;
  char TextLines[4][81];      // text-array lines 0..3 for sa / sr
  int32_t TextLineNumbers[4];
};
extern DevicePhState DevicePh;

// Placeholder: what the display interpreter needs of the simulated devices
// until their own modules exist.
#pragma once
#include <cstdint>

#include "runtime/interp_scan.h"

int32_t SER_EvalFunction(uint8_t flags);

struct DevicePhState {
  int32_t JoyState;
  int32_t AudioPlaying, AudioRecording, AudioVisible, AudioPeakRaw;
  char AudioText[41];
  int32_t PowerPresent, PowerSecond;
};
extern DevicePhState DevicePh;

// Placeholder: what the display interpreter needs of the runtime modules built
// later (arrays, the script bridge, system values, the
// command interpreter, reset and timers), with the least behaviour it needs.
#pragma once
#include <cstdint>

// ---- arrays ----
#include "runtime/interp_arrays.h"

// ---- script bridge, system values, command interpreter ----
#include "runtime/script_bridge.h"
#include "runtime/interp_command.h"
#include "runtime/sys_values.h"

// State of later runtime modules that the built-ins read.
struct RuntimePhState {
  int32_t NvValues[32];       // non-volatile values (nv)
  uint8_t BlByte;             // bl command
  int32_t DisplayFlag;        // di command
  uint8_t DisplayMode;        // dm command
  int32_t EncoderOffset;      // rot.p offset
  uint16_t Timers[10];        // unused: the user timers are APPL_UserTimers
  uint32_t MillisSinceRestart;
  int32_t PowerState;
  int32_t Gesture;
};
extern RuntimePhState RuntimePh;

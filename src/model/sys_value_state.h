// Values that the display interpreter's "sys." names keep and the ranks below
// the runtime read: the simulated measurements, the status icons, the system
// menu's request. The names themselves are the runtime's (runtime/sys_values.h).
#pragma once
#include <cstdint>

// System menu screens that "sys." requests.
constexpr int32_t SYSMENU_SET_TIME_SCREEN = 9;

// Values kept for these names (the simulated analog measurements and the
// memory card are written by their own modules).
struct SysValueState {
  uint8_t Light;          // alight
  int32_t Pwm0;           // backlight PWM
  int32_t Temperature, SupplyVoltage, CapacitorVoltage;
  int32_t MenuRequest = -1;  // system menu screen requested, -1 none
  int32_t ShutdownCode;   // set by "poff", 0 none
  uint32_t StatusIconMask;
  int32_t StatusIconX, StatusIconY;
};
extern SysValueState SysValues;

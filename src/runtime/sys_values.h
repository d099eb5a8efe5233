// The "sys." and "card." names of the display interpreter: values of the
// simulated terminal that expressions read and commands assign or trigger.
#pragma once
#include <cstdint>

// System menu screens that "sys." requests.
constexpr int32_t SYSMENU_SET_TIME_SCREEN = 9;

int32_t CalcSysName(uint8_t flags);
int32_t CalcCard(uint8_t flags);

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
void SysValues_ResetModule();


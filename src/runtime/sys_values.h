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

// State of runtime services that the built-ins read and the commands set.
struct RuntimePhState {
  uint8_t BlByte;             // bl command
  int32_t DisplayFlag;        // di command
  uint8_t DisplayMode;        // dm command
  int32_t EncoderOffset;      // rot.p offset
  uint16_t Timers[10];        // unused: the user timers are APPL_UserTimers
  int32_t PowerState;
  int32_t Gesture;
  int32_t ShowBootScreen;     // the setup menu's "Bootup Displ"
  uint8_t Leds[16][4];        // the simulated LEDs; byte 0 is the blink mask (255 on, 0 off)
};
extern RuntimePhState RuntimePh;

// The LCD contrast table: twelve PWM values over the board temperature, kept in
// the configuration EEPROM, and the contrast curve screen that edits it.
#pragma once
#include <cstdint>

constexpr int CONTRAST_POINTS = 12;
constexpr int32_t CONTRAST_MAX_PWM = 4095;

struct ContrastTable {
  uint16_t pwm[CONTRAST_POINTS];
  int32_t changed;
  int16_t address;  // in the configuration EEPROM; negative: no loading or saving
};
extern ContrastTable CONTRAST_Table;
extern const int32_t CONTRAST_Temperatures[CONTRAST_POINTS];  // 0.1 degrees Celsius
extern const uint16_t CONTRAST_Defaults[CONTRAST_POINTS];

void CONTRAST_LoadTable();
void CONTRAST_SetDefaults();
int CONTRAST_SaveTable();
int32_t CONTRAST_PointBelow(int32_t temperature);
int32_t CONTRAST_NearestPoint(int32_t temperature);
int32_t CONTRAST_PointTemperature(int32_t index);
int32_t CONTRAST_PwmForTemperature(int32_t temperature);
int32_t CONTRAST_PwmAtNearestPoint(int32_t temperature);
void CONTRAST_SetPoint(int32_t temperature, int16_t pwm);
int32_t CONTRAST_IsChanged();

// One pass of the contrast curve screen. Flags: bits 0..1 start it afresh,
// bit 2 menu mode (F3 pages through the sub-pages). 1 to stay, 0 when left.
int SysMenu_ContrastScreen(int32_t flags);

// The table, its address and the screen's state back to program start (tests).
void CONTRAST_ResetModule();

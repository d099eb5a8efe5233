// System services of the simulated terminal's board: the 16 KB configuration
// EEPROM image, the real-time clock with its RAM registers and the calendar
// arithmetic, short sleeps and the services' start-up.
#pragma once
#include <cstdint>

#include "can/can_timebase.h"  // RTC_DateToMjd, RTC_MjdToDate

constexpr uint32_t EEP_SIZE = 0x4000;

uint8_t EEP_ReadByte(uint16_t address);
void EEP_WriteByte(uint16_t address, uint8_t value);
extern int32_t EEP_Changed;

// Configuration-memory status; nothing in the simulated terminal sets it.
struct ConfigMemoryStatus {
  uint8_t error_flag;
  uint8_t error_count;
  uint8_t bus_error;
  uint16_t bus_status;
};
extern ConfigMemoryStatus SYS_ConfigMemStatus;

struct RtcDateTime {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t hundredths;
  int32_t year;
  uint8_t month;
  uint8_t day;
  uint32_t read_tick;  // low word of the 40 kHz count at the last PC clock reading; 0 = never
};
extern RtcDateTime RTC_Now;

// Register 18 holds the restart marker ('o' before a reboot, 'e' at switch-on).
constexpr int RTC_RESET_MARKER_REGISTER = 18;
extern uint8_t RTC_Registers[256];
extern int32_t RTC_RegistersChanged;

int RTC_GetTime(int read);
int RTC_GetDate(int read);
int RTC_SetDateTime();
uint32_t RTC_GetUnixTime();
int32_t RTC_GetWeekday();
// Formats Unix seconds by a picture (null: "YYYY-MM-DD hh:mm:ss") into out of outSize bytes.
int RTC_FormatDateTime(const char* picture, uint32_t seconds, char* out, int outSize);
int RTC_WriteRegister(uint16_t index, uint8_t value);
int RTC_ReadRegisters(uint16_t index, uint8_t count, uint8_t* out);
void RTC_WriteResetMarker(uint8_t value);

// The PC's local clock; tests install their own reader.
struct PcDateTime {
  int32_t year, month, day, hour, minute, second, hundredths;
};
extern void (*RTC_ReadPcClock)(PcDateTime* now);

void SYS_Sleep1ms();
void SYS_Sleep10ms();
void SYS_WaitOneSecond();

void SYS_InitServices();
extern int32_t SYS_ServicesStarted;

// Back to program start (tests): no image, registers and clock cleared.
void SYS_ResetModule();


// The board's power information: present (the simulated terminal always has
// it) and the second flag, which a simulated loss of the supply sets.
struct PowerSupplyInfo {
  int32_t present;
  int32_t second;
};
extern PowerSupplyInfo SYS_PowerSupply;

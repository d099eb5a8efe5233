#include "devices/ph_w03.h"

#include "model/common_text.h"
#include "platform/clock.h"
#include "runtime/interp_state.h"

DevicePhState DevicePh;

int32_t SER_EvalFunction(uint8_t) {
  return Interp_IntResult(0);
}

uint8_t KEY_GetEncoderMode() { return DevicePh.EncoderMode; }

int RTC_GetDate(int, ScanDate* date) {
  if (date) *date = DevicePh.Date;
  return 1;
}

int RTC_GetTime(int, ScanTime* time) {
  if (time) *time = DevicePh.Time;
  return 1;
}

int RTC_GetWeekday() {
  // Sakamoto's method on the clock's date
  static constexpr int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = DevicePh.Date.Year, m = DevicePh.Date.Month, d = DevicePh.Date.Day;
  if (m < 1 || m > 12) return 0;
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

void TIM_UpdateTicks() { DevicePh.Ticks40k = Clock_Ticks40k(); }


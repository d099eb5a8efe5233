/*
 * Runs one tick as a fixed sequence: the free-running counters rise, the countdowns drop towards
 * zero, and then the application hook, the key scan and the protocol run, so these three see the
 * new values.
 */
#include "devices/tim_timebase.h"

#include "devices/key_matrix.h"
#include "display/lcd/lcd_driver.h"
#include "transfer/t3964r.h"

namespace {
template <typename T>
void DecrementIfNonZero(std::atomic<T>& v) {
  T cur = v.load();
  if (cur != 0) v.store(T(cur - 1));
}
}  // namespace

void (*TIM_ApplTickHook)() = nullptr;

void TIM_SystemTick() {
  TIM_Ticks16.fetch_add(1);
  TIM_Ticks8.fetch_add(1);
  TIM_Ticks32.fetch_add(1);
  TIM_UptimeTicks.fetch_add(1);
  if (LCD_Screen.blinkCountdown) --LCD_Screen.blinkCountdown;
  if (TIM_BlinkDivider == 0) {
    TIM_BlinkFlag = TIM_BlinkFlag.load() == 0 ? 1 : 0;
    TIM_BlinkDivider = 100;
    // KEY_SecCountdown drops only when the divider has run out, so it steps with the blink toggle.
    if (KEY_SecCountdown) --KEY_SecCountdown;
  } else {
    --TIM_BlinkDivider;
  }
  DecrementIfNonZero(TIM_AdcPollTimer);
  DecrementIfNonZero(TIM_MainLoopTimer);
  if (TIM_ApplTickHook) TIM_ApplTickHook();
  KEY_ScanMatrix();
  T3964R_Tick();
}

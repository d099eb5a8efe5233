/*
 * Checks the system tick, the 40 kHz count and the conversions and stopwatches built on them. Time
 * moves in two ways: Ticks advances the clock by 10 ms and runs the tick routine for each step,
 * while the Clock_Advance calls move the clock alone. Tick counters and countdowns therefore need
 * Ticks, and timestamps and stopwatches need only the clock. The last two tests cover a 16-bit
 * rotation and the yield to the windows.
 */
#include <cstring>

#include "devices_fixture.h"
#include "display/lcd/lcd_driver.h"
#include "runtime/appl_tick.h"
#include "shell/shell_helpers.h"
#include "transfer/t3964r.h"

using TimTest = DevicesTest;

TEST_F(TimTest, SixteenBitCounterWrapsAndDifferencesStayRight) {
  TIM_Ticks16 = 65530;
  uint16_t before = TIM_Ticks16;
  Ticks(10);
  EXPECT_EQ(TIM_Ticks16.load(), 4);
  // The subtraction is done in int and gives 4 - 65530 = -65526; the cast back to 16 bits turns
  // that into 10.
  EXPECT_EQ(uint16_t(TIM_Ticks16 - before), 10);
  EXPECT_EQ(TIM_GetTickCount(), 10u);
  EXPECT_EQ(TIM_GetTickCountSafe(), 10u);
  EXPECT_EQ(TIM_Ticks8.load(), 10);
}

TEST_F(TimTest, BlinkFlagAndSecondsCountdownStepEvery101Ticks) {
  TIM_Init();
  KEY_SecCountdown = 5;
  Ticks(1);
  EXPECT_EQ(TIM_BlinkFlag.load(), 1);
  EXPECT_EQ(KEY_SecCountdown, 4);
  Ticks(100);
  EXPECT_EQ(TIM_BlinkFlag.load(), 1);
  // The first tick after TIM_Init already steps, so the steps fall on ticks 1, 102 and 203.
  Ticks(1);  // tick 102
  EXPECT_EQ(TIM_BlinkFlag.load(), 0);
  EXPECT_EQ(KEY_SecCountdown, 3);
  Ticks(101);  // tick 203
  EXPECT_EQ(TIM_BlinkFlag.load(), 1);
}

TEST_F(TimTest, TickCountsDownAndCallsItsNeighbours) {
  TIM_AdcPollTimer = 2;
  TIM_MainLoopTimer = 1;
  LCD_Screen.blinkCountdown = 1;
  ApplTick.ticks_since_poll = 0;
  T3964R_Init(0);
  T3964R.qvz = 10;  // the 3964R acknowledge timer
  Ticks(3);
  // Three ticks exceed the starting values 2 and 1, so the countdowns must stop at 0 and not wrap.
  EXPECT_EQ(TIM_AdcPollTimer.load(), 0);
  EXPECT_EQ(TIM_MainLoopTimer.load(), 0);
  EXPECT_EQ(LCD_Screen.blinkCountdown, 0);
  EXPECT_EQ(ApplTick.ticks_since_poll, 3);  // the application's tick ran each time
  EXPECT_EQ(T3964R.qvz, 7);
  uint32_t up = TIM_GetUptimeTicks();
  TIM_Init();
  EXPECT_EQ(TIM_GetTickCount(), 0u);
  EXPECT_EQ(TIM_GetUptimeTicks(), up);  // never cleared
}

TEST_F(TimTest, FortyKilohertzCountCarriesOnPastTheWrapOfItsSource) {
  // Move the 32-bit source to 1000 ticks before its wrap.
  uint64_t now = Clock_Ticks40k();
  // The OR gives the last count before the low 32 bits wrap. One count lasts 25 µs, hence the
  // factor below.
  uint64_t target = (now | 0xFFFFFFFFull) - 1000;
  Clock_AdvanceMicros((target - now) * 25);
  uint64_t before;
  TIM_GetTicks64(&before);
  int64_t stampBefore = TIM_GetTimestamp(nullptr);
  Clock_AdvanceMicros(3000 * 25);  // across the wrap
  uint64_t after;
  TIM_GetTicks64(&after);
  EXPECT_EQ(after - before, 3000u);
  EXPECT_EQ(after >> 32, (before >> 32) + 1);
  EXPECT_EQ(TIM_GetTimestamp(nullptr) - stampBefore, 3000 * 25);
  // Only the low 32 bits are divided, so after the wrap this value starts again below 75.
  EXPECT_EQ(TIM_GetMilliseconds(), uint32_t(after) / 40);  // the 32-bit view stays
}

TEST_F(TimTest, ExtendTicks32PicksTheNearestWrap) {
  uint64_t c;
  TIM_GetTicks64(&c);
  int64_t t = int64_t(uint32_t(c));
  TIM_ExtendTicks32(&t);
  EXPECT_EQ(uint64_t(t), c);
  // Half a range ahead and half a range behind are equally near; the expected upper word, one less
  // than c's, places the count behind. This relies on c's low word being under 0x80000000, as the
  // addition would wrap otherwise.
  t = int64_t(uint32_t(c) + 0x80000000u);
  TIM_ExtendTicks32(&t);
  EXPECT_EQ(uint32_t(uint64_t(t) >> 32), uint32_t((c >> 32) - 1));
}

TEST_F(TimTest, TimestampsConvertBothWays) {
  TIM_BaseSeconds = 1700000000u;
  for (int64_t n : {int64_t(0), int64_t(1), int64_t(39999), int64_t(4294967295), int64_t(1) << 40}) {
    int64_t stamp, back;
    TIM_TicksToTimestamp(n, &stamp);
    EXPECT_EQ(stamp, 1700000000ll * 1000000 + n * 25);
    TIM_TimestampToTicks(stamp, &back);
    EXPECT_EQ(back, n);
    // Only the low 32 bits remain here: 1 << 40 gives 0.
    EXPECT_EQ(TIM_TimestampToTicks32(stamp), uint32_t(n));
  }
}

TEST_F(TimTest, StopwatchesAndTheHundredMicrosecondClock) {
  int32_t sw;
  TIM_StopwatchStart(&sw);
  EXPECT_EQ(TIM_GetTime100us(), 0u);  // first call sets the origin
  Clock_AdvanceMs(1234);
  EXPECT_EQ(TIM_StopwatchElapsed(&sw), 1234);
  EXPECT_EQ(TIM_GetTime100us(), 12340u);

  TIM_PerfFrequency = 1000;  // too coarse: stopwatches report 0, the 100 µs clock falls back to ticks
  TIM_StopwatchStart(&sw);
  EXPECT_EQ(sw, 0);
  Clock_AdvanceMs(50);
  EXPECT_EQ(TIM_StopwatchElapsed(&sw), 0);
  Ticks(3);
  // Three ticks of 10 ms make 300 units; the 50 ms added to the clock alone do not show.
  EXPECT_EQ(TIM_GetTime100us(), 300u);
}

TEST_F(TimTest, RotateRight16) {
  EXPECT_EQ(CPU_RotateRight16(0x0001, 1), 0x8000);
  EXPECT_EQ(CPU_RotateRight16(0x1234, 16), 0x1234);
  EXPECT_EQ(CPU_RotateRight16(0x1234, 0), 0x1234);
  EXPECT_EQ(CPU_RotateRight16(0x1234, 4), 0x4123);
}

TEST_F(TimTest, YieldKeepsFifteenCharactersOfItsLabelAndLetsTheWindowsWork) {
  // Static, because a lambda without a capture cannot reach an ordinary local variable.
  static int calls;
  calls = 0;
  SetWindowEventsHook([] { return ++calls, 0; });
  EXPECT_EQ(SYS_YieldToGui("a_rather_long_wait_label"), 0);
  EXPECT_STREQ(SYS_WaitLabel, "a_rather_long_w");
  SYS_YieldToGui(nullptr);
  EXPECT_STREQ(SYS_WaitLabel, "a_rather_long_w");
  EXPECT_EQ(calls, 2);
  SetWindowEventsHook(nullptr);
}

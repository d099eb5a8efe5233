#include "platform/clock.h"

#include <gtest/gtest.h>
#include <thread>

TEST(Clock, ManualModeMovesOnlyByHand) {
  Clock_SetManual(true);
  uint64_t t0 = Clock_Micros();
  EXPECT_EQ(Clock_Micros(), t0);
  Clock_AdvanceMs(10);
  EXPECT_EQ(Clock_Micros(), t0 + 10000);
  Clock_SleepMs(5000);  // takes no real time
  EXPECT_EQ(Clock_Micros(), t0 + 5010000);
  EXPECT_EQ(Clock_Ticks40k(), (t0 + 5010000) / 25);
  Clock_SetManual(false);
}

TEST(Clock, ManualStepMovesTheClockOnEveryReading) {
  Clock_SetManual(true);
  Clock_SetManualStep(100);
  const uint64_t t0 = Clock_Micros();
  EXPECT_EQ(Clock_Micros(), t0 + 100);
  EXPECT_EQ(Clock_Micros(), t0 + 200);
  Clock_SetManual(true);  // clears the step
  EXPECT_EQ(Clock_Micros(), Clock_Micros());
  Clock_SetManual(false);
}

// The benchmarks part real sleeps from work: only the calling thread's real
// sleeps count, not the manual clock's.
TEST(Clock, SleptTimeCountsRealSleepsOfTheCallingThread) {
  Clock_SetManual(false);
  const uint64_t before = Clock_SleptMicros();
  Clock_SleepMs(3);
  const uint64_t after = Clock_SleptMicros();
  EXPECT_GE(after - before, 3000u);
  std::thread other([] { Clock_SleepMs(20); });
  other.join();
  Clock_SetManual(true);
  Clock_SleepMs(1000);
  Clock_SetManual(false);
  EXPECT_EQ(Clock_SleptMicros(), after);
}

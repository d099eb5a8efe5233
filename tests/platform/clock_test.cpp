#include "platform/clock.h"

#include <gtest/gtest.h>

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

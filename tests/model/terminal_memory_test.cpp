#include "model/terminal_memory.h"

#include <gtest/gtest.h>

TEST(TerminalMemory, RegionsAreStableAndBoundsChecked) {
  TAddr a = TA_Region("test.a", 100);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a % 64, 0u);
  EXPECT_EQ(TA_Region("test.a", 100), a);
  EXPECT_EQ(TA_Region("test.a", 101), 0u);  // cannot grow
  uint8_t* p = static_cast<uint8_t*>(TA_ToPtr(a, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(TA_FromPtr(p + 7), a + 7);
  EXPECT_EQ(TA_ToPtr(0), nullptr);
  EXPECT_EQ(TA_ToPtr(TA_ARENA_SIZE - 4, 8), nullptr);
  EXPECT_EQ(TA_FromPtr(&a), 0u);  // host stack is not terminal memory
}

#include "model/terminal_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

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

// A new region reads as zero without the reservation touching its pages: large
// tables of which a start-up uses little must not be committed whole.
TEST(TerminalMemory, NewRegionIsZeroAndUncommitted) {
  constexpr uint32_t kSize = 4u << 20;
  uint8_t* before = TA_RegionPtr<uint8_t>("test.written", 4096);
  ASSERT_NE(before, nullptr);
  std::memset(before, 0xA5, 4096);
  uint8_t* p = TA_RegionPtr<uint8_t>("test.untouched", kSize);
  ASSERT_NE(p, nullptr);
  const long page = sysconf(_SC_PAGESIZE);
  uint8_t* first = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + page - 1) & ~uintptr_t(page - 1));
  const size_t pages = (kSize - size_t(first - p)) / size_t(page);
  std::vector<unsigned char> resident(pages);
  ASSERT_EQ(mincore(first, pages * size_t(page), resident.data()), 0);
  EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }), 0);
  for (uint32_t i = 0; i < kSize; i += 1021) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(p[kSize - 1], 0);
}

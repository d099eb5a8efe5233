#include "platform/zero_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

size_t PageSize() { return size_t(sysconf(_SC_PAGESIZE)); }

struct Mapping {
  explicit Mapping(size_t n) : size(n) {
    void* m = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
  }
  ~Mapping() {
    if (base) munmap(base, size);
  }
  bool Resident(size_t pageIndex) const {
    unsigned char v = 0;
    return mincore(base + pageIndex * PageSize(), PageSize(), &v) == 0 && (v & 1);
  }
  uint8_t* base;
  size_t size;
};

}  // namespace

// Written bytes anywhere in the block (its unaligned ends, pages in the middle,
// runs at the edges of the look-up chunks) end up zero, the bytes around the
// block stay, and pages nobody touched are not committed by the clear. Both
// ways of telling untouched pages: residency alone (no swap) and the page map.
class ZeroMemory : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Mem_AssumeSwapForTests(GetParam()); }
  void TearDown() override { Mem_AssumeSwapForTests(false); }
};
INSTANTIATE_TEST_SUITE_P(Swap, ZeroMemory, ::testing::Bool());

TEST_P(ZeroMemory, ClearsWrittenPagesOnlyAndKeepsTheSurroundings) {
  const size_t page = PageSize();
  const size_t pages = 4200;  // more than one chunk of 4096 pages (and of 512 page-map entries)
  Mapping m(pages * page);
  ASSERT_NE(m.base, nullptr);
  uint8_t* block = m.base + page + 100;  // unaligned start in page 1
  const size_t n = (pages - 3) * page + 50;  // unaligned end in page pages - 2
  std::memset(m.base + page, 0xEE, 100);    // before the block
  std::memset(block + n, 0xEE, 200);        // after the block
  const size_t written[] = {1, 2, 3, 511, 512, 513, 700, 1023, 1024, 4095, 4096, 4097, 4098, pages - 2};
  for (size_t w : written) std::memset(m.base + w * page + (w == 1 ? 100 : 0), 0x5A, w == 1 ? page - 100 : 64);
  std::memset(block, 0x5A, 10);  // the head
  std::memset(block + n - 10, 0x5A, 10);  // the tail

  Mem_ZeroBlock(block, n);

  const uint8_t* nonZero = std::find_if(block, block + n, [](uint8_t b) { return b != 0; });
  EXPECT_EQ(nonZero, block + n) << "offset " << (nonZero - block);
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(m.base[page + i], 0xEE);
  for (size_t i = 0; i < 200; ++i) ASSERT_EQ(block[n + i], 0xEE);
  // Reading above mapped every page; check residency on a fresh block instead.
  Mapping fresh(pages * page);
  ASSERT_NE(fresh.base, nullptr);
  fresh.base[5 * page] = 1;
  Mem_ZeroBlock(fresh.base, fresh.size);
  EXPECT_EQ(fresh.base[5 * page], 0);
  int resident = 0;
  for (size_t i = 0; i < pages; ++i) resident += fresh.Resident(i);
  EXPECT_LE(resident, 2);  // the written page (and at most a neighbour of a huge page)
}

TEST(ZeroMemoryPlain, SmallBlocksAndEmptyCalls) {
  std::vector<uint8_t> v(5000, 0x11);
  Mem_ZeroBlock(v.data() + 1, 4998);
  EXPECT_EQ(v.front(), 0x11);
  EXPECT_EQ(v.back(), 0x11);
  for (size_t i = 1; i < 4999; ++i) ASSERT_EQ(v[i], 0) << i;
  Mem_ZeroBlock(nullptr, 100);
  Mem_ZeroBlock(v.data(), 0);
  EXPECT_EQ(v.front(), 0x11);
}

#include "model/terminal_heap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/msg_log.h"

namespace {

std::vector<std::string> DrainLog() {
  std::vector<std::string> texts;
  char text[300];
  while (MsgQueue_Get(nullptr, nullptr, text, sizeof text)) texts.push_back(text);
  return texts;
}

bool LogHas(const std::vector<std::string>& log, const std::string& part) {
  for (const auto& t : log)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

class TerminalHeap : public ::testing::Test {
 protected:
  static constexpr uint32_t kSize = 1024;
  uint8_t* base = nullptr;

  void SetUp() override {
    MEM_ResetModule();
    base = TA_RegionPtr<uint8_t>("test.terminal_heap", 4 * kSize);
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(MEM_Init(base, base + kSize, 1), 1);
    DrainLog();
  }
  void TearDown() override { MEM_ResetModule(); }

  uint8_t* Alloc(uint32_t size) { return static_cast<uint8_t*>(MEM_Alloc(size)); }
  uint8_t* Top() { return base + kSize - MEM_HEADER_SIZE; }  // tail node
  const MEM_Node* NodeOfBlock(uint8_t* block) { return reinterpret_cast<const MEM_Node*>(block - MEM_HEADER_SIZE); }
};

TEST_F(TerminalHeap, AllocatesFromTheTop) {
  EXPECT_EQ(MEM_Avail(), kSize - 3 * MEM_HEADER_SIZE);  // 976

  uint8_t* a = Alloc(1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, Top() - 20 + 16);  // node of 20 bytes directly below the tail
  EXPECT_EQ(NodeOfBlock(a)->size, 20u);
  EXPECT_EQ(NodeOfBlock(a)->flag, 0);
  uint8_t* b = Alloc(100);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b + 100, a - MEM_HEADER_SIZE);  // one below the other
  EXPECT_EQ(MEM_NodeValid(a), 1);
  EXPECT_EQ(MEM_NodeValid(b), 1);
  EXPECT_EQ(MEM_Avail(), kSize - 3 * MEM_HEADER_SIZE - 20 - 116);

  // 32-bit links: terminal addresses of the neighbours
  EXPECT_EQ(NodeOfBlock(b)->prev, TA_FromPtr(a - MEM_HEADER_SIZE));
  EXPECT_EQ(NodeOfBlock(a)->prev, TA_FromPtr(Top()));
  EXPECT_EQ(NodeOfBlock(b)->next, TA_FromPtr(base));
}

TEST_F(TerminalHeap, FreedGapIsReused) {
  uint8_t* a = Alloc(64);
  uint8_t* b = Alloc(64);
  uint8_t* c = Alloc(64);
  ASSERT_TRUE(a && b && c);
  uint32_t avail = MEM_Avail();
  EXPECT_EQ(MEM_Free(a), 1);  // the upper one
  EXPECT_EQ(MEM_Avail(), avail);  // the gap at the top is smaller than the one below
  EXPECT_EQ(Alloc(64), a);
  EXPECT_EQ(MEM_Free(b), 1);
  uint8_t* small = Alloc(16);
  EXPECT_EQ(small, b + 64 - 16);  // top of the middle gap
  EXPECT_EQ(MEM_NodeValid(a), 1);
  EXPECT_EQ(MEM_NodeValid(c), 1);
  EXPECT_TRUE(DrainLog().empty());
}

TEST_F(TerminalHeap, DoubleFreeIsRefusedWithoutDamage) {
  uint8_t* a = Alloc(40);
  uint8_t* b = Alloc(40);
  uint8_t* c = Alloc(40);
  ASSERT_TRUE(a && b && c);
  ASSERT_EQ(MEM_Free(b), 1);
  uint32_t avail = MEM_Avail();
  EXPECT_EQ(MEM_Free(b), 0);
  EXPECT_TRUE(LogHas(DrainLog(), "Error: MEM_NodeValid: node("));
  EXPECT_EQ(MEM_Avail(), avail);
  EXPECT_EQ(MEM_NodeValid(a), 1);
  EXPECT_EQ(MEM_NodeValid(c), 1);
  EXPECT_EQ(Alloc(40), b);  // the gap is still there once

  // A stale copy of the links (a block freed, its header untouched) is refused too.
  MEM_Node saved = *NodeOfBlock(c);
  ASSERT_EQ(MEM_Free(c), 1);
  *reinterpret_cast<MEM_Node*>(c - MEM_HEADER_SIZE) = saved;
  EXPECT_EQ(MEM_Free(c), 0);
  EXPECT_TRUE(LogHas(DrainLog(), "doesnt point back"));
  EXPECT_EQ(MEM_NodeValid(a), 1);
  EXPECT_EQ(MEM_NodeValid(b), 1);
}

TEST_F(TerminalHeap, RefusesPointersItDoesNotOwn) {
  int local = 0;
  EXPECT_EQ(MEM_Free(nullptr), 0);
  EXPECT_EQ(MEM_Free(&local), 0);
  EXPECT_EQ(MEM_Free(base + 2 * kSize), 0);  // terminal memory, but outside the range
  EXPECT_TRUE(DrainLog().empty());           // outside: no message
  EXPECT_EQ(MEM_Free(base + MEM_HEADER_SIZE), 0);  // the head node
  EXPECT_EQ(MEM_Free(Top() + MEM_HEADER_SIZE), 0);  // the tail node
  EXPECT_EQ(MEM_Avail(), kSize - 3 * MEM_HEADER_SIZE);
}

TEST_F(TerminalHeap, ExactFitKeepsTheHeadIntact) {
  uint32_t all = MEM_Avail();
  uint8_t* a = Alloc(all);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, base + 2 * MEM_HEADER_SIZE);
  EXPECT_EQ(MEM_Avail(), 0u);
  EXPECT_EQ(Alloc(1), nullptr);
  EXPECT_TRUE(LogHas(DrainLog(), "Error: MEM_Alloc(20): reached last memory node, #2."));
  EXPECT_EQ(MEM_NodeValid(a), 1);
  EXPECT_EQ(MEM_Free(a), 1);
  EXPECT_EQ(MEM_Avail(), all);
}

TEST_F(TerminalHeap, RefusesSizesThatDoNotFitOrOverflow) {
  EXPECT_EQ(Alloc(2000), nullptr);
  EXPECT_TRUE(LogHas(DrainLog(), "reached last memory node"));
  EXPECT_EQ(Alloc(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(Alloc(0xFFFFFFF0u), nullptr);
  EXPECT_FALSE(DrainLog().empty());
  EXPECT_EQ(MEM_Avail(), kSize - 3 * MEM_HEADER_SIZE);
}

TEST_F(TerminalHeap, InitKeepsOrForgetsAllocations) {
  uint8_t* a = Alloc(32);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MEM_Init(base, base + kSize, 0), 1);  // same range: nothing changes
  EXPECT_EQ(MEM_NodeValid(a), 1);

  // A larger range that holds every allocation keeps them.
  EXPECT_EQ(MEM_Init(base, base + 2 * kSize, 0), 1);
  EXPECT_EQ(MEM_NodeValid(a), 1);
  uint8_t* b = Alloc(32);
  EXPECT_EQ(b, base + 2 * kSize - MEM_HEADER_SIZE - 32);  // below the new tail
  EXPECT_EQ(MEM_Free(a), 1);
  EXPECT_EQ(MEM_NodeValid(b), 1);

  // A range that cuts through an allocation starts empty instead of a broken chain.
  EXPECT_EQ(MEM_Init(base, base + kSize, 0), 1);
  EXPECT_EQ(MEM_NodeValid(b), 0);
  EXPECT_EQ(MEM_Avail(), kSize - 3 * MEM_HEADER_SIZE);

  // The reset flag forgets everything.
  uint8_t* c = Alloc(32);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(MEM_Init(base, base + kSize, 1), 1);
  EXPECT_EQ(MEM_NodeValid(c), 0);
  EXPECT_EQ(MEM_Avail(), kSize - 3 * MEM_HEADER_SIZE);

  // Moving an empty range gives a working heap.
  EXPECT_EQ(MEM_Init(base + kSize, base + 2 * kSize, 0), 1);
  EXPECT_EQ(MEM_Avail(), kSize - 3 * MEM_HEADER_SIZE);
  EXPECT_EQ(Alloc(8), base + 2 * kSize - MEM_HEADER_SIZE - 8);
  DrainLog();
}

TEST_F(TerminalHeap, NoRange) {
  EXPECT_EQ(MEM_Init(nullptr, nullptr, 1), 0);  // the application clear takes the range away
  EXPECT_EQ(Alloc(4), nullptr);
  EXPECT_TRUE(LogHas(DrainLog(), "Error: MEM_Alloc(4): no memory range available."));
  EXPECT_EQ(MEM_Avail(), 0u);
  EXPECT_EQ(MEM_Free(base + 100), 0);
  EXPECT_EQ(MEM_Init(base + 10, base + 10, 0), 0);
  EXPECT_EQ(MEM_Init(base, base + 24, 0), 0);  // no room for head and tail
  int host[64];
  EXPECT_EQ(MEM_Init(host, host + 64, 0), 0);  // not terminal memory
  DrainLog();
  EXPECT_EQ(MEM_Avail(), 0u);
}

}  // namespace

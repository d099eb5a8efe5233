/*
 * Exercises the script runtime's memory layer: the block heap, the stack's own blocks, the marks
 * of array blocks, the classes of addresses, variable slots, resets and error reports. The tests
 * call the runtime directly and then read its tables, globals and context, which is state that
 * successive calls within a test share. Many expectations are exact block counts or rely on a
 * freed block being handed out again, so the order of allocations and releases inside a test
 * matters.
 */
#include <cstring>
#include <vector>

#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script_fixture.h"

namespace {
using MemoryTest = ScriptTest;

// The heap is cut into blocks of 64 bytes, and the division rounds down, so an address inside a
// block gives that block's index: heap start + 130 gives 2.
int BlockIndex(TAddr a) { return int((a - Script_HeapAddr()) / 64); }

TEST_F(MemoryTest, AllocationRunsCarryLengthsOwnersAndZeroes) {
  // A request for zero bytes still takes a whole block, hence the size of 64 below.
  TAddr a = Script_HeapAlloc(0, 5);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(Script_HeapSizeAt(a), 64);
  // Dirties the block before it is freed, so that the zero check further down fails if the
  // allocator hands out old contents.
  std::memset(TA_ToPtr(a, 64), 0xAB, 64);
  Script_HeapFree(a);

  TAddr b = Script_HeapAlloc(65, 7);  // reuses the freed block first
  EXPECT_EQ(b, a);
  const uint8_t* p = static_cast<const uint8_t*>(TA_ToPtr(b, 128));
  for (int i = 0; i < 128; ++i) ASSERT_EQ(p[i], 0) << i;
  ScriptHeapBlock* t = Script_BlockTable();
  // Each block of a run stores how many blocks remain from itself to the end of the run, so 65
  // bytes give 2 and then 1. The owner is repeated in both blocks.
  EXPECT_EQ(t[BlockIndex(b)].runLength, 2);
  EXPECT_EQ(t[BlockIndex(b) + 1].runLength, 1);
  EXPECT_EQ(t[BlockIndex(b)].owner, 7);
  EXPECT_EQ(t[BlockIndex(b) + 1].owner, 7);
  EXPECT_EQ(Script_HeapSizeAt(b), 128);
  // The capacity is one byte less than the size. Size and capacity are both 0 for an address that
  // is not the start of an allocation, as the next two lines show for the inner block.
  EXPECT_EQ(Script_HeapCapacityAt(b), 127);
  EXPECT_EQ(Script_HeapSizeAt(b + 64), 0);
  EXPECT_EQ(Script_HeapCapacityAt(b + 64), 0);
  EXPECT_EQ(Script_UsedBlocks(), 2);
  EXPECT_EQ(*Script_HeapChangedFlag(), 1);
}

// One-block allocations of the stack come from its own blocks, which behave as
// heap blocks of one block each and leave the block table alone.
TEST_F(MemoryTest, StackTemporariesTakeTheStacksOwnBlocks) {
  // Kept as a base value, since the counter is compared only by how far it moves during this test.
  const uint32_t allocations = Script_HeapAllocCount();
  TAddr a = Script_HeapAlloc(8, SOWN_STACK);
  TAddr b = Script_HeapAlloc(64, SOWN_STACK);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(Script_HeapAllocCount(), allocations);
  EXPECT_EQ(Script_UsedBlocks(), 0);
  EXPECT_TRUE(Script_IsHeapAddress(a));
  EXPECT_TRUE(Script_IsValidPointer(a + 4));
  EXPECT_EQ(Script_MemoryKindOf(ctx(), a), SMK_HEAP);
  EXPECT_EQ(Script_HeapSizeAt(a), 64);
  EXPECT_EQ(Script_HeapCapacityAt(b), 63);
  // The size query wants the exact start of the block, while the search below accepts an address
  // inside it and leads a + 9 back to a.
  EXPECT_EQ(Script_HeapSizeAt(a + 8), 0);
  TAddr start = 0;
  int32_t size = 0, owner = 0;
  EXPECT_EQ(Script_HeapFindAllocation(a + 9, &start, &size, &owner), 1);
  EXPECT_EQ(start, a);
  EXPECT_EQ(size, 64);
  EXPECT_EQ(owner, SOWN_STACK);
  std::memset(TA_ToPtr(a, 64), 0xAB, 64);
  // Cleared first, so that SOWN_STACK afterwards can only have been written by the release.
  owner = 0;
  Script_HeapFree(a, &owner);
  EXPECT_EQ(owner, SOWN_STACK);
  EXPECT_EQ(Script_HeapSizeAt(a), 0);
  Script_HeapFree(a);  // a second release is ignored
  // The block of b is still held, so the one just freed is the one that comes back.
  EXPECT_EQ(Script_HeapAlloc(0, SOWN_STACK), a);  // taken again, zeroed
  const uint8_t* p = static_cast<const uint8_t*>(TA_ToPtr(a, 64));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0) << i;
  TAddr c = Script_HeapAlloc(65, SOWN_STACK);  // two blocks: from the block table
  EXPECT_EQ(Script_HeapSizeAt(c), 128);
  EXPECT_EQ(Script_UsedBlocks(), 2);
  // all taken: the block table serves
  std::vector<TAddr> taken;
  // The blocks of a and b are still held, so the last two of these requests find none left and go
  // to the block table. Together with the two blocks of c that makes 4 used blocks, and 3 counted
  // allocations: c and these two.
  for (int i = 0; i < SCRIPT_STACK_BLOCKS; ++i) taken.push_back(Script_HeapAlloc(8, SOWN_STACK));
  EXPECT_EQ(Script_UsedBlocks(), 4);
  EXPECT_EQ(Script_HeapAllocCount(), allocations + 3);
  for (TAddr t : taken) Script_HeapFree(t);
  Script_HeapFree(a);
  Script_HeapFree(b);
  Script_HeapFree(c);
  EXPECT_EQ(Script_UsedBlocks(), 0);
}

TEST_F(MemoryTest, FreeOnlyReleasesAllocationStarts) {
  // 192 bytes are exactly three blocks, which gives the releases below an inner block to aim at.
  TAddr a = Script_HeapAlloc(192, SOWN_NONE);
  int32_t owner = 0;
  Script_HeapFree(a + 8, &owner);       // inside a block
  Script_HeapFree(a + 64, &owner);      // inner block of the run
  Script_HeapFree(Script_CodeAddr());   // constants live in the code area
  Script_HeapFree(0);
  EXPECT_EQ(Script_HeapSizeAt(a), 192);
  EXPECT_EQ(Script_UsedBlocks(), 3);

  TAddr start = 0;
  int32_t size = 0;
  // Offset 74 lies in the second block of the run; the search still reports the start and the full
  // size of the run.
  EXPECT_EQ(Script_HeapFindAllocation(a + 64 + 10, &start, &size, &owner), 1);
  EXPECT_EQ(start, a);
  EXPECT_EQ(size, 192);
  EXPECT_EQ(owner, SOWN_NONE);

  Script_HeapFree(a, &owner);
  EXPECT_EQ(owner, SOWN_NONE);
  EXPECT_EQ(Script_UsedBlocks(), 0);
  // The three outputs are optional, so a caller that only wants to know whether an address is
  // allocated may pass null.
  EXPECT_EQ(Script_HeapFindAllocation(a, nullptr, nullptr, nullptr), 0);
}

// The decoded engine's marks of array blocks: a block's mark goes when the
// block is freed and when any run given out covers it, and a slot without a
// block never holds an address that falls on it.
TEST_F(MemoryTest, ArrayMarksGoWithTheirBlocks) {
  TAddr* marks = Script_ArrayMarks();
  // A slot without a mark must hold an address that belongs to a different slot. A lookup compares
  // the slot's content with the address asked for, so an empty slot that held an address of its
  // own would report a mark that nobody set.
  for (uint32_t s = 0; s < SCRIPT_ARRAY_MARKS * SCRIPT_ARRAY_MARK_STRIDE; s += SCRIPT_ARRAY_MARK_STRIDE)
    ASSERT_NE(Script_ArrayMarkSlot(marks[s]), s) << s;
  // Writes the mark by hand at the slot its address maps to; the heap only has to take it away
  // again.
  auto mark = [&](TAddr a) { marks[Script_ArrayMarkSlot(a)] = a; };
  // (read as the engine reads it: by the address masked)
  auto marked = [&](TAddr a) { return Script_ArrayMarkOf(marks, a) == a; };
  const TAddr a = Script_HeapAlloc(192, SOWN_NONE);
  mark(a);
  Script_HeapFree(a + 64);  // no allocation start: nothing freed
  EXPECT_TRUE(marked(a));
  Script_HeapFree(a);
  EXPECT_FALSE(marked(a));
  // marks left on the blocks of a freed run: a run over them takes them away
  mark(a);
  // These marks are set while the blocks are free, so only the next allocation can remove them.
  mark(a + 128);
  // 150 bytes round up to three blocks, so the run covers a + 128 as well, and both marks have to
  // go.
  const TAddr b = Script_HeapAlloc(150, SOWN_NONE);
  ASSERT_EQ(b, a);
  EXPECT_FALSE(marked(a));
  EXPECT_FALSE(marked(a + 128));
  // a block the run does not cover keeps its mark; a reset takes every mark
  const TAddr c = Script_HeapAlloc(64, SOWN_NONE);
  mark(c);
  EXPECT_TRUE(marked(c));
  Script_ResetRuntime();
  EXPECT_FALSE(marked(c));
  // The reset has to bring back the state checked at the start, with no slot holding an address of
  // its own.
  for (uint32_t s = 0; s < SCRIPT_ARRAY_MARKS * SCRIPT_ARRAY_MARK_STRIDE; s += SCRIPT_ARRAY_MARK_STRIDE)
    ASSERT_NE(Script_ArrayMarkSlot(marks[s]), s) << s;
}

TEST_F(MemoryTest, MultiBlockRunNeverUsesTheLastBlockButSingleBlocksMay) {
  // Fill all but the last two blocks, then free the one before them.
  TAddr big = Script_HeapAlloc(64 * (SCRIPT_HEAP_BLOCKS - 2), 1);
  // The big run leaves exactly two blocks free, which would be enough for 128 bytes by count
  // alone.
  ASSERT_NE(big, 0u);
  TAddr two = Script_HeapAlloc(128, 2);
  EXPECT_EQ(two, 0u);  // blocks 16382 and 16383 are free, but a run may not end on the last
  EXPECT_NE(Log().find("Script: Couldn't allocate 128 bytes !"), std::string::npos);
  TAddr one = Script_HeapAlloc(10, 3);
  TAddr last = Script_HeapAlloc(10, 3);
  ASSERT_NE(one, 0u);
  ASSERT_NE(last, 0u);
  EXPECT_EQ(BlockIndex(last), SCRIPT_HEAP_BLOCKS - 1);
  // With both single blocks taken the heap is full, so the free share is 0 and the peak equals the
  // whole block count.
  EXPECT_EQ(Script_FreeMemoryPercent(ctx()), 0);
  EXPECT_EQ(Script_PeakBlocks(), SCRIPT_HEAP_BLOCKS);
}

TEST_F(MemoryTest, FreeMemoryPercentTakesTheSmallerOfStackAndHeap) {
  EXPECT_EQ(Script_FreeMemoryPercent(ctx()), 99);  // 100 - 100/256 = 99, heap 100 clamped
  ctx()->depth = 128;
  // In whole numbers 129 * 100 / 256 is 50, which leaves 50; the heap is still empty, so the stack
  // decides.
  EXPECT_EQ(Script_FreeMemoryPercent(ctx()), 50);  // 100 - 129 * 100 / 256
  ctx()->depth = 0;
  // Takes 8192 of the 16384 blocks. The depth is back at 0, so now the heap is the smaller of the
  // two.
  Script_HeapAlloc(64 * 8192, 1);
  EXPECT_EQ(Script_FreeMemoryPercent(ctx()), 50);
}

TEST_F(MemoryTest, KindsAndValidityOfAddresses) {
  ScriptContext* c = ctx();
  TAddr heap = Script_HeapAlloc(10, 1);
  TAddr stack = TA_FromPtr(&c->stack[0]);
  // Makes entries 0 and 1 live. An entry takes 12 bytes, so stack + 12 is the second entry and
  // stack + 24 is already past the live part.
  c->depth = 2;
  // Kind and validity are separate answers: an address can lie in a known area and still not be a
  // valid pointer, as stack + 4 shows.
  struct Row {
    TAddr a;
    int kind;
    int valid;
  } rows[] = {
      {heap, SMK_HEAP, 1},
      {Script_CodeAddr() + 100, SMK_CODE, 1},
      {stack, SMK_STACK, 1},
      {stack + 12, SMK_STACK, 1},
      {stack + 4, SMK_STACK, 0},    // not on an entry
      {stack + 24, SMK_UNKNOWN, 0},  // above the depth
      {Script_GlobalsAddr() + 70, SMK_GLOBAL, 1},
      {Script_PointableAddr(), SMK_POINTABLE, 1},
      {TA_FromPtr(Script_ScratchText()), SMK_POINTABLE, 0},
      {Script_Canvas4FBAddr(), SMK_UNKNOWN, 0},
      {0, SMK_UNKNOWN, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Script_MemoryKindOf(c, r.a), r.kind) << r.a;
    EXPECT_EQ(Script_IsValidPointer(r.a), r.valid) << r.a;
  }
  EXPECT_STREQ(Script_MemoryKindName(5), "???");
  EXPECT_STREQ(Script_MemoryKindName(7), "pointable");
  EXPECT_STREQ(Script_MemoryKindName(9), "???");
  c->depth = 0;
}

TEST_F(MemoryTest, ReferenceTypeOfAddress) {
  ScriptVariable* g = Script_Globals();
  // Only the record at index 3 is set up, so the type found for addresses inside it comes from
  // this declaration.
  g[3].kind = SVK_SCALAR;
  g[3].value.type = STC_INT;
  TAddr rec = Script_GlobalsAddr() + 3 * sizeof(ScriptVariable);
  // The very start of a record gives a bare pointer type, while offsets 4 and 20 inside it give a
  // reference to the variable's own type.
  EXPECT_EQ(Script_ReferenceTypeOfAddress(rec, STC_INT | ST_PTR), ST_PTR);
  EXPECT_EQ(Script_ReferenceTypeOfAddress(rec + 4, STC_INT | ST_PTR), STC_INT | ST_REF);
  EXPECT_EQ(Script_ReferenceTypeOfAddress(rec + 20, STC_INT | ST_PTR), STC_INT | ST_REF);
  // An address in the code area gets ST_CODE in addition; one in the heap takes the type from the
  // pointer passed in and gets no such flag.
  EXPECT_EQ(Script_ReferenceTypeOfAddress(Script_CodeAddr() + 8, STC_FLOAT | ST_PTR), STC_FLOAT | ST_REF | ST_CODE);
  EXPECT_EQ(Script_ReferenceTypeOfAddress(Script_HeapAddr() + 64, STC_FLOAT | ST_PTR), STC_FLOAT | ST_REF);
  TAddr pm = Script_PointableAddr();
  EXPECT_EQ(Script_ReferenceTypeOfAddress(pm + 24, STC_INT), ST_PTR);
  EXPECT_EQ(Script_ReferenceTypeOfAddress(pm + 72 + 20, STC_INT), 0x422u);
  // The scratch text counts as pointable by its kind, yet no reference type is found for it, and
  // the result is 0.
  EXPECT_EQ(Script_ReferenceTypeOfAddress(TA_FromPtr(Script_ScratchText()), STC_INT), 0u);
}

// A slot number with bit 0x8000 set addresses the stack relative to the frame base, its low 15
// bits read as a signed offset; without that bit it is the index of a global.
TEST_F(MemoryTest, VariableSlots) {
  ScriptContext* c = ctx();
  EXPECT_EQ(Script_ResolveVariableSlot(c, 5), &Script_Globals()[5].value);
  c->depth = 4;
  c->run.frameBase = 2;
  // Frame base 2 plus offset 1 gives entry 3, the last one below the depth of 4.
  EXPECT_EQ(Script_ResolveVariableSlot(c, 0x8000 | 1), &c->stack[3].v);
  EXPECT_EQ(Script_ResolveVariableSlot(c, 0x8000 | 0x7FFE), &c->stack[0].v);  // -2
  EXPECT_EQ(host()->errorCode, 0);
  // 2 - 3 lies below the stack. The caller still gets a usable slot, the scratch variable, and
  // learns of the failure only through the error code.
  EXPECT_EQ(Script_ResolveVariableSlot(c, 0x8000 | 0x7FFD), &Script_ScratchVariable()->value);  // -3
  EXPECT_EQ(host()->errorCode, 101);
  // The first error stays in place until it is cleared, so without this the next check would still
  // read 101.
  host()->errorCode = 0;
  // 2 + 2 equals the depth, so the entry is not live.
  Script_ResolveVariableSlot(c, 0x8000 | 2);
  EXPECT_EQ(host()->errorCode, 100);
  host()->errorCode = 0;
  Script_ResolveVariableSlot(c, 600);
  EXPECT_EQ(host()->errorCode, 90);
  c->depth = 0;
  c->run.frameBase = 0;
}

// Defines a global with a heap string and the given attributes.
static void DefineString(int index, const char* name, const char* text, int attributes) {
  ScriptVariable& r = Script_Globals()[index];
  std::strcpy(r.name, name);
  r.kind = SVK_SCALAR;
  r.attributes = attributes;
  // The index is passed as the owner of the text's heap block, which ties the block to this
  // variable.
  Script_SetString(&r.value, text, 0, index);
}

TEST_F(MemoryTest, NoinitGlobalsSurviveAResetWhileTheMarkerHolds) {
  DefineString(1, "a", "lost", 0);
  DefineString(4, "keep1", "first", SVA_NOINIT);
  DefineString(9, "keep2", "second", SVA_NOINIT);
  // 100 bytes need two blocks, so this comes from the block table even though the stack owns it,
  // and it would show in the block count if it stayed.
  TAddr temp = Script_HeapAlloc(100, SOWN_STACK);
  ASSERT_NE(temp, 0u);
  Script_SetPersistenceMarker(SCRIPT_MARKER_VALID);
  Script_ResetRuntime();
  ScriptVariable* g = Script_Globals();
  // The survivors move down to the front in their old order, 4 to 0 and 9 to 1, so an index taken
  // before a reset no longer names the same variable.
  EXPECT_STREQ(g[0].name, "keep1");
  EXPECT_STREQ(Script_TextOf(&g[0].value), "first");
  EXPECT_STREQ(g[1].name, "keep2");
  EXPECT_STREQ(Script_TextOf(&g[1].value), "second");
  EXPECT_EQ(g[2].name[0], 0);
  EXPECT_EQ(g[4].name[0], 0);
  EXPECT_EQ(g[0].binding, -1);
  EXPECT_EQ(Script_HeapSizeAt(temp), 0);  // stack temporaries released
  // One block for each surviving string; the block of "lost" and the temporary's two are gone.
  EXPECT_EQ(Script_UsedBlocks(), 2);

  Script_SetPersistenceMarker(SCRIPT_MARKER_INVALID);  // an application was loaded
  Script_ResetRuntime();
  EXPECT_EQ(g[0].name[0], 0);
  EXPECT_EQ(Script_UsedBlocks(), 0);
}

TEST_F(MemoryTest, ClearGlobalsZeroesNumbersAndFreesTheRest) {
  ScriptVariable* g = Script_Globals();
  std::strcpy(g[0].name, "n");
  g[0].kind = SVK_SCALAR;
  Script_SetInt(&g[0].value, 42);
  DefineString(1, "s", "text", 0);
  DefineString(2, "kept", "text", SVA_NOINIT);
  Script_SetPersistenceMarker(SCRIPT_MARKER_VALID);
  Script_ClearGlobals();
  // A number keeps its type and only loses its value, whereas a string gives up its type together
  // with its text.
  EXPECT_EQ(g[0].value.type, STC_INT);
  EXPECT_EQ(g[0].value.value, 0u);
  EXPECT_EQ(g[1].value.type, 0u);
  EXPECT_STREQ(Script_TextOf(&g[2].value), "text");
}

TEST_F(MemoryTest, ClearStackFreesOwnedValues) {
  ScriptContext* c = ctx();
  // Entry 0 owns memory and entry 1 is a plain number, so the clearing meets both sorts of value.
  Script_SetString(&c->stack[0].v, "abc", 0, SOWN_STACK);
  Script_SetInt(&c->stack[1].v, 5);
  c->depth = 2;
  c->run.frameBase = 1;
  Script_ClearStack(c);
  EXPECT_EQ(c->depth, 0u);
  EXPECT_EQ(c->run.frameBase, 0);
  EXPECT_EQ(c->stack[0].v.type, 0u);
  EXPECT_EQ(Script_UsedBlocks(), 0);
}

TEST_F(MemoryTest, FirstErrorIsKeptWithItsLine) {
  ScriptContext* c = ctx();
  c->currentLine = 12;
  // The text is cut at the first line end, so "rest" reaches neither the context nor the log. The
  // code is handed back for the caller to return.
  EXPECT_EQ(Script_ErrorWithText(c, 19, "nosuchmember\r\nrest"), 19);
  c->currentLine = 13;
  // Raised on a later line, this changes neither code, line nor text, and it adds nothing to the
  // log.
  Script_Error(c, 2);
  EXPECT_EQ(host()->errorCode, 19);
  EXPECT_EQ(host()->errorLine, 12);
  EXPECT_EQ(c->errorLine, 12);
  EXPECT_STREQ(c->errorText, "nosuchmember");
  EXPECT_EQ(Log(), "Script: unknown component near line 12 / nosuchmember\n");
  // The number passed in is printed as it is, and the message appears although a script error is
  // already held.
  Script_InternalError("Pointer type conflict", 28697);
  EXPECT_EQ(Log(), "Pointer type conflict in CLI_SCRIPT, line 28697\n");
  Script_ReportError(52, 7);
  // The code is also stored in the table entry of the line, where it can be found per line.
  EXPECT_EQ(Script_LineTable()[7].errorCode, 52);
  EXPECT_EQ(Log(), "Script: name too long near line 7\n");
}

TEST_F(MemoryTest, LineMarksIgnoreLinesOutOfRange) {
  Script_MarkLineHasCode(3);
  Script_SetLineFlags(3, 4);
  // Numbers outside the table, above it or negative, have to be dropped without a write.
  Script_MarkLineHasCode(10000);
  Script_SetLineFlags(-1, 4);
  EXPECT_EQ(Script_LineTable()[3].codeMarks, 1u);
  EXPECT_EQ(Script_LineTable()[3].flags, 4u);
  int32_t v = 50;
  Script_Clamp(&v, 0, 20);
  EXPECT_EQ(v, 20);
}
}  // namespace

// The terminal heap: a first-fit allocator inside one fixed range of the
// terminal's memory, used by the icon storage. Nodes form a doubly linked chain
// with 32-bit terminal addresses as links, framed by a head node at the range
// start and a tail node in the last 16 bytes; blocks are taken from the top.
// Every failure is a null or 0 result with a message in the log.
#pragma once
#include <cstdint>

#include "model/terminal_memory.h"

// Node header in front of every block (the terminal constant sizeof_alloc_block).
struct MEM_Node {
  TAddr next;     // neighbour at the next lower address, 0 at the head
  TAddr prev;     // neighbour at the next higher address, 0 at the tail
  uint32_t size;  // bytes of the node, header included, a multiple of 4
  uint8_t flag;   // 0 when allocated
  uint8_t reserved[3];
};
static_assert(sizeof(MEM_Node) == 16, "heap node header is 16 bytes");
constexpr uint32_t MEM_HEADER_SIZE = sizeof(MEM_Node);

// Sets the range [start, end), which must lie in the terminal's memory. Without
// resetFlag the allocations of the old range are kept when all of them lie inside
// the new one; the same range again changes nothing. Returns 0 and leaves no range
// when start is not below end or the range is too small for the two frame nodes.
int MEM_Init(void* start, void* end, int resetFlag);
// Block of size bytes from the highest gap that fits, or null.
void* MEM_Alloc(uint32_t size);
// Unlinks the block's node after checking its links; 0 for a null pointer, no
// range, a pointer outside the range or a node that is not in the chain
// (a block freed twice, for example).
int MEM_Free(void* block);
// 1 when the node of the block is linked both ways into the chain.
int MEM_NodeValid(const void* block);
// Largest block that one more allocation could get; 0 when none or no range.
uint32_t MEM_Avail();
// 1 while a range is set.
int MEM_HasRange();
// The range [low, high) as terminal addresses; both 0 without a range.
void MEM_GetRange(TAddr* low, TAddr* high);
// Forgets the range (program start, tests).
void MEM_ResetModule();

/*
 * Hands out, releases and classifies the script's memory, which lies in one named arena region
 * whose addresses stay fixed over resets. Heap allocations are runs of 64-byte blocks described by
 * the block table, while one-block stack temporaries first try a free list of their own behind the
 * heap. Freeing, size queries and classification start from a bare address and work back to the
 * area and block holding it. The array marks live outside the arena and must be forgotten when
 * heap blocks change hands. Script_ResetRuntime restores a start state, with the persistence
 * marker deciding whether noinit globals survive.
 */
#include "script/cli_script_memory.h"

#include <cstddef>
#include <cstring>

#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "base/code_pages.h"
#include "base/common_text.h"
#include "script/cli_script_calls.h"
#include "script/cli_script_context.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "base/msg_log.h"

namespace {
// The member order matters: the stack's blocks must follow the heap without a gap, because
// Script_IsHeapAddress tests both as one range and Script_HeapSizeAt tells them apart by offset
// alone.
struct ScriptMemory {
  ScriptVariable globals[SCRIPT_MAX_GLOBALS];
  TAddr typeTable[SCRIPT_TYPE_TABLE_SIZE];
  alignas(16) uint8_t code[SCRIPT_CODE_SIZE];
  alignas(16) uint8_t pointable[SCRIPT_POINTABLE_SIZE];
  uint8_t canvas4fb[SCRIPT_CANVAS4FB_SIZE];  // directly behind the pointable area
  alignas(64) uint8_t heap[SCRIPT_HEAP_SIZE];
  ScriptStackBlocks stack;  // directly behind the heap
  ScriptHeapBlock blocks[SCRIPT_HEAP_BLOCKS];
  int32_t nextFit;
  int32_t usedBlocks;  // kept in step with the block table
  int32_t peakBlocks;
  uint32_t marker;
  int32_t heapChanged;
  alignas(16) uint8_t persistArray[SCRIPT_PERSIST_ARRAY_SIZE];
  ScriptVariable scratch;
  double scratchDouble;
  char scratchText[80];
  ScriptLineInfo lines[SCRIPT_MAX_LINES];
  ScriptContext context;
};

ScriptMemory* Mem() {
  // Address of a named region of the arena: fixed for the process, kept over resets.
  static ScriptMemory* m = TA_RegionPtr<ScriptMemory>("script.memory");
  return m;
}

// Comparing the difference with the size avoids computing an end address that could overflow.
// Address 0 is in no range.
bool InRange(TAddr a, const void* start, uint32_t size) {
  TAddr s = TA_FromPtr(start);
  return a != 0 && s != 0 && a >= s && a - s < size;
}

ScriptHost g_host;
uint32_t g_allocCount;

// (slot: the table's word, see Script_ArrayMarkSlot)
constexpr TAddr NoMark(uint32_t slot) {
  // The first slot gets 64, which belongs to the second slot, and the last slot wraps round to 0,
  // which belongs to the first. Neither can match an address looked up in its own slot.
  return (slot / SCRIPT_ARRAY_MARK_STRIDE + 1) % SCRIPT_ARRAY_MARKS * SCRIPT_BLOCK_SIZE;
}
struct ArrayMarks {
  TAddr at[SCRIPT_ARRAY_MARKS * SCRIPT_ARRAY_MARK_STRIDE];
  constexpr ArrayMarks() : at() {
    for (uint32_t s = 0; s < SCRIPT_ARRAY_MARKS * SCRIPT_ARRAY_MARK_STRIDE; s += SCRIPT_ARRAY_MARK_STRIDE)
      at[s] = NoMark(s);
  }
};
ArrayMarks g_arrayMarks;
// Forgets the marks of the n blocks from a on.
void ForgetArrays(TAddr a, int n) {
  // Neighbouring blocks use neighbouring slots, so after SCRIPT_ARRAY_MARKS blocks each slot has
  // been visited and a longer run needs no more steps. A slot is cleared even if it marks another
  // block with the same number modulo 1024; that block merely loses its mark.
  for (int j = 0; j < n && j < SCRIPT_ARRAY_MARKS; ++j) {
    const uint32_t s = Script_ArrayMarkSlot(a + TAddr(j) * SCRIPT_BLOCK_SIZE);
    g_arrayMarks.at[s] = NoMark(s);
  }
}

void ResetStackBlocks() {
  ScriptMemory* m = Mem();
  // Filled in descending order because blocks are popped from the end: free[255] is 0, so block 0
  // is given out first.
  for (int i = 0; i < SCRIPT_STACK_BLOCKS; ++i) m->stack.free[i] = int16_t(SCRIPT_STACK_BLOCKS - 1 - i);
  m->stack.freeCount = SCRIPT_STACK_BLOCKS;
  std::memset(m->stack.used, 0, sizeof m->stack.used);
}

// Where the stack's blocks are: fixed for the process.
TAddr StackBlocksAddr() {
  static const TAddr blocks = TA_FromPtr(Mem()->stack.block);
  return blocks;
}

// The stack block starting at the address, -1 for any other address.
int StackBlockAt(TAddr a) {
  // An address below the blocks wraps to a large unsigned offset, so the one comparison rejects
  // both sides.
  const uint32_t off = a - StackBlocksAddr();
  if (off >= sizeof Mem()->stack.block) return -1;
  return off % SCRIPT_BLOCK_SIZE == 0 ? int(off / SCRIPT_BLOCK_SIZE) : -1;
}

}  // namespace

ScriptStackBlocks* Script_StackBlocks() { return &Mem()->stack; }
TAddr* Script_ArrayMarks() { return g_arrayMarks.at; }

// Pops an index, flags the block as used and zeroes it. The used flag is what Script_HeapFree and
// the size queries go by, so it must change together with the free list.
TAddr Script_TakeStackBlock() {
  ScriptMemory* m = Mem();
  if (m->stack.freeCount <= 0) return 0;
  int b = m->stack.free[--m->stack.freeCount];
  m->stack.used[b] = 1;
  std::memset(m->stack.block[b], 0, SCRIPT_BLOCK_SIZE);
  return StackBlocksAddr() + TAddr(b) * SCRIPT_BLOCK_SIZE;
}

ScriptHost* Script_Host() {
  // The host object lies outside the arena and starts without a context. The first call links the
  // two in both directions, so code that needs the context should come through here.
  if (!g_host.context) {
    g_host.context = &Mem()->context;
    Mem()->context.host = &g_host;
  }
  return &g_host;
}
ScriptContext* Script_HostContext() { return Script_Host()->context; }
uint32_t g_scriptLineStamp;
ScriptLineInfo* Script_LineTable() {
  // The table is returned writable, so each call counts as a possible change, even if the caller
  // only reads.
  ++g_scriptLineStamp;  // (handed out for any change)
  return Mem()->lines;
}
// The same writable table without raising the stamp: writes made through this pointer go unnoticed
// by anything that compares stamps.
ScriptLineInfo* Script_RunLineTable() { return Mem()->lines; }
const ScriptLineInfo* Script_LineTableView() { return Mem()->lines; }

ScriptVariable* Script_Globals() { return Mem()->globals; }
TAddr Script_GlobalsAddr() { return TA_FromPtr(Mem()->globals); }
TAddr* Script_TypeTable() { return Mem()->typeTable; }
uint8_t* Script_CodeArea() { return Mem()->code; }
TAddr Script_CodeAddr() { return TA_FromPtr(Mem()->code); }
TAddr Script_PointableAddr() { return TA_FromPtr(Mem()->pointable); }
TAddr Script_Canvas4FBAddr() { return TA_FromPtr(Mem()->canvas4fb); }
TAddr Script_HeapAddr() { return TA_FromPtr(Mem()->heap); }
TAddr Script_PersistArrayAddr() { return TA_FromPtr(Mem()->persistArray); }
ScriptHeapBlock* Script_BlockTable() { return Mem()->blocks; }
ScriptVariable* Script_ScratchVariable() { return &Mem()->scratch; }
double* Script_ScratchDouble() { return &Mem()->scratchDouble; }
char* Script_ScratchText() { return Mem()->scratchText; }
uint32_t Script_PersistenceMarker() { return Mem()->marker; }
void Script_SetPersistenceMarker(uint32_t marker) { Mem()->marker = marker; }
int32_t* Script_HeapChangedFlag() { return &Mem()->heapChanged; }
int32_t Script_PeakBlocks() { return Mem()->peakBlocks; }
int32_t Script_UsedBlocks() { return Mem()->usedBlocks; }
uint32_t Script_HeapAllocCount() { return g_allocCount; }

// The stack's own blocks count as heap: a temporary is a heap value wherever it goes.
int Script_IsHeapAddress(TAddr a) { return InRange(a, Mem()->heap, SCRIPT_HEAP_SIZE + sizeof Mem()->stack.block); }
int Script_IsCodeAddress(TAddr a) { return InRange(a, Mem()->code, SCRIPT_CODE_SIZE); }
int Script_IsHeapOrCodeAddress(TAddr a) { return Script_IsHeapAddress(a) || Script_IsCodeAddress(a); }

// ---- heap ------------------------------------------------------------------

void Script_CountUsedBlocks() {
  // Counts nothing itself: TakeRun and Script_HeapFree keep usedBlocks current, and this only
  // raises the peak to it.
  ScriptMemory* m = Mem();
  if (m->usedBlocks > m->peakBlocks) m->peakBlocks = m->usedBlocks;
}

static void TakeRun(int b, int n, int32_t owner) {
  ScriptMemory* m = Mem();
  // Each block stores how many blocks of the run remain from it on: a run of three holds 3, 2, 1,
  // and 0 means free. A predecessor holding 2 or more therefore continues into the next block,
  // which is how allocation starts are recognised elsewhere.
  for (int j = 0; j < n; ++j) {
    m->blocks[b + j].runLength = n - j;
    m->blocks[b + j].owner = owner;
  }
  m->usedBlocks += n;
}

// Next-fit search for a run of free blocks, starting where the last allocation ended or the last
// heap run was freed. The memory comes back zeroed; 0 is returned, after a log message, when no
// run is found or the size is negative.
TAddr Script_HeapAlloc(int32_t size, int32_t owner) {
  ScriptMemory* m = Mem();
  // Small temporaries skip the search. Once the stack's own blocks are used up they fall through
  // to the heap, keeping SOWN_STACK as owner so that a reset can find them.
  if (owner == SOWN_STACK && size >= 0 && uint32_t(size) <= SCRIPT_BLOCK_SIZE)
    if (TAddr a = Script_TakeStackBlock()) return a;
  // Rounds up to whole blocks: 64 bytes need one, 65 need two. The sum is taken in 64 bits because
  // a size near the int32_t maximum would overflow when 63 is added.
  int64_t n = size < 0 ? -1 : (int64_t(size) + 63) / 64;
  int found = -1;
  if (n >= 0 && n <= 1) {
    // nextFit can equal SCRIPT_HEAP_BLOCKS after an allocation that ended at the last block; the
    // modulo brings it back to 0.
    int b = m->nextFit % SCRIPT_HEAP_BLOCKS;
    if (b < 0) b += SCRIPT_HEAP_BLOCKS;
    for (int i = 0; i < SCRIPT_HEAP_BLOCKS - 1; ++i, b = (b + 1) % SCRIPT_HEAP_BLOCKS)
      if (m->blocks[b].runLength == 0) { found = b; break; }
    // A request for 0 bytes also takes one block, so it gets an address of its own.
    n = 1;
  } else if (n >= 2 && n < SCRIPT_HEAP_BLOCKS) {
    int b = m->nextFit % SCRIPT_HEAP_BLOCKS;
    if (b < 0) b += SCRIPT_HEAP_BLOCKS;
    for (int examined = 0; examined < SCRIPT_HEAP_BLOCKS;) {
      // A run must be contiguous and cannot wrap past the end, so the search goes on from block 0.
      // The examined count, not the position, ends the loop.
      if (b + n > SCRIPT_HEAP_BLOCKS) b = 0;
      if (m->blocks[b].runLength != 0 || b + n >= SCRIPT_HEAP_BLOCKS) {
        ++b;
        ++examined;
        continue;
      }
      int j = 1;
      while (j < n && m->blocks[b + j].runLength == 0) ++j;
      if (j == n) {
        found = b;
        break;
      }
      b += j + 1;  // the taken block at b + j cannot be part of a free run
      examined += j + 1;
    }
  }
  if (found < 0) {
    LogPrintf(MSG_LEVEL_ERROR, "Script: Couldn't allocate %d bytes !", int(size));
    return 0;
  }
  TakeRun(found, int(n), owner);
  // The slots may still hold marks of what lay here before, and a stale mark would make the new
  // contents pass for an array.
  ForgetArrays(TA_FromPtr(m->heap + size_t(found) * SCRIPT_BLOCK_SIZE), int(n));
  ++g_allocCount;
  m->nextFit = found + int(n);
  std::memset(m->heap + size_t(found) * SCRIPT_BLOCK_SIZE, 0, size_t(n) * SCRIPT_BLOCK_SIZE);
  m->heapChanged = 1;
  Script_CountUsedBlocks();
  return TA_FromPtr(m->heap + size_t(found) * SCRIPT_BLOCK_SIZE);
}

static int BlockOf(TAddr a) { return int((a - Script_HeapAddr()) / SCRIPT_BLOCK_SIZE); }

// Releases a block of the stack's own or a whole heap run. Any address that is not the start of a
// live allocation is ignored, and ownerOut is then left untouched.
void Script_HeapFree(TAddr address, int32_t* ownerOut) {
  const int sb = StackBlockAt(address);
  if (sb >= 0) {
    ScriptMemory* m = Mem();
    // A second free of the same block stops here. Otherwise its index would be on the free list
    // twice and two temporaries would share the block.
    if (!m->stack.used[sb] || m->stack.freeCount >= SCRIPT_STACK_BLOCKS) return;
    if (ownerOut) *ownerOut = SOWN_STACK;
    m->stack.used[sb] = 0;
    m->stack.free[m->stack.freeCount++] = int16_t(sb);
    return;
  }
  // Only an allocation start is released: the inner block of a run would split it.
  if (Script_HeapSizeAt(address) <= 0) return;
  ScriptMemory* m = Mem();
  int b = BlockOf(address);
  // Read before the loop below sets the owner to 0.
  if (ownerOut) *ownerOut = m->blocks[b].owner;
  int n = m->blocks[b].runLength;
  // Keeps the loop inside the block table should the stored run length reach past its end.
  if (n > SCRIPT_HEAP_BLOCKS - b) n = SCRIPT_HEAP_BLOCKS - b;
  if (n <= 0) return;
  ForgetArrays(address, n);
  for (int j = 0; j < n; ++j) {
    if (m->blocks[b + j].runLength != 0) --m->usedBlocks;
    m->blocks[b + j].runLength = 0;
    m->blocks[b + j].owner = 0;
  }
  // The next search begins at the hole just made, so freed space is reused early.
  m->nextFit = b;
  m->heapChanged = 1;
}

// Unlike Script_HeapSizeAt, this accepts an address anywhere inside an allocation and finds its
// start. The outputs are optional and are not written when 0 is returned for an address outside
// the heap or in a free block.
int Script_HeapFindAllocation(TAddr address, TAddr* startOut, int32_t* sizeOut, int32_t* ownerOut) {
  if (!Script_IsHeapAddress(address)) return 0;
  ScriptMemory* m = Mem();
  if (!InRange(address, m->heap, SCRIPT_HEAP_SIZE)) {
    // Rounds down to the start of the 64-byte block; a stack temporary never spans more than one.
    const TAddr start = address - (address - TA_FromPtr(m->stack.block)) % SCRIPT_BLOCK_SIZE;
    if (!m->stack.used[StackBlockAt(start)]) return 0;
    if (startOut) *startOut = start;
    if (sizeOut) *sizeOut = int32_t(SCRIPT_BLOCK_SIZE);
    if (ownerOut) *ownerOut = SOWN_STACK;
    return 1;
  }
  int b = BlockOf(address);
  // From here the walk goes back while the predecessor's run continues. In a run holding 3, 2, 1,
  // an address in the third block passes the 2 and the 3 and stops at the first block, since the
  // block before that is free or ends another run with 1.
  if (m->blocks[b].runLength <= 0) return 0;
  while (b > 0 && m->blocks[b - 1].runLength >= 2) --b;
  TAddr start = Script_HeapAddr() + TAddr(b) * SCRIPT_BLOCK_SIZE;
  int32_t size = m->blocks[b].runLength * int32_t(SCRIPT_BLOCK_SIZE);
  if (startOut) *startOut = start;
  if (sizeOut) *sizeOut = size;
  if (ownerOut) *ownerOut = m->blocks[b].owner;
  return address >= start && address - start < uint32_t(size);
}

// Size in bytes of the allocation that starts exactly at the address, a multiple of 64. Null,
// unaligned addresses, free blocks and the inner blocks of a run give 0, which is how
// Script_HeapFree rejects them.
int32_t Script_HeapSizeAt(TAddr address) {
  static_assert(offsetof(ScriptMemory, stack) == offsetof(ScriptMemory, heap) + SCRIPT_HEAP_SIZE &&
                SCRIPT_HEAP_SIZE % SCRIPT_BLOCK_SIZE == 0);
  ScriptMemory* const m = Mem();
  static const TAddr heap = Script_HeapAddr();  // fixed for the process, as the stack's blocks
  const uint32_t offset = address - heap;
  if (!address || offset % SCRIPT_BLOCK_SIZE != 0) return 0;
  if (offset >= SCRIPT_HEAP_SIZE) {  // a block of the stack's own, directly behind the heap
    const uint32_t sb = (offset - SCRIPT_HEAP_SIZE) / SCRIPT_BLOCK_SIZE;
    return sb < SCRIPT_STACK_BLOCKS && m->stack.used[sb] ? int32_t(SCRIPT_BLOCK_SIZE) : 0;
  }
  const int b = int(offset / SCRIPT_BLOCK_SIZE);
  // An allocation start is a block whose predecessor does not continue into it.
  if (m->blocks[b].runLength <= 0 || (b > 0 && m->blocks[b - 1].runLength >= 2)) return 0;
  return m->blocks[b].runLength * int32_t(SCRIPT_BLOCK_SIZE);
}

// One byte less than the allocated size, so a single block gives 63; 0 if no allocation starts at
// the address.
int32_t Script_HeapCapacityAt(TAddr address) {
  int32_t s = Script_HeapSizeAt(address);
  return s > 0 ? s - 1 : 0;
}

// ---- pointer classification -----------------------------------------------

static bool InVarDefs(TAddr a) {
  TAddr s = TA_FromPtr(APPL_VarDefs());
  return s && a >= s && a - s < 255u * 100u;
}
static bool InVarVals(TAddr a) {
  TAddr s = TA_FromPtr(APPL_VarValues());
  return s && a >= s && a - s < 255u * 72u;
}
static bool InStack(ScriptContext* ctx, TAddr a, bool usedOnly) {
  if (!ctx) return false;
  // The depth is capped so that a value beyond the stack's size cannot widen the accepted range.
  uint32_t depth = ctx->depth > SCRIPT_STACK_SIZE ? SCRIPT_STACK_SIZE : ctx->depth;
  return InRange(a, ctx->stack, (usedOnly ? depth : SCRIPT_STACK_SIZE) * sizeof(ScriptValueSlot));
}
static bool OnStackEntry(ScriptContext* ctx, TAddr a) {
  return InStack(ctx, a, true) && (a - TA_FromPtr(ctx->stack)) % sizeof(ScriptValueSlot) == 0;
}
static bool InScratch(TAddr a) {
  ScriptMemory* m = Mem();
  return InRange(a, &m->scratch, sizeof m->scratch) || InRange(a, &m->scratchDouble, sizeof(double)) ||
         InRange(a, m->scratchText, sizeof m->scratchText);
}

// Stricter than Script_MemoryKindOf: a stack address counts only at the start of a used entry, and
// the scratch areas do not count at all.
int Script_IsValidPointer(TAddr a) {
  ScriptMemory* m = Mem();
  return Script_IsHeapAddress(a) || Script_IsCodeAddress(a) || InRange(a, m->globals, sizeof m->globals) ||
         InRange(a, m->pointable, SCRIPT_POINTABLE_SIZE) || InVarDefs(a) || InVarVals(a) ||
         OnStackEntry(Script_HostContext(), a);
}

int Script_MemoryKindOf(ScriptContext* ctx, TAddr a) {
  ScriptMemory* m = Mem();
  if (Script_IsHeapAddress(a)) return SMK_HEAP;
  if (Script_IsCodeAddress(a)) return SMK_CODE;
  if (InStack(ctx, a, true)) return SMK_STACK;
  if (InRange(a, m->globals, sizeof m->globals)) return SMK_GLOBAL;
  if (InRange(a, m->pointable, SCRIPT_POINTABLE_SIZE)) return SMK_POINTABLE;
  if (InVarDefs(a)) return SMK_VARDEF;
  if (InVarVals(a)) return SMK_VARVALS;
  // Scratch values report as pointable, so Script_FollowPointer, which needs a kind above 0, can
  // follow a pointer to them.
  if (InScratch(a)) return SMK_POINTABLE;
  return SMK_UNKNOWN;
}

const char* Script_MemoryKindName(int kind) {
  static const char* const kNames[] = {"unknown", "heap", "code", "stack", "global", "???", "???", "pointable"};
  return kind >= 0 && kind < 8 ? kNames[kind] : "???";
}

// Derives the type a reference to this address should carry. Where the area itself does not fix
// the type, the wanted type is used, turned from pointer into reference; 0 means that the address
// lies in no known area.
uint32_t Script_ReferenceTypeOfAddress(TAddr a, uint32_t wanted) {
  ScriptMemory* m = Mem();
  const uint32_t ref = (wanted & ~ST_PTR) | ST_REF;
  if (InRange(a, m->globals, sizeof m->globals)) {
    TAddr base = TA_FromPtr(m->globals);
    ScriptVariable& r = m->globals[(a - base) / sizeof(ScriptVariable)];
    TAddr rec = TA_FromPtr(&r);
    // The start of a record stands for the variable as a whole, whereas the address 4 bytes in
    // takes the type of the value stored there. Global addresses that fit none of these cases go
    // on to the tests below.
    if (a == rec) return ST_PTR;
    if ((r.value.type & (ST_PTR | ST_REF)) && r.value.value == a) return r.value.type;
    if (a == rec + 4) return r.value.type | ST_REF;
    if (r.kind == SVK_SCALAR && !(r.value.type & (ST_PTR | ST_REF))) return ref;
  }
  if (Script_IsCodeAddress(a)) return ref | ST_CODE;
  if (Script_IsHeapAddress(a)) return ref;
  if (InRange(a, m->pointable, SCRIPT_POINTABLE_SIZE)) {
    uint32_t off = a - TA_FromPtr(m->pointable);
    if (off % sizeof(ScriptValueSlot) == 0 && off / sizeof(ScriptValueSlot) < 3) return ST_PTR;
    // The CAN messages follow the six event argument slots. Only offsets of 0, 20 and 40 bytes
    // from canBase are message starts; 60 is past the third buffer and gives the plain reference.
    uint32_t canBase = SCRIPT_EVENT_ARG_SLOTS * sizeof(ScriptValueSlot);
    if (off >= canBase && (off - canBase) % SCRIPT_CANMSG_SIZE == 0 &&
        (off - canBase) / SCRIPT_CANMSG_SIZE < SCRIPT_CAN_RX_BUFFERS)
      return ST_REF | STC_CANMSG;
    return ref;
  }
  ScriptContext* ctx = Script_HostContext();
  if (OnStackEntry(ctx, a)) return ST_PTR;
  if (InStack(ctx, a, true)) return ref;
  if (InVarDefs(a)) return ST_REF | STC_DISPLAYVARDEF;
  if (InVarVals(a)) return 0x42D;
  return 0;
}

// Reports the scarcer of the evaluation stack and the heap, limited to 0 to 99. With 4096 of the
// 16384 heap blocks used, the heap part is 75; the stack's own blocks do not enter into it.
int Script_FreeMemoryPercent(ScriptContext* ctx) {
  if (!ctx) ctx = Script_HostContext();
  Script_CountUsedBlocks();
  int stackPart = 100 - int((int64_t(ctx->depth) + 1) * 100 / SCRIPT_STACK_SIZE);
  int heapPart = (SCRIPT_HEAP_BLOCKS - Mem()->usedBlocks) * 100 / SCRIPT_HEAP_BLOCKS;
  Script_Clamp(&stackPart, 0, 99);
  Script_Clamp(&heapPart, 0, 99);
  return stackPart < heapPart ? stackPart : heapPart;
}

// Slots below SCRIPT_MAX_GLOBALS are globals and slots with bit 15 set are relative to the stack
// frame. An error still yields a usable pointer, the shared scratch value, so callers must not
// take a result as proof of success.
ScriptValue* Script_ResolveVariableSlot(ScriptContext* ctx, int32_t slot) {
  if (slot >= 0 && slot < SCRIPT_MAX_GLOBALS) return &Mem()->globals[slot].value;
  if (ctx && slot >= 0 && (slot & 0x8000) && slot <= 0xFFFF) {
    // The low 15 bits are a signed offset: 0x8003 is 3 entries above the frame base, while 0xFFFE
    // gives 0x7FFE, has bit 14 set and becomes -2.
    int32_t offset = slot & 0x7FFF;
    if (offset & 0x4000) offset -= 0x8000;
    int32_t index = ctx->run.frameBase + offset;
    if (index >= 0 && uint32_t(index) < ctx->depth && ctx->depth < SCRIPT_STACK_SIZE) return &ctx->stack[index].v;
    Script_Error(ctx, index < 0 ? IE_RPN_STACK_UNDERFLOW : IE_RPN_STACK_OVERFLOW);
  } else {
    Script_Error(ctx, IE_SIMPLE_VARS_ONLY);
  }
  return &Mem()->scratch.value;
}

// ---- reset -----------------------------------------------------------------

static void ReleaseStackTemporaries() {
  ScriptMemory* m = Mem();
  for (int b = 0; b < SCRIPT_HEAP_BLOCKS; ++b)
    if (m->blocks[b].runLength > 0 && m->blocks[b].owner == SOWN_STACK &&
        (b == 0 || m->blocks[b - 1].runLength < 2))
      Script_HeapFree(Script_HeapAddr() + TAddr(b) * SCRIPT_BLOCK_SIZE);
}

// Moves the noinit globals to the front of the table in their old order and frees the values of
// the others. A kept global can thus end up at a different index.
static void KeepNoinitGlobals() {
  ScriptMemory* m = Mem();
  int write = 0;
  for (int i = 0; i < SCRIPT_MAX_GLOBALS; ++i) {
    ScriptVariable& r = m->globals[i];
    bool inUse = (r.kind == SVK_SCALAR || r.kind == SVK_ARRAY) && r.name[0];
    if (inUse && (r.attributes & SVA_NOINIT)) {
      if (write != i) {
        m->globals[write] = r;
        // Cleared and not freed, because the copy at the new index now holds the value.
        std::memset(&r, 0, sizeof r);
      }
      ++write;
    } else {
      if (inUse) Script_FreeValue(&r.value);
      r.name[0] = 0;
      r.kind = SVK_FREE;
    }
  }
}

void Script_ResetRuntime() {
  ScriptMemory* m = Mem();
  ScriptContext* ctx = Script_HostContext();
  Script_BuildDispatchTable();
  Script_ResetSliceCount();
  // The marks lie outside the arena, so clearing the heap below would not remove them.
  g_arrayMarks = ArrayMarks();
  if (m->marker == SCRIPT_MARKER_VALID) {
    // The stack is emptied first, while the used flags still describe its temporaries; only then
    // is the free list rebuilt. The other way round, those blocks would already count as free when
    // their values are released.
    Script_ClearStack(ctx);
    ReleaseStackTemporaries();
    ResetStackBlocks();
    KeepNoinitGlobals();
    Script_RegisterTypes();
  } else {
    Script_RegisterTypes();
    // Without a valid marker, nothing is freed value by value: the areas are zeroed whole and the
    // stack is simply cut to depth 0.
    std::memset(m->persistArray, 0, sizeof m->persistArray);
    std::memset(m->heap, 0, sizeof m->heap);
    std::memset(m->blocks, 0, sizeof m->blocks);
    ResetStackBlocks();
    m->nextFit = 0;
    m->usedBlocks = 0;
    std::memset(m->globals, 0, sizeof m->globals);
    ctx->depth = 0;
    ctx->run.frameBase = 0;
  }
  Script_ResetSavedContexts();
  // Applies to kept globals as well, whose index may have changed; in cleared records the field
  // would otherwise read 0.
  for (ScriptVariable& r : m->globals) r.binding = -1;
  std::memset(&m->scratch, 0, sizeof m->scratch);
  m->scratchDouble = 0;
  std::memset(m->scratchText, 0, sizeof m->scratchText);
  Script_ResetLibraries();
}

void Script_RestartContext(ScriptContext* ctx) {
  if (!ctx) return;
  // An event still being handled is completed with 0 first, since the fields this needs are
  // cleared right after.
  if (ctx->run.handlingEvent && ctx->run.completion && Script_ContextInitialised(ctx))
    ctx->run.completion(ctx, ctx->run.handlingEvent, 0);
  ctx->run.completion = nullptr;
  ctx->run.handlingEvent = 0;
  ctx->scopeDepth = 0;
  ctx->scopesSkipped = 0;
  ctx->pc = ctx->codeStart;
  ctx->run.waitFlag = 0;
  ctx->run.waitKind = 0;
  ctx->run.waitCallback = nullptr;  // a later timed wait must not poll the old one
  ctx->run.waitObject = nullptr;
  TIM_StopwatchStart(&ctx->run.stopwatch);
  if (Script_ContextInitialised(ctx)) {
    ctx->errorLine = 0;
    if (ctx->host) ctx->host->errorCode = 0;
    ctx->errorText[0] = 0;
  }
  if (ctx->depth) Script_ClearStack(ctx);
}

void Script_ClearStack(ScriptContext* ctx) {
  if (!ctx) return;
  // A depth beyond the array is capped before the loop, so that only real entries are read.
  uint32_t depth = ctx->depth > SCRIPT_STACK_SIZE ? SCRIPT_STACK_SIZE : ctx->depth;
  for (uint32_t i = 0; i < depth; ++i) {
    ScriptValue& v = ctx->stack[i].v;
    // With the attribute bits masked off, type codes below STC_STRING need no release.
    if ((v.type & ST_ATTR_CLEAR) >= STC_STRING) Script_FreeValue(&v);
  }
  ctx->depth = 0;
  ctx->run.frameBase = 0;
}

// Resets values only; names, kinds and types of int and float records stay. Noinit globals are
// spared only while the persistence marker is valid.
void Script_ClearGlobals() {
  ScriptMemory* m = Mem();
  bool keep = m->marker == SCRIPT_MARKER_VALID;
  for (ScriptVariable& r : m->globals) {
    if (keep && (r.attributes & SVA_NOINIT)) continue;
    uint32_t t = r.value.type & ST_ATTR_CLEAR;
    if (t == STC_INT || t == STC_FLOAT)
      r.value.value = 0;
    else
      Script_FreeValue(&r.value);
  }
}

void Script_MarkLineHasCode(int line) {
  if (line >= 0 && line < SCRIPT_MAX_LINES) Mem()->lines[line].codeMarks |= 1u;
}

// Adds bits and never clears any; a line outside the table is ignored.
void Script_SetLineFlags(int line, uint32_t bits) {
  if (line >= 0 && line < SCRIPT_MAX_LINES) Mem()->lines[line].flags |= bits;
}

void Script_Clamp(int32_t* value, int32_t low, int32_t high) {
  if (!value) return;
  // The upper limit is applied last, so it wins if low is greater than high.
  if (*value < low) *value = low;
  if (*value > high) *value = high;
}

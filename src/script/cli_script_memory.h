// Script language: the fixed memory areas (globals, type table, code area,
// pointable area, heap of 64-byte blocks with owners), pointer classification
// and the runtime reset. The script never uses the process heap.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_types.h"

constexpr int SCRIPT_MAX_GLOBALS = 512;
constexpr int SCRIPT_TYPE_TABLE_SIZE = 256;
constexpr uint32_t SCRIPT_CODE_SIZE = 131072;
constexpr uint32_t SCRIPT_POINTABLE_SIZE = 896;
constexpr uint32_t SCRIPT_CANVAS4FB_SIZE = 752;
constexpr int SCRIPT_HEAP_BLOCKS = 16384;
constexpr uint32_t SCRIPT_BLOCK_SIZE = 64;
constexpr uint32_t SCRIPT_HEAP_SIZE = SCRIPT_HEAP_BLOCKS * SCRIPT_BLOCK_SIZE;
// One-block allocations of the evaluation stack (double and short string
// temporaries) come from blocks of their own behind the heap: a temporary
// costs no search of the block table and no heap traffic.
constexpr int SCRIPT_STACK_BLOCKS = 256;
constexpr uint32_t SCRIPT_PERSIST_ARRAY_SIZE = 65536;
constexpr int SCRIPT_EVENT_ARG_SLOTS = 6;
constexpr int SCRIPT_CAN_RX_BUFFERS = 3;
constexpr uint32_t SCRIPT_CANMSG_SIZE = 20;

constexpr uint32_t SCRIPT_MARKER_VALID = 0x31415926;
constexpr uint32_t SCRIPT_MARKER_INVALID = 0xCEBEA6D9;

// Memory kinds of Script_MemoryKindOf.
enum { SMK_UNKNOWN = 0, SMK_HEAP, SMK_CODE, SMK_STACK, SMK_GLOBAL, SMK_VARDEF, SMK_VARVALS, SMK_POINTABLE };

// Areas.
ScriptVariable* Script_Globals();
TAddr Script_GlobalsAddr();
TAddr* Script_TypeTable();
uint8_t* Script_CodeArea();
TAddr Script_CodeAddr();
TAddr Script_PointableAddr();
TAddr Script_Canvas4FBAddr();
TAddr Script_HeapAddr();
TAddr Script_PersistArrayAddr();
ScriptHeapBlock* Script_BlockTable();
ScriptVariable* Script_ScratchVariable();
double* Script_ScratchDouble();
char* Script_ScratchText();  // 80 bytes
uint32_t Script_PersistenceMarker();
void Script_SetPersistenceMarker(uint32_t marker);
int32_t* Script_HeapChangedFlag();
int32_t Script_PeakBlocks();
int32_t Script_UsedBlocks();
// Allocations from the block table since the process started (the stack's own blocks not counted).
uint32_t Script_HeapAllocCount();

// Heap.
TAddr Script_HeapAlloc(int32_t size, int32_t owner);
// A zeroed block of the stack's own for a temporary of at most one block that
// the stack owns, as Script_HeapAlloc gives it; 0 when all are taken (the
// heap then serves).
TAddr Script_TakeStackBlock();
// The stack's own blocks, for the decoded engine's doubles.
struct ScriptStackBlocks {
  uint8_t block[SCRIPT_STACK_BLOCKS][SCRIPT_BLOCK_SIZE];
  int16_t free[SCRIPT_STACK_BLOCKS];  // the free ones, a stack of indices
  int32_t freeCount;
  uint8_t used[SCRIPT_STACK_BLOCKS];
};
ScriptStackBlocks* Script_StackBlocks();
void Script_HeapFree(TAddr address, int32_t* ownerOut = nullptr);
// Heap blocks the decoded engine found to be arrays holding their own elements,
// by block number modulo SCRIPT_ARRAY_MARKS: a block is forgotten when it is
// freed, given out again or the heap is reset. A slot that holds no block holds
// the address of the next slot's first block, which no address of its own matches.
constexpr int SCRIPT_ARRAY_MARKS = 1024;
// A slot's words in the table: one block's worth, so that a slot's place is its
// blocks' addresses masked (its first word marks, the others stay unused).
constexpr uint32_t SCRIPT_ARRAY_MARK_STRIDE = SCRIPT_BLOCK_SIZE / sizeof(TAddr);
// The byte offset in the table of the slot of address a: the address masked.
inline uint32_t Script_ArrayMarkByte(TAddr a) {
  static_assert(SCRIPT_ARRAY_MARK_STRIDE * sizeof(TAddr) == SCRIPT_BLOCK_SIZE);
  return a % (SCRIPT_ARRAY_MARKS * SCRIPT_BLOCK_SIZE) / SCRIPT_BLOCK_SIZE * SCRIPT_BLOCK_SIZE;
}
// The table's word of the slot of address a.
inline uint32_t Script_ArrayMarkSlot(TAddr a) { return Script_ArrayMarkByte(a) / sizeof(TAddr); }
// The mark of address a's slot in the table.
inline TAddr Script_ArrayMarkOf(const TAddr* marks, TAddr a) {
  return *reinterpret_cast<const TAddr*>(reinterpret_cast<const uint8_t*>(marks) + Script_ArrayMarkByte(a));
}
TAddr* Script_ArrayMarks();
int Script_HeapFindAllocation(TAddr address, TAddr* startOut = nullptr, int32_t* sizeOut = nullptr,
                              int32_t* ownerOut = nullptr);
int32_t Script_HeapSizeAt(TAddr address);
int32_t Script_HeapCapacityAt(TAddr address);
int Script_IsHeapAddress(TAddr address);
int Script_IsCodeAddress(TAddr address);
int Script_IsHeapOrCodeAddress(TAddr address);
int Script_IsValidPointer(TAddr address);
int Script_MemoryKindOf(ScriptContext* ctx, TAddr address);
const char* Script_MemoryKindName(int kind);
uint32_t Script_ReferenceTypeOfAddress(TAddr address, uint32_t wantedType);
int Script_FreeMemoryPercent(ScriptContext* ctx);
void Script_CountUsedBlocks();

// The value (a global record's or a stack entry's) a variable slot designates;
// the scratch record's value on error (IE_SIMPLE_VARS_ONLY,
// IE_RPN_STACK_OVERFLOW or IE_RPN_STACK_UNDERFLOW recorded).
ScriptValue* Script_ResolveVariableSlot(ScriptContext* ctx, int32_t slot);

// Empties the stack and the heap's temporaries and forgets the run states saved
// by calls from outside; with a valid persistence marker the noinit globals
// are kept, else the heap and all globals are cleared.
void Script_ResetRuntime();
// The libraries' share of it (cli_script_libraries.cpp): the display
// library's name warnings, the file slots and the sockets back to their start.
void Script_ResetLibraries();
// Closes the files and sockets a script left open (a new compilation).
void Script_CloseLibraryHandles();
void Script_RestartContext(ScriptContext* ctx);
void Script_ClearStack(ScriptContext* ctx);
void Script_ClearGlobals();

void Script_MarkLineHasCode(int line);
void Script_SetLineFlags(int line, uint32_t bits);
void Script_Clamp(int32_t* value, int32_t low, int32_t high);

// An argument that points to a variable's value in script memory stands for
// that value; any other value stands for itself.
inline const ScriptValue* Script_FollowPointer(ScriptContext* ctx, const ScriptValue& v) {
  if ((v.type & ST_PTR) && !(v.type & ST_REF) && !(v.type & ST_ARRAY_MASK) && Script_MemoryKindOf(ctx, v.value) > 0)
    if (const ScriptValue* target = Script_Ptr<ScriptValue>(v.value)) return target;
  return &v;
}

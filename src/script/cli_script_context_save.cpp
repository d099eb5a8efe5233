// Script language: saving the run state of a context on the evaluation stack
// before a call from outside, and restoring it when the call returns.
#include "script/cli_script_vm.h"

#include <cstring>

#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"

namespace {
// A save splits the context: the code position, stack depth and spare go into a heap block, the
// run state and host pointer into a side table of 64 entries, and the block's address is pushed on
// the evaluation stack. Restoring unwinds the stack to the topmost such entry and copies both
// halves back, so nested saves are restored in reverse order.
constexpr uint32_t kExContextSize = 116;

struct ExContextBlock {
  TAddr pc;
  int32_t spare;
  uint32_t hostSlot;
  uint8_t runState[100];
  uint32_t depth;
};
static_assert(sizeof(ExContextBlock) == kExContextSize);

// Host function pointers do not fit the 32-bit fields: they stay in a side
// table indexed by the block's address.
constexpr int kSavedSlots = 64;
struct SideEntry {
  TAddr block;
  ScriptRunState state;
  ScriptHost* host;
};
SideEntry g_saved[kSavedSlots];

// Returns null when the table is full or, without create, when the block is unknown. The address
// must not be 0, because 0 marks free entries and would match one.
SideEntry* SideFor(TAddr block, bool create) {
  SideEntry* freeSlot = nullptr;
  for (SideEntry& s : g_saved) {
    if (s.block == block) return &s;
    if (!s.block && !freeSlot) freeSlot = &s;
  }
  if (create && freeSlot) freeSlot->block = block;
  return create ? freeSlot : nullptr;
}
}  // namespace

int Script_PushContext(ScriptContext* ctx) {
  if (!ctx) return 0;
  // The call needs room on the stack: depth 55 passes (255 < 256), depth 56 is refused.
  TAddr block = ctx->depth + 200 < uint32_t(SCRIPT_STACK_SIZE) ? Script_HeapAlloc(kExContextSize, SOWN_STACK) : 0;
  SideEntry* side = block ? SideFor(block, true) : nullptr;
  if (!side) {
    if (block) Script_HeapFree(block);
    Script_ErrorWithText(ctx, IE_OUT_OF_MEMORY, "can't push context");
    return 0;
  }
  auto* b = Script_Ptr<ExContextBlock>(block);
  std::memset(b, 0, sizeof *b);
  b->pc = ctx->pc;
  b->spare = ctx->spare;
  b->depth = ctx->depth;
  side->host = ctx->host;
  side->state = ctx->run;
  Script_PushTyped(ctx, STC_EXCONTEXT, block);
  // The outer wait's callback is already saved; the nested call must not be served by it.
  ctx->run.waitCallback = nullptr;
  return 1;
}

int Script_RestoreContext(ScriptContext* ctx) {
  if (!ctx) return 0;
  while (ctx->depth > 0) {
    ScriptValueSlot* top = Script_StackTop(ctx, 0);
    if ((top->v.type & ST_ATTR_CLEAR) != STC_EXCONTEXT || !top->v.value) {
      Script_Pop(ctx);
      continue;
    }
    auto* b = Script_Ptr<ExContextBlock>(top->v.value);
    SideEntry* side = SideFor(top->v.value, false);
    bool pcInside = b && b->pc >= ctx->codeStart && b->pc < ctx->codeStart + TAddr(ctx->codeLength);
    // The depth was taken before the push: saved at 10, the entry is on top at depth 11.
    if (!b || !side || !pcInside || b->depth + 1 != ctx->depth) break;  // damaged: never loop on it
    ctx->pc = b->pc;
    ctx->spare = b->spare;
    ctx->host = side->host;
    ctx->run = side->state;
    side->block = 0;
    Script_Pop(ctx);
    return 1;
  }
  Script_ErrorWithText(ctx, IE_STACK_CORRUPTED, "restore context");
  return 0;
}

int Script_SavedContextInfo(TAddr block, TAddr* pc, int32_t* handlingEvent) {
  const auto* b = block ? Script_Ptr<ExContextBlock>(block) : nullptr;
  const SideEntry* side = b ? SideFor(block, false) : nullptr;
  if (!side) return 0;
  if (pc) *pc = b->pc;
  if (handlingEvent) *handlingEvent = side->state.handlingEvent;
  return 1;
}

// Clears only the side table; contexts still saved on a stack cannot be restored afterwards.
void Script_ResetSavedContexts() {
  for (SideEntry& s : g_saved) s = SideEntry{};
}

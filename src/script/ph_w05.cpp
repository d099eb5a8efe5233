/*
 * Runs C++ callbacks in place of script handlers. ScriptPh_SetHandler fills a table slot, a lookup
 * by kind or name returns that slot's symbol, Script_BeginHandler notes the slot and its
 * arguments, and the next Script_RunSlice calls the callback and passes its result to the
 * context's completion. Only one call can be pending, since the noted slot and arguments are
 * shared by the whole file.
 */
#include "script/ph_w05.h"

#include <cstring>

#include "model/common_text.h"

int32_t Script_StartRequest = 0;
int32_t Script_StepRequest = 0;

namespace {
struct PhHandler {
  ScriptSymbol symbol;
  // Null marks a free slot, which both lookups skip.
  ScriptPhHandlerFn fn;
  int kind;
};
PhHandler g_handlers[32];
ScriptValueSlot g_args[4];
int g_argCount = 0;
// The handler that the next slice will call, or null when none is pending.
PhHandler* g_started = nullptr;

const char* const kNames[32] = {"",
                                "other",
                                "CallFromDisplay",
                                "OnKeyDown",
                                "OnKeyUp",
                                "OnKeyMatrixChange",
                                "OnEncoderButton",
                                "OnEncoderDelta",
                                "OnPenDown",
                                "OnPenUp",
                                "OnPenMove",
                                "OnGesture",
                                "OnEraseBackgnd",
                                "OnPageLoaded",
                                "OnPageEnter",
                                "OnPageQuit",
                                "OnPageUpdate",
                                "OnSystemShutdown",
                                "OnControlEvent",
                                "OnHttpGet",
                                "OnHttpPost",
                                "OnCanReceive",
                                "OnTimer",
                                "OnSetFocus",
                                "OnKillFocus",
                                "OnTableClick",
                                "OnTableScroll",
                                "OnSelectCell",
                                "OnGetCellText",
                                "OnGetEditText",
                                "OnSetEditText",
                                ""};
}  // namespace

void Script_SetRunFlags() {
  if (ScriptContext* ctx = Script_HostContext()) ctx->goFlag = 1;
}
void Script_CompletePendingCall() {}
void Script_SetClockBase(uint32_t) {}
ScriptSymbol* Script_HandlerForKind(int kind) {
  if (kind < 0 || kind >= 32 || !g_handlers[kind].fn) return nullptr;
  return &g_handlers[kind].symbol;
}
// Searches in kind order, so of two handlers with the same name the one with the lower kind is
// found. A null name finds nothing.
ScriptSymbol* Script_FindHandler(const char* name) {
  for (PhHandler& h : g_handlers)
    if (h.fn && name && std::strcmp(h.symbol.name, name) == 0) return &h.symbol;
  return nullptr;
}
int Script_SymbolDefined(const ScriptSymbol* symbol) { return symbol && (symbol->flags & SSYM_CALLABLE); }
int Script_BeginHandler(ScriptContext*, ScriptSymbol* handler, const ScriptValueSlot* args, int count) {
  g_started = nullptr;
  // Matches by address, so the symbol must be the one a lookup returned, not a copy. An unknown
  // symbol still returns 0 here, but leaves nothing pending and the next slice returns 1.
  for (PhHandler& h : g_handlers)
    if (&h.symbol == handler) g_started = &h;
  // Clamped to the four argument slots: a count of 6 passes the first 4, and -1 passes none.
  g_argCount = count < 0 ? 0 : count > 4 ? 4 : count;
  for (int i = 0; i < g_argCount; ++i) g_args[i] = args[i];
  return 0;
}
int Script_RunSlice(int, int, int) {
  ScriptContext* ctx = Script_HostContext();
  // A missing context or completion also stops here, and a begun handler then stays pending for a
  // later slice.
  if (!g_started || !ctx || !ctx->completion) return 1;  // no main program: a regular stop
  PhHandler* h = g_started;
  // Cleared before the call, so a handler begun by the callback or by the completion stays pending
  // for the next slice.
  g_started = nullptr;
  // The callback gets the context's current event, not the slot's kind, and a pointer to the
  // shared arguments, which another Script_BeginHandler would overwrite.
  int32_t result = h->fn(ctx->handlingEvent, g_args, g_argCount);
  ctx->completion(ctx, ctx->handlingEvent, result);
  return 0;
}
ScriptTimer* Script_TimerListHead() { return nullptr; }
int Script_TimerInHeap(const ScriptTimer* timer) { return timer != nullptr; }
void Script_SetTimerRef(ScriptValueSlot* value, ScriptTimer*) {
  // The timer is ignored and the value is reset to an empty slot.
  if (value) *value = ScriptValueSlot{};
}
void Script_TimerHandlerReturned(int32_t) {}
void Trace_Init() {}
void Daq_ResetAssignments() {}

void ScriptPh_SetHandler(int kind, const char* name, int paramCount, ScriptPhHandlerFn fn) {
  if (kind < 0 || kind >= 32) return;
  PhHandler& h = g_handlers[kind];
  // Clears what an earlier handler left in the slot; the symbol's address stays the same, so
  // pointers from earlier lookups now show the new handler.
  h = PhHandler{};
  StrCopyBounded(h.symbol.name, name, sizeof h.symbol.name);
  h.symbol.flags = SSYM_CALLABLE;
  h.symbol.count = paramCount;
  h.fn = fn;
  h.kind = kind;
}
void ScriptPh_Reset() {
  for (PhHandler& h : g_handlers) h = PhHandler{};
  g_started = nullptr;
  g_argCount = 0;
  Script_StartRequest = Script_StepRequest = 0;
}

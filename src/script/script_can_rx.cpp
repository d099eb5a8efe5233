// The CAN library's receive filters and the path that hands received frames to
// script handlers, with its queue and its two scratch messages. The handler's
// message and the scratch messages live in the CAN buffers of the script's
// pointable area, where scripts can reference them.
#include <cstring>

#include "base/common_text.h"
#include "model/appl_run_state.h"
#include "script/cli_script_calls.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_events.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "script/script_can.h"
#include "script/script_editor_link.h"
#include "base/msg_log.h"
#include "transfer/xut_prot.h"

namespace {
constexpr int kRangeFilters = 4;
constexpr int kIdFilters = 32;
// Equal indices mean an empty ring, so one place stays unused and at most 2047 frames wait.
constexpr int kQueue = 2048;
constexpr int kNameSize = 44;
constexpr int32_t kSliceBudget = 500;
constexpr int32_t kCallerCan = 14;

// Handlers are kept by name: the symbol table is rebuilt by every compilation.
struct RangeFilter {
  int32_t mask, value;  // value -1: free
  char handler[kNameSize];
};
struct IdFilter {
  int32_t id;  // -1: free
  char handler[kNameSize];
};
struct ReceiveState {
  RangeFilter range[kRangeFilters];
  IdFilter ids[kIdFilters];
  // Entries are filled from 0 upwards without gaps, which lets the search stop at the first free
  // one.
  int32_t idCount;
  ScriptCanMessage queue[kQueue];
  int32_t writeIndex, readIndex;
  int32_t handlerRunning;
};

constexpr ReceiveState FreshState() {
  ReceiveState s{};
  // Free entries are marked with -1 because 0 is a valid identifier and a valid filter value.
  for (RangeFilter& f : s.range) f.mask = f.value = -1;
  for (IdFilter& f : s.ids) f.id = -1;
  return s;
}

constinit ReceiveState g_rx = FreshState();

// CAN buffer k of the pointable area: 0 the handler's message, 1 and 2 the scratch messages.
TAddr BufferAddr(int k) {
  return Script_PointableAddr() + TAddr(SCRIPT_EVENT_ARG_SLOTS * sizeof(ScriptValueSlot)) +
         TAddr(k) * SCRIPT_CANMSG_SIZE;
}
ScriptCanMessage* Buffer(int k) { return Script_Ptr<ScriptCanMessage>(BufferAddr(k)); }

const ScriptSymbol* Handler(const char* name) {
  // The lookup happens at each use, so after a recompilation the name leads to the new symbol, or
  // to null when it is gone.
  return name[0] ? Script_FindSymbol(Script_HostContext(), 0, name) : nullptr;
}

bool CanCallHandlers(const ScriptContext* ctx) {
  // handlerRunning bars a nested call: there is only one handler buffer, and a second message
  // would overwrite the one a running handler still refers to.
  return APPL_RunMode == 1 && Script_ContextInitialised(ctx) && ctx->codeLength > 0 && ctx->run.handlersEnabled &&
         !ctx->run.handlingEvent && !ctx->run.completion && ctx->goFlag && !g_rx.handlerRunning;
}

bool Offer(const char* handlerName, const ScriptCanMessage* frame) {
  const ScriptSymbol* handler = Handler(handlerName);
  // A handler that returns 0 declines the frame, which then goes on to the next matching filter.
  return handler && ScriptCan_CallHandler(handler, frame) != 0;
}

// Clears the marker on each way out of ScriptCan_CallHandler, including the early returns.
struct RunningMark {
  RunningMark() { g_rx.handlerRunning = 1; }
  ~RunningMark() { g_rx.handlerRunning = 0; }
};
}  // namespace

void ScriptCan_ResetReceive() {
  g_rx = FreshState();
  // Only the two scratch messages are cleared; buffer 0 is filled anew before each handler call.
  for (int k = 1; k <= 2; ++k)
    if (ScriptCanMessage* m = Buffer(k)) *m = ScriptCanMessage{};
}

void ScriptCan_AddFilter(ScriptContext* ctx) {
  // All three values are required before any is popped, so the top slot read next exists.
  if (ctx->depth < 3) return void(Script_Error(ctx, IE_STACK_UNDERFLOW));
  const ScriptValueSlot* top = Script_StackTop(ctx, 0);
  const uint32_t t = top->v.type & ST_ATTR_CLEAR;
  const ScriptSymbol* handler = nullptr;
  bool given = true;
  if (t == STC_CODEADDR) {
    handler = Script_FindCallableByValue(int32_t(top->v.value));
  } else if (t == STC_STRING) {
    const char* name = Script_TextOf(&top->v);
    // The name is resolved before the pop, while its text on the stack still exists.
    handler = name ? Script_FindSymbol(ctx, 0, name) : nullptr;
  } else if (Script_IsIntegerType(t)) {
    given = false;
  } else {
    return void(Script_Error(ctx, IE_INCOMPATIBLE_ARG));
  }
  Script_Pop(ctx);
  const int32_t bitmask = Script_PopIntValue(ctx);
  const int32_t filter = Script_PopIntValue(ctx);
  // This check comes after the three pops, so a rejected handler leaves no arguments behind and
  // changes no filter.
  if (given && (!handler || !Script_FunctionMatchesEvent(handler, EVK_CAN_RECEIVE)))
    return void(Script_Error(ctx, IE_INCOMPATIBLE_ARG));
  // The loop searches only the first three slots. With those taken the last one is used, free or
  // not, so a fifth filter replaces the fourth.
  int slot = kRangeFilters - 1;
  for (int i = 0; i < kRangeFilters - 1; ++i)
    if (g_rx.range[i].value == -1) {
      slot = i;
      break;
    }
  RangeFilter& f = g_rx.range[slot];
  f.mask = bitmask;
  // Stored already masked for the comparison on receipt: filter 0x181 with mask 0x780 keeps 0x180
  // and matches the standard identifiers 0x180 to 0x1FF.
  f.value = filter & bitmask;
  StrCopyBounded(f.handler, handler ? handler->name : "", sizeof f.handler);
  Script_PushInt(ctx, 0);
}

void ScriptCan_RangeFilter(int n, int32_t* mask, int32_t* value, const ScriptSymbol** handler) {
  const bool valid = n >= 0 && n < kRangeFilters;
  if (mask) *mask = valid ? g_rx.range[n].mask : -1;
  if (value) *value = valid ? g_rx.range[n].value : -1;
  if (handler) *handler = valid ? Handler(g_rx.range[n].handler) : nullptr;
}

int ScriptCan_AddIdFilter(uint32_t id, const ScriptSymbol* handler) {
  if (g_rx.idCount >= kIdFilters) return 0;
  IdFilter& f = g_rx.ids[g_rx.idCount++];
  f.id = int32_t(id);
  StrCopyBounded(f.handler, handler ? handler->name : "", sizeof f.handler);
  return 1;
}

int ScriptCan_OnReceive(const ScriptCanMessage* frame) {
  if (!frame) return 0;
  bool matched = false, taken = false;
  // Identifier filters come before range filters, each group in slot order. The same identifier
  // may be entered twice; the second handler is asked when the first declines.
  for (int i = 0; i < g_rx.idCount && i < kIdFilters && !taken; ++i) {
    const IdFilter& f = g_rx.ids[i];
    if (f.id == -1) break;
    // The whole identifier word is compared, so an extended frame matches only a filter that
    // includes the extended bit.
    if (uint32_t(f.id) != frame->id) continue;
    matched = true;
    taken = Offer(f.handler, frame);
  }
  for (int i = 0; i < kRangeFilters && !taken; ++i) {
    const RangeFilter& f = g_rx.range[i];
    if (f.value != -1 && (frame->id & uint32_t(f.mask)) == uint32_t(f.value)) taken = Offer(f.handler, frame);
  }
  // A match by a range filter alone does not queue the frame. When the ring is full the new frame
  // is dropped and the older ones stay.
  if (matched && !taken && (g_rx.writeIndex + 1) % kQueue != g_rx.readIndex) {
    g_rx.queue[g_rx.writeIndex] = *frame;
    g_rx.writeIndex = (g_rx.writeIndex + 1) % kQueue;
  }
  return taken ? 1 : 0;
}

int32_t ScriptCan_CallHandler(const ScriptSymbol* handler, const ScriptCanMessage* message) {
  ScriptContext* ctx = Script_HostContext();
  ScriptHost* host = ctx->host ? ctx->host : Script_Host();
  if (!handler || !message || !CanCallHandlers(ctx) || !Script_FunctionMatchesEvent(handler, EVK_CAN_RECEIVE))
    return 0;
  // The offset is checked against the code length before the byte there is read.
  if (handler->value < 0 || handler->value >= ctx->codeLength || Script_CodeArea()[handler->value] != 0x74) return 0;
  ScriptCanMessage* buffer = Buffer(0);
  if (!buffer) return 0;
  RunningMark running;
  *buffer = *message;
  if (host->errorCode == 1) host->errorCode = 0;  // left from an earlier return
  if (Script_BeginOutsideCall(ctx, handler)) return 0;
  // The script gets a reference to the copy in buffer 0, not to the caller's frame, because script
  // references must lie in the pointable area.
  Script_PushReference(ctx, STC_CANMSG, BufferAddr(0), SOWN_NONE);
  Script_FinishOutsideCall(ctx, 1, EVK_CAN_RECEIVE, nullptr);
  int stop = 0;
  bool timedOut = false;
  for (;;) {
    stop = Script_RunSlice(host, kSliceBudget, kCallerCan);
    ScriptLink_MarkLine(ctx->currentLine, stop);
    // Error code 1 is how the finished call shows here. It is tested before the deadline, so a
    // handler that returns in its last slice still counts.
    if (host->errorCode == 1 || stop || !ctx->running) break;
    if (Script_CallDeadlinePassed(ctx)) {
      timedOut = true;
      break;
    }
  }
  if (host->errorCode == 1) {
    host->errorCode = 0;
    return Script_OutsideCallResult();
  }
  if (stop > 1) LogPrintf(MSG_LEVEL_ERROR, "Error in %s : %s", handler->name, Interp_ErrorText(uint8_t(stop)));
  else if (timedOut) LogPrintf(MSG_LEVEL_ERROR, "CAN-Handler timed out : %s", handler->name);
  return 0;
}

int ScriptCan_TakeQueuedFrame(ScriptCanMessage* out) {
  XUT_Prot_HandleCanRx(1);
  if (g_rx.readIndex == g_rx.writeIndex) return 0;
  // A null target discards the oldest frame.
  if (out) *out = g_rx.queue[g_rx.readIndex];
  g_rx.readIndex = (g_rx.readIndex + 1) % kQueue;
  return 1;
}

// Adding the ring size keeps the difference positive after a wrap: write 3 and read 2046 give 5.
int32_t ScriptCan_QueuedFrames() { return (g_rx.writeIndex - g_rx.readIndex + kQueue) % kQueue; }


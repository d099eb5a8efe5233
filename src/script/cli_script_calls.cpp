#include "script/cli_script_calls.h"

#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
int32_t g_result = 0;

ScriptHost* HostOf(ScriptContext* ctx) { return ctx->host ? ctx->host : Script_Host(); }

bool HasCode(const ScriptContext* ctx, int32_t offset) { return offset >= 0 && offset < ctx->codeLength; }
}  // namespace

void Script_CompleteExternalCall(ScriptContext* ctx) {
  if (!ctx) return;
  ScriptHost* host = HostOf(ctx);
  if (host->errorCode != 1) return;
  if (ScriptCompletionFn done = ctx->run.completion) {
    ctx->run.completion = nullptr;
    done(ctx, ctx->run.handlingEvent, g_result);
    ctx->run.handlingEvent = 0;
  }
  host->errorCode = 0;
}

int Script_BeginOutsideCall(ScriptContext* ctx, const ScriptSymbol* function) {
  if (!ctx || !function) return IE_ILLEGAL_CODE_POINTER;
  const int32_t target = function->value;
  if (!HasCode(ctx, target)) return IE_ILLEGAL_CODE_POINTER;
  const uint8_t op = Script_CodeArea()[target];
  if (op != 0x70 && op != 0x74) return IE_INTERNAL_ERROR;
  if (!Script_PushContext(ctx)) return IE_OUT_OF_MEMORY;
  Script_JumpTo(ctx, target);
  if (ctx->scopeDepth < SCRIPT_SCOPE_DEPTH) ctx->scopeStack[ctx->scopeDepth++] = function->scope;
  Script_PushInt(ctx, 0);
  return 0;
}

void Script_FinishOutsideCall(ScriptContext* ctx, int32_t argCount, int32_t event, ScriptCompletionFn completion) {
  Script_PushInt(ctx, argCount);
  Script_PushCodeAddress(ctx, -1);
  ctx->run.handlingEvent = event;
  ctx->run.completion = completion;
  ctx->run.waitFlag = 0;
  ctx->run.mainEnded = 0;
  g_result = 0;
}

void Script_AbandonOutsideCall(ScriptContext* ctx) {
  if (!ctx) return;
  if (ctx->scopeDepth > 0) --ctx->scopeDepth;
  Script_RestoreContext(ctx);
}

void Script_ReturnFromOutsideCall(ScriptContext* ctx) {
  ScriptHost* host = HostOf(ctx);
  const ScriptValueSlot* countSlot = Script_StackTop(ctx, 0);
  const int32_t n = countSlot ? Script_ValueToInt(&countSlot->v) : -1;
  if (n < 0 || ctx->depth < uint32_t(n) + 2) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);
    return;
  }
  const int32_t result = Script_ValueToInt(&Script_StackTop(ctx, n + 1)->v);
  if (ScriptCompletionFn done = ctx->run.completion) {
    ctx->run.completion = nullptr;
    done(ctx, ctx->run.handlingEvent, result);
  }
  Script_PopN(ctx, n + 2);
  if (!Script_RestoreContext(ctx)) {
    Script_ErrorWithText(ctx, IE_STACK_CORRUPTED, "Can't return from event-handler");
    return;
  }
  g_result = result;
  host->errorCode = 1;
  ctx->run.runFlag = 0;
}

int32_t Script_OutsideCallResult() { return g_result; }

// Script language: the run slice. It ends or resumes a wait, then runs at most
// a budget of instructions on the fast path, or on the debugger path while the
// debugger is active.
#include "script/cli_script_run.h"

#include "platform/clock.h"
#include "script/cli_script_debug.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_engine.h"
#include "script/cli_script_vm.h"

ScriptRunOp g_scriptRunOps[256];
bool g_scriptFastForms = true;

namespace {
void FillRunTable() {
  for (int op = 0; op < 256; ++op) g_scriptRunOps[op] = Script_DispatchRow(uint8_t(op))->run;
  Script_NoteCodeChange();  // the decoded forms follow the run operations
}
}  // namespace

namespace {
// The slice from its start on: at most budget instructions from the program counter.
inline int RunFromStart(ScriptHost* host, ScriptContext* ctx, int32_t budget, int32_t callerCode) {
  if (host->errorCode) return host->errorCode;
  ctx->run.runFlag = 1;
  ctx->run.callerCode = callerCode;
  return ctx->debuggerActive ? Script_RunDebuggerPath(ctx, host, budget) : Script_RunFastPath(ctx, host, budget);
}

// A slice where the run table is not filled yet, a debug command is pending, a
// wait is on or the program counter left the code.
[[gnu::noinline]] int PrepareSlice(ScriptHost* host, ScriptContext* ctx, int32_t budget, int32_t callerCode) {
  if (!g_scriptRunOps[0]) FillRunTable();
  Script_NewResumeMark();  // a debug command or a wait's callback may move frames
  if (uint32_t(ctx->debugCommand) > 1) Script_ApplyPendingDebugCommand(ctx);  // 0, 1: nothing pending
  if (ctx->run.waitFlag) {
    if (ctx->run.waitCallback) {
      ctx->run.waitCallback(ctx);
      if (ctx->run.waitFlag) return 0;
      ctx->run.waitCallback = nullptr;
    } else {
      uint32_t now = uint32_t(Clock_Ticks40k());
      if (!now) now = 1;
      if (int32_t(now - ctx->run.wakeTick) < 0) return host->errorCode;
      ctx->run.waitFlag = 0;
    }
  }
  if (!Script_PcInside(ctx)) {
    if (ctx->codeLength <= 0) {
      ctx->goFlag = 0;
      return 0;
    }
    Script_Error(ctx, IE_ILLEGAL_CODE_POINTER);
  }
  return RunFromStart(host, ctx, budget, callerCode);
}
}  // namespace

int Script_RunSlice(ScriptHost* host, int32_t budget, int32_t callerCode) {
  ScriptContext* ctx = host ? host->context : nullptr;
  if (!ctx) return IE_ONLY_FROM_SCRIPT;
  if (!g_scriptRunOps[0] || uint32_t(ctx->debugCommand) > 1 || ctx->run.waitFlag || !Script_PcInside(ctx))
      [[unlikely]]
    return PrepareSlice(host, ctx, budget, callerCode);
  return RunFromStart(host, ctx, budget, callerCode);
}

void Script_RefreshRunTable() { FillRunTable(); }

void Script_SetFastForms(bool on) { g_scriptFastForms = on; }

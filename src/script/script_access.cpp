/*
 * Builds one table of function pointers through which code outside the script reaches its values,
 * symbols, run state and canvases, and hands it to SA_Install. The entries are either the script's
 * own functions or small adapters that supply the host context or fill in an argument. The table
 * is available only after Script_InstallAccess has run.
 */
#include "script/script_access.h"

#include "base/common_text.h"
#include "model/script_access.h"
#include "script/canvas.h"
#include "script/cli_script_context.h"
#include "script/cli_script_debug_texts.h"
#include "script/cli_script_events.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"

namespace {
TAddr ArrayElement(const ScriptValue* v, const int32_t* indices, int count, uint32_t* typeOut) {
  return Script_GetArrayElement(v, indices, count, typeOut);
}

int FormatValue(const ScriptValue* v, char* buffer, uint32_t* encodingOut, int flags, int size) {
  return Script_FormatValue(nullptr, v, buffer, encodingOut, flags, size);
}

// Without a host context the caller's structure is left untouched, so it has to be initialised
// before the call.
void Status(ScriptStatus* s) {
  const ScriptContext* ctx = Script_HostContext();
  if (!ctx) return;
  s->running = ctx->running;
  s->goFlag = ctx->goFlag;
  s->haltedFlag = ctx->haltedFlag;
  s->waitFlag = ctx->run.waitFlag;
  s->handlingEvent = ctx->run.handlingEvent;
  s->sourceLength = ctx->sourceLength;
  s->codeLength = ctx->codeLength;
  s->depth = int32_t(ctx->depth);
  s->peakDepth = int32_t(ctx->peakDepth);
  s->pcOffset = uint32_t(ctx->pc - ctx->codeStart);
  StrCopyBounded(s->errorText, ctx->errorText, sizeof s->errorText);
}

ScriptSymbol* FindSymbol(const char* name) { return Script_FindSymbol(Script_HostContext(), 0, name); }
ScriptVariable* FindVariable(const char* name) { return Script_FindVariable(Script_HostContext(), 0, name); }
int32_t ConstantAsInt(const char* name) { return Script_ConstantAsInt(Script_HostContext(), name); }

// Definitions are display data: errors of their expressions do not become the script's.
int ConstExpression(const char** cursor, ScriptValue* out) {
  ScriptHost host{};
  host.source = *cursor;
  const int constant = Script_EvalConstExpression(&host, out);
  // An unmoved cursor means that nothing was read: the result is 0 and the caller's position stays
  // as it was.
  if (host.source == *cursor) return 0;
  *cursor = host.source;
  return constant;
}

int DrawCanvas(const char* name, int width, int height, int x1, int y1, int x2, int y2) {
  CanvasRecord* c = Canvas_FindByName(name);
  if (!c) return -1;
  // Both sizes must be positive to take effect; 0 or less in either keeps the canvas at its
  // present visible size.
  if (width > 0 && height > 0) Canvas_SetVisibleSize(c, width, height);
  return Canvas_BlitToDisplay(c, x1, y1, x2, y2);
}
}  // namespace

void Script_InstallAccess() {
  // The initialisers are positional, so their order must follow the members of ScriptAccess.
  // Static storage keeps the address given to SA_Install valid after the return.
  static const ScriptAccess access = {
      Script_FreeValue,
      Script_SetInt,
      Script_SetFloat,
      Script_SetDouble,
      Script_SetString,
      Script_ValueToInt,
      Script_ValueToFloat,
      Script_ValueToDouble,
      ArrayElement,
      FormatValue,
      Script_HostContext,
      Status,
      FindSymbol,
      Script_NextSymbol,
      Script_SymbolCount,
      FindVariable,
      Script_Globals,
      ConstantAsInt,
      Script_FunctionMatchesEvent,
      ConstExpression,
      Script_CountHeapBlocks,
      Script_Canvas4FBAddr,
      Canvas_ResetFrameBufferCanvas,
      DrawCanvas,
  };
  SA_Install(&access);
}

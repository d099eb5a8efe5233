/*
 * Records and logs script errors. A run error puts its code in the host and its line and detail
 * text in the context; while the host's code is nonzero, later ones leave neither record nor log
 * line. A compile-time report is always logged, and the line table keeps the first code for each
 * line.
 */
#include "script/cli_script_errors.h"

#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "base/msg_log.h"

int Script_Error(ScriptContext* ctx, int code) { return Script_ErrorWithText(ctx, code, nullptr); }

int Script_ErrorWithText(ScriptContext* ctx, int code, const char* detail) {
  if (!ctx || code == 0) return code;
  ScriptHost* host = ctx->host;
  if (!host || host->errorCode != 0) return code;
  host->errorCode = code;
  int line;
  if (Script_ContextInitialised(ctx)) {
    // The offset is one byte behind the program counter: 5 bytes into the code it is 4, and at the
    // very start -1, which is raised to 0.
    int32_t offset = int32_t(ctx->pc - ctx->codeStart) - 1;
    line = Script_LineFromCodeAddress(offset < 0 ? 0 : offset);
  } else {
    line = ctx->currentLine;
  }
  host->errorLine = line;
  ctx->errorLine = line;
  int n = 0;
  if (detail)
    while (n < 40 && detail[n] && detail[n] != '\r' && detail[n] != '\n') {
      ctx->errorText[n] = detail[n];
      ++n;
    }
  ctx->errorText[n] = 0;
  // Only the low eight bits of the code choose the text, while the host keeps the full code.
  const char* text = Interp_ErrorText(uint8_t(code));
  if (detail)
    LogPrintf(MSG_LEVEL_ERROR, "Script: %s near line %d / %s", text, line, ctx->errorText);
  else
    LogPrintf(MSG_LEVEL_ERROR, "Script: %s near line %d", text, line);
  return code;
}

void Script_ReportError(int code, int line) {
  LogPrintf(MSG_LEVEL_WARNING, "Script: %s near line %d", Interp_ErrorText(uint8_t(code)), line);
  if (line >= 0 && line < SCRIPT_MAX_LINES) {
    ScriptLineInfo& e = Script_LineTable()[line];
    if (e.errorCode == 0) e.errorCode = code;
  }
}

void Script_InternalError(const char* text, int site) {
  LogPrintf(MSG_LEVEL_WARNING, "%s in CLI_SCRIPT, line %d", text ? text : "", site);
}

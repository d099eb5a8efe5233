// Script language: the line tracking of the debugger path.
#include "script/cli_script_lines.h"

#include "script/script_editor_link.h"

uint16_t g_scriptLineHint[SCRIPT_CODE_SIZE];

int32_t Script_EnterLine(ScriptContext* ctx, ScriptLineInfo* lines, int line, int limit, int32_t budget, int* newLine) {
  if (line < 0 || line >= limit) return budget;
  if (!(lines[line].flags & 1u)) {
    lines[line].flags |= 1u;
    ScriptLink_RequestSidebarRedraw();
  }
  if (line == ctx->currentLine) return budget;
  *newLine = 1;
  // A budget of 0 ends the slice. The line still becomes the current one below, so resuming on it
  // returns at the test above and does not halt a second time.
  if (lines[line].flags & 4u) {
    budget = 0;
    ctx->goFlag = 0;
    ctx->haltedFlag = 1;
    ScriptLink_ReportBreakpoint(ctx, line);
  }
  ctx->currentLine = line;
  Script_SetLineRange(ctx, lines, line);
  return budget;
}

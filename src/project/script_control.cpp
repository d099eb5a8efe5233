/*
 * Carries out control requests for the application script on the one context that GetScriptRuntime
 * returns. ScriptControl takes a bit mask and runs the requested actions in a fixed order:
 * compile, reset, run, stop, reposition, step. The actions change the context's flags and
 * position, the host's error code and the per-line marks, while views are refreshed only by
 * request. A breakpoint hit comes in separately through ReportScriptBreakpoint, whose error code
 * 126 is cleared again by the next run. Both paths set ScriptStateChanged.
 */
#include "project/script_control.h"

#include <cstdio>
#include <cstring>

#include "devices/storage.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_context.h"
#include "script/cli_script_debug_texts.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_vm.h"
#include "script/inet.h"
#include "script/script_disp.h"
#include "script/script_editor_link.h"
#include "script/script_file.h"
#include "base/msg_log.h"
#include "base/please_wait.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"

EventBreakpointRec EventBreakpoint = {-1, -1, 0};
int32_t ScriptStateChanged = 0;

namespace {
// In bytes: 0x40000 is 256 kByte, and Compile passes no more than this to the compiler.
constexpr int kMaxSourceLength = 0x40000;
// Used only for the total in the success message; it limits nothing here.
constexpr int kCodeLocations = 0x20000;
bool g_sidebarRedrawnOnce = false;

bool ValidLine(int line) { return line >= 0 && line < SCRIPT_MAX_LINES; }

void RequestAllViews() { ScriptLink_RequestRefresh(SCRIPT_VIEW_ALL); }

// Requests one sidebar redraw after the whole table is changed, not one per line.
template <typename F>
void ForAllLines(F change) {
  ScriptLineInfo* lines = Script_LineTable();
  for (int i = 0; i < SCRIPT_MAX_LINES; ++i) change(lines[i]);
  ScriptLink_RequestSidebarRedraw();
}

// Returns 0 on success, otherwise the compiler's error code. It opens the please-wait window but
// leaves closing it to ScriptControl.
int Compile(char* message, int messageSize) {
  PleaseWait_Begin(0, nullptr, "Compiling..", "please wait", nullptr);
  PleaseWait_Pump();
  Script_ResetRuntime();
  ClearScriptLineErrors();
  APPL_BuildVarNameIndex();
  ScriptFile_CloseAll();

  const char* source = STOR_GetScriptSource();
  int fullLength = StrLenBounded(source, 1 << 24);
  int length = fullLength < kMaxSourceLength ? fullLength : kMaxSourceLength;
  // Rounds up to whole kBytes, so 1025 bytes count as 2.
  int usedKbyte = (fullLength + 1023) / 1024;
  int limitKbyte = terminal_constants.steerprg_kbyte;
  // Exceeding the configured limit only queues an alert; compilation still goes on.
  if (fullLength > limitKbyte * 1024) {
    char text[96];
    std::snprintf(text, sizeof text, "Max script source exceeded ! max=%d, used=%d kByte", limitKbyte, usedKbyte);
    MsgQueue_Put(6, MSG_LEVEL_ALERT, int32_t(sizeof text), text);
  }
  ScriptContext* ctx = GetScriptRuntime();
  int result = Script_Compile(Script_Host(), ctx, source, nullptr, 2, length);
  ScriptLink_RequestRefresh(SCRIPT_VIEW_ALL | SCRIPT_VIEW_COMPILED);
  if (!g_sidebarRedrawnOnce) {
    g_sidebarRedrawnOnce = true;
    ScriptLink_RequestSidebarRedraw();
  }
  if (message && messageSize > 0) {
    if (result) {
      int n = std::snprintf(message, size_t(messageSize), "%s in line %d", Interp_ErrorText(uint8_t(result)),
                            Script_Host()->errorLine);
      // snprintf returns the length it needed, so n below messageSize proves there is room left to
      // append the detail text.
      if (ctx->errorText[0] && n >= 0 && n < messageSize)
        std::snprintf(message + n, size_t(messageSize - n), ", %s", ctx->errorText);
    } else {
      int used = 0, total = 0;
      Script_CountHeapBlocks(&used, &total, nullptr);
      std::snprintf(message, size_t(messageSize),
                    "Compilation ok, %d of %d bytecode locations, %d kByte source, %d lines, %d of %d memory blocks in use.",
                    ctx->codeLength, kCodeLocations, usedKbyte, ctx->nSourceLines, used, total);
      LogPrintf(MSG_LEVEL_INFO, "Script: %s", message);
    }
  }
  return result;
}

void Reset(ScriptContext* ctx) {
  Script_RestartContext(ctx);
  Script_ClearGlobals();
  Script_ClearStack(ctx);
  ScriptFile_CloseAll();
  Inet_CloseAllSockets();
}

// goFlag copies running, so a context that is not running stays stopped. Only the four listed
// error codes are cleared; any other code survives the request.
void Run(ScriptContext* ctx) {
  ctx->goFlag = ctx->running;
  ctx->haltedFlag = 0;
  Script_DisplayPaused = 0;
  int32_t& code = Script_Host()->errorCode;
  if (code == 121 || code == 123 || code == 125 || code == 126) code = 0;
}

void Reposition(ScriptContext* ctx, int line, int* current) {
  if (line < 0) return;
  if (Script_CountSourceLines(line, ctx->sourceText, ctx->sourceLength)) {
    ctx->currentLine = line;
    *current = line;
  }
  if (ctx->running && line == 0) {
    ctx->pc = ctx->codeStart;
    RequestAllViews();
  }
}

void Step(ScriptContext* ctx, int mask, int line) {
  if (ValidLine(line)) Script_RunLineTable()[line].errorCode = 0;
  MarkScriptLine(line, 0);
  int command;
  // 0x23 keeps the three step bits: 0x21 gives command 6, 0x22 gives 7, and plain 0x20 gives 5
  // with the debugger active, else 4. Both modifiers together (0x23) also end at 4.
  if (ScriptLink_DebuggerActive() && (mask & 0x23) == SC_STEP) {
    command = 5;
    RequestAllViews();
  } else if ((mask & 0x23) == (SC_STEP | SC_STEP_OVER)) {
    command = 6;
  } else if ((mask & 0x23) == (SC_STEP | SC_STEP_OUT)) {
    command = 7;
  } else {
    command = 4;
  }
  Script_SetDebugCommand(ctx, command);
}
}  // namespace

ScriptContext* GetScriptRuntime() { return Script_HostContext(); }

// The offset is counted from the start of the code; either pointer may be null.
void GetScriptPosition(int* line, int* offset) {
  const ScriptContext* ctx = GetScriptRuntime();
  int32_t off = int32_t(ctx->pc - ctx->codeStart);
  if (line) *line = Script_LineFromCodeAddress(off);
  if (offset) *offset = off;
}

void MarkScriptLine(int line, int code) {
  if (!ValidLine(line)) return;
  // only marks a line run or its error: no quiet line loses its mark by it
  ScriptLineInfo& l = Script_RunLineTable()[line];
  bool changed = !(l.flags & SL_BEEN_HERE);
  l.flags |= SL_BEEN_HERE;
  // Codes 0, 1 and 126 (breakpoint) mark the line as visited but are not stored as its error.
  if (code != 0 && code != 1 && code != 126 && l.errorCode != code) {
    l.errorCode = code;
    changed = true;
  }
  if (changed) ScriptLink_RequestSidebarRedraw();
}

void ClearScriptLineErrors() {
  ForAllLines([](ScriptLineInfo& l) { l.errorCode = 0; });
}

void ClearBeenHereMarkers() {
  ForAllLines([](ScriptLineInfo& l) { l.flags &= ~SL_BEEN_HERE; });
}

void RemoveAllBreakpoints() {
  ForAllLines([](ScriptLineInfo& l) { l.flags &= ~SL_BREAKPOINT; });
}

void ReportScriptBreakpoint(ScriptContext* context, int value) {
  // An error already pending in the host is kept; 126 is set only over 0.
  if (context && context->run.callerCode == 13 && context->host && context->host->errorCode == 0) {
    context->host->errorCode = 126;
    context->currentLine = value;
  }
  // the breakpoint's own line: the program counter may still stand in the
  // line the machine came from
  int line = value;
  if (!ValidLine(line)) GetScriptPosition(&line, nullptr);
  char text[64];
  std::snprintf(text, sizeof text, "Script hit breakpoint in line %d .", line);
  SetScriptEditorStatusText(0, text);
  LogPrintf(MSG_LEVEL_INFO, "%s", text);
  ScriptLink_ShowLine(line);
  ScriptLink_RequestRefresh(SCRIPT_VIEW_SOURCE | SCRIPT_VIEW_DEBUGGER | SCRIPT_VIEW_STATUS);
  if (ScriptLink_RunState() == 1) ScriptLink_SetRunState(3);
  ScriptStateChanged = 1;
}

int ScriptControl(int mask, int line, int* lineOut, char* message, int messageSize) {
  bool pleaseWaitWasOpen = PleaseWait_Visible();
  int current = -1;
  GetScriptPosition(&current, nullptr);
  if (message && messageSize > 0) message[0] = 0;
  ScriptContext* ctx = GetScriptRuntime();

  int result = 0;
  if (mask & SC_COMPILE) result = Compile(message, messageSize);
  if (mask & SC_RESET) Reset(ctx);
  if (mask & SC_RUN) Run(ctx);
  if (mask & SC_STOP) {
    // Tested before goFlag is cleared, so stopping an idle script requests no refresh.
    if (ctx->goFlag && ScriptLink_RunState() == 1) RequestAllViews();
    ctx->goFlag = 0;
  }
  if (mask & SC_REPOSITION) Reposition(ctx, line, &current);
  if (mask & SC_STEP) Step(ctx, mask, current);
  if (mask & (SC_STEP | SC_RUN)) MarkScriptLine(current, result);

  if (lineOut) *lineOut = current;
  // Closes the window only if it appeared during this call; one the caller had open stays.
  if (!pleaseWaitWasOpen && PleaseWait_Visible()) PleaseWait_End();
  ScriptStateChanged = 1;
  return result;
}

int SetEventBreakpoint(int page, int index) {
  EventBreakpoint.page = page;
  EventBreakpoint.index = index;
  EventBreakpoint.state = 1;
  return 1;
}

// Page and index keep their values; only the state is disarmed.
void ClearEventBreakpoint() { EventBreakpoint.state = 0; }

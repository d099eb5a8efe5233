/*
 * Passes calls on through a private table of function pointers and two public hook pointers. Each
 * pointer is tested on its own, so a partly filled table works: its null entries act as if nothing
 * were installed. ScriptLink_Install does not touch the two hooks.
 */
#include "script/script_editor_link.h"

namespace {
ScriptEditorLink g_link{};
}  // namespace

// The table is copied, so the caller's struct need not outlive the call.
void ScriptLink_Install(const ScriptEditorLink* link) { g_link = link ? *link : ScriptEditorLink{}; }

int ScriptLink_RequestSidebarRedraw() { return g_link.requestSidebarRedraw ? g_link.requestSidebarRedraw() : 0; }

void ScriptLink_RequestRefresh(uint32_t views) {
  if (g_link.requestRefresh) g_link.requestRefresh(views);
}

void ScriptLink_ShowLine(int line) {
  if (g_link.showLine) g_link.showLine(line);
}

int ScriptLink_DebuggerActive() { return g_link.debuggerActive ? g_link.debuggerActive() : 0; }

int ScriptLink_RunState() { return g_link.runState ? g_link.runState() : 0; }

void ScriptLink_SetRunState(int state) {
  if (g_link.setRunState) g_link.setRunState(state);
}

void (*ScriptLink_MarkLineHook)(int line, int code) = nullptr;
void (*ScriptLink_BreakpointHook)(ScriptContext* context, int line) = nullptr;

void ScriptLink_MarkLine(int line, int code) {
  if (ScriptLink_MarkLineHook) ScriptLink_MarkLineHook(line, code);
}

void ScriptLink_ReportBreakpoint(ScriptContext* context, int line) {
  if (ScriptLink_BreakpointHook) ScriptLink_BreakpointHook(context, line);
}

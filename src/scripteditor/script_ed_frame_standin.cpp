#include "scripteditor/script_ed_frame.h"

#include "script/script_editor_link.h"

int32_t ScriptEd_SidebarRedrawNeeded = 0;
ScriptEdRefreshRequests ScriptEd_Refresh = {0, 0, 0, 0};
int32_t ScriptEd_LineToShow = -1;
int32_t ScriptEd_DebuggerActive = 0;
int32_t ScriptEd_RunState = 0;

namespace {
int32_t g_debuggerWidth = 360;
}  // namespace

int ScriptEd_RequestSidebarRedraw() {
  int old = ScriptEd_SidebarRedrawNeeded;
  ScriptEd_SidebarRedrawNeeded = 1;
  return old;
}

void ScriptEd_LinkToTerminal() {
  static const ScriptEditorLink link = {
      ScriptEd_RequestSidebarRedraw,
      [](uint32_t views) {
        if (views & SCRIPT_VIEW_SOURCE) ScriptEd_Refresh.source = 1;
        if (views & SCRIPT_VIEW_DEBUGGER) ScriptEd_Refresh.debugger = 1;
        if (views & SCRIPT_VIEW_STATUS) ScriptEd_Refresh.status = 1;
        if (views & SCRIPT_VIEW_VARIABLES) ScriptEd_Refresh.variables = 1;
      },
      [](int line) { ScriptEd_LineToShow = line; },
      []() -> int { return ScriptEd_DebuggerActive; },
      []() -> int { return ScriptEd_RunState; },
      [](int state) { ScriptEd_RunState = state; },
  };
  ScriptLink_Install(&link);
}

void ScriptEdFrame_SetDebuggerWidth(int32_t width) { g_debuggerWidth = width; }
int32_t ScriptEdFrame_DebuggerWidth() { return g_debuggerWidth; }

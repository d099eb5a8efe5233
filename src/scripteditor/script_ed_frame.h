// The script editor's frame as the rest of the tool sees it: its view refresh
// requests, the side bar's redraw request, the debugger state and the
// debugger pane's width.
#pragma once
#include <cstdint>

// Sets the side bar's redraw-needed flag; returns its previous value.
int ScriptEd_RequestSidebarRedraw();
extern int32_t ScriptEd_SidebarRedrawNeeded;

// Refresh requests of the editor's views.
struct ScriptEdRefreshRequests {
  int32_t source;
  int32_t debugger;
  int32_t status;
  int32_t variables;
};
extern ScriptEdRefreshRequests ScriptEd_Refresh;
extern int32_t ScriptEd_LineToShow;
extern int32_t ScriptEd_DebuggerActive;
extern int32_t ScriptEd_RunState;  // 1 running, 3 halted at a breakpoint

// Connects the editor to the running terminal (the terminal's script editor link).
void ScriptEd_LinkToTerminal();

// The debugger pane's width in pixels.
void ScriptEdFrame_SetDebuggerWidth(int32_t width);
int32_t ScriptEdFrame_DebuggerWidth();

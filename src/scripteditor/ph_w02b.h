// Stand-ins for the script editor's request flags and debugger state that the
// tool's script control sets before the script editor exists.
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

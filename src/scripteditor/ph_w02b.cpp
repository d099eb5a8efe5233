/*
 * Defines the script editor's shared flags; a second redraw request returns 1 unless the flag was
 * cleared in between.
 */
#include "scripteditor/ph_w02b.h"

int32_t ScriptEd_SidebarRedrawNeeded = 0;
ScriptEdRefreshRequests ScriptEd_Refresh = {0, 0, 0, 0};
int32_t ScriptEd_LineToShow = -1;
int32_t ScriptEd_DebuggerActive = 0;
int32_t ScriptEd_RunState = 0;

int ScriptEd_RequestSidebarRedraw() {
  int old = ScriptEd_SidebarRedrawNeeded;
  ScriptEd_SidebarRedrawNeeded = 1;
  return old;
}

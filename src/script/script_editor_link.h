// What the running terminal tells the tool's script editor: redraw and refresh
// requests, the line to show, and the editor's debugger state it asks for.
// The editor installs its functions at start; without them every call does
// nothing and the queries answer 0.
#pragma once
#include <cstdint>

enum : uint32_t {
  SCRIPT_VIEW_SOURCE = 1,
  SCRIPT_VIEW_DEBUGGER = 2,
  SCRIPT_VIEW_STATUS = 4,
  SCRIPT_VIEW_VARIABLES = 8,
  SCRIPT_VIEW_ALL = 15,
  SCRIPT_VIEW_COMPILED = 16,  // a compilation ran: the line marks are valid again
};

struct ScriptEditorLink {
  int (*requestSidebarRedraw)();          // returns the request's previous state
  void (*requestRefresh)(uint32_t views);  // SCRIPT_VIEW_ bits
  void (*showLine)(int line);              // a breakpoint was hit in this line
  int (*debuggerActive)();
  int (*runState)();                       // 1 running, 3 halted at a breakpoint, 6 ...
  void (*setRunState)(int state);
};

// Installs the editor's functions (null removes them).
void ScriptLink_Install(const ScriptEditorLink* link);

int ScriptLink_RequestSidebarRedraw();
void ScriptLink_RequestRefresh(uint32_t views);
void ScriptLink_ShowLine(int line);
int ScriptLink_DebuggerActive();
int ScriptLink_RunState();
void ScriptLink_SetRunState(int state);

struct ScriptContext;
// The tool's script control (project/script_control.h): a line run with its
// stop code, and a breakpoint hit. Installed at start (APPL_InstallHooks);
// without them the calls do nothing.
extern void (*ScriptLink_MarkLineHook)(int line, int code);
extern void (*ScriptLink_BreakpointHook)(ScriptContext* context, int line);
void ScriptLink_MarkLine(int line, int code);
void ScriptLink_ReportBreakpoint(ScriptContext* context, int line);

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

// The editor's text, line by line (lines end at CR LF or LF), and the
// operations the main window uses to show, find and store script lines.
int32_t ScriptEd_GetLineCount();
// Line n (from 0) into out (size bytes, terminated); empty outside the text.
void ScriptEd_GetLineText(int32_t n, char* out, int size);
// The line (from 0) that declares name, -1 none: a leading "script." is left
// out; the line begins with keyword, or with "proc " or "func " (case ignored)
// without one; after blanks and tabs the name follows exactly, ended by "(", a
// blank or the line end, and no letter or digit follows it.
int32_t ScriptEd_FindDeclaration(const char* name, const char* keyword);
// Selects the line and scrolls it into view; a negative line is ignored.
void ScriptEd_GotoLine(int32_t line);
// True while the editor holds text the application does not have yet.
int ScriptEd_SourceEdited();
// Copies the editor text into the application's script source and compiles it.
void ScriptEd_StoreAndCompile();
// The line jumped to from a view or the main window, -1 none.
extern int32_t ScriptEd_MarkedLine;

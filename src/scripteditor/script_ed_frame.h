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

// The debugger font setting with its defaults ("Courier New" 11 for a name
// beginning with a blank or control character, or a size below 6); the apply
// also requests the refresh of the current debugger view.
void ScriptEd_CheckDebuggerFont();
void ScriptEd_ApplyDebuggerFont();

// Connects the editor to the running terminal (the terminal's script editor link).
void ScriptEd_LinkToTerminal();
// Gives the editors and the main window the script's lines (toolbase/script_navigation.h).
void ScriptEd_LinkToEditors();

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
// True while the editor holds text the application does not have yet (never
// text of an application that was replaced since: it is not stored into the new one).
int ScriptEd_SourceEdited();
// Copies the editor text into the application's script source and compiles it.
void ScriptEd_StoreAndCompile();
// The line jumped to from a view or the main window, -1 none.
extern int32_t ScriptEd_MarkedLine;

// State of the script editor shared by its frame and the rest of the tool.
struct ScriptEdShared {
  int32_t statusKind;        // 0 none, 1 running, 2 waiting, 3 request message, 4 stack, 5 memory, 6 hint
  int32_t statusTargetLine;  // the line a double click on the status bar scrolls to, -1 none
  int32_t sourceEdited;      // the editor holds text the application does not have yet
  int32_t markersValid;      // set by a compilation, cleared by any edit
  int32_t execLine;          // execution line and program counter of the last display
  int32_t execPc;
  int32_t lastShownLine;
  int32_t followExec;
  int32_t sidebarDelay;      // countdown of periodic updates before a sidebar redraw
  int32_t slowHighlight;     // 0 not measured, 1 too slow (ask), 2 switched off, -1 declined
  int32_t tick;              // periodic updates, 15 bits
  uint32_t generation;       // ApplicationGeneration of the source the editor shows
  uint32_t markersGeneration;  // ApplicationGeneration of the compilation the markers come from
};
extern ScriptEdShared ScriptEd;
// A compilation of the current application's script: its markers are valid.
void ScriptEd_MarkersCompiled();
// Back to the start state (tests).
void ScriptEd_ResetShared();

// What the frame window does for the functions above; the frame installs it
// (null removes it). Without a frame they read the application's script source.
struct ScriptEdFrameOps {
  int32_t (*lineCount)();
  void (*lineText)(int32_t n, char* out, int size);
  void (*gotoLine)(int32_t line);
  void (*storeAndCompile)();
  void (*setStatusText)(int32_t kind, const char* text);
  int32_t (*caretLine)();
  void (*setDebuggerWidth)(int32_t width);
};
void ScriptEd_InstallFrame(const ScriptEdFrameOps* ops);

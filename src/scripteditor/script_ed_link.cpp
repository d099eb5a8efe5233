/*
 * Keeps the script editor's shared state and stands between the rest of the tool and the frame
 * window. Two static tables of functions are handed out, one to the terminal link and one to the
 * script navigation, and their calls either set flags here or go on to the installed frame.
 * Refresh and redraw requests are only raised in this code, and whoever draws clears them. Without
 * a frame, line queries read the stored script source instead, so they also work before the window
 * exists.
 */
#include <cstring>

#include "base/common_text.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "scripteditor/debug_views.h"
#include "devices/storage.h"
#include "model/appl_data.h"
#include "script/script_editor_link.h"
#include "scripteditor/script_ed_frame.h"
#include "scripteditor/script_source_view.h"
#include "toolbase/script_navigation.h"

int32_t ScriptEd_SidebarRedrawNeeded = 0;
ScriptEdRefreshRequests ScriptEd_Refresh = {0, 0, 0, 0};
int32_t ScriptEd_LineToShow = -1;
int32_t ScriptEd_RunState = 0;
int32_t ScriptEd_MarkedLine = -1;
ScriptEdShared ScriptEd = {0, -1, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0};

namespace {
int32_t g_debuggerWidth = 360;
// Only the pointer is kept, so the table passed to ScriptEd_InstallFrame must stay alive until it
// is replaced or removed with null.
const ScriptEdFrameOps* g_frame = nullptr;

// Start and length of line n of the script source; false outside the text.
bool FindSourceLine(int32_t n, const char** start, int* length) {
  bool found = false;
  const char* source = STOR_GetScriptSource();
  // The walk has no early exit, so it passes over the remaining lines after a hit. The returned
  // start points into the source itself, is not terminated at the line end and holds only while
  // the source is unchanged.
  ScriptEd_ForEachLine(source, StrLenBounded(source, STOR_SCRIPT_MAX + 1), [&](int32_t i, const char* text, int32_t len) {
    if (i != n) return;
    *start = text;
    *length = len;
    found = true;
  });
  return found;
}
}  // namespace

// The generation is stored with the flag so that markers can be told apart from those of an
// application replaced since.
void ScriptEd_MarkersCompiled() {
  ScriptEd.markersValid = 1;
  ScriptEd.markersGeneration = ApplicationGeneration;
}

// Stamps both generations with the current application, where the static initial value has 0. The
// debugger width, the debugger-active flag and the installed frame are left as they are.
void ScriptEd_ResetShared() {
  ScriptEd = ScriptEdShared{0, -1, 0, 0, -1, -1, -1, 0, 0, 0, 0, ApplicationGeneration, ApplicationGeneration};
  ScriptEd_SidebarRedrawNeeded = 0;
  ScriptEd_Refresh = {0, 0, 0, 0};
  ScriptEd_LineToShow = -1;
  ScriptEd_RunState = 0;
  ScriptEd_MarkedLine = -1;
}

void ScriptEd_CheckDebuggerFont() {
  // The cast keeps name bytes from 0x80 up from being negative and counting as control characters.
  // An empty name starts with 0 and so also takes the default.
  if (uint8_t(ToolSet.ScriptDebuggerFontName[0]) < '!' || ToolSet.ScriptDebuggerFontSize < 6) {
    StrCopyBounded(ToolSet.ScriptDebuggerFontName, "Courier New", int(sizeof ToolSet.ScriptDebuggerFontName));
    ToolSet.ScriptDebuggerFontSize = 11;
  }
}

void ScriptEd_ApplyDebuggerFont() {
  // The check comes first, so that the view is rebuilt with a usable font. Only the view on
  // display gets its flag.
  ScriptEd_CheckDebuggerFont();
  switch (DbgView.currentView) {
    case DBGV_DISASSEMBLY: DbgView.disasmRebuild = 1; break;
    case DBGV_TRACE_RUNNING:
    case DBGV_TRACE_PAUSED: DbgView.trace = 1; break;
    case DBGV_TEXT_PANELS: DbgView.textPanel = 1; break;
    case DBGV_STACK: DbgView.stack = 1; break;
    case DBGV_SYMBOLS_ALL:
    case DBGV_SYMBOLS_GLOBALS:
    case DBGV_SYMBOLS_FUNCTIONS: DbgView.symbols = 1; break;
    case DBGV_WATCHES: DbgView.watches = 1; break;
    case DBGV_MEMORY_BLOCKS: DbgView.memoryBlocks = 1; break;
    default: break;
  }
}

void ScriptEd_InstallFrame(const ScriptEdFrameOps* ops) {
  g_frame = ops;
  // The status hook decides for both: without setStatusText the caret line hook is removed too,
  // even if the table has one.
  if (ops && ops->setStatusText) {
    SetScriptEditorStatusHook(ops->setStatusText);
    SetScriptEditorCaretLineHook(ops->caretLine);
  } else {
    SetScriptEditorStatusHook(nullptr);
    SetScriptEditorCaretLineHook(nullptr);
  }
}

int ScriptEd_RequestSidebarRedraw() {
  int old = ScriptEd_SidebarRedrawNeeded;
  ScriptEd_SidebarRedrawNeeded = 1;
  return old;
}

void ScriptEd_LinkToTerminal() {
  // Static because the link is handed over by address and has to outlive this call. The lambdas
  // capture nothing, which lets them convert to plain function pointers.
  static const ScriptEditorLink link = {
      ScriptEd_RequestSidebarRedraw,
      [](uint32_t views) {
        // Bits only raise requests, so several calls before the next update add up, and a view
        // whose bit is missing keeps its pending request.
        if (views & SCRIPT_VIEW_SOURCE) ScriptEd_Refresh.source = 1;
        if (views & SCRIPT_VIEW_DEBUGGER) ScriptEd_Refresh.debugger = 1;
        if (views & SCRIPT_VIEW_STATUS) ScriptEd_Refresh.status = 1;
        if (views & SCRIPT_VIEW_VARIABLES) ScriptEd_Refresh.variables = 1;
        if (views & SCRIPT_VIEW_COMPILED) ScriptEd_MarkersCompiled();
      },
      [](int line) {
        // a breakpoint was hit: the status bar's line, and follow the execution point
        ScriptEd_LineToShow = line;
        ScriptEd.statusTargetLine = line;
        ScriptEd.followExec = 1;
      },
      []() -> int { return ScriptEd_DebuggerActive; },
      []() -> int { return ScriptEd_RunState; },
      [](int state) { ScriptEd_RunState = state; },
  };
  ScriptLink_Install(&link);
}

void ScriptEd_LinkToEditors() {
  static const ScriptEditorAccess access = {
      ScriptEd_GetLineCount,
      ScriptEd_GetLineText,
      ScriptEd_FindDeclaration,
      ScriptEd_GotoLine,
      [](int32_t line) {
        // Marking the same line again asks for no redraw.
        if (line == ScriptEd_MarkedLine) return;
        ScriptEd_MarkedLine = line;
        ScriptEd_RequestSidebarRedraw();
      },
      ScriptEd_SourceEdited,
      ScriptEd_StoreAndCompile,
  };
  ScriptNavigation_Install(&access);
}

void ScriptEdFrame_SetDebuggerWidth(int32_t width) {
  // Stored even without a frame, so ScriptEdFrame_DebuggerWidth returns the last width set here.
  g_debuggerWidth = width;
  if (g_frame && g_frame->setDebuggerWidth) g_frame->setDebuggerWidth(width);
}
int32_t ScriptEdFrame_DebuggerWidth() { return g_debuggerWidth; }

int32_t ScriptEd_GetLineCount() {
  if (g_frame) return g_frame->lineCount();
  int32_t count = 0;
  const char* source = STOR_GetScriptSource();
  ScriptEd_ForEachLine(source, StrLenBounded(source, STOR_SCRIPT_MAX + 1), [&](int32_t, const char*, int32_t) { ++count; });
  return count;
}

void ScriptEd_GetLineText(int32_t n, char* out, int size) {
  if (!out || size <= 0) return;
  // Terminated first, so that a line number outside the text leaves an empty string.
  out[0] = 0;
  if (g_frame) {
    g_frame->lineText(n, out, size);
    return;
  }
  const char* start;
  int length;
  if (n < 0 || !FindSourceLine(n, &start, &length)) return;
  // Long lines are cut to leave room for the terminator: with size 8, a line of 20 characters
  // gives its first 7.
  if (length > size - 1) length = size - 1;
  std::memcpy(out, start, size_t(length));
  out[length] = 0;
}

int32_t ScriptEd_FindDeclaration(const char* name, const char* keyword) {
  return ScriptEd_FindDeclarationIn(
      ScriptEd_GetLineCount(),
      [](int32_t n) {
        // Room for 1023 characters, the same limit the search applies to a line. Without a frame,
        // fetching a line walks the whole source, so the search costs one walk per line tried.
        char line[1024];
        ScriptEd_GetLineText(n, line, sizeof line);
        return std::string(line);
      },
      name, keyword);
}

void ScriptEd_GotoLine(int32_t line) {
  if (line < 0) return;
  // Recorded before the frame is asked, and also when there is none.
  ScriptEd_LineToShow = line;
  if (g_frame) g_frame->gotoLine(line);
}

// An edit counts only while the editor's generation is the application's. Text edited under
// generation 4 is no longer reported once ApplicationGeneration is 5, even with the flag still
// set.
int ScriptEd_SourceEdited() { return ScriptEd.sourceEdited && ScriptEd.generation == ApplicationGeneration; }

void ScriptEd_StoreAndCompile() {
  // Without a frame there is no separate editor text, so nothing has to be stored.
  if (g_frame) g_frame->storeAndCompile();
}

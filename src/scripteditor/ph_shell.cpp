/*
 * Keeps the debugger pane's width in pixels, 360 until it is set.
 */
#include "scripteditor/ph_shell.h"

namespace {
int32_t g_debuggerWidth = 360;
}  // namespace

void ScriptEdFrame_SetDebuggerWidth(int32_t width) { g_debuggerWidth = width; }
int32_t ScriptEdFrame_DebuggerWidth() { return g_debuggerWidth; }

/*
 * Reaches the script editor through one installed table of functions; while none is installed,
 * queries give 0, an empty text or -1, and actions do nothing.
 */
#include "toolbase/script_navigation.h"

#include "project/tool_module.h"
#include "toolbase/page_tab_port.h"

namespace {
const ScriptEditorAccess* g_access = nullptr;
}  // namespace

// Only the pointer is kept, so the table must stay alive while it is installed.
void ScriptNavigation_Install(const ScriptEditorAccess* access) { g_access = access; }

int32_t GetScriptLineCount() { return g_access ? g_access->lineCount() : 0; }

const char* GetScriptLineText(int32_t n) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char text[512];
  // Emptied first, so that neither a missing editor nor a line left unwritten returns the previous
  // text.
  text[0] = '\0';
  if (g_access) g_access->lineText(n, text, sizeof text);
  return text;
}

int ShowScriptLine(int32_t line, int mark) {
  if (!g_access) return 0;
  if (mark) g_access->markLine(line);
  PageTabPort& port = ActivePageTabPort();
  // The script tab is brought up before the jump, and the focus moves last.
  port.ShowScriptTab();
  port.ActivateScriptTab();
  g_access->gotoLine(line);
  port.FocusScriptEditor();
  return 1;
}

int32_t FindScriptProcDeclaration(const char* name, const char* keyword) {
  return g_access ? g_access->findDeclaration(name, keyword) : -1;
}

int ShowScriptProcedure(const char* name, const char* keyword, int mark) {
  const int32_t line = FindScriptProcDeclaration(name, keyword);
  if (line < 0) return 0;
  return ShowScriptLine(line, mark);
}

void PageTab_StoreScriptIfEdited() {
  if (!g_access || !g_access->sourceEdited()) return;
  g_access->storeAndCompile();
  MarkApplicationModified();
}

// Script navigation over the script editor: the editors and the main window
// read the script's lines and show a line through it. The script editor
// installs its access at start; without it there are no lines and nothing is
// shown.
#pragma once
#include <cstdint>

struct ScriptEditorAccess {
  int32_t (*lineCount)();
  void (*lineText)(int32_t n, char* out, int size);
  int32_t (*findDeclaration)(const char* name, const char* keyword);
  void (*gotoLine)(int32_t line);
  // Marks the line in the sidebar (a redraw when the mark moves).
  void (*markLine)(int32_t line);
  int (*sourceEdited)();
  void (*storeAndCompile)();
};
// Installs the script editor's access (null removes it).
void ScriptNavigation_Install(const ScriptEditorAccess* access);

int32_t GetScriptLineCount();
// A copy of line n (at most 511 characters) in one static buffer; "" outside.
const char* GetScriptLineText(int32_t n);
int ShowScriptLine(int32_t line, int mark);
int32_t FindScriptProcDeclaration(const char* name, const char* keyword);
int ShowScriptProcedure(const char* name, const char* keyword, int mark);
// Stores and compiles the script when the editor holds unsaved changes.
void PageTab_StoreScriptIfEdited();

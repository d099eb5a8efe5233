#include "scripteditor/script_ed_frame.h"

#include <cctype>
#include <cstring>

#include "devices/storage.h"
#include "base/common_text.h"
#include "script/script_editor_link.h"

int32_t ScriptEd_SidebarRedrawNeeded = 0;
ScriptEdRefreshRequests ScriptEd_Refresh = {0, 0, 0, 0};
int32_t ScriptEd_LineToShow = -1;
int32_t ScriptEd_RunState = 0;

int32_t ScriptEd_MarkedLine = -1;

namespace {
int32_t g_debuggerWidth = 360;

// Start and length of line n of the script source; false outside the text.
bool FindLine(int32_t n, const char** start, int* length) {
  const char* p = STOR_GetScriptSource();
  if (!p || n < 0) return false;
  for (int32_t i = 0; i < n; ++i) {
    const char* nl = std::strchr(p, '\n');
    if (!nl) return false;
    p = nl + 1;
  }
  if (!*p && n > 0 && p[-1] == '\n') return false;  // behind the last line
  const char* end = p;
  while (*end && *end != '\n') ++end;
  int len = int(end - p);
  if (len > 0 && p[len - 1] == '\r') --len;
  *start = p;
  *length = len;
  return true;
}

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool StartsNoCase(const char* text, const char* prefix) {
  const int n = int(std::strlen(prefix));
  return CompareNoCaseN(text, prefix, n) == 0;
}
}  // namespace

int ScriptEd_RequestSidebarRedraw() {
  int old = ScriptEd_SidebarRedrawNeeded;
  ScriptEd_SidebarRedrawNeeded = 1;
  return old;
}

void ScriptEd_LinkToTerminal() {
  static const ScriptEditorLink link = {
      ScriptEd_RequestSidebarRedraw,
      [](uint32_t views) {
        if (views & SCRIPT_VIEW_SOURCE) ScriptEd_Refresh.source = 1;
        if (views & SCRIPT_VIEW_DEBUGGER) ScriptEd_Refresh.debugger = 1;
        if (views & SCRIPT_VIEW_STATUS) ScriptEd_Refresh.status = 1;
        if (views & SCRIPT_VIEW_VARIABLES) ScriptEd_Refresh.variables = 1;
      },
      [](int line) { ScriptEd_LineToShow = line; },
      []() -> int { return ScriptEd_DebuggerActive; },
      []() -> int { return ScriptEd_RunState; },
      [](int state) { ScriptEd_RunState = state; },
  };
  ScriptLink_Install(&link);
}

void ScriptEdFrame_SetDebuggerWidth(int32_t width) { g_debuggerWidth = width; }
int32_t ScriptEdFrame_DebuggerWidth() { return g_debuggerWidth; }

int32_t ScriptEd_GetLineCount() {
  const char* p = STOR_GetScriptSource();
  if (!p || !*p) return 0;
  int32_t lines = 1;
  for (; *p; ++p)
    if (*p == '\n' && p[1]) ++lines;
  return lines;
}

void ScriptEd_GetLineText(int32_t n, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  const char* start;
  int length;
  if (!FindLine(n, &start, &length)) return;
  if (length > size - 1) length = size - 1;
  std::memcpy(out, start, size_t(length));
  out[length] = 0;
}

int32_t ScriptEd_FindDeclaration(const char* name, const char* keyword) {
  if (!name) return -1;
  if (std::strncmp(name, "script.", 7) == 0) name += 7;
  const int nameLength = int(std::strlen(name));
  if (nameLength == 0) return -1;
  const int32_t count = ScriptEd_GetLineCount();
  char line[1024];
  for (int32_t n = 0; n < count; ++n) {
    ScriptEd_GetLineText(n, line, sizeof line);
    const char* p = line;
    if (keyword && keyword[0]) {
      if (std::strncmp(p, keyword, std::strlen(keyword)) != 0) continue;
      p += std::strlen(keyword);
    } else if (StartsNoCase(p, "proc ") || StartsNoCase(p, "func ")) {
      p += 5;
    } else {
      continue;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (std::strncmp(p, name, size_t(nameLength)) != 0) continue;
    const char next = p[nameLength];
    if (next != 0 && next != '(' && next != ' ') continue;
    if (IsAlnum(next)) continue;
    return n;
  }
  return -1;
}

void ScriptEd_GotoLine(int32_t line) {
  if (line >= 0) ScriptEd_LineToShow = line;
}

int ScriptEd_SourceEdited() { return 0; }

void ScriptEd_StoreAndCompile() {}

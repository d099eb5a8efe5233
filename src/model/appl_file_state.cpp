#include "model/appl_file_state.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/common_text.h"
#include "base/tool_settings.h"

char ProgramLine[PROGRAM_LINE_MAX + 8];
char UserFontFileNames[10][10];
int32_t FontImportErrors = 0;
int32_t PdoParamsPending = 0;
int32_t ScriptSourceReloaded = 0;
int32_t ApplicationModified = 0;
char ToolAppFileName[512];
char ToolAppFileBeforeExec[512];

void MarkApplicationModified() { ApplicationModified = 1; }

void MakeUnnamedProgramPath() {
  // The user's programs folder (the working directory only when none is set); a
  // folder whose path does not fit leaves the name empty (Save then asks for
  // one) instead of a cut path.
  ToolAppFileName[0] = 0;
  char* dir = ToolDirs.Programs[0] ? strndup(ToolDirs.Programs, sizeof ToolDirs.Programs) : getcwd(nullptr, 0);
  if (!dir) return;
  int n = StrLenBounded(dir, 4096);
  if (n > 0 && (dir[n - 1] == '/' || dir[n - 1] == '\\')) dir[--n] = 0;
  char path[sizeof ToolAppFileName + 1];
  int written = std::snprintf(path, sizeof path, "%s/unnamed.xut", dir);
  std::free(dir);
  if (written > 0 && size_t(written) < sizeof ToolAppFileName) StrCopyBounded(ToolAppFileName, path, sizeof ToolAppFileName);
}

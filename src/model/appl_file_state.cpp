#include "model/appl_file_state.h"

char UserFontFileNames[10][10];
int32_t FontImportErrors = 0;
int32_t PdoParamsPending = 0;
int32_t ScriptSourceReloaded = 0;
int32_t ApplicationModified = 0;
char ToolAppFileName[512];
char ToolAppFileBeforeExec[512];

void MarkApplicationModified() { ApplicationModified = 1; }

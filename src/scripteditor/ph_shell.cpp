#include "scripteditor/ph_shell.h"

int32_t ScriptEd_RequestSidebarRedraw() { return 0; }

// What the runtime reset and a new compilation do to the libraries' state.
#include "script/cli_script_memory.h"
#include "script/inet.h"
#include "script/script_disp.h"
#include "script/script_file.h"

void Script_ResetLibraries() {
  ScriptDisp_ResetNameWarnings();
  ScriptFile_Init();
  Inet_Init();
}

void Script_CloseLibraryHandles() {
  ScriptFile_CloseAll();
  Inet_CloseAllSockets();
}

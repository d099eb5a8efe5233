// Loading an application file into the running terminal: the display and the
// protocols around the file reader, and the system menu's progress lines.
#pragma once
#include <cstdint>

#include "project/appl_file.h"

// LoadPages with the terminal's part: the display reset once the file is
// open, the progress lines (LOAD_SHOW_PROGRESS), the protocols restarted and
// the simulator told of a new application. 1 when the file was read.
int APPL_LoadPages(int32_t source, const char* path, ProgramHeaderCallback callback, int32_t loadFlags);

// Installs this module's calls that the lower ranks make (model/appl_calls.h).
struct ApplCalls;
void APPL_LoadInstallCalls(ApplCalls* calls);

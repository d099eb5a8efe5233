// The script's side of model/script_access.h: installs the functions through
// which the display elements and the system menu reach the script.
#pragma once

void Script_InstallAccess();

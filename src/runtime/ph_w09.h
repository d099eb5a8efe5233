// Stand-ins for the display interpreter's error texts and the scanner helpers
// that the script language shares with it.
#pragma once
#include <cstdint>

#include "runtime/interp_scan.h"
#include "runtime/interp_state.h"

// Skips spaces (not tabs or line ends) and accepts c; the cursor stays when c is absent.
int Scan_PtrAcceptCharAlias(const char** cursor, char c);

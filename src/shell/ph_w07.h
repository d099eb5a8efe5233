// Stand-in for the shell's message box until the shell provides it.
#pragma once
#include <cstdint>

// Logs the text and answers 1 (OK) without showing a window.
int ShowMessageBox(const char* text, const char* caption, uint32_t type, int32_t helpContext);
